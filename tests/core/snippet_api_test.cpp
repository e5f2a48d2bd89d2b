// The snippet functions as the application sees them: through the C header of the shared library,
// on real database files in temporary folders.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <thread>

#include "core_test_support.hpp"
#include "morvantellix_core.h"

using coretest::FdCapture;
using coretest::Handle;
using coretest::OutputCapture;
using coretest::RawDb;
using coretest::take;
using coretest::TempDir;
using ojson = nlohmann::ordered_json;

namespace {

// A complete record with all 13 fields in the store's key order. ordered_json keeps that order in
// dump(), and the column numbers in the parse errors below depend on that layout.
ojson record(const std::string& id, const std::string& placeholder = ":t") {
    return ojson{{"id", id},
                 {"user_id", ""},
                 {"group_name", "G"},
                 {"is_user", true},
                 {"placeholder", placeholder},
                 {"prefix", ""},
                 {"name", "N " + id},
                 {"description", "D"},
                 {"body", "B"},
                 {"doc", ""},
                 {"created_at", 0},
                 {"shown_ts", 0},
                 {"metadata", ""}};
}

// Opens (and on first use seeds) a store, keeping its lines out of the test log.
Handle open_quietly(const std::string& path) {
    // Lives until the function returns, which is after create_app_state. Its seeding lines are
    // therefore captured and thrown away.
    OutputCapture quiet;
    return Handle(create_app_state(path.c_str()));
}

// Each test gets its own folder and a freshly opened store seeded with the 39 default records.
class SnippetStore : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.file("templates.db");
        handle_ = open_quietly(path_);
        ASSERT_NE(handle_, nullptr);
    }

    // The fixture keeps ownership of the handle; callers must not free it.
    CoreHandle* h() const { return handle_.get(); }

    // Runs a call with both output streams captured and discarded, and passes on its result.
    bool quiet(const std::function<bool()>& call) {
        OutputCapture capture;
        return call();
    }
    bool save(const ojson& rec) {
        return quiet([&] { return save_template_db(h(), rec.dump().c_str()); });
    }
    // Snapshot of every stored value, for checking that a call changed nothing.
    std::vector<std::string> snapshot() {
        // A new connection for each snapshot, closed on return, so it holds no lock during the
        // handle's later calls. ORDER BY id makes two snapshots comparable whatever order the rows
        // are stored in.
        RawDb raw(path_);
        return raw.rows("SELECT * FROM templates ORDER BY id");
    }

    // Members are destroyed in reverse order, so the handle is freed before the folder holding its
    // file is removed.
    TempDir dir_;
    std::string path_;
    Handle handle_;
};

// ------------------------------------------------------------------------------------------------
// Opening and seeding

TEST(SnippetStoreOpen, FirstOpenCreatesTheTableAndSeedsTheDefaults) {
    TempDir dir;
    const std::string path = dir.file("templates.db");
    // Read before opening, so the seeded times can be checked to fall between this and the end of
    // the test.
    const long long before = coretest::now_seconds();
    OutputCapture capture;
    Handle h(create_app_state(path.c_str()));
    const std::string out = capture.out.text();
    const std::string err = capture.err.text();
    ASSERT_NE(h, nullptr);
    // The first line reports the 39 records read from the document. The second is printed only
    // when the table was created and seeded.
    EXPECT_EQ(out, "Fetch templates result size: 39\nDB Templates created\n");
    EXPECT_EQ(err, "");

    RawDb raw(path);
    EXPECT_EQ(raw.count(), 39);
    EXPECT_EQ(raw.count("WHERE placeholder = ':git' AND group_name = 'Git'"), 17);
    EXPECT_EQ(raw.count("WHERE placeholder = ':docker' AND group_name = 'Docker'"), 22);
    // The flag is stored as the text 'false', not as an integer, which typeof confirms.
    EXPECT_EQ(raw.count("WHERE is_user = 'false' AND typeof(is_user) = 'text'"), 39);
    EXPECT_EQ(raw.count("WHERE user_id = '' AND prefix = '' AND metadata = ''"), 39);
    // "1|1" means one distinct created_at and one distinct shown_ts: every seeded row gets the
    // same time.
    EXPECT_EQ(raw.one("SELECT COUNT(DISTINCT created_at), COUNT(DISTINCT shown_ts) FROM templates"),
              "1|1");
    EXPECT_GE(std::stoll(raw.one("SELECT MIN(created_at) FROM templates")), before);
    EXPECT_LE(std::stoll(raw.one("SELECT MAX(shown_ts) FROM templates")), coretest::now_seconds());

    // Fresh lower-case version-4 ids, none of them taken from the document.
    const std::regex uuid_v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> doc_ids;
    // The ids in the document are collected to show that seeding assigns new ones instead.
    for (const auto& t : nlohmann::json::parse(coretest::read_file(MV_DEFAULT_TEMPLATES_JSON))) {
        doc_ids.insert(t["id"].get<std::string>());
    }
    for (const std::string& id : raw.rows("SELECT id FROM templates")) {
        EXPECT_TRUE(std::regex_match(id, uuid_v4)) << id;
        EXPECT_EQ(doc_ids.count(id), 0u) << id;
    }

    // Placeholders come back as a JSON array. Comparing as a set and also checking the size shows
    // there are exactly two and no duplicates.
    const auto placeholders = nlohmann::json::parse(take(get_placeholders_db(h.get())));
    EXPECT_EQ(std::set<std::string>(placeholders.begin(), placeholders.end()),
              (std::set<std::string>{":git", ":docker"}));
    EXPECT_EQ(placeholders.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(take(get_templates_db(h.get(), ":docker", true))).size(), 22u);
}

