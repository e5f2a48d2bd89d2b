// The snippet synchronisation against the stand-in, on a real database file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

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

// Builds a snippet in which only id, is_user and body vary. created_at and shown_ts are both 5, so
// tests can tell rows that the sync brought down (given fresh times) from rows it left alone.
// user_id is not set here: remote() and the tests set it.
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

// Gives each test its own database file holding a templates table, and a signed-in session whose
// user id, access token and refresh token are passed to sync_templates.
class SyncTest : public BackendTest {
  protected:
    void SetUp() override {
        BackendTest::SetUp();
        // The folder name holds the process id and the test name so runs and tests never share a
        // database file; remove_all first clears what an earlier run left behind.
        dir_ = fs::temp_directory_path() /
               ("mv-sync-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "templates.db").string();
        auto conn = open_connection(path_);
        // The table has to exist before a sync. DatabaseFailuresCarryTheDatabasesMessage shows
        // that a file without it fails with "no such table: templates".
        exec(conn.get(), kCreateTemplatesTable);
        // This session's user id is the one the sync filters the backend by and stamps on local
        // rows; every remote() row carries it.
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
        // The inserts share one transaction, so the 1201 rows of many(1201) land in a single
        // commit.
        exec(conn.get(), "BEGIN");
        for (const auto& t : list) insert_template(conn.get(), t);
        exec(conn.get(), "COMMIT");
    }
    // n user snippets "s0000", "s0001", ...
    static std::vector<Template> many(size_t n, const std::string& prefix = "s") {
        std::vector<Template> list;
        for (size_t i = 0; i < n; ++i) {
            char id[16];
            // %04zu pads to four digits so the ids sort in number order as text: i = 7 gives
            // "s0007" and i = 1200 gives "s1200". The batch test relies on this when it expects
            // first ids s0000, s0500, s1000.
            std::snprintf(id, sizeof id, "%04zu", i);
            list.push_back(snippet(prefix + id, true, "body " + std::to_string(i)));
        }
        return list;
    }
    std::vector<Template> local() {
        auto conn = open_connection(path_);
        // Ordering by id lets tests index rows by position: a1, b1, c1, d1 come back in that
        // order.
        Statement st(conn.get(), "SELECT * FROM templates ORDER BY id");
        std::vector<Template> out;
        while (st.step()) out.push_back(row_to_template(st.get()));
        return out;
    }
    // A row of the signed-in user on the backend.
    Template remote(const std::string& id, const std::string& body = "remote body") {
        // Giving the row the fixture's user id makes the sync's user_id filter select it; rows
        // with any other user id stay invisible to this user.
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
        // unauthorized is an out flag. The tests expect it true after a 401 answer and false after
        // any other failure, including a 500.
        return sync_templates(path_.c_str(), user_id_.c_str(), token.c_str(), unauthorized);
    }

    // A page of the user's rows, as the sync asks for it.
    static std::string list_path(const std::string& user_id, size_t offset = 0) {
        // This is the exact page query the sync must send: the user's rows, ordered by id, at most
        // 1000 per page. The offset advances by the number of rows received, so with max_rows 2
        // the pages are at 0, 2 and 4.
        return "/rest/v1/templates?user_id=eq." + user_id +
               "&select=*&order=id.asc&offset=" + std::to_string(offset) + "&limit=1000";
    }
    // The upsert resolves conflicts on the (user_id, id) pair, so the same snippet id can be held
    // once per user. The second-account test depends on this.
    static constexpr const char* kUpsertPath = "/rest/v1/templates?on_conflict=user_id,id";

    fs::path dir_;
    std::string path_;
    std::string user_id_;
    std::string token_;
    std::string refresh_;
};

// A default snippet (is_user false) is neither listed nor sent, yet it still gets the user id
// stamped on it. With no remote rows, the only request is the read.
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
    EXPECT_EQ(log[0]["path"], list_path(user_id_));
    EXPECT_EQ(log[0]["headers"],
              ojson::parse(R"(["apikey","Authorization","Content-Type","Prefer"])"));
    EXPECT_EQ(log[0]["auth"], "user:" + user_id_);
}

