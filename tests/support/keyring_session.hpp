// A private Secret Service for tests: the test program runs itself again inside its own D-Bus
// session (dbus-run-session) with a gnome-keyring whose login keyring is unlocked with a test
// password, in a private HOME and XDG_RUNTIME_DIR, and without DISPLAY (a locked keyring would
// otherwise put up an unlock prompt and block). Call it first thing in main().
#pragma once

#include <string>

namespace mvtest {

class XSession;

// The password that unlocks the test keyring.
inline constexpr const char* kKeyringPassword = "keyring-test-password";

// Inside the session already: returns true. Otherwise runs this program again inside one, waits
// for it, removes its folders and ends this process with its exit status; returns false only
// when the session cannot be started.
bool enterKeyringSession(int argc, char** argv);

// Inside the session: locks the login collection through the Secret Service's Lock method (as a
// screen locker does). True when it is locked.
bool lockLoginCollection();
// Unlocks it with kKeyringPassword, without any prompt (gnome-keyring's own interface for that).
bool unlockLoginCollection();
// From now on gnome-keyring shows its unlock prompts on `display` (":N"), where they wait for an
// answer; without a display they cannot be shown and count as dismissed at once.
bool showUnlockPromptsOn(const std::string& display);
// Types kKeyringPassword into the unlock prompt shown on `screen`, as its user would; true once
// the prompt is gone.
bool answerUnlockPrompt(XSession& screen);

}  // namespace mvtest
