// Child processes for tests: run a command to completion, or keep one running until destroyed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace mvtest {

struct CommandResult {
    int exitCode = -1;   // -1: did not finish in time (it was killed) or could not start
    std::string output;  // standard output
};

// Runs `argv` (looked up in PATH) with the process environment, feeding `input` to its standard
// input. Returns when the command exits: helpers that it leaves in the background (xclip does)
// keep running.
CommandResult runCommand(const std::vector<std::string>& argv,
                         const std::optional<std::string>& input = std::nullopt,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

// A background process, ended (SIGTERM, then SIGKILL after a grace period) by its pid when
// destroyed.
class Process {
  public:
    Process() = default;
    // Starts `argv`; standard output and error go to `logFile` when given, else are inherited.
    explicit Process(const std::vector<std::string>& argv, const std::string& logFile = {});
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    pid_t pid() const { return pid_; }
    bool running();
    // Ends the process and waits for it; returns its exit status as waitpid gave it (or -1).
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
    // Waits until it exits by itself; nullopt on time-out.
    std::optional<int> wait(std::chrono::milliseconds timeout);

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Polls `condition` every few milliseconds until it holds or `timeout` passes.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace mvtest

#include "process_inl.hpp"
