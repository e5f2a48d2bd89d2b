/*
 * Starts child processes for tests. runCommand() forks with one pipe for standard input, fed from
 * a writer thread, and one for standard output, drained by polling until the child is reaped or
 * the time-out kills it. Process owns a background child's pid; status_ keeps the status once
 * waitpid has reaped it, so running(), wait() and stop() never wait for the same pid twice, and
 * stop() sets pid_ to -1 so later calls do nothing.
 */
#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mvtest {

namespace {

// The pointers point into `argv`'s strings and stay valid only while it lives; the trailing null
// ends the list for execvp.
std::vector<char*> argvPointers(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (const auto& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Waits for `pid` with a time-out; the status when it exited.
std::optional<int> waitFor(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        // An error other than an interruption, such as a pid that was already reaped, counts as
        // status -1.
        if (r < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace

CommandResult runCommand(const std::vector<std::string>& argv,
                         const std::optional<std::string>& input,
                         std::chrono::milliseconds timeout) {
    CommandResult result;
    int in[2], out[2];
    // O_CLOEXEC keeps every pipe end out of the executed command except the two dup2 places on 0
    // and 1, since dup2 clears the flag on its copy.
    if (pipe2(in, O_CLOEXEC) != 0) return result;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return result;
    }
    auto args = argvPointers(argv);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The child's ends are closed here so that the command sees end of input once the writer
    // closes its end.
    close(in[0]);
    close(out[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        return result;
    }
    // The input is written from a thread so that a command that writes before it reads (or a
    // large input) cannot block both sides.
    std::thread writer([fd = in[1], data = input.value_or(std::string())] {
        // Ignored for the whole process, so a command that exits without reading makes write fail
        // instead of killing the test.
        signal(SIGPIPE, SIG_IGN);
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = write(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fd);
    });
    // Non-blocking, so the inner read loop stops when the pipe is empty; end of file may never
    // come while a background helper still holds the pipe.
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<int> status;
    char buffer[65536];
    for (;;) {
        pollfd fd{out[0], POLLIN, 0};
        poll(&fd, 1, 10);
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
        if (status) break;  // drained after the exit
        int s = 0;
        // After the reap the loop drains once more, catching output written just before the exit.
        if (waitpid(pid, &s, WNOHANG) == pid) {
            status = s;
            continue;  // one more drain
        }
        // On time-out the child is killed and reaped, and exitCode stays -1; so does a child ended
        // by a signal.
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &s, 0);
            break;
        }
    }
    writer.join();
    close(out[0]);
    if (status && WIFEXITED(*status)) result.exitCode = WEXITSTATUS(*status);
    return result;
}

Process::Process(const std::vector<std::string>& argv, const std::string& logFile) {
    auto args = argvPointers(argv);
    int log = -1;
    if (!logFile.empty())
        log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // A failed fork leaves pid_ negative, so the other methods treat the process as never started.
    pid_ = fork();
    if (pid_ == 0) {
        const int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    if (log >= 0) close(log);
}

// The source loses its pid, so its destructor stops nothing.
Process::Process(Process&& other) noexcept : pid_(other.pid_), status_(other.status_) {
    other.pid_ = -1;
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        stop();
        pid_ = other.pid_;
        status_ = other.status_;
        other.pid_ = -1;
    }
    return *this;
}

Process::~Process() {
    stop();
}

bool Process::running() {
    if (pid_ <= 0 || status_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

// A process that already exited is not signalled; its kept status is returned. SIGKILL follows
// after `grace`, and -1 is returned if it is still not reaped 10 s later.
int Process::stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return -1;
    if (!status_) {
        kill(pid_, SIGTERM);
        status_ = waitFor(pid_, grace);
        if (!status_) {
            kill(pid_, SIGKILL);
            status_ = waitFor(pid_, std::chrono::seconds(10)).value_or(-1);
        }
    }
    pid_ = -1;
    return *status_;
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return std::nullopt;
    // Keeps pid_, so a later stop() returns the kept status without sending a signal.
    if (!status_) status_ = waitFor(pid_, timeout);
    return status_;
}

}  // namespace mvtest
