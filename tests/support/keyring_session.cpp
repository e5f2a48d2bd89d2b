#include "keyring_session.hpp"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace mvtest {
namespace {

constexpr const char* kMarker = "MV_KEYRING_SESSION";

// Starts the daemon with the login keyring unlocked (it registers on the session bus and stays
// in the background), then runs the program.
constexpr const char* kScript =
    "printf %s \"$MV_KEYRING_PASSWORD\" | gnome-keyring-daemon --unlock --components=secrets "
    ">/dev/null || exit 97; exec \"$0\" \"$@\"";

}  // namespace

bool enterKeyringSession(int argc, char** argv) {
    if (getenv(kMarker) != nullptr) return true;
    char pattern[] = "/tmp/mvkeyring.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    const std::filesystem::path root(pattern);
    std::error_code ignored;
    for (const char* sub : {"home", "run", "data", "config"}) {
        std::filesystem::create_directories(root / sub, ignored);
    }
    chmod((root / "run").c_str(), 0700);

    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        setenv(kMarker, "1", 1);
        setenv("MV_KEYRING_PASSWORD", kKeyringPassword, 1);
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        std::vector<char*> args = {const_cast<char*>("dbus-run-session"), const_cast<char*>("--"),
                                   const_cast<char*>("sh"), const_cast<char*>("-c"),
                                   const_cast<char*>(kScript)};
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("dbus-run-session", args.data());
        std::perror("dbus-run-session");
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    std::filesystem::remove_all(root, ignored);
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 97) std::fputs("gnome-keyring-daemon did not start\n", stderr);
        std::exit(WEXITSTATUS(status));
    }
    std::exit(128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0));
}

}  // namespace mvtest
