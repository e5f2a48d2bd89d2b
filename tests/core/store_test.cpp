// Connections, the templates table and the store operations, on real database files.
#include "lib/store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "core_test_support.hpp"
#include "lib/core_types.hpp"
#include "lib/db.hpp"

namespace {

using coretest::RawDb;
using coretest::TempDir;

// Builds a row with fixed values for the fixture tests. Both times are set to 5, well before any
// clock reading, so a stored time at or after the test's start shows that insert_template replaced
// them.
mv::Template make(const std::string& id, bool is_user = false) {
    mv::Template t;
    t.id = id;
    t.group_name = "G";
    t.is_user = is_user;
    t.placeholder = ":s";
    t.name = "name " + id;
    t.body = "body";
    t.created_at = 5;
    t.shown_ts = 5;
    return t;
}

// Each test gets a fresh temporary directory and one connection to templates.db on which the
// templates table already exists.
class Store : public ::testing::Test {
  protected:
    void SetUp() override {
        // The connection is opened first because the table is created through it. The file itself
        // appears at open time, as the Connection test checks.
        conn_ = mv::open_connection(dir_.file("templates.db"));
        mv::exec(db(), mv::kCreateTemplatesTable);
    }
    sqlite3* db() const { return conn_.get(); }
    // Opens the same file again by path on each call. Checks therefore read what conn_ has written
    // without going through the store functions under test.
    RawDb raw() const { return RawDb(dir_.file("templates.db")); }

    TempDir dir_;
    mv::Connection conn_;
};

TEST(Connection, OpensCreatesAndChecksTables) {
    TempDir dir;
    try {
        // A file in a folder that does not exist cannot be opened, and the failed open must not
        // create the folder either.
        mv::open_connection(dir.file("missing/templates.db"));
        FAIL() << "opened a file in a missing folder";
    } catch (const mv::DbError& e) {
        EXPECT_STREQ(e.what(), "unable to open database file");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));

    // Opening a new path creates the file at once, but the table exists only after
    // kCreateTemplatesTable has run.
    auto conn = mv::open_connection(dir.file("new.db"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "new.db"));
    EXPECT_FALSE(mv::table_exists(conn.get(), "templates"));
    mv::exec(conn.get(), mv::kCreateTemplatesTable);
    EXPECT_TRUE(mv::table_exists(conn.get(), "templates"));
    EXPECT_FALSE(mv::table_exists(conn.get(), "clipboard_history"));

    // URI file names are understood.
    auto uri = mv::open_connection("file:" + dir.file("uri.db") + "?mode=rwc");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "uri.db"));
}

TEST(Connection, TableCheckFailsOnAFileThatIsNotADatabase) {
    TempDir dir;
    { std::ofstream(dir.file("junk.db")) << std::string(2048, 'j'); }
    // Opening a file that is not a database succeeds. The fault surfaces only when something reads
    // from it, here the table check, with SQLITE_NOTADB as its code.
    auto conn = mv::open_connection(dir.file("junk.db"));
    try {
        mv::table_exists(conn.get(), "templates");
        FAIL() << "read a table list from junk";
    } catch (const mv::DbError& e) {
        EXPECT_STREQ(e.what(), "file is not a database");
        EXPECT_EQ(e.code(), SQLITE_NOTADB);
    }
}

TEST(Connection, CreateStatementHasItsExactForm) {
    const std::string sql = mv::kCreateTemplatesTable;
    EXPECT_EQ(sql.size(), 661u);
    EXPECT_EQ(sql.rfind("CREATE TABLE IF NOT EXISTS templates (\n", 0), 0u);
    std::vector<std::string> lines;
    // Skips the first line, then splits the rest on newlines. When no further newline is found,
    // min clamps npos to the size, so the final line is taken whole and start moves past the end,
    // ending the loop.
    size_t start = sql.find('\n') + 1;
    while (start <= sql.size()) {
        const size_t end = std::min(sql.find('\n', start), sql.size());
        lines.push_back(sql.substr(start, end - start));
        start = end + 1;
    }
    // Thirteen column lines, one for each field of the record.
    ASSERT_EQ(lines.size(), 13u);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Every column line is indented by 24 spaces. Each ends with a comma except the last,
        // which closes the column list with a parenthesis.
        EXPECT_EQ(lines[i].find_first_not_of(' '), 24u) << lines[i];
        EXPECT_EQ(lines[i].back(), i + 1 < lines.size() ? ',' : ')') << lines[i];
    }
    EXPECT_EQ(lines[3], std::string(24, ' ') + "is_user BOOLEAN NOT NULL,");
}

