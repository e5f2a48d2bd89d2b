// The clipboard screen's model on a real database file, without a display: paging on a worker,
// the reload on a new record (also while a further page is being read), the application filter,
// deletion with its offset rule, copying back, saving a text as a snippet, and the failures with
// their banners.
#include "clipboard/clipboard_view_model.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThreadPool>
#include <set>

#include "agent/virtual_scheduler.hpp"
#include "base/diag.hpp"
#include "bridge/app_state.hpp"
#include "clip_fixture.hpp"
#include "clipboard/clipboard_notifications.hpp"
#include "clipboard/clipboard_state.hpp"
#include "platform/fake.hpp"
#include "platform/platform.hpp"

using namespace mvapp;
using cliptest::HistoryFile;
using cliptest::waitFor;
using Type = AlertEvent::AlertType;

namespace {

constexpr int64_t kNow = 1'750'000'000;

std::vector<std::string> ids(const std::vector<ClipboardRecord>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.id);
    return out;
}

// "r<from>" .. "r<to - 1>": the ids HistoryFile::addMany gives, newest first.
std::vector<std::string> range(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i) out.push_back("r" + std::to_string(i));
    return out;
}

class ViewModel : public ::testing::Test {
  protected:
    HistoryFile file;
    VirtualScheduler scheduler;
    int refreshes = 0;
    std::unique_ptr<ClipboardViewModel> model;

    void make() {
        model =
            std::make_unique<ClipboardViewModel>(scheduler, file.path(), [this] { ++refreshes; });
        ASSERT_NE(model->clipboardState(), nullptr);
        ASSERT_NE(model->appState(), nullptr);
    }
    // Waits until `n` more pages were applied.
    void waitPages(QSignalSpy& spy, int n) {
        const int target = static_cast<int>(spy.count()) + n;
        ASSERT_TRUE(waitFor([&] { return spy.count() >= target; }));
    }
    void reloadAndWait() {
        QSignalSpy pages(model.get(), &ClipboardViewModel::pageApplied);
        model->reload();
        waitPages(pages, 1);
    }
    void loadMoreAndWait() {
        QSignalSpy pages(model.get(), &ClipboardViewModel::pageApplied);
        model->loadMore();
        ASSERT_TRUE(model->isLoadingMore());
        waitPages(pages, 1);
        EXPECT_FALSE(model->isLoadingMore());
    }
    void expectBanner(const std::string& message, Type type, double duration) {
        ASSERT_TRUE(model->alertEvent().has_value());
        EXPECT_EQ(model->alertEvent()->message, message);
        EXPECT_EQ(model->alertEvent()->type, type);
        EXPECT_EQ(model->alertEvent()->duration, duration);
    }
};