// The row of another user sits in the table but is filtered out by the query, hence Size:2. Rows
// brought down get created_at and shown_ts at or after the start of the run instead of the remote
// 5.
TEST_F(SyncTest, WithoutLocalUserSnippetsEveryRemoteRowIsInsertedWithNewTimes) {
    add_local({snippet("d1", false)});
    Template other = snippet("x9", true);
    other.user_id = "someone-else";
    add_remote({remote("r2"), remote("r1"), other});
    // Taken before the run, so every time stamped by the sync must be at least this.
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
    // With no local user snippets there is nothing to upsert, so the read is the only request.
    EXPECT_EQ(requests().size(), 1u) << "nothing is sent";
}

TEST_F(SyncTest, LocalSnippetsAreUpdatedOrCreatedAndMissingRowsComeDown) {
    // a1: held by the backend (replaced), b1: not held (created), c1: only remote, d1: default.
    add_local(
        {snippet("a1", true, "local a"), snippet("b1", true, "local b"), snippet("d1", false)});
    add_remote({remote("a1", "old a"), remote("c1", "remote c")});
    capture();
    ASSERT_TRUE(run(token_));
    // Five lines: the local list, the remote count, the count echoed by the upsert, the count of
    // rows missing locally, then the result.
    const auto out = out_lines();
    ASSERT_EQ(out.size(), 5u);
    // The dump shows body and doc as character counts rather than text: "local a" is 7 characters
    // and "doc" is 3.
    EXPECT_TRUE(out[0].starts_with(
        "Only user LocalDb Templates: [Template { id: \"a1\", user_id: \"" + user_id_ +
        "\", group_name: \"Git\", is_user: true, placeholder: \":git\", prefix: \"p\", "
        "name: \"name a1\", description: \"d\", body: <7 characters>, doc: <3 characters>, "
        "created_at: "))
        << out[0];
    EXPECT_THAT(out[0], HasSubstr(", metadata: \"{}\" }, Template { id: \"b1\""));
    EXPECT_TRUE(out[0].ends_with(", metadata: \"{}\" }]")) << out[0];
    EXPECT_EQ(out[1], "All remote templates by userId:" + user_id_ + " Size:2");
    // Size:2 is a1 and b1 as the upsert answer returns them.
    EXPECT_EQ(out[2], "All remote SYNCED templates by userId: Size:2");
    // The 1 is c1, the only remote row whose id the local database lacks.
    EXPECT_EQ(out[3], "Missing on local Db remote templates by userId: 1");
    EXPECT_EQ(out[4], "Sync result success");

    // Local side: the remote-only row came down, the local rows kept their own content.
    const auto rows = local();
    ASSERT_EQ(rows.size(), 4u);
    // a1 keeps "local a" rather than the backend's "old a": the local content overwrites the
    // remote one.
    EXPECT_EQ(rows[0].body, "local a");
    EXPECT_EQ(rows[2].id, "c1");
    EXPECT_EQ(rows[2].body, "remote c");
    for (const auto& r : rows) EXPECT_EQ(r.user_id, user_id_);

    // Requests: one read, then one bulk upsert of a1 and b1; the default is never sent.
    const ojson log = requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["path"], list_path(user_id_));
    EXPECT_EQ(log[1]["method"], "POST");
    EXPECT_EQ(log[1]["path"], kUpsertPath);
    EXPECT_EQ(log[1]["headers"],
              ojson::parse(R"(["apikey","Authorization","Content-Type","Prefer"])"));
    EXPECT_EQ(log[1]["auth"], "user:" + user_id_);
    // After the run, indices 0 and 1 are a1 and b1 with the user id stamped. The upsert body must
    // be exactly their serialised forms, joined in id order inside one array.
    const auto sent = local();
    EXPECT_EQ(log[1]["body"], "[" + mv::to_json(sent[0]) + "," + mv::to_json(sent[1]) + "]");
    std::vector<std::string> keys;
    const ojson created = ojson::parse(std::string(log[1]["body"]))[1];
    // Checks that the created row's keys keep the serialiser's field order; the parse keeps key
    // order, since the comparison is on a key list.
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

