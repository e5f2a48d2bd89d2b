// Sign-in, sign-up, logout, current user and the refresh of a session, against the stand-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "backend_fixture.hpp"
#include "morvantellix_core.h"
#include "supabase_auth/http_client.hpp"

namespace mv::testing {
namespace {

using ::testing::HasSubstr;

// Adds nothing to BackendTest; it only names the suite.
class AuthTest : public BackendTest {};

// rfind from position 0 looks for a match only at the start, so this is true exactly when s begins
// with prefix. An empty prefix always matches.
bool starts_with(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

TEST_F(AuthTest, SignUpThenLoginReturnsTheSessionInItsKeyOrder) {
    // Address confirmation is turned off, so the login right after sign-up succeeds.
    standin_->config({{"confirm_email", false}});
    capture();
    EXPECT_TRUE(sign_up_user("ann@example.com", "correct horse"));
    const std::string json = take(login_user("ann@example.com", "correct horse"));
    const auto out = out_lines();
    EXPECT_EQ(out, (std::vector<std::string>{"Successfully signed up!", "Successfully login"}));

    // Keys are collected in iteration order, so this checks the order the session JSON was written
    // in, not only which keys it has.
    const ojson session = ojson::parse(json);
    std::vector<std::string> keys;
    for (const auto& [k, v] : session.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"access_token", "token_type", "expires_in",
                                              "refresh_token", "user"}));
    std::vector<std::string> user_keys;
    for (const auto& [k, v] : session["user"].items()) user_keys.push_back(k);
    EXPECT_EQ(user_keys, (std::vector<std::string>{"id", "email", "email_confirmed_at",
                                                   "created_at", "user_metadata"}));
    EXPECT_EQ(session["user"]["email"], "ann@example.com");
    // The values used here hold no spaces, so any space would have to come from separators or
    // indentation.
    EXPECT_EQ(json.find(' '), std::string::npos) << "compact JSON";

    // The recorded requests come in order: sign-up, then the password grant. Each lists header
    // names without values, and both carry the same JSON body.
    const ojson log = requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["method"], "POST");
    EXPECT_EQ(log[0]["path"], "/auth/v1/signup");
    EXPECT_EQ(log[0]["headers"], ojson::parse(R"(["apikey","Content-Type"])"));
    EXPECT_EQ(log[0]["body"], R"({"email":"ann@example.com","password":"correct horse"})");
    EXPECT_EQ(log[1]["path"], "/auth/v1/token?grant_type=password");
    EXPECT_EQ(log[1]["headers"], ojson::parse(R"(["apikey","Content-Type"])"));
    EXPECT_EQ(log[1]["body"], R"({"email":"ann@example.com","password":"correct horse"})");
}

TEST_F(AuthTest, RejectedLoginPrintsTheBackendsBodyAndNeverThePassword) {
    // session() sets up the user first, so the backend itself rejects the wrong password and its
    // JSON error body ends up in the line.
    session();
    capture();
    EXPECT_EQ(take(login_user("ann@example.com", "wrong horse")), "");
    const auto out = out_lines();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(
        out[0],
        R"(Failed login! Authentication failed: {"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})");
    // The line quotes the backend's answer but nothing of the request.
    EXPECT_THAT(out[0], ::testing::Not(HasSubstr("wrong horse")));
}

// Answers to a sign-in that must not give a session.
struct LoginFault {
    // Names the instantiation through PrintTo and through the name generator below.
    const char* name;
    // The answer standin_ is told to give; the test adds the path it applies to.
    ojson fault;
    const char* line_prefix;
    // An empty detail is a substring of every line, so those rows check only the prefix.
    const char* detail;  // part of the line
};
void PrintTo(const LoginFault& f, std::ostream* os) {
    *os << f.name;
}

class LoginFaults : public AuthTest, public ::testing::WithParamInterface<LoginFault> {};

// A valid user object, shared by the rows that break only the token fields.
const char* kUser =
    R"("user":{"id":"u1","email":"ann@example.com","created_at":"2024-01-01T00:00:00Z"})";

// Wraps a list of fields into a JSON object.
std::string answer(const std::string& fields) {
    return "{" + fields + "}";
}