TEST(SnippetStoreOpen, SeededContentFollowsTheDocumentInOrder) {
    TempDir dir;
    Handle h = open_quietly(dir.file("templates.db"));
    ASSERT_NE(h, nullptr);
    const auto doc = nlohmann::json::parse(coretest::read_file(MV_DEFAULT_TEMPLATES_JSON));
    RawDb raw(dir.file("templates.db"));
    // Rows were inserted in document order, so rowid order is document order.
    const auto rows = raw.rows(
        "SELECT group_name, placeholder, name, description, body, doc FROM templates ORDER BY "
        "rowid");
    // Row i holds document entry i, because RawDb::rows joins the columns with '|' exactly as the
    // expected string below is built.
    ASSERT_EQ(rows.size(), doc.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& t = doc[i];
        EXPECT_EQ(rows[i], t["group_name"].get<std::string>() + "|" +
                               t["placeholder"].get<std::string>() + "|" +
                               t["name"].get<std::string>() + "|" +
                               t["description"].get<std::string>() + "|" +
                               t["body"].get<std::string>() + "|" + t["doc"].get<std::string>());
    }
}

TEST(SnippetStoreOpen, LaterOpensAddNothingEvenWhenTheTableWasEmptied) {
    TempDir dir;
    const std::string path = dir.file("templates.db");
    // The first open seeds, and the handle is freed at once.
    ASSERT_NE(open_quietly(path), nullptr);
    {
        OutputCapture capture;
        Handle again(create_app_state(path.c_str()));
        ASSERT_NE(again, nullptr);
        // A second open finds the table and prints this line; the count below shows it added
        // nothing.
        EXPECT_EQ(capture.out.text(),
                  "Database already exists!!!! DbExists:true TableExists:true\n");
    }
    RawDb raw(path);
    EXPECT_EQ(raw.count(), 39);

    {
        // Opened before the capture starts, so only the two delete lines are captured.
        Handle h = open_quietly(path);
        OutputCapture capture;
        EXPECT_TRUE(delete_group_templates_db(h.get(), "Git"));
        EXPECT_TRUE(delete_group_templates_db(h.get(), "Docker"));
        // The counts match the 17 Git and 22 Docker records.
        EXPECT_EQ(capture.out.text(), "rows_deleted: 17\nrows_deleted: 22\n");
    }
    // An empty table that already exists is not seeded again; seeding follows only the creation of
    // the table.
    ASSERT_NE(open_quietly(path), nullptr);
    EXPECT_EQ(raw.count(), 0);

    // A table removed by hand is created and seeded again.
    raw.exec("DROP TABLE templates");
    // With the table gone, this open creates and seeds it as on first use.
    ASSERT_NE(open_quietly(path), nullptr);
    EXPECT_EQ(raw.count(), 39);
}

// Five rounds raise the chance that the two openers really meet. The barrier of 2 releases both
// threads at the same moment.
TEST(SnippetStoreOpen, TwoFirstOpenersSeedOnlyOnce) {
    for (int round = 0; round < 5; ++round) {
        TempDir dir;
        const std::string path = dir.file("templates.db");
        std::barrier start(2);
        std::atomic<int> opened{0};
        // Both threads write to the same captured standard output. The "created" lines are counted
        // from it after both have joined.
        FdCapture out(1);
        auto opener = [&] {
            start.arrive_and_wait();
            Handle h(create_app_state(path.c_str()));
            if (h) ++opened;
        };
        std::thread a(opener), b(opener);
        a.join();
        b.join();
        const std::string lines = out.text();
        EXPECT_EQ(opened.load(), 2);
        RawDb raw(path);
        EXPECT_EQ(raw.count(), 39) << "round " << round;
        size_t created = 0;
        // Counts each occurrence; searching again from p + 1 moves past the match just found.
        for (size_t p = lines.find("DB Templates created"); p != std::string::npos;
             p = lines.find("DB Templates created", p + 1)) {
            ++created;
        }
        // Both handles opened and there are 39 rows, and only one opener reports creating the
        // table, so seeding happened once.
        EXPECT_EQ(created, 1u) << lines;
    }
}

