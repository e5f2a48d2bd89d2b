// The ":clip" overlay's model without a display: day headers, the preview line, the application
// filter, the keys and the pick, and further pages read on a worker from a real database file.
#include "clipboard/clipboard_overlay_model.hpp"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

#include "clip_fixture.hpp"
#include "clipboard/clipboard_state.hpp"
#include "kit/handoff.hpp"

using namespace mvapp;
using cliptest::HistoryFile;
using cliptest::waitFor;
using Key = ClipboardOverlayModel::Key;

namespace {

const QDate kToday(2026, 3, 10);

// Unix seconds of a local time on a day relative to kToday.
int64_t at(int daysBack, int hour, int minute = 0) {
    return QDateTime(kToday.addDays(-daysBack), QTime(hour, minute)).toSecsSinceEpoch();
}

ClipboardRecord rec(const std::string& id, int64_t createdAt, const std::string& app = "Kate",
                    const std::string& text = "text") {
    return ClipboardRecord{id, "", text, app, "", createdAt};
}

// The rows as text: "H:<label>" for a header, the record's id otherwise.
std::vector<std::string> shape(const std::vector<ClipboardRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.isHeader ? "H:" + r.header : r.record.id);
    return out;
}

TEST(ClipboardRows, DayHeadersWhereTheLabelChanges) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        std::vector<ClipboardRecord> records;
        V rows;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"today and yesterday",
         {rec("a", at(0, 23, 59)), rec("b", at(0, 0, 0)), rec("c", at(1, 12)), rec("d", at(1, 0))},
         {"H:Today", "a", "b", "H:Yesterday", "c", "d"}},
        {"older days by date",
         {rec("a", at(2, 9)), rec("b", at(40, 9))},
         {"H:08.03.2026", "a", "H:29.01.2026", "b"}},
        // Out of order, a label comes back as often as it changes along the list.
        {"unsorted",
         {rec("a", at(0, 9)), rec("b", at(1, 9)), rec("c", at(0, 8))},
         {"H:Today", "a", "H:Yesterday", "b", "H:Today", "c"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shape(ClipboardOverlayModel::buildRows(c.records, kToday)), c.rows) << c.name;
}

TEST(ClipboardRows, PreviewIsOneTrimmedLine) {
    const std::vector<std::pair<std::string, QString>> cases = {
        {"  plain  ", "plain"},
        {"one\ntwo", "one two"},
        {"one\r\ntwo", "one  two"},
        {"\n\t lead and trail \n\n", "lead and trail"},
        {"a\u2028b\u2029c\x0b"
         "d",
         "a b c d"},
        {"tab\tstays", "tab\tstays"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ClipboardOverlayModel::preview(text), expected) << text;
    EXPECT_EQ(ClipboardOverlayModel::timeText(at(0, 7, 5)), "07:05");
}

class Model : public ::testing::Test {
  protected:
    std::vector<ClipboardRecord> picked;
    int closes = 0;
    std::unique_ptr<ClipboardOverlayModel> model;

    void make(std::vector<ClipboardRecord> records, std::shared_ptr<ClipboardState> state = {}) {
        model = std::make_unique<ClipboardOverlayModel>(
            std::move(records), std::move(state),
            [this](const ClipboardRecord& r) { picked.push_back(r); }, [this] { ++closes; });
        model->setToday([] { return kToday; });
        model->setup();
    }
};

TEST_F(Model, FirstRecordUnderAHeaderIsSelectedAndArrowsSkipHeaders) {
    make({rec("a", at(0, 9)), rec("b", at(0, 8)), rec("c", at(1, 9))});
    // Rows: H a b H c
    EXPECT_EQ(model->selectedRow(), 1);
    EXPECT_FALSE(model->isSelectable(0));
    EXPECT_EQ(model->rowHeight(0), 26);
    EXPECT_EQ(model->rowHeight(1), 60);

    const std::vector<std::pair<Key, int>> steps = {
        {Key::Up, 1},    // first record: stays
        {Key::Down, 2},  //
        {Key::Down, 4},  // past the header
        {Key::Down, 4},  // last record: stays
        {Key::Up, 2},    // back past the header
    };
    for (const auto& [key, row] : steps) {
        EXPECT_TRUE(model->keyDown(key));
        EXPECT_EQ(model->selectedRow(), row);
    }
    EXPECT_FALSE(model->keyDown(Key::Other));

    model->keyDown(Key::Return);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].id, "b");
    model->itemSelected(4);  // a double click on another row picks that row
    model->itemSelected(3);  // a header picks nothing
    model->itemSelected(99);
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[1].id, "c");
    model->keyDown(Key::Escape);
    EXPECT_EQ(closes, 1);
}