TEST_F(ViewModel, PagesOfThirtyAcrossHistoriesOfDifferentSizes) {
    struct Case {
        int records;
        // After reload, then after each further page: loaded count and hasMore.
        std::vector<std::pair<size_t, bool>> steps;
    };
    const std::vector<Case> cases = {
        {0, {{0, false}}},
        {30, {{30, true}, {30, false}}},
        {31, {{30, true}, {31, false}}},
        {65, {{30, true}, {60, true}, {65, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        file.exec("DELETE FROM clipboard_history");
        file.addMany(c.records, kNow);
        make();
        EXPECT_TRUE(model->records().empty());  // nothing is read before the screen asks
        reloadAndWait();
        for (size_t step = 0; step < c.steps.size(); ++step) {
            if (step > 0) loadMoreAndWait();
            const auto [loaded, more] = c.steps[step];
            EXPECT_EQ(ids(model->records()), range(0, static_cast<int>(loaded)));
            EXPECT_EQ(model->currentOffset(), loaded);
            EXPECT_EQ(model->hasMore(), more);
        }
        // At the end further pages are not asked for.
        model->loadMore();
        EXPECT_FALSE(model->isLoadingMore());
    }
}

TEST_F(ViewModel, NewRecordNoticeReloadsTheFirstPageAndDropsFurtherPages) {
    file.addMany(65, kNow);
    make();
    reloadAndWait();
    loadMoreAndWait();
    ASSERT_EQ(model->records().size(), 60u);

    file.add("new", "copied just now", "Kate", kNow + 10);
    QSignalSpy pages(model.get(), &ClipboardViewModel::pageApplied);
    ClipboardNotifications::shared().postNewRecord();
    waitPages(pages, 1);
    std::vector<std::string> expected{"new"};
    for (const auto& id : range(0, 29)) expected.push_back(id);
    EXPECT_EQ(ids(model->records()), expected);
    EXPECT_EQ(model->currentOffset(), 30u);
    EXPECT_TRUE(model->hasMore());
}

// A page read for the list that a reload replaced is not appended to the new list: the list
// stays one unbroken run of the history, without gaps or repeats.
TEST_F(ViewModel, ReloadWhileAFurtherPageIsInFlightKeepsTheListContiguous) {
    file.addMany(95, kNow);
    make();
    reloadAndWait();
    loadMoreAndWait();
    QSignalSpy pages(model.get(), &ClipboardViewModel::pageApplied);

    // Readers wait on the lock, so the further page is still being read when the reload comes.
    file.exec("BEGIN EXCLUSIVE");
    model->loadMore();
    ASSERT_TRUE(model->isLoadingMore());
    file.add("new", "copied just now", "Kate", kNow + 10);
    model->reload();
    EXPECT_FALSE(model->isLoadingMore());
    model->loadMore();  // the offset is not that of the new list yet: nothing is asked
    file.exec("COMMIT");
    ASSERT_TRUE(waitFor([&] { return model->pagesInFlight() == 0; }));
    EXPECT_FALSE(model->isReloading());

    std::vector<std::string> expected{"new"};
    for (const auto& id : range(0, 29)) expected.push_back(id);
    EXPECT_EQ(ids(model->records()), expected);
    EXPECT_EQ(model->currentOffset(), 30u);
    EXPECT_FALSE(model->isLoadingMore());

    loadMoreAndWait();
    for (const auto& id : range(29, 59)) expected.push_back(id);
    EXPECT_EQ(ids(model->records()), expected);
    EXPECT_EQ(model->currentOffset(), 60u);
}

TEST_F(ViewModel, FilterAndAvailableAppsOverTheLoadedRecords) {
    const std::vector<std::string> apps = {"Kate", "Firefox", "", "No filter", "Kate", "Firefox"};
    for (size_t i = 0; i < apps.size(); ++i)
        file.add("a" + std::to_string(i), "t", apps[i], kNow - static_cast<int64_t>(i));
    // An older page holds an application not loaded yet.
    file.addMany(30, kNow - 100, "Terminal");
    make();
    reloadAndWait();

    EXPECT_EQ(model->availableApps(),
              (std::vector<std::string>{"", "Firefox", "Kate", "No filter", "Terminal"}));
    struct Case {
        std::optional<std::string> filter;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"Kate", {"a0", "a4"}},
        {"", {"a2"}},
        {"No filter", {"a3"}},
        {"Nobody", {}},
    };
    QSignalSpy changes(model.get(), &ClipboardViewModel::selectedAppFilterChanged);
    for (const auto& c : cases) {
        model->setSelectedAppFilter(c.filter);
        EXPECT_EQ(ids(model->filteredRecords()), c.shown) << *c.filter;
    }
    EXPECT_EQ(changes.count(), 4);
    model->setSelectedAppFilter(std::nullopt);
    EXPECT_EQ(model->filteredRecords().size(), 30u);
    // The filter survives a reload; records of pages not yet loaded show once they are.
    model->setSelectedAppFilter("Terminal");
    reloadAndWait();
    EXPECT_EQ(model->filteredRecords().size(), 24u);
    loadMoreAndWait();
    EXPECT_EQ(model->filteredRecords().size(), 30u);
}

TEST_F(ViewModel, DeletionRemovesEveryRowOfTheIdAndLowersTheOffset) {
    file.addMany(65, kNow);
    make();
    reloadAndWait();
    QSignalSpy changes(model.get(), &ClipboardViewModel::recordsChanged);

    EXPECT_TRUE(model->deleteRecord(model->records()[3]));  // a reference into the list itself
    EXPECT_EQ(file.count("id = 'r3'"), 0);
    EXPECT_EQ(model->records().size(), 29u);
    EXPECT_EQ(model->currentOffset(), 29u);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(model->alertEvent().has_value());

    // The next page starts right after the rows on screen: nothing skipped, nothing twice.
    loadMoreAndWait();
    std::vector<std::string> expected = range(0, 60);
    expected.erase(expected.begin() + 3);
    EXPECT_EQ(ids(model->records()), expected);
    EXPECT_EQ(model->currentOffset(), 59u);
}

TEST_F(ViewModel, RefusedDeletionKeepsTheRowAndSaysSo) {
    file.addMany(3, kNow);
    make();
    reloadAndWait();
    file.exec("DROP TABLE clipboard_history");
    EXPECT_FALSE(model->deleteRecord(model->records()[0]));
    EXPECT_EQ(ids(model->records()), range(0, 3));
    EXPECT_EQ(model->currentOffset(), 3u);
    expectBanner("Couldn't delete the record", Type::error, 5.0);
}

// The database held by another connection past the busy time-out: the page counts as empty,
// the deletion is refused with its banner, and nothing stored is lost.
TEST_F(ViewModel, LockedDatabaseDuringAPageLoadAndADeletion) {
    file.addMany(5, kNow);
    make();
    reloadAndWait();
    const ClipboardRecord first = model->records()[0];
    file.exec("BEGIN EXCLUSIVE");
    model->reload();
    EXPECT_FALSE(model->deleteRecord(first));
    expectBanner("Couldn't delete the record", Type::error, 5.0);
    ASSERT_TRUE(waitFor([&] { return !model->isReloading(); }, std::chrono::seconds(30)));
    file.exec("COMMIT");
    EXPECT_TRUE(model->records().empty());
    EXPECT_FALSE(model->hasMore());
    EXPECT_EQ(file.count(), 5);
    reloadAndWait();
    EXPECT_EQ(model->records().size(), 5u);
}

TEST_F(ViewModel, SaveAsSnippetStoresAUserSnippetAndRebuildsTriggersLater) {
    make();
    EXPECT_TRUE(model->saveAsSnippet("Git", "Status", ":git", "git status\n"));
    const auto stored = model->appState()->getTemplatesDb(":git", false);
    ASSERT_TRUE(stored.has_value());
    // ":git" is also a trigger of the default snippets; the new one is the only user snippet.
    std::vector<Template> mine;
    std::copy_if(stored->begin(), stored->end(), std::back_inserter(mine),
                 [](const Template& t) { return t.is_user; });
    ASSERT_EQ(mine.size(), 1u);
    const Template& saved = mine.front();
    EXPECT_EQ(saved.body, "git status\n");
    EXPECT_EQ(saved.name, "Status");
    EXPECT_EQ(saved.group_name, "Git");
    EXPECT_TRUE(saved.is_user);
    // The success banner is the screen's, after it closed the sheet.
    EXPECT_FALSE(model->alertEvent().has_value());

    scheduler.advance(Millis(299));
    EXPECT_EQ(refreshes, 0);
    scheduler.advance(Millis(1));
    EXPECT_EQ(refreshes, 1);

    model->showSuccess("Snippet saved successfully", 3.0);
    expectBanner("Snippet saved successfully", Type::success, 3.0);
    model->setAlertEvent(std::nullopt);
    EXPECT_FALSE(model->alertEvent().has_value());
}

TEST_F(ViewModel, FailedSaveSaysSoAndStillRebuildsTriggers) {
    make();
    file.exec("DROP TABLE templates");
    EXPECT_FALSE(model->saveAsSnippet("", "Status", ":gs", "text"));
    expectBanner("Couldn't save the snippet", Type::error, 5.0);
    scheduler.advance(Millis(300));
    EXPECT_EQ(refreshes, 1);
}

// Copying back on the in-memory clipboard, installed for the process.
class CopyBack : public ViewModel {
  protected:
    platform::fake::FakePlatform fp;
    void SetUp() override { platform::install(fp.platform()); }
    void TearDown() override { platform::install(platform::fake::FakePlatform{}.platform()); }
};

TEST_F(CopyBack, TheBannerSaysWhetherTheTextReachedTheClipboard) {
    file.add("r", "put me back", "Kate", kNow);
    make();
    reloadAndWait();
    const ClipboardRecord record = model->records().at(0);

    model->copyToClipboard(record);
    EXPECT_EQ(fp.pasteboard->text(), "put me back");
    expectBanner("Copied to clipboard", Type::success, 2.0);

    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const std::vector<Case> failures = {
        {"no clipboard", [&] { fp.pasteboard->setAvailable(false); }},
        {"record gone", [&] { file.exec("DELETE FROM clipboard_history"); }},
    };
    for (const auto& c : failures) {
        fp.pasteboard->externalCopy("untouched");
        model->setAlertEvent(std::nullopt);
        c.arrange();
        model->copyToClipboard(record);
        expectBanner("Couldn't copy to the clipboard", Type::error, 5.0);
        fp.pasteboard->setAvailable(true);
        EXPECT_EQ(fp.pasteboard->text(), "untouched") << c.name;
    }
}

TEST(ViewModelWithoutHandles, StaysEmptyAndDoesNothing) {
    std::vector<std::string> lines;
    mv::ConsoleCapture capture([&](std::string_view line, bool) { lines.emplace_back(line); });
    VirtualScheduler scheduler;
    ClipboardViewModel model(scheduler, "", {});
    EXPECT_EQ(lines, std::vector<std::string>{"ClipboardViewModel: failed to get DB path"});
    EXPECT_EQ(model.clipboardState(), nullptr);
    model.reload();
    model.loadMore();
    EXPECT_FALSE(model.isReloading());
    EXPECT_FALSE(model.isLoadingMore());
    model.copyToClipboard(ClipboardRecord{"r", "", "t", "Kate", "", kNow});
    ASSERT_TRUE(model.alertEvent().has_value());
    EXPECT_EQ(model.alertEvent()->message, "Couldn't copy to the clipboard");
}

TEST_F(ViewModel, DestroyedWhileAPageIsReadReleasesItsHandlesWhenTheReadEnds) {
    file.addMany(40, kNow);
    make();
    std::weak_ptr<ClipboardState> state = model->clipboardState();
    std::weak_ptr<AppState> store = model->appState();
    file.exec("BEGIN EXCLUSIVE");
    model->reload();
    model.reset();
    EXPECT_TRUE(store.expired());
    file.exec("COMMIT");
    ASSERT_TRUE(waitFor([&] { return state.expired(); }));
    QCoreApplication::processEvents();  // the page finds no model and is dropped
}

}  // namespace
