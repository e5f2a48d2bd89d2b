// ClipboardRecord's JSON and ClipboardState on real database files: pages, deletion, the
// clipboard write-back, and the watcher run and stopped on a thread with the in-memory platform.
#include "clipboard/clipboard_state.hpp"

#include <gtest/gtest.h>

#include <QByteArray>
#include <algorithm>
#include <thread>

#include "base/diag.hpp"
#include "bridge/records.hpp"
#include "clip_fixture.hpp"
#include "platform/fake.hpp"
#include "platform/platform.hpp"

using namespace mvapp;
using cliptest::HistoryFile;
using cliptest::waitFor;

namespace {

struct Lines {
    std::vector<std::string> all;
    mv::ConsoleCapture capture{[this](std::string_view line, bool) { all.emplace_back(line); }};
    bool has(const std::string& prefix) const {
        return std::any_of(all.begin(), all.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
};

const char* kRecord =
    R"({"id":"a","user_id":"u","text":"t","app_name":"Kate","app_icon":"","created_at":5})";

TEST(ClipboardRecordJson, ReadsTheSixKeysAndIgnoresOthers) {
    const auto r = clipboardRecordFromJson(
        R"({"extra":[1],"id":"a","user_id":"u","text":"say \"hi\"\\\n\u00e9","app_name":"Kate",)"
        R"("app_icon":"iVBORw==","created_at":-9007199254740993})");
    EXPECT_EQ(r, (ClipboardRecord{"a", "u", "say \"hi\"\\\n\xc3\xa9", "Kate",
                                  "iVBORw==", -9007199254740993}));
    // The written form reads back as the same record.
    EXPECT_EQ(clipboardRecordFromJson(toJson(r)), r);
}

TEST(ClipboardRecordJson, RefusesMissingKeysAndWrongTypes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"user_id", R"("user_id":"u",)"},
        {"created_at", R"(,"created_at":5)"},
    };
    for (const auto& [key, part] : cases) {
        std::string json = kRecord;
        json.erase(json.find(part), part.size());
        EXPECT_THROW(clipboardRecordFromJson(json), DecodingError) << key;
    }
    for (
        const std::string& bad :
        {std::string(
             R"({"id":1,"user_id":"u","text":"t","app_name":"","app_icon":"","created_at":5})"),
         std::string(
             R"({"id":"a","user_id":"u","text":null,"app_name":"","app_icon":"","created_at":5})"),
         std::string(
             R"({"id":"a","user_id":"u","text":"t","app_name":"","app_icon":"","created_at":5.5})"),
         std::string(
             R"({"id":"a","user_id":"u","text":"t","app_name":"","app_icon":"","created_at":"5"})"),
         std::string(
             R"({"id":"a","user_id":"u","text":"t","app_name":"","app_icon":"","created_at":18446744073709551615})"),
         std::string("[") + kRecord, std::string("null clipboard manager")}) {
        EXPECT_THROW(clipboardRecordFromJson(bad), DecodingError) << bad;
    }
    // One bad object fails the whole list.
    EXPECT_THROW(clipboardRecordListFromJson(std::string("[") + kRecord + ",{\"id\":\"b\"}]"),
                 DecodingError);
    EXPECT_EQ(clipboardRecordListFromJson("[]").size(), 0u);
}

TEST(ClipboardRecordJson, SortNewestFirstKeepsTheOrderOfEqualTimes) {
    std::vector<ClipboardRecord> records = {{"a", "", "", "", "", 1},
                                            {"b", "", "", "", "", 3},
                                            {"c", "", "", "", "", 1},
                                            {"d", "", "", "", "", 3}};
    sortNewestFirst(records);
    std::string order;
    for (const auto& r : records) order += r.id;
    EXPECT_EQ(order, "bdac");
}

TEST(ClipboardStateTest, OpensOnlyWithAHandle) {
    Lines lines;
    EXPECT_EQ(ClipboardState::create(std::string("bad\0path", 8)), nullptr);
    EXPECT_TRUE(lines.has("ClipboardState: failed to convert dbPath to C string"));
    EXPECT_EQ(ClipboardState::create("/nonexistent-folder/for/sure/templates.db"), nullptr);
    EXPECT_TRUE(lines.has("ClipboardState: ")) << lines.all.size();
    HistoryFile file;
    EXPECT_NE(ClipboardState::create(file.path()), nullptr);
}