TEST_F(Model, FilterNarrowsToOneApplicationAndNoFilterShowsAllAgain) {
    make({rec("a", at(0, 9), "Kate"), rec("b", at(0, 8), "Firefox"), rec("c", at(1, 9), "Kate"),
          rec("d", at(1, 8), "")});
    EXPECT_EQ(model->filterMenuItems(), (QStringList{"No filter", "", "Firefox", "Kate"}));
    EXPECT_EQ(model->filterMenuIndex(), 0);

    model->filterChanged("Kate");
    EXPECT_EQ(shape(model->rows()), (std::vector<std::string>{"H:Today", "a", "H:Yesterday", "c"}));
    EXPECT_EQ(model->filterMenuIndex(), 3);
    model->filterChanged("Firefox");
    EXPECT_EQ(shape(model->rows()), (std::vector<std::string>{"H:Today", "b"}));
    EXPECT_EQ(model->selectedRow(), 1);
    model->filterChanged("");  // the records without an application name
    EXPECT_EQ(shape(model->rows()), (std::vector<std::string>{"H:Yesterday", "d"}));
    model->filterChanged("No filter");
    EXPECT_EQ(model->rows().size(), 6u);
    EXPECT_EQ(model->selectedRow(), 1);
    EXPECT_FALSE(model->selectedAppFilter().has_value());
}

TEST_F(Model, AnEmptyListHandlesKeysWithoutAPick) {
    make({});
    EXPECT_EQ(model->selectedRow(), -1);
    EXPECT_FALSE(model->hasMore());
    model->keyDown(Key::Down);
    model->keyDown(Key::Up);
    model->keyDown(Key::Return);
    EXPECT_EQ(model->selectedRow(), -1);
    EXPECT_TRUE(picked.empty());
}

// Paging from a real file: 65 records, a first page of 30 as the agent reads it.
class Paging : public Model {
  protected:
    HistoryFile file;
    std::shared_ptr<ClipboardState> state;
    void SetUp() override {
        file.addMany(45, at(0, 12), "Kate");
        // The oldest 20 come from another application, so the filter menu grows with the pages.
        file.exec("BEGIN");
        for (int i = 0; i < 20; ++i)
            file.add("f" + std::to_string(i), "f", "Firefox", at(1, 12) - i);
        file.exec("COMMIT");
        state = ClipboardState::create(file.path());
        ASSERT_NE(state, nullptr);
        make(state->loadPage(30, 0).value(), state);
    }
};

TEST_F(Paging, ScrollingNearTheEndLoadsTheNextPagesOnAWorker) {
    EXPECT_TRUE(model->hasMore());
    EXPECT_EQ(model->currentOffset(), 30u);
    QSignalSpy pages(model.get(), &ClipboardOverlayModel::pageLoaded);

    model->scrolled(1000, 400, 449);  // 151 px below the view: nothing yet
    EXPECT_FALSE(model->isLoadingMore());
    model->filterChanged("Kate");
    model->keyDown(Key::Down);
    model->scrolled(1000, 400, 451);
    EXPECT_TRUE(model->isLoadingMore());
    model->scrolled(1000, 400, 600);  // one load at a time
    ASSERT_TRUE(waitFor([&] { return pages.count() == 1; }));
    EXPECT_EQ(model->allRecords().size(), 60u);
    EXPECT_EQ(model->currentOffset(), 60u);
    EXPECT_TRUE(model->hasMore());
    EXPECT_FALSE(model->isLoadingMore());
    EXPECT_EQ(model->filterMenuItems(), (QStringList{"No filter", "Firefox", "Kate"}));
    // The filter stays chosen; the first record row is selected again.
    EXPECT_EQ(model->selectedAppFilter(), std::optional<std::string>("Kate"));
    EXPECT_EQ(model->filterMenuIndex(), 2);
    EXPECT_EQ(model->selectedRow(), 1);

    model->loadMore();
    ASSERT_TRUE(waitFor([&] { return pages.count() == 2; }));
    EXPECT_EQ(model->allRecords().size(), 65u);
    EXPECT_FALSE(model->hasMore());
    EXPECT_EQ(model->allRecords().back().id, "f19");
    model->loadMore();
    EXPECT_FALSE(model->isLoadingMore());
}

// A read may wait on a locked database: it neither waits for Qt's global pool nor holds it.
TEST_F(Paging, ThePageLoadsWhileTheGlobalPoolIsBusy) {
    QThreadPool& global = *QThreadPool::globalInstance();
    const int threads = global.maxThreadCount();
    QSemaphore busy;
    for (int i = 0; i < threads; ++i) global.start([&busy] { busy.acquire(); });
    struct Release {
        QSemaphore& busy;
        int threads;
        ~Release() {
            busy.release(threads);
            QThreadPool::globalInstance()->waitForDone();
        }
    } release{busy, threads};

    QSignalSpy pages(model.get(), &ClipboardOverlayModel::pageLoaded);
    model->loadMore();
    ASSERT_TRUE(waitFor([&] { return pages.count() == 1; }));
    EXPECT_EQ(model->allRecords().size(), 60u);
}

TEST_F(Paging, APageArrivingAfterTheModelIsGoneIsDropped) {
    model->loadMore();
    model.reset();
    // The worker still holds the state; its result finds no model and is dropped.
    handoff::blockingPool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(state.use_count(), 1);
}

}  // namespace