// When the upsert fails, nothing local changes: c1 is not brought down and the ids and bodies stay
// the same. Remote rows are inserted locally only after the write succeeds.
TEST_F(SyncTest, AFailedWriteLeavesLocalSnippetsInPlace) {
    add_local({snippet("a1", true), snippet("b1", true), snippet("d1", false)});
    add_remote({remote("a1"), remote("c1")});
    standin_->fault(
        {{"path", "/rest/v1/templates"}, {"method", "POST"}, {"status", 500}, {"body", "boom"}});
    const auto before = local();
    capture();
    // It starts true so the test proves the sync sets it to false on a non-401 failure.
    bool unauthorized = true;
    EXPECT_FALSE(run(token_, &unauthorized));
    EXPECT_FALSE(unauthorized);
    EXPECT_EQ(out_lines().back(),
              "Sync result fail Supabase error 500 Internal Server Error: boom");

    // Two requests: the read, then the failing upsert.
    EXPECT_EQ(requests().size(), 2u);
    const auto after = local();
    ASSERT_EQ(after.size(), before.size()) << "c1 is not inserted, nothing is lost";
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].id, before[i].id);
        EXPECT_EQ(after[i].body, before[i].body);
        EXPECT_EQ(after[i].user_id, user_id_) << "the stamp stays";
    }
}

// Checks the batching: 1201 user snippets go up in batches of 500, 500 and 201. The default d1 is
// never sent. The backend ends with 1201 + zz = 1202 rows, and the local side with 1201 + d1 + zz
// = 1203.
TEST_F(SyncTest, SnippetsAreWrittenInBatchesOfFiveHundred) {
    add_local(many(1201));
    add_local({snippet("d1", false)});
    add_remote({remote("s0007", "old"), remote("zz", "only remote")});
    capture();
    ASSERT_TRUE(run(token_));
    const auto out = out_lines();
    ASSERT_GE(out.size(), 4u);
    // Positions are counted from the end so the checks do not depend on how many lines come
    // before.
    EXPECT_EQ(out[out.size() - 3], "All remote SYNCED templates by userId: Size:1201");
    EXPECT_EQ(out[out.size() - 2], "Missing on local Db remote templates by userId: 1");

    const ojson log = requests();
    ASSERT_EQ(log.size(), 4u) << "one read, then one request per 500 rows";
    std::vector<size_t> sizes;
    std::string first_ids;
    for (size_t i = 1; i < log.size(); ++i) {
        EXPECT_EQ(log[i]["method"], "POST");
        EXPECT_EQ(log[i]["path"], kUpsertPath);
        const ojson batch = ojson::parse(std::string(log[i]["body"]));
        sizes.push_back(batch.size());
        // The first id of each batch shows the batches follow id order: s0000, s0500, s1000.
        first_ids += std::string(batch[0]["id"]) + " ";
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{500, 500, 201}));
    EXPECT_EQ(first_ids, "s0000 s0500 s1000 ");

    const ojson rows = standin_->rows("templates");
    ASSERT_EQ(rows.size(), 1202u) << "1,201 snippets and the remote-only one, no default";
    EXPECT_EQ(rows[0]["id"], "s0007");
    EXPECT_EQ(rows[0]["body"], "body 7") << "the held row was replaced";
    EXPECT_EQ(local().size(), 1203u);
}

TEST_F(SyncTest, AFailedBatchStopsTheRest) {
    add_local(many(1201));
    // With after set to 1, the first POST goes through and the next one gets the 500, so the
    // second batch fails.
    standin_->fault({{"path", "/rest/v1/templates"},
                     {"method", "POST"},
                     {"after", 1},
                     {"status", 500},
                     {"body", "boom"}});
    capture();
    EXPECT_FALSE(run(token_));
    EXPECT_EQ(out_lines().back(),
              "Sync result fail Supabase error 500 Internal Server Error: boom");
    // The sync stops at the first failed batch; the first 500 rows stay on the backend and the
    // local file is untouched.
    ASSERT_EQ(requests().size(), 3u) << "the third batch is never sent";
    EXPECT_EQ(standin_->rows("templates").size(), 500u) << "the first batch stays written";
    EXPECT_EQ(local().size(), 1201u);
}

