// What an end-to-end test of the account features prepares before it starts the agent: the test
// keyring's bus, the AT-SPI bus on (the tab's controls are read and driven over it), a backend
// stand-in that gives a session at once on sign-up (no confirmation mail to follow) and is named in
// the agent's settings as a user would name it, and a tray for the status icon.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "backend_standin.hpp"
#include "process.hpp"
#include "x_session.hpp"

namespace mvtest {

// Returns the tray's process. Undo the environment with forgetAccountAgentEnvironment().
inline Process prepareAccountAgent(const XSession& session, BackendStandin& standin,
                                   const std::string& keyringBus) {
    setenv("DBUS_SESSION_BUS_ADDRESS", keyringBus.c_str(), 1);
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    standin.config({{"confirm_email", false}});
    const std::filesystem::path config = session.home() / ".config" / "MorvantellixApp";
    std::filesystem::create_directories(config);
    std::ofstream(config / "settings.ini")
        << "[General]\nbackendURL=" << standin.url()
        << "\nbackendAnonKey=" << BackendStandin::kAnonKey << "\n";
    return session.start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                          "--height", "24", "--SetDockType", "true"});
}

inline void forgetAccountAgentEnvironment() {
    unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
}

}  // namespace mvtest