TEST(SnippetStoreOpen, SeedingThatFailsLeavesNothingAndGivesNoHandle) {
    TempDir dir;
    const std::string path = dir.file("templates.db");
    {
        // A view of that name hides no table, so the store tries to seed and every insert fails.
        RawDb raw(path);
        // The view takes the name "templates", so the store does not treat the table as existing.
        raw.exec("CREATE VIEW templates AS SELECT 1 AS id");
    }
    OutputCapture capture;
    Handle h(create_app_state(path.c_str()));
    const std::string out = capture.out.text();
    const std::string err = capture.err.text();
    EXPECT_EQ(h, nullptr);
    // The document was read, but the creation line is missing, because the inserts failed.
    EXPECT_EQ(out, "Fetch templates result size: 39\n");
    EXPECT_EQ(err, "Fetch templates failed!: cannot modify templates because it is a view\n");
    RawDb raw(path);
    // The failed seeding leaves the view in place and adds no table.
    EXPECT_EQ(raw.one("SELECT type FROM sqlite_master WHERE name = 'templates'"), "view");
}

TEST(SnippetStoreOpen, FailedCreateGivesNoHandle) {
    TempDir dir;
    const std::string path = dir.file("templates.db");
    {
        RawDb raw(path);
        // An index that holds the name "templates" makes creating the table fail.
        raw.exec("CREATE TABLE other (a); CREATE INDEX templates ON other(a)");
    }
    OutputCapture capture;
    Handle h(create_app_state(path.c_str()));
    EXPECT_EQ(h, nullptr);
    // The text after the colon is SQLite's error message. The failure goes to standard output, not
    // to standard error.
    EXPECT_EQ(capture.out.text(),
              "Templates already exists or error:there is already an index named templates\n");
    EXPECT_EQ(capture.err.text(), "");
}

TEST(SnippetStoreOpen, UnusablePathsGiveNoHandle) {
    TempDir dir;
    {
        OutputCapture capture;
        // SQLite cannot create a file in a folder that does not exist.
        EXPECT_EQ(create_app_state(dir.file("missing/templates.db").c_str()), nullptr);
        EXPECT_EQ(capture.out.text(), "Failed to create AppState:unable to open database file\n");
    }
    {
        // A file that is not a database is left as it was.
        const std::string path = dir.file("corrupt.db");
        // 4096 bytes of 'x' do not form a database header.
        const std::string garbage(4096, 'x');
        { std::ofstream(path, std::ios::binary) << garbage; }
        OutputCapture capture;
        EXPECT_EQ(create_app_state(path.c_str()), nullptr);
        // Refused without a line, and the file's bytes are unchanged.
        EXPECT_EQ(capture.out.text(), "");
        EXPECT_EQ(coretest::read_file(path), garbage);
    }
    {
        OutputCapture capture;
        // A NULL path and a path that is not valid UTF-8 are both refused without any output.
        EXPECT_EQ(create_app_state(nullptr), nullptr);
        EXPECT_EQ(create_app_state((dir.file("bad") + "\xFF.db").c_str()), nullptr);
        EXPECT_EQ(capture.out.text(), "");
        EXPECT_EQ(capture.err.text(), "");
    }
    // Only corrupt.db remains, so none of the refused opens created a file.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        left.push_back(e.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"corrupt.db"});
}

// ------------------------------------------------------------------------------------------------
// Readers