// The upsert answer is checked against what was sent: two rows sent and one returned fails with
// "No template returned".
TEST_F(SyncTest, AnAnswerWithFewerRowsThanSentFails) {
    add_local({snippet("a1", true), snippet("b1", true)});
    standin_->fault({{"path", "/rest/v1/templates"},
                     {"method", "POST"},
                     {"status", 201},
                     {"body", "[" + mv::to_json(remote("a1")) + "]"}});
    capture();
    EXPECT_FALSE(run(token_));
    EXPECT_EQ(out_lines().back(), "Sync result fail No template returned");
}

// A 409 answer is reported with its status phrase and the backend's body copied whole.
TEST_F(SyncTest, AConflictCarriesTheBackendsCodeAndBody) {
    add_local({snippet("a1", true)});
    const std::string body =
        R"({"code":"23505","details":"Key (user_id, id)=(u, a1) already exists.",)"
        R"("hint":null,"message":"duplicate key value violates unique constraint"})";
    standin_->fault(
        {{"path", "/rest/v1/templates"}, {"method", "POST"}, {"status", 409}, {"body", body}});
    capture();
    EXPECT_FALSE(run(token_));
    EXPECT_EQ(out_lines().back(), "Sync result fail Supabase error 409 Conflict: " + body);
}

TEST_F(SyncTest, ALongErrorBodyIsCutAndItsControlCharactersEscaped) {
    std::string body = "line one\nline\ttwo \x1b[31m";  // 23 characters
    while (body.size() < 1000) body += "é";
    // Without a method the fault hits the first request, which is the read.
    standin_->fault({{"path", "/rest/v1/templates"}, {"status", 502}, {"body", body}});
    capture();
    EXPECT_FALSE(run(token_));
    std::string shown = "line one\\nline\\ttwo \\u001b[31m";
    // The body is cut at 300 characters of the original, with each escape and each two-byte é
    // counted as one: 23 + 277 = 300. An ellipsis marks the cut.
    for (size_t chars = 23; chars < 300; ++chars) shown += "é";
    EXPECT_EQ(out_lines().back(),
              "Sync result fail Supabase error 502 Bad Gateway: " + shown + "…");
}

TEST_F(SyncTest, AnAnswerOverSixteenMegabytesFailsTheFetch) {
    add_local({snippet("a1", true)});
    // 20 << 20 is 20 MiB, over the sixteen-megabyte limit in the test name. The read fails and no
    // write follows.
    standin_->fault({{"path", "/rest/v1/templates"}, {"status", 200}, {"size", 20 << 20}});
    capture();
    EXPECT_FALSE(run(token_));
    EXPECT_EQ(out_lines().back(), "Sync result fail Failed to fetch templates");
    EXPECT_EQ(requests().size(), 1u) << "nothing is written after it";
}