// Each row is either a 200 answer that cannot give a session or a transport or server failure. A
// fractional expires_in, a repeated key, a null email and an array in place of an object all fail
// decoding, while a 500 reports its body as an authentication failure.
INSTANTIATE_TEST_SUITE_P(
    Table, LoginFaults,
    ::testing::Values(
        LoginFault{"NotJson",
                   {{"status", 200}, {"body", "<html>hello</html>"}},
                   "Failed login! HTTP request failed: ",
                   "decoding"},
        LoginFault{
            "MissingRefreshToken",
            {{"status", 200},
             {"body", answer(R"("access_token":"a","token_type":"bearer","expires_in":3600,)" +
                             std::string(kUser))}},
            "Failed login! HTTP request failed: ",
            "missing field `refresh_token`"},
        LoginFault{
            "ExpiresInWithFraction",
            {{"status", 200},
             {"body",
              answer(
                  R"("access_token":"a","token_type":"bearer","expires_in":3600.0,"refresh_token":"r",)" +
                  std::string(kUser))}},
            "Failed login! HTTP request failed: ",
            "expires_in"},
        LoginFault{
            "DuplicateKey",
            {{"status", 200},
             {"body",
              answer(
                  R"("access_token":"a","access_token":"b","token_type":"bearer","expires_in":1,"refresh_token":"r",)" +
                  std::string(kUser))}},
            "Failed login! HTTP request failed: ",
            "duplicate field `access_token`"},
        LoginFault{
            "NullEmail",
            {{"status", 200},
             {"body",
              R"({"access_token":"a","token_type":"b","expires_in":1,"refresh_token":"r","user":{"id":"u","email":null,"created_at":"c"}})"}},
            "Failed login! HTTP request failed: ",
            "email"},
        LoginFault{"EmptyArray",
                   {{"status", 200}, {"body", "[]"}},
                   "Failed login! HTTP request failed: ",
                   "invalid length 0"},
        LoginFault{"ServerError",
                   {{"status", 500}, {"body", "boom"}},
                   "Failed login! Authentication failed: boom",
                   ""},
        LoginFault{
            "DroppedConnection", {{"drop", true}}, "Failed login! HTTP request failed: ", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Every fault gives exactly one line and an empty string, never part of a session.
TEST_P(LoginFaults, GiveTheFailureLineAndAnEmptyString) {
    ojson fault = GetParam().fault;
    // Login posts to this path, with the grant type in the query.
    fault["path"] = "/auth/v1/token";
    standin_->fault(fault);
    capture();
    EXPECT_EQ(take(login_user("ann@example.com", "pw")), "");
    const auto out = out_lines();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(starts_with(out[0], GetParam().line_prefix)) << out[0];
    EXPECT_THAT(out[0], HasSubstr(GetParam().detail));
}

// A key given twice is quoted in the refusal, escaped as the rest of a server's text: whatever
// the key holds, the failure stays one line.
struct RepeatedKey {
    const char* name;
    const char* key;    // as written in the answer's JSON
    const char* shown;  // as the line shows it
};
void PrintTo(const RepeatedKey& k, std::ostream* os) {
    *os << k.name;
}

class RepeatedKeys : public AuthTest, public ::testing::WithParamInterface<RepeatedKey> {};

INSTANTIATE_TEST_SUITE_P(
    Table, RepeatedKeys,
    ::testing::Values(RepeatedKey{"LineBreak", R"(to\nken)", R"(to\nken)"},
                      RepeatedKey{"CarriageReturn", R"(to\rken)", R"(to\rken)"},
                      RepeatedKey{"CrLfAndTab", R"(\r\n\ttoken)", R"(\r\n\ttoken)"},
                      // Quotes and backslashes stay as they are, as in a server's text.
                      RepeatedKey{"OtherControlsAmongQuotes",
                                  R"(\u0000\u001b[2J\u0008\u000c\u007f\"a\\b)",
                                  R"(\u0000\u001b[2J\u0008\u000c\u007f"a\b)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(RepeatedKeys, AreEscapedInTheOneFailureLine) {
    const std::string key = GetParam().key;
    // The key text is pasted raw into the JSON twice. The body ends with the second copy's closing
    // quote followed by ":2}", so body.size() - 3 is the 1-based column of that quote, where the
    // duplicate is reported. Columns count escapes as written, for example two bytes for \n.
    const std::string body = R"({"access_token":"a",")" + key + R"(":1,")" + key + R"(":2})";
    standin_->fault({{"path", "/auth/v1/token"}, {"status", 200}, {"body", body}});
    capture();
    EXPECT_EQ(take(login_user("ann@example.com", "pw")), "");
    const auto out = out_lines();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0],
              "Failed login! HTTP request failed: error decoding response body: duplicate field `" +
                  std::string(GetParam().shown) + "` at line 1 column " +
                  std::to_string(body.size() - 3));
}

TEST_F(AuthTest, LoginAnswerWithExtraKeysAndWithoutOptionalUserFieldsIsWrittenInTheCoreForm) {
    standin_->fault(
        {{"path", "/auth/v1/token"},
         {"status", 200},
         {"body", R"({"extra":[1,{"x":2}],"user":{"created_at":"c","id":"u1","more":true,)"
                  R"("email":"a\u00e9@x"},"refresh_token":"r","expires_in":-1,)"
                  R"("token_type":"bearer","access_token":"a"})"}});
    capture();
    EXPECT_EQ(take(login_user("a", "b")),
              R"({"access_token":"a","token_type":"bearer","expires_in":-1,"refresh_token":"r",)"
              R"("user":{"id":"u1","email":"aé@x","email_confirmed_at":null,"created_at":"c",)"
              R"("user_metadata":null}})");
}

TEST_F(AuthTest, TimeOutFailsAsARequestNotSent) {
    // Shortens the time limits so that the delayed answer makes the call time out.
    backend::set_timeouts({std::chrono::seconds(5), std::chrono::milliseconds(300)});
    standin_->fault({{"path", "/auth/v1/token"}, {"delay", 3}});
    capture();
    EXPECT_EQ(take(login_user("a", "b")), "");
    const auto out = out_lines();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(starts_with(out[0], "Failed login! HTTP request failed: ")) << out[0];
}

// URLs and settings that must fail before any request reaches the stand-in.
TEST_F(AuthTest, UnusableBackendUrlsFailWithoutARequest) {
    // A local address on closed_port(), used for the cases where the connection must fail.
    const std::string closed = "127.0.0.1:" + std::to_string(closed_port());
    const std::vector<std::string> urls = {
        "",                                 // unset
        "http://example.com",               // plain http to another host
        standin_->url() + "\r\nX-Evil: 1",  // CR LF in the URL
        "https://" + closed,                // https to a host that refuses
        "http://" + closed,                 // nothing listens
        "ftp://127.0.0.1:" + std::to_string(standin_->port()),
    };
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        // set_backend_config accepts each of these URLs; the failure comes only when a call is
        // made, for both login and sign-up.
        ASSERT_TRUE(set_backend_config(url.c_str(), Standin::kAnonKey));
        capture();
        EXPECT_EQ(take(login_user("a", "b")), "");
        EXPECT_FALSE(sign_up_user("a", "b"));
        const auto out = out_lines();
        ASSERT_EQ(out.size(), 2u);
        EXPECT_TRUE(starts_with(out[0], "Failed login! HTTP request failed: ")) << out[0];
        EXPECT_TRUE(starts_with(out[1], "Failed to sign up! HTTP request failed: ")) << out[1];
        // An unset URL is named as such in the message.
        if (url.empty()) {
            EXPECT_THAT(out[0], HasSubstr("not set"));
        }
    }
    // standin_ recorded no request in any of the cases.
    EXPECT_TRUE(standin_->log().empty());
}

TEST_F(AuthTest, AnApiKeyWithCrLfIsRefusedBeforeSending) {
    // The key holds CR LF; the call fails before any request, so nothing is recorded.
    ASSERT_TRUE(set_backend_config(standin_->url().c_str(), "key\r\nX-Evil: 1"));
    capture();
    EXPECT_EQ(take(login_user("a", "b")), "");
    EXPECT_THAT(out_lines()[0], HasSubstr("HTTP request failed: "));
    EXPECT_TRUE(standin_->log().empty());
}

// A 302 counts as a failure with its empty body. The log holds that one request, so the redirect
// was not followed.
TEST_F(AuthTest, RedirectsAreNotFollowed) {
    standin_->fault({{"path", "/auth/v1/signup"}, {"status", 302}, {"body", ""}});
    capture();
    EXPECT_FALSE(sign_up_user("a@x", "pw1234"));
    EXPECT_EQ(out_lines(),
              (std::vector<std::string>{"Failed to sign up! Authentication failed: "}));
    EXPECT_EQ(standin_->log().size(), 1u);
}

// With no config call, the first login is refused as unconfirmed. After standin_->confirm, the
// same credentials give a session whose email_confirmed_at is a string.
TEST_F(AuthTest, WithConfirmEmailOnSignInWorksOnceTheAddressIsConfirmed) {
    capture();
    EXPECT_TRUE(sign_up_user("ann@example.com", "correct horse"));
    EXPECT_EQ(take(login_user("ann@example.com", "correct horse")), "");
    standin_->confirm("ann@example.com");
    const std::string session = take(login_user("ann@example.com", "correct horse"));
    EXPECT_EQ(
        out_lines(),
        (std::vector<std::string>{
            "Successfully signed up!",
            R"(Failed login! Authentication failed: {"code":400,"error_code":"email_not_confirmed","msg":"Email not confirmed"})",
            "Successfully login"}));
    const ojson user = ojson::parse(session)["user"];
    EXPECT_EQ(user["email"], "ann@example.com");
    EXPECT_TRUE(user["email_confirmed_at"].is_string());
}

// Sign-up answers in both modes of "Confirm email", as the service gives them.
struct SignUpCase {
    const char* name;
    // The mode set on standin_ before both sign-ups.
    bool confirm_email;
    const char* email;
    const char* password;
    // The one line expected from the second sign-up.
    const char* line;
};
void PrintTo(const SignUpCase& c, std::ostream* os) {
    *os << c.name;
}

class SignUpOutcomes : public AuthTest, public ::testing::WithParamInterface<SignUpCase> {};

INSTANTIATE_TEST_SUITE_P(
    Table, SignUpOutcomes,
    ::testing::Values(
        // The service does not reveal a registered address while "Confirm email" is on.
        SignUpCase{"RegisteredAddressConfirmOn", true, "bob@example.com", "secret12",
                   "Successfully signed up!"},
        SignUpCase{
            "RegisteredAddressConfirmOff", false, "bob@example.com", "secret12",
            R"(Failed to sign up! Authentication failed: {"code":422,"error_code":"user_already_exists","msg":"User already registered"})"},
        SignUpCase{
            "WeakPassword", true, "carl@example.com", "12345",
            R"(Failed to sign up! Authentication failed: {"code":422,"error_code":"weak_password","msg":"Password should be at least 6 characters.","weak_password":{"reasons":["length"]}})"},
        SignUpCase{
            "InvalidAddress", true, "carl", "secret12",
            R"(Failed to sign up! Authentication failed: {"code":400,"error_code":"validation_failed","msg":"Unable to validate email address: invalid format"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Registers that address first, before capturing, so only the second sign-up's line is captured.
// Success is expected exactly when that line is the success line.
TEST_P(SignUpOutcomes, GiveTheServicesAnswer) {
    standin_->config({{"confirm_email", GetParam().confirm_email}});
    ASSERT_TRUE(sign_up_user("bob@example.com", "secret12"));
    capture();
    const bool ok = sign_up_user(GetParam().email, GetParam().password);
    EXPECT_EQ(out_lines(), (std::vector<std::string>{GetParam().line}));
    EXPECT_EQ(ok, std::string(GetParam().line) == "Successfully signed up!");
}

// A 200 answer counts as a sign-up even when its body cannot be parsed.
TEST_F(AuthTest, ASuccessfulSignUpIsAcceptedWhateverItsBody) {
    standin_->fault({{"path", "/auth/v1/signup"}, {"status", 200}, {"body", "not json at all"}});
    capture();
    EXPECT_TRUE(sign_up_user("carl@example.com", "secret12"));
    EXPECT_EQ(out_lines(), (std::vector<std::string>{"Successfully signed up!"}));
}

// Logout ends the session on the auth side, so the user lookup and the refresh fail. The table
// update still succeeds with the same token until standin_->expire_tokens, and then it fails with
// 401.
TEST_F(AuthTest, SignOutEndsTheSessionWhileTheAccessTokenLastsUntilItExpires) {
    const ojson s = session();
    const std::string token = s["access_token"];
    const std::string refresh = s["refresh_token"];
    capture();
    ASSERT_TRUE(logout_user(token.c_str()));
    EXPECT_EQ(take(get_auth_user(token.c_str())), "");
    EXPECT_EQ(take(refresh_session(refresh.c_str())), "");
    // The tables still take the token: a JWT stays valid until it expires.
    const std::string device = R"({"user_id":")" + std::string(s["user"]["id"]) +
                               R"(","device_uuid":"d1_default","email":"","is_login":true})";
    // Seeds a users row with the device_uuid the update names.
    standin_->add_rows("users", ojson::array({{{"user_id", ""},
                                               {"device_uuid", "d1_default"},
                                               {"email", ""},
                                               {"is_login", false}}}));
    EXPECT_TRUE(update_user_by_device(device.c_str(), token.c_str()));
    standin_->expire_tokens();
    EXPECT_FALSE(update_user_by_device(device.c_str(), token.c_str()));
    const auto out = out_lines();
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], "Successfully logout");
    EXPECT_EQ(out[1], "Failed get user data:Invalid token");
    EXPECT_EQ(
        out[2],
        R"(Failed refresh session! Authentication failed: {"code":400,"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token: Refresh Token Not Found"})");
    EXPECT_EQ(
        out[3],
        R"(Error update by device_uid:Update failed with status 401 Unauthorized: {"code":"PGRST303","details":null,"hint":null,"message":"JWT expired"})");
}