TEST_F(SnippetStore, ReadersGiveTheirResultsAndFailureLines) {
    ojson with_doc = record("DOC1");
    // A quote, a newline and a tab, so that the documentation reader's escaping is visible in its
    // result.
    with_doc["doc"] = "say \"hi\"\n\ttab";
    ASSERT_TRUE(save(with_doc));
    // Any seeded record serves here, because seeded documentation is empty for most records.
    const std::string seeded_id =
        RawDb(path_).one("SELECT id FROM templates WHERE doc = '' LIMIT 1");

    struct Case {
        const char* name;
        std::function<char*()> call;
        std::string result;
        std::string line;  // expected standard output
    };
    // Failures take three shapes: "" plus a line for a query that finds no row, "null state" for a
    // NULL handle, and "" with no line for an argument that is NULL or not valid UTF-8. Asking for
    // the documentation of an unknown id gives the JSON text null.
    const Case cases[] = {
        {"unknown id", [&] { return get_template_by_id_db(h(), "nope"); }, "",
         "Failed to get templates database ERR:Query returned no rows\n"},
        {"doc of unknown id", [&] { return get_documentation_db(h(), "nope"); }, "null", ""},
        {"empty doc", [&] { return get_documentation_db(h(), seeded_id.c_str()); }, "\"\"", ""},
        {"escaped doc", [&] { return get_documentation_db(h(), "DOC1"); },
         "\"say \\\"hi\\\"\\n\\ttab\"", ""},
        {"unknown placeholder", [&] { return get_templates_db(h(), ":none", true); }, "[]", ""},
        {"placeholder case matters", [&] { return get_templates_db(h(), ":GIT", false); }, "[]",
         ""},
        {"bad id", [&] { return get_template_by_id_db(h(), "\xFF"); }, "", ""},
        {"NULL id", [&] { return get_documentation_db(h(), nullptr); }, "", ""},
        {"bad placeholder", [&] { return get_templates_db(h(), "a\xC3", true); }, "", ""},
        {"NULL handle: all", [] { return get_all_templates_db(nullptr); }, "null state", ""},
        {"NULL handle: list", [] { return get_templates_list_db(nullptr); }, "null state", ""},
        {"NULL handle: placeholders", [] { return get_placeholders_db(nullptr); }, "null state",
         ""},
        {"NULL handle: by id", [] { return get_template_by_id_db(nullptr, nullptr); }, "null state",
         ""},
        {"NULL handle: doc", [] { return get_documentation_db(nullptr, "x"); }, "null state", ""},
        {"NULL handle: by placeholder", [] { return get_templates_db(nullptr, ":git", true); },
         "null state", ""},
    };
    // take throws on NULL, so each case also checks that the reader returned text rather than
    // NULL.
    for (const Case& c : cases) {
        OutputCapture capture;
        const std::string result = take(c.call());
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(capture.out.text(), c.line) << c.name;
        EXPECT_EQ(capture.err.text(), "") << c.name;
    }
}

TEST_F(SnippetStore, RecordsComeBackAsCompactJsonInKeyOrder) {
    ojson rec = record("R1", ":r");
    rec["body"] = "quote \" backslash \\ tab \t line \n unit \x1f slash / accent \xC3\xA9";
    rec["user_id"] = "u";
    rec["is_user"] = false;
    rec["metadata"] = "m";
    ASSERT_TRUE(save(rec));
    RawDb raw(path_);
    // Read back from the file because saving replaces the record's times with the current time.
    const std::string times =
        raw.one("SELECT created_at || ',' || shown_ts FROM templates WHERE id='R1'");
    const std::string created = times.substr(0, times.find(','));
    const std::string shown = times.substr(times.find(',') + 1);
    // The keys come out in declaration order with no spaces. Quote, backslash, tab, newline and
    // 0x1f are escaped, while the slash and the accented letter pass through unchanged.
    const std::string expected =
        "{\"id\":\"R1\",\"user_id\":\"u\",\"group_name\":\"G\",\"is_user\":false,"
        "\"placeholder\":\":r\",\"prefix\":\"\",\"name\":\"N R1\",\"description\":\"D\","
        "\"body\":\"quote \\\" backslash \\\\ tab \\t line \\n unit \\u001f slash / accent "
        "\xC3\xA9\",\"doc\":\"\",\"created_at\":" +
        created + ",\"shown_ts\":" + shown + ",\"metadata\":\"m\"}";
    EXPECT_EQ(take(get_template_by_id_db(h(), "R1")), expected);
    EXPECT_EQ(take(get_templates_db(h(), ":r", false)), "[" + expected + "]");

    // The list form leaves out body, doc and metadata.
    const std::string summary =
        "{\"id\":\"R1\",\"user_id\":\"u\",\"group_name\":\"G\",\"is_user\":false,"
        "\"placeholder\":\":r\",\"prefix\":\"\",\"name\":\"N R1\",\"description\":\"D\","
        "\"created_at\":" +
        created + ",\"shown_ts\":" + shown + "}";
    const std::string list = take(get_templates_list_db(h()));
    EXPECT_NE(list.find(summary), std::string::npos) << list;
    // The 39 seeded records plus R1.
    EXPECT_EQ(nlohmann::json::parse(list).size(), 40u);
}

TEST_F(SnippetStore, TextWithUnitZeroIsStoredWholeAndReturnedEscaped) {
    ojson rec = record("NUL");
    // The explicit length 12 keeps the NUL and "after"; without it the string would stop at the
    // NUL.
    rec["body"] = std::string("before\0after", 12);
    ASSERT_TRUE(save(rec));
    const std::string json = take(get_template_by_id_db(h(), "NUL"));
    EXPECT_NE(json.find("\"body\":\"before\\u0000after\""), std::string::npos) << json;
    // CAST AS BLOB makes length() count bytes, so 12 shows that nothing was cut at the NUL.
    EXPECT_EQ(RawDb(path_).one("SELECT length(CAST(body AS BLOB)) FROM templates WHERE id='NUL'"),
              "12");
}

