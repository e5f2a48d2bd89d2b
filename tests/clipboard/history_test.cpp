// The clipboard history's C functions on real SQLite files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "clipboard/base64.hpp"
#include "clipboard_test_support.hpp"
#include "morvantellix_core.h"

namespace mv::clipboard {
namespace {

using namespace mv::clipboard::test;
using ::testing::ElementsAre;

// The whole CREATE statement, including its newlines and indentation, as sqlite_master must hold
// it after the core creates the table. It is compared as one string, so any change in how the core
// lays out the statement fails the schema test.
constexpr const char* kSchema =
    "CREATE TABLE clipboard_history (\n"
    "                    id TEXT PRIMARY KEY,\n"
    "                    user_id TEXT NOT NULL,\n"
    "                    text TEXT NOT NULL,\n"
    "                    app_name TEXT NOT NULL,\n"
    "                    app_icon BLOB,\n"
    "                    created_at INTEGER NOT NULL\n"
    "                )";

// Each test gets a fresh folder and a handle opened on templates.db inside it, so the table exists
// before the test's own RawDb connection writes rows. Declaration order matters: path is built
// from dir, so dir comes first. handle is declared last, so it is destroyed first and is closed
// before the folder is removed.
class History : public ::testing::Test {
  protected:
    void SetUp() override {
        // Opening prints the table-exists lines. Capturing them here keeps them out of each test's
        // own Output, so tests that expect silence see only their own calls.
        Output quiet;
        handle.reset(create_clipboard_state(path.c_str()));
        ASSERT_NE(handle, nullptr);
    }
    // The ids of a page, in order; nullopt when the page failed.
    std::optional<std::vector<std::string>> page_ids(uint32_t limit, uint32_t offset) {
        // take frees the core's string and maps NULL to nullopt. That is how a failed page is told
        // apart from an empty one, which comes back as "[]".
        const std::optional<std::string> page =
            take(clipboard_load_page(handle.get(), limit, offset));
        if (!page) return std::nullopt;
        std::vector<std::string> ids;
        // Only each record's "id" is kept, so cases compare plain id lists in page order.
        for (const auto& r : nlohmann::json::parse(*page)) ids.push_back(r["id"]);
        return ids;
    }

