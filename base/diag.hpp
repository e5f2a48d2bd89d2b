// The diagnostic lines of every layer: the one way a line reaches standard output or standard
// error. Each call writes one whole line (text and line break) in a single write under one lock
// and flushes it, so lines from several threads never mix, a reader of a pipe sees each line as
// it happens, and stdout keeps its order with stderr. Tests point every line elsewhere with
// ConsoleCapture.
#pragma once

#include <functional>
#include <string_view>

namespace mv {

void print_line(std::string_view line);        // standard output
void print_error_line(std::string_view line);  // standard error

// While alive, every line of print_line() and print_error_line(), from any thread, goes to
// `sink` instead of the streams (tests); an empty sink sends them to the streams again. The sink
// runs under the line lock: it must not print. Captures nest: the last made goes first.
class ConsoleCapture {
  public:
    using Sink = std::function<void(std::string_view line, bool isError)>;
    explicit ConsoleCapture(Sink sink);
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  private:
    Sink sink_;
    const Sink* previous_ = nullptr;
};

}  // namespace mv
