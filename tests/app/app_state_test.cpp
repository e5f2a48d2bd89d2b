// AppState on a real store in a temporary folder.
#include "bridge/app_state.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <functional>
#include <nlohmann/json.hpp>

#include "base/diag.hpp"

using namespace mvapp;

namespace {

class Store : public ::testing::Test {
  protected:
    // Declared first, so it is destroyed last: the AppState below, which holds the database in
    // this folder open, is gone before the folder is removed.
    QTemporaryDir dir;
    std::vector<std::string> lines;
    // Every printed line is appended to lines, and the bool is ignored. The capture exists before
    // SetUp runs, so lines printed while the store opens are caught too; it is destroyed after
    // state, so lines printed at teardown still land in lines.
    mv::ConsoleCapture capture{[this](std::string_view line, bool) { lines.emplace_back(line); }};
    std::shared_ptr<AppState> state;

    // The ASSERTs stop the test at once if the folder or the store could not be made, so no test
    // body reaches a null state.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        state = AppState::tryCreate(dir.filePath("templates.db").toStdString());
        ASSERT_TRUE(state);
    }

    // Builds a user snippet whose body is derived from its name: snippet(";s", "one") has the body
    // "body of one", which the first test reads back.
    static TemplateEdit snippet(const std::string& placeholder, const std::string& name) {
        TemplateEdit t;
        t.name = name;
        t.placeholder = placeholder;
        t.templateText = "body of " + name;
        t.isUser = true;
        return t;
    }
};

}  // namespace

TEST_F(Store, SavedSnippetsAreFoundByTheirTrigger) {
    // Saving the same snippet twice adds a second row rather than replacing the first; each save
    // is given its own id.
    EXPECT_TRUE(state->saveTemplate(snippet(";s", "one")));
    EXPECT_TRUE(state->saveTemplate(snippet(";s", "one")));
    // Each successful save prints exactly "Save result:true", so two saves give two such lines.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Save result:true"), 2);
    const auto found = state->getTemplatesDb(";s", false);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 2u);
    const std::string& a = (*found)[0].id;
    const std::string& b = (*found)[1].id;
    EXPECT_NE(a, b);
    for (const auto& id : {a, b}) {
        // Each id is 36 characters long and already upper case: converting it to upper case leaves
        // it unchanged.
        EXPECT_EQ(id.size(), 36u);
        EXPECT_EQ(QString::fromStdString(id).toUpper().toStdString(), id);
    }
    EXPECT_EQ((*found)[0].body, "body of one");

    const auto placeholders = state->getPlaceholders();
    // The trigger just saved now appears among the store's placeholders.
    EXPECT_NE(std::find(placeholders.begin(), placeholders.end(), ";s"), placeholders.end());

    // Unknown trigger: an empty list, not a failure.
    const auto none = state->getTemplatesDb(";nothing", true);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST_F(Store, ByIdUpdateAndDelete) {
    state->saveTemplate(snippet(";u", "before"));
    // at(0) throws on an empty result instead of reading past the end.
    const std::string id = state->getTemplatesDb(";u", true)->at(0).id;
    const auto full = state->getTemplateById(id);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->templateText, "body of before");

    // Converts the full record back into an edit that keeps its id, so the update and delete below
    // address the same row.
    TemplateEdit edit = toTemplateEdit(*full);
    edit.name = "after";
    EXPECT_TRUE(state->updateTemplate(edit));
    EXPECT_EQ(state->getTemplatesDb(";u", true)->at(0).name, "after");

    EXPECT_TRUE(state->deleteTemplate(edit));
    EXPECT_TRUE(state->getTemplatesDb(";u", true)->empty());
    // Deleting what is not there reports success (nothing to remove).
    EXPECT_TRUE(state->deleteTemplate(edit));
    // The second delete, with nothing left to remove, still ends on the same success line.
    EXPECT_EQ(lines.back(), "Delete result:true");

    // An unknown id gives an absent result. rfind(prefix, 0) == 0 is a starts-with check: the last
    // line starts with the decode-failure text.
    EXPECT_FALSE(state->getTemplateById("no-such-id"));
    EXPECT_EQ(lines.back().rfind("Fail JSON decode getTemplateById: ", 0), 0u);
}