// 20 << 20 is 20971520 bytes, over the 16 MB limit, so reading stops with that message.
TEST_F(AuthTest, AnAnswerOverSixteenMegabytesFailsTheCall) {
    standin_->fault({{"path", "/auth/v1/token"}, {"status", 200}, {"size", 20 << 20}});
    capture();
    EXPECT_EQ(take(login_user("ann@example.com", "pw")), "");
    EXPECT_EQ(out_lines(),
              (std::vector<std::string>{
                  "Failed login! HTTP request failed: error reading answer: larger than 16 MB"}));
}

// Four requests are made (user lookup, logout, user lookup, logout), and only the first two are
// checked. The token goes in the Authorization header, and no printed line shows it.
TEST_F(AuthTest, CurrentUserAndLogout) {
    const ojson s = session();
    const std::string token = s["access_token"];
    capture();
    const ojson user = ojson::parse(take(get_auth_user(token.c_str())));
    EXPECT_EQ(user["id"], s["user"]["id"]);
    EXPECT_EQ(user["email"], "ann@example.com");
    EXPECT_EQ(user["user_metadata"], ojson::object());
    EXPECT_TRUE(logout_user(token.c_str()));
    EXPECT_EQ(take(get_auth_user(token.c_str())), "");
    // A second logout with the revoked token fails.
    EXPECT_FALSE(logout_user(token.c_str()));
    const auto out = out_lines();
    EXPECT_EQ(out,
              (std::vector<std::string>{"Successfully logout", "Failed get user data:Invalid token",
                                        "Failed logout"}));
    for (const auto& line : out) EXPECT_THAT(line, ::testing::Not(HasSubstr(token)));

    const ojson log = requests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0]["method"], "GET");
    EXPECT_EQ(log[0]["path"], "/auth/v1/user");
    EXPECT_EQ(log[0]["headers"], ojson::parse(R"(["apikey","Authorization"])"));
    EXPECT_EQ(log[1]["method"], "POST");
    EXPECT_EQ(log[1]["path"], "/auth/v1/logout");
    EXPECT_EQ(log[1]["headers"], ojson::parse(R"(["apikey","Authorization"])"));
    EXPECT_EQ(log[1]["body"], "");
}