TEST_F(SnippetStore, ListsOrderByLastUseOrByCreation) {
    // created_at: A 100, B 300, C 200; shown_ts: A 30, B 10, C 20.
    for (const char* id : {"A", "B", "C"}) ASSERT_TRUE(save(record(id, ":ord")));
    RawDb raw(path_);
    // Set by hand, because saving replaces created_at with the current time.
    raw.exec("UPDATE templates SET created_at = 100 WHERE id = 'A'");
    raw.exec("UPDATE templates SET created_at = 300 WHERE id = 'B'");
    raw.exec("UPDATE templates SET created_at = 200 WHERE id = 'C'");
    ASSERT_TRUE(quiet([&] { return update_shown_ts_db(h(), "A", 30); }));
    ASSERT_TRUE(quiet([&] { return update_shown_ts_db(h(), "B", 10); }));
    ASSERT_TRUE(quiet([&] { return update_shown_ts_db(h(), "C", 20); }));

    auto ids = [](const std::string& json) {
        std::string out;
        for (const auto& t : nlohmann::json::parse(json)) out += t["id"].get<std::string>();
        return out;
    };
    // true orders by shown_ts, newest first: A 30, C 20, B 10 gives "ACB". false orders by
    // created_at, newest first: B 300, C 200, A 100 gives "BCA".
    EXPECT_EQ(ids(take(get_templates_db(h(), ":ord", true))), "ACB");
    EXPECT_EQ(ids(take(get_templates_db(h(), ":ord", false))), "BCA");

    // Everything else in the store was created now, so after it come B, C, A.
    const std::string all = ids(take(get_all_templates_db(h())));
    EXPECT_EQ(all.substr(all.size() - 3), "BCA");
    const std::string listed = ids(take(get_templates_list_db(h())));
    EXPECT_EQ(listed.substr(listed.size() - 3), "BCA");
}

// ------------------------------------------------------------------------------------------------
// Writers

TEST_F(SnippetStore, SavePrintsTheParsedRecordAndStoresItWithTimesOfNow) {
    // created_at 5 and shown_ts -1 appear in the printed record as given, but the stored row gets
    // the current time for both.
    ojson rec = record("S1");
    rec["body"] = "a \"b\"\n\tc\\";
    rec["created_at"] = 5;
    rec["shown_ts"] = -1;
    const long long before = coretest::now_seconds();
    OutputCapture capture;
    EXPECT_TRUE(save_template_db(h(), rec.dump().c_str()));
    // The body counts 9 characters: a, space, quote, b, quote, newline, tab, c and backslash.
    EXPECT_EQ(capture.out.text(),
              "PARSED Template:Template {\n"
              "    id: \"S1\",\n"
              "    user_id: \"\",\n"
              "    group_name: \"G\",\n"
              "    is_user: true,\n"
              "    placeholder: \":t\",\n"
              "    prefix: \"\",\n"
              "    name: \"N S1\",\n"
              "    description: \"D\",\n"
              "    body: <9 characters>,\n"
              "    doc: <0 characters>,\n"
              "    created_at: 5,\n"
              "    shown_ts: -1,\n"
              "    metadata: \"\",\n"
              "}\n"
              "Successfully saved template!\n");
    EXPECT_EQ(capture.err.text(), "");
    RawDb raw(path_);
    const auto row = raw.one("SELECT is_user, created_at, shown_ts FROM templates WHERE id='S1'");
    // The row reads "true|created|shown", so position 5 is just past "true|".
    const long long created = std::stoll(row.substr(5, row.find('|', 5) - 5));
    const long long shown = std::stoll(row.substr(row.rfind('|') + 1));
    EXPECT_EQ(row.substr(0, 5), "true|");
    EXPECT_GE(created, before);
    EXPECT_LE(shown, coretest::now_seconds());
    // Both times are taken from the same moment, within one second of each other.
    EXPECT_LE(shown - created, 1);
}