TEST_F(Store, WritersPrintWhatTheySendAndTheirResult) {
    state->saveTemplate(snippet(";w", "first"));
    // The row is looked up by its trigger in the full list because the store also holds other
    // rows, as the group checks further down rely on.
    const auto rows = state->getAllTemplates();
    ASSERT_TRUE(rows);
    const auto saved = std::find_if(rows->begin(), rows->end(),
                                    [](const TemplateEdit& t) { return t.placeholder == ";w"; });
    ASSERT_NE(saved, rows->end());
    TemplateEdit edit = *saved;
    edit.name = "renamed";
    // The body and the documentation appear as their lengths only (a list row holds neither).
    TemplateEdit shown = edit;
    // A row taken from getAllTemplates has an empty body and documentation, so both are shown as
    // "<0 characters>". Building the JSON from this copy reproduces exactly the text AppState
    // prints.
    shown.templateText = "<0 characters>";
    shown.templateDocument = "<0 characters>";
    const std::string sent = AppState::templateJSON(shown, edit.id);

    // The core's lines come between, its dump showing the two texts as their lengths too.
    const std::string parsed = "PARSED Template:Template {\n    id: \"" + edit.id +
                               "\",\n    user_id: \"\",\n    group_name: \"\",\n"
                               "    is_user: true,\n    placeholder: \";w\",\n    prefix: \"\",\n"
                               "    name: \"renamed\",\n    description: \"\",\n"
                               "    body: <0 characters>,\n    doc: <0 characters>,\n"
                               "    created_at: 0,\n    shown_ts: 0,\n    metadata: \"\",\n}";

    // Cleared so that only the lines of the update and the delete are compared.
    lines.clear();
    state->updateTemplate(edit);
    state->deleteTemplate(edit);
    // Expected order for each writer: AppState's JSON line, the core's dump tagged with the
    // operation, the core's outcome lines (the delete also reports one row removed), then
    // AppState's result line.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Template for UPDATE:" + sent, "[Update] " + parsed,
                         "Successfully updated template!", "UPDATE result:true",
                         "Template for DELETE:" + sent, "[Delete] " + parsed, "rows_deleted: 1",
                         "Successfully deleted template!", "Delete result:true"}));

    // A group delete answers with the core's result and prints nothing of its own: the one line
    // is the core's.
    lines.clear();
    // The test expects the Docker group delete to remove 22 rows.
    EXPECT_TRUE(state->deleteGroup("Docker"));
    EXPECT_EQ(lines, std::vector<std::string>{"rows_deleted: 22"});
    // Afterwards no row answers :docker, while the 17 rows under :git are untouched, so only that
    // group was removed.
    EXPECT_EQ(state->getTemplatesDb(":docker", true)->size(), 0u);
    EXPECT_EQ(state->getTemplatesDb(":git", true)->size(), 17u);
}

// Snippets can hold passwords: no line of AppState shows a body or a documentation, only their
// lengths; the other fields stay.
TEST_F(Store, NoLineShowsABodyOrADocumentation) {
    TemplateEdit secret = snippet(";pw", "vault");
    // Eight ASCII characters plus é make 9 characters but 10 UTF-8 bytes, so the expected "<9
    // characters>" shows that characters are counted, not bytes.
    secret.templateText = "HUNTER2-\u00e9";  // 9 characters
    secret.templateDocument = "DOC-SECRET";  // 10 characters
    state->saveTemplate(secret);
    const std::string id = state->getTemplatesDb(";pw", true)->at(0).id;
    const auto full = state->getTemplateById(id);
    ASSERT_TRUE(full);
    TemplateEdit edit = toTemplateEdit(*full);
    state->updateTemplate(edit);
    state->deleteTemplate(edit);
    // Also prints a documentation line, which is checked last.
    state->printDocumentation();

    // No captured line may contain either secret text.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("HUNTER2"), std::string::npos) << line;
        EXPECT_EQ(line.find("DOC-SECRET"), std::string::npos) << line;
    }
    // Returns the first line with the prefix, or an empty string, which then fails every find
    // below.
    auto lineStarting = [&](const std::string& prefix) {
        const auto it = std::find_if(lines.begin(), lines.end(),
                                     [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
        return it == lines.end() ? std::string() : *it;
    };
    // Each of the three JSON lines shows both lengths as quoted strings and keeps the name as it
    // is.
    for (const char* prefix :
         {"📄 Template by id: ", "Template for UPDATE:", "Template for DELETE:"}) {
        const std::string line = lineStarting(prefix);
        EXPECT_NE(line.find("\"<9 characters>\""), std::string::npos) << line;
        EXPECT_NE(line.find("\"<10 characters>\""), std::string::npos) << line;
        EXPECT_NE(line.find("\"vault\""), std::string::npos) << line;
    }
    const std::string doc = lineStarting("📚 Documentation: ");
    // Only the shape of the length text is checked here, not its count.
    EXPECT_NE(doc.find(" characters>"), std::string::npos) << doc;
}

// With the table gone every core call fails: readers give their absent result after their own
// line, getPlaceholders throws, writers print false.
TEST_F(Store, FailuresBecomeAbsentResultsWithTheirLines) {
    {
        sqlite3* raw = nullptr;
        // A second connection to the same file drops the table while AppState keeps the store
        // open, so every later core call fails with "no such table".
        ASSERT_EQ(sqlite3_open(dir.filePath("templates.db").toUtf8().constData(), &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, "DROP TABLE templates", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }
    const TemplateEdit edit = snippet(";f", "failing");
    // Each case gives a name for failure messages, the call to make and the prefixes the captured
    // lines must start with, in order.
    const struct {
        const char* name;
        std::function<void()> call;
        std::vector<std::string> linePrefixes;
    } cases[] = {
        {"all",
         [&] { EXPECT_FALSE(state->getAllTemplates()); },
         {"Failed to get all templates database ERR:no such table: templates",
          "Error parse JSON: ["}},
        {"by trigger",
         [&] { EXPECT_FALSE(state->getTemplatesDb(":git", true)); },
         {"Failed to get_templates_db() ERR:no such table: templates",
          "Error parse JSON getTemplatesDb: ["}},
        {"by id",
         [&] { EXPECT_FALSE(state->getTemplateById("x")); },
         {"Failed to get templates database ERR:no such table: templates",
          "📄 Template by id: ", "Fail JSON decode getTemplateById: ["}},
        {"save",
         [&] { EXPECT_FALSE(state->saveTemplate(edit)); },
         {"PARSED Template:Template {", "Failed to save template ERR:no such table: templates",
          "Save result:false"}},
        {"update",
         [&] { EXPECT_FALSE(state->updateTemplate(edit)); },
         {"Template for UPDATE:{", "[Update] PARSED Template:Template {",
          "Failed to update template ERR:no such table: templates", "UPDATE result:false"}},
        {"delete",
         [&] { EXPECT_FALSE(state->deleteTemplate(edit)); },
         {"Template for DELETE:{", "[Delete] PARSED Template:Template {",
          "Failed to delete template ERR:no such table: templates", "Delete result:false"}},
        {"group",
         [&] { EXPECT_FALSE(state->deleteGroup("Git")); },
         {"Failed to delete all group templates: no such table: templates"}},
        {"placeholders",
         [&] {
             // Unlike the other readers, getPlaceholders reports failure by throwing; returning
             // normally is itself a failure.
             try {
                 state->getPlaceholders();
                 ADD_FAILURE() << "no error";
             } catch (const CoreBridgeError& e) {
                 // The test expects error code -4 and a description that starts with the JSON
                 // parse error.
                 EXPECT_EQ(e.code(), -4);
                 EXPECT_EQ(e.localizedDescription().rfind("Error parse JSON: [", 0), 0u)
                     << e.localizedDescription();
             }
         },
         {"Failed to get placeholders database ERR:no such table: templates"}},
    };
    // Lines are cleared before each case, so the count check catches both missing and extra lines.
    for (const auto& c : cases) {
        lines.clear();
        c.call();
        ASSERT_EQ(lines.size(), c.linePrefixes.size()) << c.name;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind(c.linePrefixes[i], 0), 0u) << c.name << ": " << lines[i];
        }
    }
    // The writers' final lines are exact; the core's dump comes first.
    lines.clear();
    state->saveTemplate(edit);
    ASSERT_FALSE(lines.empty());
    // The core's dump has a variable ending, so only its start is checked; the lines after it must
    // match exactly.
    EXPECT_EQ(lines.front().rfind("PARSED Template:Template {", 0), 0u) << lines.front();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
              (std::vector<std::string>{"Failed to save template ERR:no such table: templates",
                                        "Save result:false"}));
}

