// The account records as the log shows them.
#include "account/account_records.hpp"

#include <gtest/gtest.h>

namespace {

// The sign-in answer's texts are the backend's: the log line that describes it escapes their
// control characters, so it stays one line whatever they hold, and it names no token.
TEST(AccountRecords, TheSignInAnswerIsDescribedOnOneLineWithTheBackendsTextsEscaped) {
    const auto decoded = mvapp::decodeAuthResponse(
        R"({"access_token":"secret-a","token_type":"bearer\r\nX: 1","expires_in":3600,)"
        R"("refresh_token":"secret-r","user":{"id":"u\n1","email":"ann@example.com\u001b[2J",)"
        R"("created_at":"2024\t01\u007f"}})");
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(mvapp::describeWithoutTokens(*decoded.value),
              R"(AuthResponse(tokenType: bearer\r\nX: 1, expiresIn: 3600, user: User(id: u\n1, )"
              R"(email: ann@example.com\u001b[2J, createdAt: 2024\t01\u007f)))");
}

}  // namespace