    TempDir dir;
    std::string path = dir.file("templates.db");
    Handle handle;
};

// The first open of a new file reports the table missing and creates it. A second open on the same
// file reports it present, prints nothing else, and leaves an existing row alone.
TEST(ClipboardOpen, CreatesTheTableOnceWithItsExactSchema) {
    TempDir dir;
    const std::string path = dir.file("templates.db");
    {
        Output o;
        Handle h(create_clipboard_state(path.c_str()));
        ASSERT_NE(h, nullptr);
        EXPECT_THAT(o.out(), ElementsAre("Table exists: false", "Create table if_not_exists"));
        EXPECT_TRUE(o.err().empty());
    }
    RawDb raw(path);
    EXPECT_THAT(raw.column("SELECT sql FROM sqlite_master WHERE name='clipboard_history'"),
                ElementsAre(kSchema));
    // This row is written behind the core's back. If the second open dropped or recreated the
    // table, the final check would not find "kept".
    raw.exec("INSERT INTO clipboard_history VALUES ('k', 'u', 'kept', 'App', NULL, 1)");
    {
        Output o;
        Handle again(create_clipboard_state(path.c_str()));
        ASSERT_NE(again, nullptr);
        EXPECT_THAT(o.out(), ElementsAre("Table exists: true"));
    }
    EXPECT_THAT(raw.column("SELECT text FROM clipboard_history"), ElementsAre("kept"));
}

TEST(ClipboardOpen, FailuresAndTheirLines) {
    TempDir dir;
    {
        Output o;
        // A null path and a path that is not valid UTF-8 both give null with nothing printed. This
        // differs from a SQLite open failure, which prints a line.
        EXPECT_EQ(create_clipboard_state(nullptr), nullptr);
        EXPECT_EQ(create_clipboard_state("\xFF.db"), nullptr);
        EXPECT_TRUE(o.out().empty());
        EXPECT_TRUE(o.err().empty());
    }
    {
        Output o;
        // The folder does not exist, so SQLite cannot open the file. The core returns null and
        // prints SQLite's message after its own prefix on standard output.
        EXPECT_EQ(create_clipboard_state(dir.file("missing/templates.db").c_str()), nullptr);
        EXPECT_THAT(o.out(),
                    ElementsAre("Failed to create Clipboard manager:unable to open database file"));
    }
    {
        // Not a database: the handle is still returned, the failure goes to standard error.
        const std::string path = dir.file("garbage.db");
        std::ofstream(path) << std::string(4096, 'x');
        Output o;
        Handle h(create_clipboard_state(path.c_str()));
        EXPECT_NE(h, nullptr);
        // The handle exists but cannot serve a page, so loading gives NULL.
        EXPECT_EQ(take(clipboard_load_page(h.get(), 30, 0)), std::nullopt);
        EXPECT_THAT(o.err(), ElementsAre("Fail init Clipboard manager!: file is not a database"));
    }
}

// Pages come back by created_at descending, and ties come out in reverse insertion order. Trace: d
// (200) comes first; a, c and e (100) follow as e, c, a; b (50) comes last.
TEST_F(History, PagesAreNewestFirstAndStableWithinOneSecond) {
    RawDb raw(path);
    // Inserted in this order; a, c, e share one second.
    raw.insert("a", "1", 100);
    raw.insert("b", "2", 50);
    raw.insert("c", "3", 100);
    raw.insert("d", "4", 200);
    raw.insert("e", "5", 100);
    struct PageCase {
        uint32_t limit, offset;
        std::vector<std::string> ids;
    };
    // Limit 2 at offset 2 skips d and e and gives c, a. Offset 4 leaves only b. Offsets at or past
    // the end, even 4000000000, give an empty list rather than a failure. The largest uint32 limit
    // returns all five rows, and limit 0 returns none.
    for (const PageCase& c : std::vector<PageCase>{
             {30, 0, {"d", "e", "c", "a", "b"}},
             {2, 0, {"d", "e"}},
             {2, 2, {"c", "a"}},
             {2, 4, {"b"}},
             {30, 5, {}},
             {30, 4000000000u, {}},
             {4294967295u, 0, {"d", "e", "c", "a", "b"}},
             {0, 0, {}},
         }) {
        Output quiet;
        EXPECT_EQ(page_ids(c.limit, c.offset), c.ids) << c.limit << "/" << c.offset;
        // A successful page prints nothing, even when it is empty.
        EXPECT_TRUE(quiet.out().empty());
    }
    Output o;
    // An offset past the end yields the JSON text "[]", never NULL.
    EXPECT_EQ(take(clipboard_load_page(handle.get(), 30, 10)), "[]");
}

TEST_F(History, RecordJsonKeepsTextAndEncodesTheIcon) {
    RawDb raw(path);
    // The text mixes a quote, a backslash, a tab, a newline, multibyte UTF-8 and an embedded NUL.
    // insert binds it with its byte length, so the NUL and "end" reach the table.
    const std::string text =
        std::string("say \"hi\"\\ tab\there\nline two \xC3\xA9 \xF0\x9F\x98\x80 nul") +
        std::string(1, '\0') + "end";
    raw.insert("r1", text, 1700000000, "Text Editor", std::string("\x89PNG\r\n\x1a\n\xff\xfe", 10));
    const std::string expected =
        "{\"id\":\"r1\",\"user_id\":\"u1\",\"text\":\"say \\\"hi\\\"\\\\ tab\\there\\nline two "
        "\xC3\xA9 \xF0\x9F\x98\x80 nul\\u0000end\",\"app_name\":\"Text Editor\",\"app_icon\":"
        "\"iVBORw0KGgr//g==\",\"created_at\":1700000000}";
    EXPECT_EQ(take(clipboard_get_record(handle.get(), "r1")), expected);
    // A page holds the same object that the single-record get returns, wrapped in an array.
    EXPECT_EQ(take(clipboard_load_page(handle.get(), 30, 0)), "[" + expected + "]");
    // Decoding the JSON gives the text back unchanged.
    EXPECT_EQ(nlohmann::json::parse(expected)["text"], text);
}

TEST(ClipboardBase64, StandardAlphabetWithPadding) {
    struct Case {
        std::string in, out;
    };
    // Inputs with one or two leftover bytes pad with "==" and "=", while whole three-byte groups
    // get none. The bytes fb ff bf split into the 6-bit values 62, 63, 62, 63, which exercises '+'
    // and '/'. Zero bytes are encoded, not treated as an end: two of them give "AAA=".
    for (const Case& c : std::vector<Case>{{"", ""},
                                           {"f", "Zg=="},
                                           {"fo", "Zm8="},
                                           {"foo", "Zm9v"},
                                           {"foob", "Zm9vYg=="},
                                           {"fooba", "Zm9vYmE="},
                                           {"foobar", "Zm9vYmFy"},
                                           {std::string("\xfb\xff\xbf", 3), "+/+/"},
                                           {std::string("\0\0", 2), "AAA="}}) {
        EXPECT_EQ(base64_encode(c.in), c.out);
    }
}

// A NULL icon, text stored in the icon column and an empty blob each come out as an empty app_icon
// string. All three rows are still returned.
TEST_F(History, MissingIconsNeverFailAPageButBadTextDoes) {
    RawDb raw(path);
    raw.exec("INSERT INTO clipboard_history VALUES ('null-icon', 'u', 't1', 'A', NULL, 3)");
    raw.exec("INSERT INTO clipboard_history VALUES ('text-icon', 'u', 't2', 'A', 'not a blob', 2)");
    raw.exec("INSERT INTO clipboard_history VALUES ('empty-icon', 'u', 't3', 'A', X'', 1)");
    {
        Output o;
        const auto page = take(clipboard_load_page(handle.get(), 30, 0));
        ASSERT_TRUE(page.has_value());
        for (const auto& r : nlohmann::json::parse(*page)) EXPECT_EQ(r["app_icon"], "");
        EXPECT_EQ(nlohmann::json::parse(*page).size(), 3u);
    }
    // A blob where text belongs fails the whole page.
    raw.exec("INSERT INTO clipboard_history VALUES ('blob-text', 'u', X'414243', 'A', NULL, 0)");
    Output o;
    EXPECT_EQ(take(clipboard_load_page(handle.get(), 30, 0)), std::nullopt);
    ASSERT_EQ(o.out().size(), 1u);
    // Only the prefix is checked with rfind at position 0, because the rest of the line is the
    // underlying library's message.
    EXPECT_EQ(o.out()[0].rfind("Failed to load first page Db from clipboard:", 0), 0u)
        << o.out()[0];
    // A page above the bad row still loads.
    EXPECT_TRUE(take(clipboard_load_page(handle.get(), 3, 0)).has_value());
}

// Deleting returns true whether or not a row matched, and the printed count tells the two apart.
// Getting a deleted id returns an empty string rather than NULL, plus an error line.
TEST_F(History, GetAndDeleteWithTheirLines) {
    RawDb raw(path);
    raw.insert("keep", "k", 10);
    raw.insert("gone", "g", 20);
    {
        Output o;
        EXPECT_TRUE(clipboard_delete_record(handle.get(), "gone"));
        EXPECT_TRUE(clipboard_delete_record(handle.get(), "no-such-id"));
        EXPECT_THAT(o.out(), ElementsAre("rows_deleted: 1", "rows_deleted: 0"));
    }
    {
        Output o;
        EXPECT_EQ(take(clipboard_get_record(handle.get(), "gone")), "");
        EXPECT_THAT(o.out(),
                    ElementsAre("Failed to get clipboard record Db ERR:Query returned no rows"));
    }
    EXPECT_THAT(raw.column("SELECT id FROM clipboard_history"), ElementsAre("keep"));
    const auto kept = take(clipboard_get_record(handle.get(), "keep"));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(nlohmann::json::parse(*kept)["text"], "k");
}

// A null handle makes the text functions return "null clipboard manager" instead of NULL. A null
// or invalid UTF-8 id gives "", and the bool functions give false. start_observing just returns.
// None of these print anything.
TEST_F(History, BadArgumentsFailQuietlyWithTheirValues) {
    Output o;
    EXPECT_EQ(take(clipboard_load_page(nullptr, 30, 0)), "null clipboard manager");
    EXPECT_EQ(take(clipboard_get_record(nullptr, "x")), "null clipboard manager");
    EXPECT_EQ(take(clipboard_get_record(handle.get(), nullptr)), "");
    EXPECT_EQ(take(clipboard_get_record(handle.get(), "\xFF")), "");
    EXPECT_FALSE(clipboard_delete_record(nullptr, "x"));
    EXPECT_FALSE(clipboard_delete_record(handle.get(), nullptr));
    EXPECT_FALSE(clipboard_delete_record(handle.get(), "\xC3"));
    EXPECT_FALSE(clipboard_set_content(nullptr, "x"));
    EXPECT_FALSE(clipboard_set_content(handle.get(), "\xFF"));
    clipboard_start_observing(nullptr, "", nullptr, nullptr);
    clipboard_start_observing(handle.get(), nullptr, nullptr, nullptr);
    clipboard_start_observing(handle.get(), "\xFF", nullptr, nullptr);
    EXPECT_TRUE(o.out().empty());
    EXPECT_TRUE(o.err().empty());
}

TEST_F(History, DeleteFailsWhileAnotherConnectionHoldsTheLock) {
    RawDb raw(path);
    raw.insert("x", "t", 1);
    // The test connection's exclusive transaction makes the core's delete fail with "database is
    // locked". After COMMIT, the row is shown to be still there.
    raw.exec("BEGIN EXCLUSIVE");
    Output o;
    EXPECT_FALSE(clipboard_delete_record(handle.get(), "x"));
    EXPECT_THAT(o.out(),
                ElementsAre("Failed to delete clipboard record Db ERR:database is locked"));
    raw.exec("COMMIT");
    EXPECT_THAT(raw.column("SELECT id FROM clipboard_history"), ElementsAre("x"));
}

TEST_F(History, PagingUsesTheIndex) {
    // The page's statement walks the index backwards instead of sorting the whole table.
    RawDb raw(path);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw.get(),
                                 "EXPLAIN QUERY PLAN SELECT id, user_id, text, app_name, app_icon, "
                                 "created_at FROM clipboard_history ORDER BY created_at DESC, "
                                 "rowid DESC LIMIT 30",
                                 -1, &st, nullptr),
              SQLITE_OK);
    std::string detail;
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Column 3 of each EXPLAIN QUERY PLAN row is its detail text, joined with ';' so the whole
        // plan can be searched at once.
        detail += reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
        detail += ";";
    }
    sqlite3_finalize(st);
    // "TEMP B-TREE" would mean a separate sort step. Its absence, together with the index name
    // appearing, shows the order comes from walking clipboard_history_created_at.
    EXPECT_EQ(detail.find("TEMP B-TREE"), std::string::npos) << detail;
    EXPECT_NE(detail.find("clipboard_history_created_at"), std::string::npos) << detail;
}

}  // namespace
}  // namespace mv::clipboard