// An expired token gets the same line as a revoked one.
TEST_F(AuthTest, ExpiredTokenIsAnInvalidToken) {
    const std::string token = session()["access_token"];
    standin_->expire_tokens();
    capture();
    EXPECT_EQ(take(get_auth_user(token.c_str())), "");
    EXPECT_EQ(out_lines(), (std::vector<std::string>{"Failed get user data:Invalid token"}));
}

// A line break in the token fails both calls before any request. get_auth_user prints the cause,
// while logout prints only its fixed line.
TEST_F(AuthTest, TokenWithALineBreakIsRefusedBeforeSending) {
    const std::string token = std::string(session()["access_token"]) + "\r\nX-Evil: 1";
    capture();
    EXPECT_EQ(take(get_auth_user(token.c_str())), "");
    EXPECT_FALSE(logout_user(token.c_str()));
    const auto out = out_lines();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(starts_with(out[0], "Failed get user data:HTTP request failed: ")) << out[0];
    EXPECT_EQ(out[1], "Failed logout");
    EXPECT_TRUE(standin_->log().empty());
}

// Each refresh token works once. The first refresh gives a new refresh token and a usable access
// token. Giving the used token again is refused and also revokes the new one, so both later
// refreshes fail as already used.
TEST_F(AuthTest, RefreshSessionGivesNewTokensOnceForEachRefreshToken) {
    const ojson s = session();
    const std::string refresh = s["refresh_token"];
    capture();
    const std::string json = take(refresh_session(refresh.c_str()));
    const ojson fresh = ojson::parse(json);
    EXPECT_NE(fresh["refresh_token"], s["refresh_token"]);
    EXPECT_EQ(fresh["user"]["id"], s["user"]["id"]);
    const std::string new_token = fresh["access_token"];
    const std::string new_refresh = fresh["refresh_token"];
    EXPECT_NE(take(get_auth_user(new_token.c_str())), "");
    // A used refresh token given again is refused, and revokes the session's newer one too.
    EXPECT_EQ(take(refresh_session(refresh.c_str())), "");
    EXPECT_EQ(take(refresh_session(new_refresh.c_str())), "");
    const auto out = out_lines();
    const std::string reused =
        R"(Failed refresh session! Authentication failed: {"code":400,"error_code":"refresh_token_already_used","msg":"Invalid Refresh Token: Already Used"})";
    EXPECT_EQ(out, (std::vector<std::string>{"Successfully refreshed session", reused, reused}));

    const ojson log = requests();
    EXPECT_EQ(log[0]["method"], "POST");
    EXPECT_EQ(log[0]["path"], "/auth/v1/token?grant_type=refresh_token");
    EXPECT_EQ(log[0]["headers"], ojson::parse(R"(["apikey","Content-Type"])"));
    EXPECT_EQ(log[0]["body"], R"({"refresh_token":")" + refresh + R"("})");
}

