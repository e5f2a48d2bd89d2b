// The snippet synchronisation against the stand-in, on a real database file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "backend_fixture.hpp"
#include "lib/core_types.hpp"
#include "lib/db.hpp"
#include "lib/store.hpp"
#include "lib/template.hpp"
#include "morvantellix_core.h"
#include "supabase_sync/supabase_sync.hpp"

namespace mv::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

Template snippet(const std::string& id, bool is_user, const std::string& body = "body") {
    Template t;
    t.id = id;
    t.group_name = "Git";
    t.is_user = is_user;
    t.placeholder = ":git";
    t.prefix = "p";
    t.name = "name " + id;
    t.description = "d";
    t.body = body;
    t.doc = "doc";
    t.created_at = 5;
    t.shown_ts = 5;
    t.metadata = "{}";
    return t;
}

ojson row_json(const Template& t) {
    return ojson::parse(mv::to_json(t));
}

class SyncTest : public BackendTest {
  protected:
    void SetUp() override {
        BackendTest::SetUp();
        dir_ = fs::temp_directory_path() /
               ("mv-sync-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "templates.db").string();
        auto conn = open_connection(path_);
        exec(conn.get(), kCreateTemplatesTable);
        const ojson s = session();
        user_id_ = s["user"]["id"];
        token_ = s["access_token"];
        refresh_ = s["refresh_token"];
    }
    void TearDown() override {
        BackendTest::TearDown();
        fs::remove_all(dir_);
    }

    void add_local(const std::vector<Template>& list) {
        auto conn = open_connection(path_);
        for (const auto& t : list) insert_template(conn.get(), t);
    }
    std::vector<Template> local() {
        auto conn = open_connection(path_);
        Statement st(conn.get(), "SELECT * FROM templates ORDER BY id");
        std::vector<Template> out;
        while (st.step()) out.push_back(row_to_template(st.get()));
        return out;
    }
    // A row of the signed-in user on the backend.
    Template remote(const std::string& id, const std::string& body = "remote body") {
        Template t = snippet(id, true, body);
        t.user_id = user_id_;
        return t;
    }
    void add_remote(const std::vector<Template>& list) {
        ojson rows = ojson::array();
        for (const auto& t : list) rows.push_back(row_json(t));
        standin_->add_rows("templates", rows);
    }
    bool run(const std::string& token, bool* unauthorized = nullptr) {
        return sync_templates(path_.c_str(), user_id_.c_str(), token.c_str(), unauthorized);
    }

    fs::path dir_;
    std::string path_;
    std::string user_id_;
    std::string token_;
    std::string refresh_;
};

TEST_F(SyncTest, NothingOnEitherSideStampsTheUserIdAndSucceeds) {
    add_local({snippet("d1", false)});
    capture();
    EXPECT_TRUE(run(token_));
    EXPECT_EQ(out_lines(),
              (std::vector<std::string>{"Only user LocalDb Templates: []",
                                        "All remote templates by userId:" + user_id_ + " Size:0",
                                        "Sync result success"}));
    const auto rows = local();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].user_id, user_id_);

    const ojson log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["method"], "GET");
    EXPECT_EQ(log[0]["path"], "/rest/v1/templates?user_id=eq." + user_id_ + "&select=*");
    EXPECT_EQ(log[0]["headers"], ojson::parse(R"(["apikey","Authorization","Content-Type"])"));
    EXPECT_EQ(log[0]["auth"], "user:" + user_id_);
}

TEST_F(SyncTest, WithoutLocalUserSnippetsEveryRemoteRowIsInsertedWithNewTimes) {
    add_local({snippet("d1", false)});
    Template other = snippet("x9", true);
    other.user_id = "someone-else";
    add_remote({remote("r2"), remote("r1"), other});
    const int64_t before = now_seconds();
    capture();
    EXPECT_TRUE(run(token_));
    EXPECT_EQ(out_lines()[1], "All remote templates by userId:" + user_id_ + " Size:2");
    const auto rows = local();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].id, "r1");
    EXPECT_EQ(rows[2].id, "r2");
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(rows[i].body, "remote body");
        EXPECT_EQ(rows[i].user_id, user_id_);
        EXPECT_GE(rows[i].created_at, before);
        EXPECT_GE(rows[i].shown_ts, before);
    }
    EXPECT_EQ(requests().size(), 1u) << "nothing is sent";
}

