// Diagnostic lines on standard output, one call per line, flushed at once so a reader of a
// pipe sees each line as it happens. Tests point the lines elsewhere with ConsoleCapture.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace mvapp {

void say(std::string_view line);
// The same for standard error.
void sayError(std::string_view line);

// While alive, every line of say() and sayError() goes to `sink` instead (tests).
class ConsoleCapture {
  public:
    using Sink = std::function<void(std::string_view line, bool isError)>;
    explicit ConsoleCapture(Sink sink);
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  private:
    Sink previous_;
};

}  // namespace mvapp