// A refresh that fails says whether the backend refused the refresh token (that session is over)
// or the failure came on the way (the token may still be good).
TEST_F(AuthTest, RefreshTellsTheBackendsRefusalFromAFailureOnTheWay) {
    // Sets a fault on the token path with the given status, body and content type.
    const auto answers = [this](int status, const std::string& body,
                                const char* content_type = "application/json") {
        standin_->fault({{"path", "/auth/v1/token"},
                         {"status", status},
                         {"body", body},
                         {"content_type", content_type}});
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool refused;
    };
    // The flag becomes true only for a 400 or 401 answer whose JSON carries an error code, in the
    // error_code form or the older error form. Server errors, 408, 429, bodies that are not JSON,
    // objects without a code and failures on the way all leave it false.
    const std::vector<Case> cases = {
        {"refresh token unknown", [] {}, true},  // the stand-in's own 400 refresh_token_not_found
        {"401 with an error object",
         [&] { answers(401, R"({"code":401,"error_code":"bad_jwt","msg":"invalid JWT"})"); }, true},
        {"the older error form",
         [&] {
             answers(400,
                     R"({"error":"invalid_grant","error_description":"Invalid Refresh Token"})");
         },
         true},
        {"503", [&] { answers(503, "upstream connect error"); }, false},
        {"500 with an error object",
         [&] { answers(500, R"({"code":500,"error_code":"unexpected_failure","msg":"x"})"); },
         false},
        {"408 with an error object",
         [&] { answers(408, R"({"code":408,"error_code":"request_timeout","msg":"x"})"); }, false},
        {"429 with an error object",
         [&] { answers(429, R"({"code":429,"error_code":"over_request_rate_limit","msg":"x"})"); },
         false},
        {"400 page of a proxy", [&] { answers(400, "<html>Bad Request</html>", "text/html"); },
         false},
        {"403 with an empty body", [&] { answers(403, ""); }, false},
        {"400 with an object without an error code",
         [&] { answers(400, R"({"message":"bad request"})"); }, false},
        {"unreadable success", [&] { answers(200, "<html>portal</html>", "text/html"); }, false},
        {"connection lost",
         [this] {
             standin_->fault({{"path", "/auth/v1/token"}, {"drop", true}});
         },
         false},
        {"time-out",
         [this] {
             backend::set_timeouts({std::chrono::seconds(5), std::chrono::milliseconds(300)});
             standin_->fault({{"path", "/auth/v1/token"}, {"delay", 3}});
         },
         false},
        {"connection refused",
         [] {
             const std::string closed = "http://127.0.0.1:" + std::to_string(closed_port());
             ASSERT_TRUE(set_backend_config(closed.c_str(), Standin::kAnonKey));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The URL is restored for every case, because the connection-refused case replaces it.
        ASSERT_TRUE(set_backend_config(standin_->url().c_str(), Standin::kAnonKey));
        c.arrange();
        // Starts from the opposite of the expected flag, so a call that never writes the flag
        // fails the check.
        bool refused = !c.refused;
        capture();
        EXPECT_EQ(take(refresh_session_checked("r-unknown", &refused)), "");
        EXPECT_EQ(refused, c.refused);
        const auto out = out_lines();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_TRUE(starts_with(out[0], "Failed refresh session! ")) << out[0];
        // Resets the limits that the time-out case shortens, so the next case runs with the longer
        // ones.
        backend::set_timeouts({std::chrono::seconds(10), std::chrono::seconds(20)});
    }

    // A good refresh token: a session, and no refusal.
    ASSERT_TRUE(set_backend_config(standin_->url().c_str(), Standin::kAnonKey));
    const std::string refresh = session()["refresh_token"];
    bool refused = true;
    EXPECT_NE(take(refresh_session_checked(refresh.c_str(), &refused)), "");
    EXPECT_FALSE(refused);
    // Arguments refused before any request are no refusal by the backend either.
    refused = true;
    // A null token fails before any request, and the flag is cleared rather than left true.
    EXPECT_EQ(take(refresh_session_checked(nullptr, &refused)), "");
    EXPECT_FALSE(refused);
    // A null flag pointer is accepted.
    EXPECT_EQ(take(refresh_session_checked("r-unknown", nullptr)), "");
}

// Null or non-UTF-8 text in any argument fails without printing a line and without sending a
// request.
TEST_F(AuthTest, NullOrNonUtf8ArgumentsFailQuietlyWithoutARequest) {
    const char* bad = "\xff";
    capture();
    EXPECT_EQ(take(login_user(nullptr, "pw")), "");
    EXPECT_EQ(take(login_user("a", bad)), "");
    EXPECT_FALSE(sign_up_user("a", nullptr));
    EXPECT_FALSE(sign_up_user(bad, "pw"));
    EXPECT_FALSE(logout_user(nullptr));
    EXPECT_FALSE(logout_user(bad));
    EXPECT_EQ(take(get_auth_user(nullptr)), "");
    EXPECT_EQ(take(get_auth_user(bad)), "");
    EXPECT_EQ(take(refresh_session(nullptr)), "");
    EXPECT_EQ(take(refresh_session(bad)), "");
    EXPECT_TRUE(out_lines().empty());
    EXPECT_TRUE(standin_->log().empty());
}

TEST(ReasonPhrases, StandardCodesAndUnknownOnes) {
    EXPECT_EQ(backend::status_line(404), "404 Not Found");
    EXPECT_EQ(backend::status_line(409), "409 Conflict");
    EXPECT_EQ(backend::status_line(500), "500 Internal Server Error");
    EXPECT_EQ(backend::status_line(203), "203 Non-Authoritative Information");
    // A code with no standard reason phrase gets "<unknown status code>".
    EXPECT_EQ(backend::status_line(299), "299 <unknown status code>");
}

// A server's text in a line: each ill-formed UTF-8 subpart is one U+FFFD and one character of
// the 300 shown.
TEST(PrintableErrorText, IllFormedBytesAreReplacedByTheOneRule) {
    const std::string r = "\xEF\xBF\xBD";
    // Each maximal ill-formed subpart becomes one replacement. The cut sequence \xE2\x82 gives
    // one, while \xF0\x80\x80 gives three, because \x80 cannot follow \xF0. A line feed is shown
    // as a backslash followed by n.
    EXPECT_EQ(backend::printable_error_text("bad \xE2\x82 cut"), "bad " + r + " cut");
    EXPECT_EQ(backend::printable_error_text("\xF0\x80\x80|\xFF\n"), r + r + r + "|" + r + "\\n");
    std::string body;
    for (int i = 0; i < 400; ++i) body += "\xF0\x9F\x98";  // four-byte sequences cut short
    std::string shown;
    for (int i = 0; i < 300; ++i) shown += r;
    // The 400 cut sequences give 400 replacements; only 300 are shown, followed by an ellipsis.
    EXPECT_EQ(backend::printable_error_text(body), shown + "\u2026");
}

}  // namespace
}  // namespace mv::testing