TEST_F(SyncTest, LocalSnippetsAreUpdatedOrCreatedAndMissingRowsComeDown) {
    // a1: held by the backend (PATCH), b1: not held (POST), c1: only remote, d1: default.
    add_local(
        {snippet("a1", true, "local a"), snippet("b1", true, "local b"), snippet("d1", false)});
    add_remote({remote("a1", "old a"), remote("c1", "remote c")});
    capture();
    ASSERT_TRUE(run(token_));
    const auto out = out_lines();
    ASSERT_EQ(out.size(), 5u);
    EXPECT_TRUE(out[0].starts_with(
        "Only user LocalDb Templates: [Template { id: \"a1\", user_id: \"" + user_id_ +
        "\", group_name: \"Git\", is_user: true, placeholder: \":git\", prefix: \"p\", "
        "name: \"name a1\", description: \"d\", body: <7 characters>, doc: <3 characters>, "
        "created_at: "))
        << out[0];
    EXPECT_THAT(out[0], HasSubstr(", metadata: \"{}\" }, Template { id: \"b1\""));
    EXPECT_TRUE(out[0].ends_with(", metadata: \"{}\" }]")) << out[0];
    EXPECT_EQ(out[1], "All remote templates by userId:" + user_id_ + " Size:2");
    EXPECT_EQ(out[2], "All remote SYNCED templates by userId: Size:2");
    EXPECT_EQ(out[3], "Missing on local Db remote templates by userId: 1");
    EXPECT_EQ(out[4], "Sync result success");

    // Local side: the remote-only row came down, the local rows kept their own content.
    const auto rows = local();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].body, "local a");
    EXPECT_EQ(rows[2].id, "c1");
    EXPECT_EQ(rows[2].body, "remote c");
    for (const auto& r : rows) EXPECT_EQ(r.user_id, user_id_);

    // Requests: two reads, the update of a1, the creation of b1; the default is never sent.
    const ojson log = requests();
    ASSERT_EQ(log.size(), 4u);
    const std::string list = "/rest/v1/templates?user_id=eq." + user_id_ + "&select=*";
    EXPECT_EQ(log[0]["path"], list);
    EXPECT_EQ(log[1]["path"], list);
    EXPECT_EQ(log[2]["method"], "PATCH");
    EXPECT_EQ(log[2]["path"], "/rest/v1/templates?user_id=eq." + user_id_ + "&id=eq.a1");
    EXPECT_EQ(log[3]["method"], "POST");
    EXPECT_EQ(log[3]["path"], "/rest/v1/templates");
    const auto sent = local();
    for (int i : {2, 3}) {
        EXPECT_EQ(log[i]["headers"],
                  ojson::parse(R"(["apikey","Authorization","Content-Type","Prefer"])"));
        EXPECT_EQ(log[i]["auth"], "user:" + user_id_);
    }
    EXPECT_EQ(log[2]["body"], mv::to_json(sent[0]));
    EXPECT_EQ(log[3]["body"], mv::to_json(sent[1]));
    std::vector<std::string> keys;
    const ojson created = ojson::parse(std::string(log[3]["body"]));
    for (const auto& [k, v] : created.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "id", "user_id", "group_name", "is_user", "placeholder", "prefix", "name",
                        "description", "body", "doc", "created_at", "shown_ts", "metadata"}));

    // Backend side: a1 replaced, b1 created, no default snippet.
    const ojson backend_rows = standin_->rows("templates");
    ASSERT_EQ(backend_rows.size(), 3u);
    EXPECT_EQ(backend_rows[0]["body"], "local a");
    EXPECT_EQ(backend_rows[2]["id"], "b1");
}

TEST_F(SyncTest, TheFirstFailedWriteStopsTheRestAndLeavesLocalSnippetsInPlace) {
    add_local({snippet("a1", true), snippet("b1", true), snippet("d1", false)});
    add_remote({remote("a1"), remote("c1")});
    standin_->fault(
        {{"path", "/rest/v1/templates"}, {"method", "PATCH"}, {"status", 500}, {"body", "boom"}});
    const auto before = local();
    capture();
    bool unauthorized = true;
    EXPECT_FALSE(run(token_, &unauthorized));
    EXPECT_FALSE(unauthorized);
    const auto out = out_lines();
    EXPECT_EQ(out.back(), "Sync result fail Supabase error 500 Internal Server Error: boom");

    const ojson log = requests();
    ASSERT_EQ(log.size(), 3u) << "b1 is never sent";
    EXPECT_EQ(log[2]["method"], "PATCH");
    const auto after = local();
    ASSERT_EQ(after.size(), before.size()) << "c1 is not inserted, nothing is lost";
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].id, before[i].id);
        EXPECT_EQ(after[i].body, before[i].body);
        EXPECT_EQ(after[i].user_id, user_id_) << "the stamp stays";
    }
}