TEST_F(Store, InsertStampsBothTimesWithNowAndRefusesATakenId) {
    const long long before = coretest::now_seconds();
    mv::insert_template(db(), make("one", true));
    // is_user is stored as the text true and both times as integers. substr(5) starts just after
    // "true|", and stoll stops at the next separator, so it reads created_at; the text after the
    // last separator is shown_ts.
    const auto row = raw().one("SELECT is_user, created_at, shown_ts FROM templates");
    EXPECT_EQ(row.substr(0, 5), "true|");
    EXPECT_GE(std::stoll(row.substr(5)), before);
    EXPECT_GE(std::stoll(row.substr(row.rfind('|') + 1)), before);

    mv::Template again = make("one");
    again.name = "changed";
    try {
        mv::insert_template(db(), again);
        FAIL() << "inserted a taken id";
    } catch (const mv::DbError& e) {
        EXPECT_STREQ(e.what(), "UNIQUE constraint failed: templates.id");
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT_PRIMARYKEY);  // extended result codes are on
    }
    // The refused insert leaves the first row as it was.
    EXPECT_EQ(raw().one("SELECT name FROM templates"), "name one");
}

// Templates are inserted one at a time and nothing is rolled back. a and b stay, the taken id
// throws, and d is never reached.
TEST_F(Store, InsertManyStopsAtTheFirstFailureKeepingWhatCameBefore) {
    mv::insert_template(db(), make("taken"));
    const mv::Template a = make("a"), b = make("b"), taken = make("taken"), d = make("d");
    try {
        mv::insert_templates(db(), {&a, &b, &taken, &d});
        FAIL();
    } catch (const mv::DbError& e) {
        EXPECT_STREQ(e.what(), "UNIQUE constraint failed: templates.id");
    }
    EXPECT_EQ(raw().rows("SELECT id FROM templates ORDER BY id"),
              (std::vector<std::string>{"a", "b", "taken"}));
    // An empty list inserts nothing and does not throw.
    mv::insert_templates(db(), {});
    EXPECT_EQ(raw().count(), 3);
}

TEST_F(Store, IsUserReadsTheFormsItMayBeStoredIn) {
    struct Case {
        const char* sql;
        bool expected;
    };
    // Nonzero integers read as true. Text reads as true only when it is true in any letter case or
    // exactly 1, so a leading space, 01 or yes reads as false. NULL, a real and a blob are false
    // too.
    const Case cases[] = {
        {"SELECT 1", true},        {"SELECT 0", false},           {"SELECT -3", true},
        {"SELECT 'true'", true},   {"SELECT 'TRUE'", true},       {"SELECT 'True'", true},
        {"SELECT '1'", true},      {"SELECT 'false'", false},     {"SELECT 'yes'", false},
        {"SELECT ' true'", false}, {"SELECT '01'", false},        {"SELECT NULL", false},
        {"SELECT 1.0", false},     {"SELECT x'74727565'", false},
    };
    for (const Case& c : cases) {
        mv::Statement st(db(), c.sql);
        ASSERT_TRUE(st.step());
        EXPECT_EQ(mv::read_is_user(st.get(), 0), c.expected) << c.sql;
    }
    // Text "1" stored through the column's numeric affinity becomes the integer 1.
    RawDb r = raw();
    // The integer 1 and the upper-case text TRUE, written past the store, both read back as user
    // templates through row_to_template.
    r.exec("INSERT INTO templates VALUES ('x','','',1,'','','','','','',0,0,'')");
    r.exec("INSERT INTO templates VALUES ('y','','','TRUE','','','','','','',0,0,'')");
    mv::Statement st(db(), "SELECT * FROM templates ORDER BY id");
    while (st.step()) EXPECT_TRUE(mv::row_to_template(st.get()).is_user);
}