TEST_F(Store, ShownTimeIsTruncatedToWholeSeconds) {
    state->saveTemplate(snippet(";t", "timed"));
    const std::string id = state->getTemplatesDb(";t", true)->at(0).id;
    // Fixes the clock at 1700000000900 ms, that is 1700000000.9 s.
    state->setClock([] {
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000900));
    });
    state->updateShownTs(id);
    // The stored time is 1700000000: the 0.9 s is dropped, not rounded up.
    EXPECT_EQ(state->getTemplatesDb(";t", true)->at(0).shown_ts, 1700000000);
}

// Whatever id, creation time and shown time the edit carries, the JSON takes the id argument,
// sends zero for both times and an empty prefix and metadata, and passes the body and doc through,
// in 13 keys in all.
TEST(TemplateJSON, SendsEmptyPrefixAndMetadataAndZeroTimes) {
    TemplateEdit t;
    t.id = "ignored";
    t.userId = "u";
    t.name = "n";
    t.templateText = "b";
    t.templateDocument = "d";
    t.createdAt = 5;
    t.shownTs = 6;
    const auto j = nlohmann::json::parse(AppState::templateJSON(t, "NEW-ID"));
    EXPECT_EQ(j["id"], "NEW-ID");
    EXPECT_EQ(j["prefix"], "");
    EXPECT_EQ(j["metadata"], "");
    EXPECT_EQ(j["created_at"], 0);
    EXPECT_EQ(j["shown_ts"], 0);
    EXPECT_EQ(j["body"], "b");
    EXPECT_EQ(j["doc"], "d");
    EXPECT_EQ(j.size(), 13u);
}

TEST(AppStateOpen, StopsTheProgramWhenTheStoreCannotBeOpened) {
    // tryCreate answers with an empty pointer when the store cannot be opened at that path.
    EXPECT_FALSE(AppState::tryCreate("/proc/no/such/folder/templates.db"));
    // create instead ends the process; the death test runs it in a child process and matches the
    // message against its error output.
    EXPECT_EXIT(AppState::create("/proc/no/such/folder/templates.db"),
                ::testing::ExitedWithCode(EXIT_FAILURE), "snippet store cannot be opened");
}