TEST_F(SyncTest, AnEmptyAnswerToAWriteFailsAndEarlierWritesStay) {
    add_local({snippet("a1", true, "new a"), snippet("b1", true)});
    add_remote({remote("a1", "old a")});
    standin_->fault(
        {{"path", "/rest/v1/templates"}, {"method", "POST"}, {"status", 201}, {"body", "[]"}});
    capture();
    EXPECT_FALSE(run(token_));
    EXPECT_EQ(out_lines().back(), "Sync result fail No template returned");
    EXPECT_EQ(standin_->rows("templates")[0]["body"], "new a");
}

TEST_F(SyncTest, AConflictOnCreateCarriesTheBackendsCodeAndBody) {
    // The id is taken by another user's row, which this user cannot see.
    Template theirs = snippet("a1", true);
    theirs.user_id = "someone-else";
    add_remote({theirs});
    add_local({snippet("a1", true)});
    capture();
    EXPECT_FALSE(run(token_));
    const auto out = out_lines();
    EXPECT_TRUE(out.back().starts_with("Sync result fail Supabase error 409 Conflict: "))
        << out.back();
    EXPECT_THAT(out.back(), HasSubstr("\"23505\""));
}

TEST_F(SyncTest, ARemoteRowClashingWithALocalDefaultFailsTheInsertion) {
    add_local({snippet("d1", false)});
    add_remote({remote("a0"), remote("d1"), remote("z9")});
    capture();
    EXPECT_FALSE(run(token_));
    EXPECT_EQ(out_lines().back(), "Sync result fail UNIQUE constraint failed: templates.id");
    const auto rows = local();
    ASSERT_EQ(rows.size(), 2u) << "the row inserted before the clash stays";
    EXPECT_EQ(rows[0].id, "a0");
    EXPECT_FALSE(rows[1].is_user);
}

struct SyncFault {
    const char* name;
    const char* method;
    ojson fault;
    const char* message;
};
void PrintTo(const SyncFault& f, std::ostream* os) {
    *os << f.name;
}

const char* kRowWithStringTime =
    R"([{"id":"c1","user_id":"u","group_name":"","is_user":true,"placeholder":"","prefix":"",)"
    R"("name":"","description":"","body":"","doc":"","created_at":"5","shown_ts":5,"metadata":""}])";
const char* kRowWithDuplicateKey =
    R"([{"id":"c1","id":"c2","user_id":"u","group_name":"","is_user":true,"placeholder":"",)"
    R"("prefix":"","name":"","description":"","body":"","doc":"","created_at":5,"shown_ts":5,)"
    R"("metadata":""}])";
const char* kRowWithoutMetadata =
    R"([{"id":"c1","user_id":"u","group_name":"","is_user":true,"placeholder":"","prefix":"",)"
    R"("name":"","description":"","body":"","doc":"","created_at":5,"shown_ts":5}])";

class SyncFaults : public SyncTest, public ::testing::WithParamInterface<SyncFault> {};