// Snippets can hold passwords and keys: the writers' lines show a body and a documentation only
// as their lengths in characters; every other field is printed as it is.
TEST_F(SnippetStore, WritersNeverPrintABodyOrDocumentation) {
    const std::string body = "pw=HUNTER2-\u00e9\u00e9-secret";     // 20 characters, 22 bytes
    const std::string doc = "token: \xf0\x9f\x94\x91 DOC-SECRET";  // 19 characters
    ojson rec = record("SEC");
    rec["body"] = body;
    rec["doc"] = doc;
    const std::string json = rec.dump();
    // The three writers run in this order on the same record. The save inserts it, the update
    // rewrites it, and the delete removes it.
    const struct {
        const char* what;
        std::function<bool()> call;
    } writers[] = {
        {"save", [&] { return save_template_db(h(), json.c_str()); }},
        {"update", [&] { return update_template_db(h(), json.c_str()); }},
        {"delete", [&] { return delete_template_db(h(), json.c_str()); }},
    };
    for (const auto& writer : writers) {
        OutputCapture capture;
        EXPECT_TRUE(writer.call()) << writer.what;
        const std::string all = capture.out.text() + capture.err.text();
        // "secret" also catches the lower-case word in the body.
        for (const char* secret : {"HUNTER2", "DOC-SECRET", "secret"}) {
            EXPECT_EQ(all.find(secret), std::string::npos) << writer.what << ": " << all;
        }
        // Lengths are counted in characters, not bytes: the body has 20 characters but 22 bytes.
        EXPECT_NE(all.find("    body: <20 characters>,\n    doc: <19 characters>,\n"),
                  std::string::npos)
            << writer.what << ": " << all;
        EXPECT_NE(all.find("    name: \"N SEC\",\n"), std::string::npos) << writer.what;
    }
}

TEST_F(SnippetStore, SavingAnIdTwiceFailsAndKeepsTheFirst) {
    ASSERT_TRUE(save(record("DUP")));
    ojson second = record("DUP");
    second["name"] = "other";
    OutputCapture capture;
    // The second insert breaks the unique id, so the save returns false.
    EXPECT_FALSE(save_template_db(h(), second.dump().c_str()));
    const std::string out = capture.out.text();
    // The line after the printed record gives SQLite's error for the id.
    EXPECT_EQ(out.substr(out.find("}\n") + 2),
              "Failed to save template ERR:UNIQUE constraint failed: templates.id\n");
    // The first record's name survives, so the failed save changed nothing.
    EXPECT_EQ(RawDb(path_).one("SELECT name FROM templates WHERE id='DUP'"), "N DUP");
}

TEST_F(SnippetStore, JsonThatDoesNotReadFailsWithoutTouchingTheStore) {
    const auto before = snapshot();
    ojson missing = record("M");
    missing.erase("metadata");
    ojson floating = record("F");
    floating["created_at"] = 1.5;
    ojson text_bool = record("T");
    text_bool["is_user"] = "true";
    ojson null_text = record("N");
    null_text["body"] = nullptr;
    struct Case {
        std::string json;
        std::string error;
    };
    // Each error ends with the line and column in the compact dump where reading stopped. For
    // example, 165 for the missing metadata is the end of the object.
    const Case cases[] = {
        {missing.dump(), "missing field `metadata` at line 1 column 165"},
        {floating.dump(), "invalid type: floating point `1.5`, expected i64 at line 1 column 153"},
        {text_bool.dump(), "invalid type: string \"true\", expected a boolean at line 1 column 56"},
        {null_text.dump(), "invalid type: null, expected a string at line 1 column 128"},
        {R"({"name":"a","name":"b"})", "duplicate field `name` at line 1 column 18"},
        {record("X").dump() + " x", "trailing characters at line 1 column 181"},
        {"[\"a\"]",
         "invalid length 1, expected struct Template with 13 elements at line 1 "
         "column 5"},
        {"\"text\"", "invalid type: string \"text\", expected struct Template at line 1 column 6"},
        {"", "EOF while parsing a value at line 1 column 0"},
    };
    // Every text goes to all three writers. Save and update report the reader's error on standard
    // error with their own prefix, while delete fails without printing.
    for (const Case& c : cases) {
        {
            OutputCapture capture;
            EXPECT_FALSE(save_template_db(h(), c.json.c_str())) << c.json;
            EXPECT_EQ(capture.out.text(), "") << c.json;
            EXPECT_EQ(capture.err.text(), "SaveTemplateDb - Wrong format .json: " + c.error + "\n")
                << c.json;
        }
        {
            OutputCapture capture;
            EXPECT_FALSE(update_template_db(h(), c.json.c_str())) << c.json;
            EXPECT_EQ(capture.out.text(), "") << c.json;
            EXPECT_EQ(capture.err.text(),
                      "UpdateTemplateDb - Wrong format .json: " + c.error + "\n")
                << c.json;
        }
        {
            OutputCapture capture;
            EXPECT_FALSE(delete_template_db(h(), c.json.c_str())) << c.json;
            EXPECT_EQ(capture.out.text(), "") << c.json;
            EXPECT_EQ(capture.err.text(), "") << c.json;
        }
    }
    // The snapshot is unchanged, so no writer touched the store.
    EXPECT_EQ(snapshot(), before);
}