TEST_F(SyncTest, RowsPastTheBackendsCapAreReadPageByPage) {
    // max_rows 2 makes each answer hold at most two rows, so five rows take three reads at offsets
    // 0, 2 and 4.
    standin_->config({{"max_rows", 2}});
    add_local({snippet("d1", false)});
    add_remote({remote("r5"), remote("r1"), remote("r3"), remote("r2"), remote("r4")});
    capture();
    ASSERT_TRUE(run(token_));
    EXPECT_EQ(out_lines()[1], "All remote templates by userId:" + user_id_ + " Size:5");
    EXPECT_EQ(local().size(), 6u) << "every backend row came down";
    ojson log = requests();
    ASSERT_EQ(log.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(log[i]["path"], list_path(user_id_, 2 * i));

    // Again, now with the five as local user snippets: each is written back, none twice.
    standin_->clear_log();
    capture();
    ASSERT_TRUE(run(token_));
    EXPECT_EQ(out_lines().back(), "Sync result success");
    EXPECT_EQ(standin_->rows("templates").size(), 5u);

    // A second computer receives every row too.
    const std::string other = (dir_ / "other.db").string();
    exec(open_connection(other).get(), kCreateTemplatesTable);
    capture();
    ASSERT_TRUE(sync_templates(other.c_str(), user_id_.c_str(), token_.c_str(), nullptr));
    stop_capture();
    auto conn = open_connection(other);
    Statement count(conn.get(), "SELECT count(*) FROM templates");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(sqlite3_column_int(count.get(), 0), 5);
}

// A second account syncing the same database file uploads every local user snippet under its own
// id, including c1, which came down with the first account's sync. It then restamps the local rows
// with its own id.
TEST_F(SyncTest, ASecondAccountOnTheSameComputerKeepsItsOwnCopy) {
    add_local({snippet("a1", true, "ann's"), snippet("b1", true), snippet("d1", false)});
    add_remote({remote("c1", "only ann's")});
    capture();
    ASSERT_TRUE(run(token_));
    // Bob signs in on the same computer, on the same database file, and syncs.
    const ojson bob = session("bob@example.com", "bob password");
    const std::string bob_id = bob["user"]["id"];
    const std::string bob_token = bob["access_token"];
    ASSERT_TRUE(sync_templates(path_.c_str(), bob_id.c_str(), bob_token.c_str(), nullptr));
    const auto out = out_lines();
    EXPECT_EQ(out.back(), "Sync result success");

    std::map<std::string, std::vector<std::string>> held;  // user id -> "id:body"
    for (const auto& r : standin_->rows("templates")) {
        held[r["user_id"]].push_back(std::string(r["id"]) + ":" + std::string(r["body"]));
    }
    // c1 came down to this computer with Ann's sync, so Bob's copy holds it too.
    const std::vector<std::string> copy = {"a1:ann's", "b1:body", "c1:only ann's"};
    for (auto& [user, list] : held) std::sort(list.begin(), list.end());
    EXPECT_EQ(held[user_id_], copy);
    EXPECT_EQ(held[bob_id], copy);
    for (const auto& r : local()) EXPECT_EQ(r.user_id, bob_id);
}

// Remote d1 clashes with the local default d1 on the id key. The insertion stops with SQLite's
// UNIQUE message. a0, inserted before the clash, stays; z9 after it is never inserted.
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
// Prints only the name, so test output shows the case name instead of the JSON answer.
void PrintTo(const SyncFault& f, std::ostream* os) {
    *os << f.name;
}

// created_at is a string here, so a strict typed parse rejects the row.
const char* kRowWithStringTime =
    R"([{"id":"c1","user_id":"u","group_name":"","is_user":true,"placeholder":"","prefix":"",)"
    R"("name":"","description":"","body":"","doc":"","created_at":"5","shown_ts":5,"metadata":""}])";
// The key "id" appears twice; the strict parser rejects duplicate keys rather than keeping one.
const char* kRowWithDuplicateKey =
    R"([{"id":"c1","id":"c2","user_id":"u","group_name":"","is_user":true,"placeholder":"",)"
    R"("prefix":"","name":"","description":"","body":"","doc":"","created_at":5,"shown_ts":5,)"
    R"("metadata":""}])";
// metadata is missing; every field is required.
const char* kRowWithoutMetadata =
    R"([{"id":"c1","user_id":"u","group_name":"","is_user":true,"placeholder":"","prefix":"",)"
    R"("name":"","description":"","body":"","doc":"","created_at":5,"shown_ts":5}])";

class SyncFaults : public SyncTest, public ::testing::WithParamInterface<SyncFault> {};

// Read failures show "Failed to parse templates" or "Failed to fetch templates". Status errors
// show the code and phrase, with 599 shown as "<unknown status code>". An empty upsert answer
// fails the row-count check.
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
        SyncFault{"UpsertNotJson",
                  "POST",
                  {{"status", 201}, {"body", "ok"}},
                  "Failed to parse upserted templates"},
        SyncFault{"UpsertWrongType",
                  "POST",
                  {{"status", 201}, {"body", kRowWithStringTime}},
                  "Failed to parse upserted templates"},
        SyncFault{
            "UpsertEmptyAnswer", "POST", {{"status", 201}, {"body", "[]"}}, "No template returned"},
        SyncFault{"UpsertDropped", "POST", {{"drop", true}}, "Failed to upsert templates"}),
    [](const auto& info) { return std::string(info.param.name); });