INSTANTIATE_TEST_SUITE_P(
    Table, SyncFaults,
    ::testing::Values(
        SyncFault{"FetchNotJson",
                  "GET",
                  {{"status", 200}, {"body", "<html>"}},
                  "Failed to parse templates"},
        SyncFault{"FetchWrongType",
                  "GET",
                  {{"status", 200}, {"body", kRowWithStringTime}},
                  "Failed to parse templates"},
        SyncFault{"FetchDuplicateKey",
                  "GET",
                  {{"status", 200}, {"body", kRowWithDuplicateKey}},
                  "Failed to parse templates"},
        SyncFault{"FetchMissingKey",
                  "GET",
                  {{"status", 200}, {"body", kRowWithoutMetadata}},
                  "Failed to parse templates"},
        SyncFault{
            "FetchObject", "GET", {{"status", 200}, {"body", "{}"}}, "Failed to parse templates"},
        SyncFault{"FetchServerError",
                  "GET",
                  {{"status", 500}, {"body", "boom"}},
                  "Supabase error 500 Internal Server Error: boom"},
        SyncFault{"FetchUnknownStatus",
                  "GET",
                  {{"status", 599}, {"body", ""}},
                  "Supabase error 599 <unknown status code>: "},
        SyncFault{"FetchDropped", "GET", {{"drop", true}}, "Failed to fetch templates"},
        SyncFault{"UpdateNotJson",
                  "PATCH",
                  {{"status", 200}, {"body", "ok"}},
                  "Failed to parse updated template"},
        SyncFault{"UpdateDropped", "PATCH", {{"drop", true}}, "Failed to update template"},
        SyncFault{"CreateNotJson",
                  "POST",
                  {{"status", 201}, {"body", "ok"}},
                  "Failed to parse created template"},
        SyncFault{"CreateWrongType",
                  "POST",
                  {{"status", 201}, {"body", kRowWithStringTime}},
                  "Failed to parse created template"},
        SyncFault{"CreateDropped", "POST", {{"drop", true}}, "Failed to create template"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(SyncFaults, FailWithTheirMessageAndLoseNothingLocally) {
    add_local({snippet("a1", true), snippet("b1", true), snippet("d1", false)});
    add_remote({remote("a1"), remote("c1")});
    ojson fault = GetParam().fault;
    fault["path"] = "/rest/v1/templates";
    fault["method"] = GetParam().method;
    standin_->fault(fault);
    const auto before = local();
    capture();
    EXPECT_FALSE(run(token_));
    EXPECT_EQ(out_lines().back(), std::string("Sync result fail ") + GetParam().message);
    const auto after = local();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].id, before[i].id);
}

TEST_F(SyncTest, ATimeOutFailsAsAFetchNotSent) {
    backend::set_timeouts({std::chrono::seconds(5), std::chrono::milliseconds(300)});
    standin_->fault({{"path", "/rest/v1/templates"}, {"delay", 3}});
    capture();
    EXPECT_FALSE(run(token_));
    EXPECT_EQ(out_lines().back(), "Sync result fail Failed to fetch templates");
}

TEST_F(SyncTest, ARefusedTokenIsReportedSoTheSessionCanBeRefreshedOnce) {
    add_local({snippet("a1", true)});
    standin_->expire_tokens();
    capture();
    bool unauthorized = false;
    EXPECT_FALSE(run(token_, &unauthorized));
    EXPECT_TRUE(unauthorized);
    const std::string fresh = take(refresh_session(refresh_.c_str()));
    ASSERT_NE(fresh, "");
    const std::string new_token = ojson::parse(fresh)["access_token"];
    EXPECT_TRUE(run(new_token, &unauthorized));
    EXPECT_FALSE(unauthorized);
    const auto out = out_lines();
    EXPECT_TRUE(std::find(out.begin(), out.end(), "Sync result success") != out.end());
    EXPECT_TRUE(out[1].starts_with("Sync result fail Supabase error 401 Unauthorized: ")) << out[1];
    for (const auto& line : out) {
        EXPECT_THAT(line, ::testing::Not(HasSubstr(token_)));
        EXPECT_THAT(line, ::testing::Not(HasSubstr(new_token)));
        EXPECT_THAT(line, ::testing::Not(HasSubstr(refresh_)));
    }
    EXPECT_EQ(standin_->rows("templates").size(), 1u);
}

TEST_F(SyncTest, ARefusedTokenWithoutAWorkingRefreshTokenStaysRefused) {
    standin_->expire_tokens();
    ASSERT_NE(take(refresh_session(refresh_.c_str())), "");  // uses the refresh token up
    capture();
    bool unauthorized = false;
    EXPECT_FALSE(run(token_, &unauthorized));
    EXPECT_TRUE(unauthorized);
    EXPECT_EQ(take(refresh_session(refresh_.c_str())), "");
    const auto out = out_lines();
    EXPECT_TRUE(out.back().starts_with("Failed refresh session! Authentication failed: "));
}

TEST_F(SyncTest, BadSettingsAndTokensFailBeforeTouchingTheDatabase) {
    add_local({snippet("d1", false)});
    struct Case {
        std::string url;
        std::string key;
        std::string token;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"", Standin::kAnonKey, token_, "Sync result fail Backend URL is not set"},
        {standin_->url(), "key\r\nX: 1", token_, "Sync result fail Invalid Supabase API key"},
        {standin_->url(), Standin::kAnonKey, token_ + "\r\nX: 1",
         "Sync result fail Invalid access token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(set_backend_config(c.url.c_str(), c.key.c_str()));
        capture();
        EXPECT_FALSE(run(c.token));
        EXPECT_EQ(out_lines(), (std::vector<std::string>{c.line}));
        EXPECT_EQ(local()[0].user_id, "") << "not stamped";
    }
    EXPECT_TRUE(standin_->log().empty());
}

TEST_F(SyncTest, UnreachableBackendsFailTheFetch) {
    add_local({snippet("a1", true)});
    const std::string closed = "127.0.0.1:" + std::to_string(closed_port());
    for (const std::string& url :
         {"https://" + closed, "http://" + closed, standin_->url() + "/\r\nX: 1",
          std::string("http://example.com")}) {
        SCOPED_TRACE(url);
        ASSERT_TRUE(set_backend_config(url.c_str(), Standin::kAnonKey));
        capture();
        EXPECT_FALSE(run(token_));
        EXPECT_EQ(out_lines().back(), "Sync result fail Failed to fetch templates");
        EXPECT_EQ(local().size(), 1u);
    }
    EXPECT_TRUE(standin_->log().empty());
}

TEST_F(SyncTest, UserIdsWithQueryCharactersArePercentEncoded) {
    // With row-level security off, the anonymous key reaches rows of any user id.
    standin_->config({{"template_rls", false}});
    const std::string odd = "a&b=c#d e";
    Template mine = snippet("r1", true);
    mine.user_id = odd;
    Template theirs = snippet("r2", true);
    theirs.user_id = "a";
    add_remote({mine, theirs});
    add_local({snippet("l1", true)});
    capture();
    EXPECT_TRUE(sync_templates(path_.c_str(), odd.c_str(), Standin::kAnonKey, nullptr));
    stop_capture();
    const ojson log = requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0]["path"], "/rest/v1/templates?user_id=eq.a%26b%3Dc%23d%20e&select=*");
    EXPECT_EQ(log[2]["path"], "/rest/v1/templates");
    const auto rows = local();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].id, "r1") << "only the row of this user id came down";
    EXPECT_EQ(rows[1].user_id, odd);
}

