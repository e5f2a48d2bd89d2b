// The device's row in the users table: create, read by user id or device uuid, update.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "backend_fixture.hpp"
#include "morvantellix_core.h"

namespace mv::testing {
namespace {

using ::testing::HasSubstr;

// The row builder fills the users table's four fields in the order user_id, device_uuid, email,
// is_login. Tests compare dumped text, so this order matters.
class UsersTest : public BackendTest {
  protected:
    ojson row(const std::string& user_id, const std::string& device, const std::string& email,
              bool is_login) {
        ojson r = ojson::object();
        r["user_id"] = user_id;
        r["device_uuid"] = device;
        r["email"] = email;
        r["is_login"] = is_login;
        return r;
    }
    const std::string anon_bearer = std::string("Bearer ") + Standin::kAnonKey;
};

// Each call makes a new device row with a new uuid and prints nothing. The request uses the
// anonymous key, logged as auth "anon".
TEST_F(UsersTest, CreateDefaultUserMakesANewDeviceRowWithTheAnonymousKey) {
    capture();
    const std::string first = take(create_default_user());
    const std::string second = take(create_default_user());
    EXPECT_TRUE(out_lines().empty());

    const ojson a = ojson::parse(first);
    const ojson b = ojson::parse(second);
    const std::string device = a["device_uuid"];
    EXPECT_EQ(first,
              R"({"user_id":"","device_uuid":")" + device + R"(","email":"","is_login":false})");
    // 44 is a 36-character UUID plus the 8 characters of "_default".
    EXPECT_EQ(device.size(), 44u);
    EXPECT_TRUE(device.ends_with("_default"));
    // The UUID part is lowercase hex digits and dashes.
    for (char c : device.substr(0, 36))
        EXPECT_TRUE(c == '-' || isdigit(c) || (c >= 'a' && c <= 'f'));
    EXPECT_NE(a["device_uuid"], b["device_uuid"]);
    EXPECT_EQ(standin_->rows("users").size(), 2u);

    const ojson log = requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["method"], "POST");
    EXPECT_EQ(log[0]["path"], "/rest/v1/users");
    EXPECT_EQ(log[0]["headers"],
              ojson::parse(R"(["apikey","Authorization","Content-Type","Prefer"])"));
    // The returned text is exactly the body that was sent.
    EXPECT_EQ(log[0]["body"], first);
    EXPECT_EQ(log[0]["auth"], "anon");
}

TEST_F(UsersTest, CreateDefaultUserReturnsItsOwnRowWhateverTheBackendAnswers) {
    // The answer's row holds other values, yet the result is the row the call built and sent,
    // provided the answer has a row at all (the EmptyArray case fails).
    standin_->fault(
        {{"path", "/rest/v1/users"},
         {"status", 201},
         {"body", R"([{"user_id":"x","device_uuid":"y","email":"z","is_login":true}])"}});
    const ojson r = ojson::parse(take(create_default_user()));
    EXPECT_EQ(r["user_id"], "");
    EXPECT_EQ(r["email"], "");
    EXPECT_EQ(r["is_login"], false);
}

struct CreateFault {
    const char* name;
    ojson fault;
    const char* line;
};
void PrintTo(const CreateFault& f, std::ostream* os) {
    *os << f.name;
}

class CreateFaults : public UsersTest, public ::testing::WithParamInterface<CreateFault> {};

INSTANTIATE_TEST_SUITE_P(
    Table, CreateFaults,
    ::testing::Values(
        CreateFault{"EmptyArray",
                    {{"status", 201}, {"body", "[]"}},
                    "Create user error No user returned from create"},
        CreateFault{"ServerError",
                    {{"status", 500}, {"body", "down"}},
                    "Create user error Create failed with status 500 Internal Server Error: down"},
        CreateFault{"NotJson",
                    {{"status", 201}, {"body", "ok"}},
                    "Create user error Failed to parse create response"},
        CreateFault{
            "WrongType",
            {{"status", 201},
             {"body", R"([{"user_id":"","device_uuid":"d","email":"","is_login":"false"}])"}},
            "Create user error Failed to parse create response"},
        CreateFault{
            "DuplicateKey",
            {{"status", 201},
             {"body",
              R"([{"user_id":"","user_id":"","device_uuid":"d","email":"","is_login":false}])"}},
            "Create user error Failed to parse create response"},
        CreateFault{
            "Dropped", {{"drop", true}}, "Create user error Failed to send create request"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every failure returns an empty string and prints exactly one line that begins "Create user
// error".
TEST_P(CreateFaults, GiveTheLineAndAnEmptyString) {
    ojson fault = GetParam().fault;
    fault["path"] = "/rest/v1/users";
    standin_->fault(fault);
    capture();
    EXPECT_EQ(take(create_default_user()), "");
    EXPECT_EQ(out_lines(), (std::vector<std::string>{GetParam().line}));
}

// A 409 answer keeps the status phrase and carries the backend's JSON body unchanged.
TEST_F(UsersTest, ConflictAnswerCarriesStatusPhraseAndBody) {
    standin_->fault({{"path", "/rest/v1/users"},
                     {"status", 409},
                     {"body", R"({"code":"23505","message":"duplicate key"})"}});
    capture();
    EXPECT_EQ(take(create_default_user()), "");
    EXPECT_EQ(
        out_lines(),
        (std::vector<std::string>{
            R"(Create user error Create failed with status 409 Conflict: {"code":"23505","message":"duplicate key"})"}));
}

// The user id is tried first. Only an empty user id falls back to the device uuid. An unknown,
// non-empty user id gets one request and an empty result, and each empty result prints "Error
// getting user data". Reads send only apikey and Authorization, with the anonymous key.
TEST_F(UsersTest, GetUserDataByUserIdThenByDeviceUuid) {
    standin_->add_rows("users", ojson::array({row("u1", "d1_default", "ann@x", true),
                                              row("", "d2_default", "", false)}));
    capture();
    EXPECT_EQ(take(get_user_data("u1", "d2_default")),
              R"({"user_id":"u1","device_uuid":"d1_default","email":"ann@x","is_login":true})");
    // An unknown user id is answered by user id alone.
    EXPECT_EQ(take(get_user_data("nobody", "d2_default")), "");
    // A device that never signed in is read by its device uuid only.
    EXPECT_EQ(take(get_user_data("", "d2_default")),
              R"({"user_id":"","device_uuid":"d2_default","email":"","is_login":false})");
    EXPECT_EQ(take(get_user_data("", "d9_default")), "");
    EXPECT_EQ(out_lines(),
              (std::vector<std::string>{"Error getting user data", "Error getting user data"}));

    const ojson log = requests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0]["method"], "GET");
    EXPECT_EQ(log[0]["path"], "/rest/v1/users?user_id=eq.u1&select=*");
    EXPECT_EQ(log[0]["headers"], ojson::parse(R"(["apikey","Authorization"])"));
    EXPECT_EQ(log[0]["auth"], "anon");
    EXPECT_EQ(log[1]["path"], "/rest/v1/users?user_id=eq.nobody&select=*");
    EXPECT_EQ(log[2]["path"], "/rest/v1/users?device_uuid=eq.d2_default&select=*");
    EXPECT_EQ(log[3]["path"], "/rest/v1/users?device_uuid=eq.d9_default&select=*");
}

struct GetFault {
    const char* name;
    ojson fault;
    const char* message;
};
void PrintTo(const GetFault& f, std::ostream* os) {
    *os << f.name;
}

class GetUserDataFaults : public UsersTest, public ::testing::WithParamInterface<GetFault> {};

INSTANTIATE_TEST_SUITE_P(
    Table, GetUserDataFaults,
    ::testing::Values(
        GetFault{"ServerError",
                 {{"status", 500}, {"body", "oops"}},
                 "Get failed with status 500 Internal Server Error: oops"},
        GetFault{"RowWithoutIsLogin",
                 {{"status", 200}, {"body", R"([{"user_id":"u1","device_uuid":"d","email":""}])"}},
                 "Failed to parse get response"},
        GetFault{"NotJson", {{"status", 200}, {"body", "<html>"}}, "Failed to parse get response"},
        GetFault{"ObjectInsteadOfArray",
                 {{"status", 200},
                  {"body", R"({"user_id":"u1","device_uuid":"d","email":"","is_login":true})"}},
                 "Failed to parse get response"},
        GetFault{"Dropped", {{"drop", true}}, "Failed to send get request"}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed first read, unlike an empty one, falls back to the device uuid. One line names the
// reason and the row is still returned.
TEST_P(GetUserDataFaults, FirstReadFailsThenTheDeviceRowIsRead) {
    standin_->add_rows("users", ojson::array({row("u1", "d1_default", "ann@x", true)}));
    ojson fault = GetParam().fault;
    fault["path"] = "/rest/v1/users";
    standin_->fault(fault);  // the first request only
    capture();
    EXPECT_EQ(take(get_user_data("u1", "d1_default")),
              R"({"user_id":"u1","device_uuid":"d1_default","email":"ann@x","is_login":true})");
    EXPECT_EQ(out_lines(),
              (std::vector<std::string>{std::string("Error getting user data by user_id:") +
                                        GetParam().message + " Try getting by device UUID"}));
}

// When both reads fail, each prints its own line and the result is empty.
TEST_F(UsersTest, GetUserDataWithTheBackendUnreachablePrintsTwoLines) {
    ASSERT_TRUE(set_backend_config(("http://127.0.0.1:" + std::to_string(closed_port())).c_str(),
                                   Standin::kAnonKey));
    capture();
    EXPECT_EQ(take(get_user_data("u1", "d1_default")), "");
    EXPECT_EQ(out_lines(),
              (std::vector<std::string>{
                  "Error getting user data by user_id:Failed to send get request Try getting by "
                  "device UUID",
                  "Error getting user data by device UUID:Failed to send get request"}));
}

// '/' is encoded as %2F as well. The row is found by user id, so there is no second request.
TEST_F(UsersTest, QueryValuesArePercentEncoded) {
    const std::string odd = "a&b=c#d e/f";
    standin_->add_rows("users", ojson::array({row(odd, "d1_default", "x", true),
                                              row("a", "d2_default", "y", true)}));
    EXPECT_EQ(ojson::parse(take(get_user_data(odd.c_str(), "d9")))["device_uuid"], "d1_default");
    const ojson log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["path"], "/rest/v1/users?user_id=eq.a%26b%3Dc%23d%20e%2Ff&select=*");
}

// The update is a PATCH chosen by device_uuid and sent with the user's token, logged as that user.
// The stored row becomes the sent row exactly.
TEST_F(UsersTest, UpdateUserByDeviceSendsTheRowWithTheGivenToken) {
    const ojson s = session();
    const std::string token = s["access_token"];
    standin_->add_rows("users", ojson::array({row("", "d1_default", "", false)}));
    const std::string updated = row(s["user"]["id"], "d1_default", "ann@example.com", true).dump();
    capture();
    EXPECT_TRUE(update_user_by_device(updated.c_str(), token.c_str()));
    EXPECT_TRUE(out_lines().empty());
    EXPECT_EQ(standin_->rows("users")[0].dump(), ojson::parse(updated).dump());

    const ojson log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["method"], "PATCH");
    EXPECT_EQ(log[0]["path"], "/rest/v1/users?device_uuid=eq.d1_default");
    EXPECT_EQ(log[0]["headers"],
              ojson::parse(R"(["apikey","Authorization","Content-Type","Prefer"])"));
    EXPECT_EQ(log[0]["body"], updated);
    EXPECT_EQ(log[0]["auth"], "user:" + std::string(s["user"]["id"]));
}

// A null or empty token fails before any request. UnsetUrlFailsEveryCallWithItsLine shows the URL
// check comes before this one.
TEST_F(UsersTest, UpdateWithoutAnAccessTokenFailsBeforeSending) {
    standin_->add_rows("users", ojson::array({row("", "d1_default", "", false)}));
    const std::string updated = row("u1", "d1_default", "ann@example.com", true).dump();
    capture();
    EXPECT_FALSE(update_user_by_device(updated.c_str(), nullptr));
    EXPECT_FALSE(update_user_by_device(updated.c_str(), ""));
    const std::string line =
        "Error update by device_uid:No access token: only a signed-in user may update a device "
        "row";
    EXPECT_EQ(out_lines(), (std::vector<std::string>{line, line}));
    EXPECT_TRUE(standin_->log().empty());
}

// The users table as the README's policies keep it: each signed-in user changes only a device row
// that is still empty or already theirs, and only to their own id.
TEST_F(UsersTest, SignedInUsersChangeOnlyEmptyOrOwnDeviceRows) {
    // The second account is the one the policies must keep out of the first account's row.
    const ojson ann = session("ann@example.com", "ann password");
    const ojson bob = session("bob@example.com", "bob password");
    const std::string ann_id = ann["user"]["id"];
    const std::string bob_id = bob["user"]["id"];
    const std::string ann_token = ann["access_token"];
    const std::string bob_token = bob["access_token"];
    // The device row starts with an empty user id, made through the anonymous key.
    const std::string device = ojson::parse(take(create_default_user()))["device_uuid"];
    struct Step {
        std::string user_id;
        std::string token;
        bool ok;
        std::string line;
    };
    // Steps: writing another's id with one's own token gets a 403 security-policy answer. Writing
    // one's own id succeeds, and succeeds again once the row is already one's own. The second
    // account's update then matches no row.
    const std::vector<Step> steps = {
        // An empty row can be taken only to one's own id.
        {bob_id, ann_token, false,
         R"(Error update by device_uid:Update failed with status 403 Forbidden: {"code":"42501","details":null,"hint":null,"message":"new row violates row-level security policy for table \"users\""})"},
        {ann_id, ann_token, true, ""},
        {ann_id, ann_token, true, ""},
        // Ann's row is hidden from Bob's update: no row changes.
        {bob_id, bob_token, false, "Error update by device_uid:No user returned from update"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.line);
        const std::string json = row(step.user_id, device, "x@example.com", true).dump();
        capture();
        EXPECT_EQ(update_user_by_device(json.c_str(), step.token.c_str()), step.ok);
        EXPECT_EQ(out_lines(),
                  step.ok ? std::vector<std::string>{} : std::vector<std::string>{step.line});
    }
    // Anyone holding the anonymous key reads the device rows.
    EXPECT_EQ(take(get_user_data(ann_id.c_str(), "")),
              row(ann_id, device, "x@example.com", true).dump());
}

// A PATCH that matches no row returns no row, and the call reports the update as not confirmed.
TEST_F(UsersTest, UpdateOfAnUnknownDeviceIsNotConfirmed) {
    const ojson s = session();
    const std::string token = s["access_token"];
    capture();
    EXPECT_FALSE(update_user_by_device(
        row(s["user"]["id"], "none_default", "e", true).dump().c_str(), token.c_str()));
    EXPECT_EQ(
        out_lines(),
        (std::vector<std::string>{"Error update by device_uid:No user returned from update"}));
}

// The 401 line carries the status and phrase but not the token.
TEST_F(UsersTest, UpdateWithAnExpiredTokenFailsWithTheStatus) {
    const std::string token = session()["access_token"];
    standin_->expire_tokens();
    capture();
    EXPECT_FALSE(update_user_by_device(row("u", "d", "e", true).dump().c_str(), token.c_str()));
    const auto out = out_lines();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_THAT(
        out[0],
        HasSubstr("Error update by device_uid:Update failed with status 401 Unauthorized: "));
    EXPECT_THAT(out[0], ::testing::Not(HasSubstr(token)));
}

// Each input is refused by the strict parse: a string is_login, a missing key, a duplicate key, a
// null user_id, an array, and text that is not JSON. The token is null, yet the line is the format
// error, so parsing comes before the token check. Nothing goes to standard output and no request
// is sent.
TEST_F(UsersTest, UnreadableRowJsonIsReportedOnStandardErrorWithoutARequest) {
    const std::vector<std::string> bad = {
        R"({"user_id":"","device_uuid":"d","email":"","is_login":"true"})",
        R"({"user_id":"","device_uuid":"d","email":""})",
        R"({"user_id":"","device_uuid":"d","device_uuid":"e","email":"","is_login":true})",
        R"({"user_id":null,"device_uuid":"d","email":"","is_login":true})",
        R"(["","d","",true])",
        "not json",
    };
    for (const auto& json : bad) {
        SCOPED_TRACE(json);
        capture();
        EXPECT_FALSE(update_user_by_device(json.c_str(), nullptr));
        EXPECT_TRUE(out_lines().empty());
        const auto err = err_lines();
        ASSERT_EQ(err.size(), 1u);
        EXPECT_TRUE(err[0].starts_with("User invalid - Wrong format .json: ")) << err[0];
    }
    EXPECT_TRUE(standin_->log().empty());
}

// Null or non-UTF-8 arguments return empty or false with no output on either stream.
TEST_F(UsersTest, NullOrNonUtf8ArgumentsFailQuietly) {
    capture();
    EXPECT_EQ(take(get_user_data(nullptr, "d")), "");
    EXPECT_EQ(take(get_user_data("u", nullptr)), "");
    EXPECT_EQ(take(get_user_data("\xff", "d")), "");
    EXPECT_FALSE(update_user_by_device(nullptr, nullptr));
    EXPECT_FALSE(update_user_by_device("\xff", nullptr));
    EXPECT_TRUE(out_lines().empty());
    EXPECT_TRUE(err_lines().empty());
    EXPECT_TRUE(standin_->log().empty());
}

TEST_F(UsersTest, UnsetUrlFailsEveryCallWithItsLine) {
    // A null URL unsets it. Every call then prints its send-failure line. The update, with a null
    // token, reports the URL before the token.
    ASSERT_TRUE(set_backend_config(nullptr, Standin::kAnonKey));
    capture();
    EXPECT_EQ(take(create_default_user()), "");
    EXPECT_EQ(take(get_user_data("", "d")), "");
    EXPECT_FALSE(update_user_by_device(row("u", "d", "e", true).dump().c_str(), nullptr));
    EXPECT_EQ(out_lines(), (std::vector<std::string>{
                               "Create user error Failed to send create request",
                               "Error getting user data by device UUID:Failed to send get request",
                               "Error update by device_uid:Failed to send update request"}));
}

}  // namespace
}  // namespace mv::testing