TEST_F(SnippetStore, BadArgumentsTouchNothingAndPrintNothing) {
    const auto before = snapshot();
    const std::string good = record("G1").dump();
    // Removing the last three bytes of the dump, which are `""}`, and appending `"\xFF"}` makes
    // metadata a string holding the single byte 0xFF.
    const std::string bad_utf8 = good.substr(0, good.size() - 3) + "\xFF\"}";
    struct Case {
        const char* name;
        std::function<bool()> call;
    };
    // A NULL handle, NULL text, or text that is not valid UTF-8 gives false with no output, before
    // any statement runs.
    const Case cases[] = {
        {"save NULL handle", [&] { return save_template_db(nullptr, good.c_str()); }},
        {"save NULL json", [&] { return save_template_db(h(), nullptr); }},
        {"save 0xFF", [&] { return save_template_db(h(), bad_utf8.c_str()); }},
        {"update NULL handle", [&] { return update_template_db(nullptr, good.c_str()); }},
        {"update 0xFF", [&] { return update_template_db(h(), "\xFF"); }},
        {"delete NULL handle", [&] { return delete_template_db(nullptr, good.c_str()); }},
        {"delete NULL json", [&] { return delete_template_db(h(), nullptr); }},
        {"group NULL handle", [&] { return delete_group_templates_db(nullptr, "Git"); }},
        {"group NULL", [&] { return delete_group_templates_db(h(), nullptr); }},
        {"group 0xFF", [&] { return delete_group_templates_db(h(), "Git\xFF"); }},
        {"shown NULL handle", [&] { return update_shown_ts_db(nullptr, "x", 1); }},
        {"shown NULL id", [&] { return update_shown_ts_db(h(), nullptr, 1); }},
        {"shown overlong", [&] { return update_shown_ts_db(h(), "\xC0\xAF", 1); }},
    };
    for (const Case& c : cases) {
        OutputCapture capture;
        EXPECT_FALSE(c.call()) << c.name;
        EXPECT_EQ(capture.out.text(), "") << c.name;
        EXPECT_EQ(capture.err.text(), "") << c.name;
    }
    EXPECT_EQ(snapshot(), before);
    // Both free functions accept NULL.
    free_core_handle(nullptr);
    free_c_string(nullptr);
}

TEST_F(SnippetStore, UpdateRewritesEveryColumnButIdAndUserId) {
    ASSERT_TRUE(save(record("U1")));
    RawDb raw(path_);
    // Set by hand, so the update's effect on user_id and the two times can be seen.
    raw.exec("UPDATE templates SET user_id = 'owner', created_at = 1, shown_ts = 2 WHERE id='U1'");
    // The user_id "ignored" and the times 7 and 8 must not reach the row.
    const ojson edited{{"id", "U1"},         {"user_id", "ignored"}, {"group_name", "G2"},
                       {"is_user", false},   {"placeholder", ":u"},  {"prefix", "p"},
                       {"name", "n2"},       {"description", "d2"},  {"body", "b2"},
                       {"doc", "doc2"},      {"created_at", 7},      {"shown_ts", 8},
                       {"metadata", "meta2"}};
    const long long before = coretest::now_seconds();
    OutputCapture capture;
    EXPECT_TRUE(update_template_db(h(), edited.dump().c_str()));
    const std::string out = capture.out.text();
    // rfind with position 0 matches only at the start, so this checks a prefix.
    EXPECT_EQ(out.rfind("[Update] PARSED Template:Template {\n    id: \"U1\",\n", 0), 0u) << out;
    EXPECT_EQ(out.substr(out.find("}\n") + 2), "Successfully updated template!\n");
    // user_id stays "owner", and every other column takes the edited value.
    EXPECT_EQ(raw.one("SELECT id, user_id, group_name, is_user, placeholder, prefix, name, "
                      "description, body, doc, metadata FROM templates WHERE id='U1'"),
              "U1|owner|G2|false|:u|p|n2|d2|b2|doc2|meta2");
    const auto times = raw.one("SELECT created_at, shown_ts FROM templates WHERE id='U1'");
    // Both times become the current time: neither the sent 7 and 8 nor the stored 1 and 2.
    EXPECT_GE(std::stoll(times.substr(0, times.find('|'))), before);
    EXPECT_GE(std::stoll(times.substr(times.find('|') + 1)), before);

    // An id that no row holds changes nothing and still succeeds.
    const auto rows = snapshot();
    ojson ghost = edited;
    ghost["id"] = "GHOST";
    // The update still reports success, although no row holds this id.
    EXPECT_TRUE(quiet([&] { return update_template_db(h(), ghost.dump().c_str()); }));
    EXPECT_EQ(snapshot(), rows);
}