TEST_F(SyncTest, DatabaseFailuresCarryTheDatabasesMessage) {
    capture();
    const std::string missing_folder = (dir_ / "no" / "templates.db").string();
    EXPECT_FALSE(sync_templates(missing_folder.c_str(), user_id_.c_str(), token_.c_str(), nullptr));
    const std::string empty_db = (dir_ / "empty.db").string();
    EXPECT_FALSE(sync_templates(empty_db.c_str(), user_id_.c_str(), token_.c_str(), nullptr));
    EXPECT_EQ(out_lines(),
              (std::vector<std::string>{"Sync result fail unable to open database file",
                                        "Sync result fail no such table: templates"}));
    EXPECT_TRUE(standin_->log().empty());
}

TEST_F(SyncTest, NullOrNonUtf8ArgumentsFailQuietly) {
    bool unauthorized = true;
    capture();
    EXPECT_FALSE(sync_templates(nullptr, "u", "t", &unauthorized));
    EXPECT_FALSE(unauthorized);
    EXPECT_FALSE(sync_templates(path_.c_str(), nullptr, "t", nullptr));
    EXPECT_FALSE(sync_templates(path_.c_str(), "u", nullptr, nullptr));
    EXPECT_FALSE(sync_templates(path_.c_str(), "\xff", "t", nullptr));
    EXPECT_FALSE(sync_templates("\xff", "u", "t", nullptr));
    EXPECT_TRUE(out_lines().empty());
    EXPECT_TRUE(standin_->log().empty());
}

TEST(OneLineDump, FieldsInOrderWithTheirTextsEscaped) {
    Template t = snippet("i", true, "say \"hi\"\n\tnow\\");
    t.user_id = "u";
    EXPECT_EQ(backend::one_line_dump(t),
              "Template { id: \"i\", user_id: \"u\", group_name: \"Git\", is_user: true, "
              "placeholder: \":git\", prefix: \"p\", name: \"name i\", description: \"d\", "
              "body: <14 characters>, doc: <3 characters>, created_at: 5, shown_ts: 5, "
              "metadata: \"{}\" }");
}

}  // namespace
}  // namespace mv::testing