// Local a1 and b1 plus remote a1 and c1 make the sync both read and write, so either fault is
// reached. The id comparison shows c1 was never inserted.
TEST_P(SyncFaults, FailWithTheirMessageAndLoseNothingLocally) {
    add_local({snippet("a1", true), snippet("b1", true), snippet("d1", false)});
    add_remote({remote("a1"), remote("c1")});
    ojson fault = GetParam().fault;
    // Path and method are added here, so the table holds only the answer.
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
    // out[0] is the local list, so out[1] is the first run's result line. The 401 line carries the
    // status but, as the loop below checks, no token text.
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
    // Refresh tokens are single use. This refresh spends it, so the one after the refused sync
    // gets nothing and prints "Failed refresh session!".
    ASSERT_NE(take(refresh_session(refresh_.c_str())), "");  // uses the refresh token up
    capture();
    bool unauthorized = false;
    EXPECT_FALSE(run(token_, &unauthorized));
    EXPECT_TRUE(unauthorized);
    EXPECT_EQ(take(refresh_session(refresh_.c_str())), "");
    const auto out = out_lines();
    EXPECT_TRUE(out.back().starts_with("Failed refresh session! Authentication failed: "));
}

// An unset URL, and a key or token holding CR LF, are each rejected before the database is stamped
// and before any request. set_backend_config changes the settings for each case.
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
    // Unencoded, the query would read user_id=eq.a&b=c... and the backend would select user "a".
    // The test adds a row for "a" and expects only r1 to come down: & is %26, = is %3D, # is %23
    // and space is %20.
    const std::string odd = "a&b=c#d e";
    standin_->create_user("odd@example.com", "odd password", odd);
    const std::string token = standin_->sign_in("odd@example.com", "odd password")["access_token"];
    Template mine = snippet("r1", true);
    mine.user_id = odd;
    Template theirs = snippet("r2", true);
    theirs.user_id = "a";
    add_remote({mine, theirs});
    add_local({snippet("l1", true)});
    capture();
    EXPECT_TRUE(sync_templates(path_.c_str(), odd.c_str(), token.c_str(), nullptr));
    stop_capture();
    const ojson log = requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["path"], list_path("a%26b%3Dc%23d%20e"));
    EXPECT_EQ(log[1]["path"], kUpsertPath);
    const auto rows = local();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].id, "r1") << "only the row of this user id came down";
    EXPECT_EQ(rows[1].user_id, odd);
}

// The user id is the backend's: its control characters are escaped in the line that names it.
TEST_F(SyncTest, AUserIdWithControlCharactersIsNamedOnOneLine) {
    const std::string odd = "u\r\n1\x1b";
    standin_->create_user("odd@example.com", "odd password", odd);
    const std::string token = standin_->sign_in("odd@example.com", "odd password")["access_token"];
    capture();
    EXPECT_TRUE(sync_templates(path_.c_str(), odd.c_str(), token.c_str(), nullptr));
    EXPECT_EQ(out_lines(),
              (std::vector<std::string>{"Only user LocalDb Templates: []",
                                        R"(All remote templates by userId:u\r\n1\u001b Size:0)",
                                        "Sync result success"}));
}

TEST_F(SyncTest, DatabaseFailuresCarryTheDatabasesMessage) {
    capture();
    // A file in a missing folder cannot be opened. empty.db is created by the open and lacks the
    // table. Each failure prints SQLite's own message and no request is sent.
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
    // It starts true; even a null path resets it to false.
    bool unauthorized = true;
    capture();
    EXPECT_FALSE(sync_templates(nullptr, "u", "t", &unauthorized));
    EXPECT_FALSE(unauthorized);
    EXPECT_FALSE(sync_templates(path_.c_str(), nullptr, "t", nullptr));
    EXPECT_FALSE(sync_templates(path_.c_str(), "u", nullptr, nullptr));
    // 0xff is never valid UTF-8. Such arguments fail with no output and no request, like nulls.
    EXPECT_FALSE(sync_templates(path_.c_str(), "\xff", "t", nullptr));
    EXPECT_FALSE(sync_templates("\xff", "u", "t", nullptr));
    EXPECT_TRUE(out_lines().empty());
    EXPECT_TRUE(standin_->log().empty());
}

TEST(OneLineDump, FieldsInOrderWithTheirTextsEscaped) {
    // The body is shown as its character count: s, a, y, space, quote, h, i, quote, newline, tab,
    // n, o, w, backslash make 14. Short texts are quoted with escapes.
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
