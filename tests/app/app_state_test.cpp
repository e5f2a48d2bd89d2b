// AppState on a real store in a temporary folder.
#include "bridge/app_state.hpp"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "bridge/console.hpp"

using namespace mvapp;

namespace {

class Store : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::vector<std::string> lines;
    ConsoleCapture capture{[this](std::string_view line, bool) { lines.emplace_back(line); }};
    std::shared_ptr<AppState> state;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        state = AppState::tryCreate(dir.filePath("templates.db").toStdString());
        ASSERT_TRUE(state);
    }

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
    state->saveTemplate(snippet(";s", "one"));
    state->saveTemplate(snippet(";s", "one"));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Save result:true"), 2);
    const auto found = state->getTemplatesDb(";s", false);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 2u);
    const std::string& a = (*found)[0].id;
    const std::string& b = (*found)[1].id;
    EXPECT_NE(a, b);
    for (const auto& id : {a, b}) {
        EXPECT_EQ(id.size(), 36u);
        EXPECT_EQ(QString::fromStdString(id).toUpper().toStdString(), id);
    }
    EXPECT_EQ((*found)[0].body, "body of one");

    const auto placeholders = state->getPlaceholders();
    EXPECT_NE(std::find(placeholders.begin(), placeholders.end(), ";s"), placeholders.end());

    // Unknown trigger: an empty list, not a failure.
    const auto none = state->getTemplatesDb(";nothing", true);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST_F(Store, ByIdUpdateAndDelete) {
    state->saveTemplate(snippet(";u", "before"));
    const std::string id = state->getTemplatesDb(";u", true)->at(0).id;
    const auto full = state->getTemplateById(id);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->templateText, "body of before");

    TemplateEdit edit = toTemplateEdit(*full);
    edit.name = "after";
    state->updateTemplate(edit);
    EXPECT_EQ(state->getTemplatesDb(";u", true)->at(0).name, "after");

    state->deleteTemplate(edit);
    EXPECT_TRUE(state->getTemplatesDb(";u", true)->empty());
    // Deleting what is not there reports success (nothing to remove).
    state->deleteTemplate(edit);
    EXPECT_EQ(lines.back(), "Delete result:true");

    EXPECT_FALSE(state->getTemplateById("no-such-id"));
    EXPECT_EQ(lines.back().rfind("Fail JSON decode getTemplateById: ", 0), 0u);
}

TEST_F(Store, ShownTimeIsTruncatedToWholeSeconds) {
    state->saveTemplate(snippet(";t", "timed"));
    const std::string id = state->getTemplatesDb(";t", true)->at(0).id;
    state->setClock([] {
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000900));
    });
    state->updateShownTs(id);
    EXPECT_EQ(state->getTemplatesDb(";t", true)->at(0).shown_ts, 1700000000);
}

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
    EXPECT_FALSE(AppState::tryCreate("/proc/no/such/folder/templates.db"));
    EXPECT_EXIT(AppState::create("/proc/no/such/folder/templates.db"),
                ::testing::ExitedWithCode(EXIT_FAILURE), "snippet store cannot be opened");
}