// Each case stores one column with the wrong storage class in a table that allows it. It then
// checks that row_to_template throws, naming the storage class, the zero-based column index and
// the column name, for example index 10 for created_at.
TEST_F(Store, RowsWithMistypedColumnsFailTheQuery) {
    // A table of the same shape without the NOT NULL constraints.
    auto conn = mv::open_connection(dir_.file("loose.db"));
    mv::exec(conn.get(),
             "CREATE TABLE templates (id TEXT PRIMARY KEY, user_id TEXT, group_name TEXT, "
             "is_user BOOLEAN, placeholder TEXT, prefix TEXT, name TEXT, description TEXT, body "
             "TEXT, doc TEXT, created_at INTEGER, shown_ts INTEGER, metadata TEXT)");
    struct Case {
        const char* values;
        const char* error;
    };
    const Case cases[] = {
        {"('a',NULL,'','true','','','','','','',0,0,'')",
         "Invalid column type Null at index: 1, name: user_id"},
        {"('a','','','true','','','','','','',1.5,0,'')",
         "Invalid column type Real at index: 10, name: created_at"},
        {"('a','','','true','','','','','','',0,'soon','')",
         "Invalid column type Text at index: 11, name: shown_ts"},
        {"('a','','','true','','','','',x'ff','',0,0,'')",
         "Invalid column type Blob at index: 8, name: body"},
        {"('a','','','true','','','','',CAST(x'ff' AS TEXT),'',0,0,'')",
         "Conversion error from type Text at index: 8, name: body, invalid UTF-8"},
    };
    for (const Case& c : cases) {
        mv::exec(conn.get(), "DELETE FROM templates");
        // The table is emptied first, so the SELECT below sees only this case's row.
        mv::exec(conn.get(), (std::string("INSERT INTO templates VALUES ") + c.values).c_str());
        mv::Statement st(conn.get(), "SELECT * FROM templates");
        ASSERT_TRUE(st.step());
        try {
            mv::row_to_template(st.get());
            ADD_FAILURE() << c.values;
        } catch (const mv::DbError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST_F(Store, UserTemplatesAndTheirOwner) {
    EXPECT_TRUE(mv::get_user_templates(db()).empty());
    mv::set_templates_user_id(db(), "nobody");  // an empty table is fine
    mv::insert_template(db(), make("default"));
    EXPECT_TRUE(mv::get_user_templates(db()).empty());
    mv::insert_template(db(), make("mine", true));
    // Written past the store, this row holds the integer 1 in is_user, which read_is_user would
    // take as true.
    raw().exec("INSERT INTO templates VALUES ('int','','',1,'','','','','','',0,0,'')");

    const auto mine = mv::get_user_templates(db());
    ASSERT_EQ(mine.size(), 1u);  // only the text true matches
    EXPECT_EQ(mine[0].id, "mine");
    EXPECT_TRUE(mine[0].is_user);

    // Sets the owner on every row whatever its is_user value, so all three rows carry it.
    mv::set_templates_user_id(db(), "user-7");
    EXPECT_EQ(raw().count("WHERE user_id = 'user-7'"), 3);
}

// Ids are compared exactly and case-sensitively. Remote B is present locally and left out, both A
// entries are kept, and lower-case b counts as a different id. The result points into remote, in
// remote order.
TEST(StoreSync, MissingLocallyKeepsRemoteOrderAndDuplicates) {
    auto rec = [](const std::string& id, const std::string& name) {
        mv::Template t;
        t.id = id;
        t.name = name;
        return t;
    };
    const std::vector<mv::Template> local{rec("B", "local b")};
    const std::vector<mv::Template> remote{rec("A", "first"), rec("B", "remote b"),
                                           rec("A", "second"), rec("b", "lower")};
    const auto missing = mv::templates_missing_locally(local, remote);
    ASSERT_EQ(missing.size(), 3u);
    EXPECT_EQ(missing[0], &remote[0]);
    EXPECT_EQ(missing[1], &remote[2]);
    EXPECT_EQ(missing[2], &remote[3]);
    // With no local templates, every remote entry is missing, duplicates included.
    EXPECT_EQ(mv::templates_missing_locally({}, remote).size(), 4u);
}

}  // namespace