TEST_F(SnippetStore, DeletesReportTheRowsTheyRemoved) {
    ASSERT_TRUE(save(record("D1")));
    {
        // Only the id matters for deletion.
        ojson other = record("D1");
        other["name"] = "whatever";
        OutputCapture capture;
        EXPECT_TRUE(delete_template_db(h(), other.dump().c_str()));
        const std::string out = capture.out.text();
        // The deleting writer prints the parsed record with its own prefix before the result
        // lines.
        EXPECT_EQ(out.rfind("[Delete] PARSED Template:Template {\n", 0), 0u);
        EXPECT_EQ(out.substr(out.find("}\n") + 2),
                  "rows_deleted: 1\nSuccessfully deleted template!\n");
    }
    {
        OutputCapture capture;
        EXPECT_TRUE(delete_template_db(h(), record("D1").dump().c_str()));
        const std::string out = capture.out.text();
        // The record is already gone: 0 rows removed, and the call still succeeds.
        EXPECT_EQ(out.substr(out.find("}\n") + 2),
                  "rows_deleted: 0\nSuccessfully deleted template!\n");
    }
    {
        OutputCapture capture;
        EXPECT_TRUE(delete_group_templates_db(h(), "No such group"));
        EXPECT_TRUE(update_shown_ts_db(h(), "no such id", 5));
        // An unknown group removes 0 rows, and an unknown id still gets the success line for the
        // shown time.
        EXPECT_EQ(capture.out.text(), "rows_deleted: 0\nSuccessfully updated shown ts!\n");
    }
    // Only the 39 seeded records remain.
    EXPECT_EQ(RawDb(path_).count(), 39);
}

TEST(SnippetStoreMisc, HelloAndFreeFunctions) {
    // hello_core returns a core string; take frees it with free_core_string, while the next line
    // frees one with free_c_string.
    EXPECT_FALSE(take(hello_core()).empty());
    free_c_string(hello_core());
    free_core_handle(nullptr);
    free_c_string(nullptr);
}

// ------------------------------------------------------------------------------------------------
// Other connections holding the file

// Holds an exclusive lock on the file from another connection until release() is called.
class LockHolder {
  public:
    // BEGIN EXCLUSIVE takes the file's lock at once, so every other connection is blocked until
    // COMMIT.
    explicit LockHolder(const std::string& path) : raw_(path) { raw_.exec("BEGIN EXCLUSIVE"); }
    void release() {
        if (!held_) return;
        raw_.exec("COMMIT");
        held_ = false;
    }
    // Commits if the lock is still held, so a test that stops early does not leave the file
    // locked.
    ~LockHolder() { release(); }

  private:
    RawDb raw_;
    bool held_ = true;
};

TEST_F(SnippetStore, AWriteWaitsForALockReleasedWithinTheBusyTimeOut) {
    LockHolder holder(path_);
    // The save meets the lock; the file is given back well within the 5000 ms time-out.
    std::thread releaser([&] {
        // One second keeps the save waiting long enough to measure, and still well inside its
        // time-out.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        holder.release();
    });
    const auto t0 = std::chrono::steady_clock::now();
    bool ok = false;
    {
        OutputCapture capture;
        ok = save_template_db(h(), record("WAIT").dump().c_str());
    }
    const auto waited = std::chrono::steady_clock::now() - t0;
    releaser.join();
    EXPECT_TRUE(ok);
    // 900 rather than 1000 milliseconds allows for timing slack; this shows the save waited
    // instead of failing.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_EQ(RawDb(path_).count("WHERE id = 'WAIT'"), 1);
}

TEST_F(SnippetStore, ALockHeldLongerThanTheBusyTimeOutFailsReadsAndWrites) {
    // A second handle on the same file, so the read and the write wait side by side.
    Handle other = open_quietly(path_);
    ASSERT_NE(other, nullptr);
    LockHolder holder(path_);
    std::string read_result;
    std::string read_line;
    std::string write_line;
    bool write_ok = true;
    // Captures standard output from both the reader thread and this thread.
    FdCapture out(1);
    // The read uses the second handle in its own thread while this thread saves through the first.
    std::thread reader([&] { read_result = take(get_all_templates_db(other.get())); });
    write_ok = save_template_db(h(), record("LATE").dump().c_str());
    reader.join();
    const std::string lines = out.text();
    // Released only after both calls have given up; the holder's destructor would also commit.
    holder.release();
    EXPECT_FALSE(write_ok);
    // A failed read gives an empty text, not NULL.
    EXPECT_EQ(read_result, "");
    EXPECT_NE(lines.find("Failed to save template ERR:database is locked\n"), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("Failed to get all templates database ERR:database is locked\n"),
              std::string::npos)
        << lines;
    // The failed save left no row.
    EXPECT_EQ(RawDb(path_).count("WHERE id = 'LATE'"), 0);
    // The handle stays usable.
    EXPECT_TRUE(save(record("LATE")));
}

}  // namespace
