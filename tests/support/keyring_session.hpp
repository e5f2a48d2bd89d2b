// A private Secret Service for tests: the test program runs itself again inside its own D-Bus
// session (dbus-run-session) with a gnome-keyring whose login keyring is unlocked with a test
// password, in a private HOME and XDG_RUNTIME_DIR, and without DISPLAY (a locked keyring would
// otherwise put up an unlock prompt and block). Call it first thing in main().
#pragma once

namespace mvtest {

// The password that unlocks the test keyring.
inline constexpr const char* kKeyringPassword = "keyring-test-password";

// Inside the session already: returns true. Otherwise runs this program again inside one, waits
// for it, removes its folders and ends this process with its exit status; returns false only
// when the session cannot be started.
bool enterKeyringSession(int argc, char** argv);

}  // namespace mvtest
