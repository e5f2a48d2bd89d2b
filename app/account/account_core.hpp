// The core's account and sync functions, reached through one table so that tests can watch the
// calls (every returned string must be released exactly once) or stand in for a function.
#pragma once

#include <optional>
#include <string>

namespace mvapp {

struct AccountCore {
    char* (*createDefaultUser)();
    char* (*getUserData)(const char* userId, const char* deviceUuid);
    bool (*updateUserByDevice)(const char* userJson, const char* accessToken);
    bool (*signUpUser)(const char* email, const char* password);
    char* (*loginUser)(const char* email, const char* password);
    bool (*logoutUser)(const char* accessToken);
    // `refused`: set to true only when the backend turned the refresh token down.
    char* (*refreshSession)(const char* refreshToken, bool* refused);
    bool (*syncTemplates)(const char* dbPath, const char* userId, const char* accessToken,
                          bool* unauthorized);
    void (*freeCoreString)(char* text);
};

// The table in use: the core's own functions unless a test replaced them.
AccountCore accountCore();
// Replaces the table (tests); the previous one is returned.
AccountCore setAccountCore(const AccountCore& core);
// The core's own functions.
AccountCore realAccountCore();

// Copies a returned core string and releases it; nullopt for NULL.
std::optional<std::string> takeCoreString(char* text);

// True when the text is well-formed UTF-8 without a NUL (it can be handed over as a C string).
bool isCText(const std::string& text);
// True when the text is well-formed UTF-8.
bool isUtf8(const std::string& text);

}  // namespace mvapp