TEST(ClipboardStateTest, PagesNewestFirstWithIconsAsBase64) {
    HistoryFile file;
    file.addMany(33, 1'700'000'000);
    file.add("icon", "with icon", "Kate", 1'700'000'100, std::string("\x89PNG\0\xff", 6));
    auto state = ClipboardState::create(file.path());
    ASSERT_NE(state, nullptr);

    const auto first = state->loadPage(30, 0);
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->size(), 30u);
    EXPECT_EQ((*first)[0].id, "icon");
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString((*first)[0].appIcon)),
              QByteArray("\x89PNG\0\xff", 6));
    EXPECT_EQ((*first)[1].id, "r0");
    EXPECT_EQ((*first)[1].appIcon, "");  // stored as NULL
    EXPECT_TRUE(std::is_sorted(first->begin(), first->end(), [](const auto& a, const auto& b) {
        return a.createdAt > b.createdAt;
    }));

    const auto rest = state->loadPage(30, 30);
    ASSERT_TRUE(rest.has_value());
    EXPECT_EQ(rest->size(), 4u);
    EXPECT_EQ(rest->back().id, "r32");
    const auto beyond = state->loadPage(30, 4'294'967'295u);
    ASSERT_TRUE(beyond.has_value());
    EXPECT_TRUE(beyond->empty());
}

TEST(ClipboardStateTest, AnUnreadablePageIsNoneWithItsLine) {
    HistoryFile file;
    file.addMany(3, 1'700'000'000);
    // A text stored as a blob fails the whole page in the core.
    file.exec("UPDATE clipboard_history SET text = x'00ff' WHERE id = 'r1'");
    auto state = ClipboardState::create(file.path());
    Lines lines;
    EXPECT_FALSE(state->loadPage(30, 0).has_value());
    EXPECT_TRUE(lines.has("ClipboardState.loadPage: ")) << (lines.all.empty() ? "" : lines.all[0]);
}

TEST(ClipboardStateTest, DeleteReportsTheCoreResult) {
    HistoryFile file;
    file.addMany(2, 1'700'000'000);
    auto state = ClipboardState::create(file.path());
    Lines lines;
    EXPECT_TRUE(state->deleteRecord("r0"));
    EXPECT_TRUE(state->deleteRecord("no-such-id"));
    EXPECT_EQ(file.count(), 1);
    EXPECT_NE(std::find(lines.all.begin(), lines.all.end(),
                        "ClipboardState.deleteRecord: id=no-such-id, result=true"),
              lines.all.end());
    file.exec("DROP TABLE clipboard_history");
    EXPECT_FALSE(state->deleteRecord("r1"));
    EXPECT_NE(std::find(lines.all.begin(), lines.all.end(),
                        "ClipboardState.deleteRecord: id=r1, result=false"),
              lines.all.end());
}

// The watcher and the write-back on the in-memory platform, installed for the process.
class ClipboardStateOnFakePlatform : public ::testing::Test {
  protected:
    platform::fake::FakePlatform fp;
    std::shared_ptr<platform::fake::FakeApplication> kate =
        std::make_shared<platform::fake::FakeApplication>("Kate");
    void SetUp() override {
        fp.workspace->setFrontmost(kate);
        platform::install(fp.platform());
    }
    void TearDown() override { platform::install(platform::fake::FakePlatform{}.platform()); }
};

TEST_F(ClipboardStateOnFakePlatform, WatcherRecordsCallsBackAndStopsOnRequest) {
    HistoryFile file;
    auto state = ClipboardState::create(file.path());
    fp.pasteboard->externalCopy("there before");
    std::atomic<int> calls = 0;
    std::jthread watcher([state, &calls](std::stop_token stop) {
        state->observe(
            "user-1", [&calls] { ++calls; }, stop);
    });
    // Let the watcher take its first count before the copy.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fp.pasteboard->externalCopy("copied in Kate");
    ASSERT_TRUE(waitFor([&] { return calls.load() == 1; }));
    const auto page = state->loadPage(30, 0);
    ASSERT_TRUE(page && page->size() == 1);
    EXPECT_EQ((*page)[0].text, "copied in Kate");
    EXPECT_EQ((*page)[0].appName, "Kate");
    EXPECT_EQ((*page)[0].userId, "user-1");
    watcher.request_stop();
    watcher.join();  // returns: the watcher ended
}

TEST_F(ClipboardStateOnFakePlatform, SetContentPutsTheTextBackAndSaysSo) {
    HistoryFile file;
    file.add("r", "put me back", "Kate", 1'700'000'000);
    auto state = ClipboardState::create(file.path());
    EXPECT_TRUE(state->setContent("r"));
    EXPECT_EQ(fp.pasteboard->text(), "put me back");
    EXPECT_FALSE(state->setContent("no-such-id"));
    EXPECT_EQ(fp.pasteboard->text(), "put me back");
}

}  // namespace
