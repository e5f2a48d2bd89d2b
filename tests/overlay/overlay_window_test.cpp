// The overlay's widgets on the offscreen platform: keys reach the right handler, the search field
// edits and narrows, the mouse picks, and the popover stands beside the row without the keyboard.
#include "overlay_window.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "../support/unnamed_controls.hpp"
#include "detail_popover_window.hpp"
#include "kit/placement.hpp"
#include "kit/qt_scheduler.hpp"
#include "kit/settings_manager.hpp"

namespace {

using mvapp::DetailPopoverWindow;
using mvapp::OverlayWindow;
using mvapp::SettingsManager;
using mvapp::Template;

Template snippet(std::string name, std::string description, std::string doc) {
    Template t;
    t.id = "id-" + name;
    t.name = std::move(name);
    t.description = std::move(description);
    t.doc = std::move(doc);
    return t;
}

class OverlayWidgets : public testing::Test {
  protected:
    void SetUp() override {
        SettingsManager::shared().setShowDescription(true);
        SettingsManager::shared().setShowDocumentation(true);
        window = std::make_unique<OverlayWindow>(
            scheduler,
            std::vector<Template>{snippet("git status", "Show the tree", "# Status\n\nA & B"),
                                  snippet("git push", "Upload commits", "Pushes **now**"),
                                  snippet("git stash", "Put changes aside", "")},
            [this](const Template& t) { log.push_back("select " + t.name); },
            [this] { log.push_back("close"); }, QRect(100, 100, 600, 400));
        window->setupUI();
        window->present();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window.reset();
        SettingsManager::shared().setShowDescription(true);
        SettingsManager::shared().setShowDocumentation(true);
    }
    bool waitForPopover() {
        return QTest::qWaitFor([this] { return window->detailPopover() != nullptr; }, 5000);
    }
    int selectedInView() const {
        const auto rows = window->tableView().selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.front().row() : -1;
    }
    QPoint rowCentre(int row) {
        return window->tableView().visualRect(window->model().index(row)).center();
    }
    // 20 beside the row, centred on it, as far as the screen allows, for the overlay at
    // `overlay`.
    QRect popoverBeside(int row, const QRect& overlay) {
        const QRect area = window->tableView().visualRect(window->model().index(row));
        const QPoint topLeft =
            window->tableView().viewport()->mapTo(window.get(), area.topLeft()) + overlay.topLeft();
        return mvapp::popoverBesideRow(QRect(topLeft, area.size()), overlay, QSize(500, 400),
                                       mvapp::availableAreaAt(overlay.center()));
    }

    mvapp::QtScheduler scheduler;
    std::unique_ptr<OverlayWindow> window;
    std::vector<std::string> log;
};

TEST_F(OverlayWidgets, WindowKeysMoveTheSelectionAndThePopover) {
    ASSERT_TRUE(waitForPopover());
    EXPECT_EQ(selectedInView(), 0);
    QTest::keyClick(window.get(), Qt::Key_Down);
    EXPECT_EQ(selectedInView(), 1);
    ASSERT_NE(window->detailPopover(), nullptr);
    EXPECT_TRUE(window->detailPopover()->browser().toPlainText().contains("Pushes now"));
    QTest::keyClick(window.get(), Qt::Key_Down);  // no documentation: no popover
    EXPECT_EQ(window->detailPopover(), nullptr);
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(log, (std::vector<std::string>{"select git stash"}));
}

// The keypad's Enter inserts like Return, from the window and from its search field, as in the
// clipboard overlay: both overlays share one key handling.
TEST_F(OverlayWidgets, KeypadEnterInsertsLikeReturn) {
    QTest::keyClick(window.get(), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(window.get(), Qt::Key_Down, Qt::KeypadModifier);
    QTest::keyClick(&window->searchField(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(log, (std::vector<std::string>{"select git status", "select git push"}));
}

TEST_F(OverlayWidgets, SearchFieldEditsNarrowsAndHandsItsKeysToTheOverlay) {
    QTest::mouseClick(&window->searchField(), Qt::LeftButton);
    QTest::keyClicks(&window->searchField(), "PUSH");
    EXPECT_EQ(window->searchField().text(), "PUSH");
    ASSERT_EQ(window->model().filteredTemplates().size(), 1u);
    EXPECT_EQ(window->tableView().model()->rowCount(), 1);
    EXPECT_EQ(selectedInView(), 0);
    QTest::keyClick(&window->searchField(), Qt::Key_Backspace);
    EXPECT_EQ(window->searchField().text(), "PUS");
    QTest::keyClick(&window->searchField(), Qt::Key_Up);  // the first row: stays
    QTest::keyClick(&window->searchField(), Qt::Key_Return);
    QTest::keyClick(&window->searchField(), Qt::Key_Escape);
    EXPECT_EQ(log, (std::vector<std::string>{"select git push", "close"}));
    EXPECT_TRUE(window->isVisible());  // closing is the owner's answer to "close"
}

TEST_F(OverlayWidgets, EscapeInTheWindowClosesThePopoverBeforeAskingToClose) {
    ASSERT_TRUE(waitForPopover());
    QPointer<DetailPopoverWindow> popover = window->detailPopover();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(window->detailPopover(), nullptr);
    EXPECT_TRUE(popover.isNull());
    EXPECT_EQ(log, (std::vector<std::string>{"close"}));
}

TEST_F(OverlayWidgets, DoubleClickPicksTheClickedRow) {
    // A double click as the window system delivers it: a click, then a press that doubles.
    QWidget* viewport = window->tableView().viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(2));
    window->model().selectRow(0);  // the selection has moved away from the clicked row
    ASSERT_EQ(selectedInView(), 0);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, rowCentre(2));
    EXPECT_EQ(log, (std::vector<std::string>{"select git stash"}));
}

TEST_F(OverlayWidgets, SingleClickSelectsWithoutMovingThePopover) {
    ASSERT_TRUE(waitForPopover());
    QWidget* viewport = window->tableView().viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(1));
    EXPECT_EQ(window->model().selectedRow(), 1);
    EXPECT_EQ(window->model().popoverRow(), 0);
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(log, (std::vector<std::string>{"select git push"}));

    // A click below the rows leaves nothing selected: Return and a double click there pick
    // nothing, and the next click on the same row selects it again.
    const QPoint belowTheRows(rowCentre(0).x(), viewport->height() - 4);
    ASSERT_FALSE(window->tableView().indexAt(belowTheRows).isValid());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, belowTheRows);
    EXPECT_EQ(selectedInView(), -1);
    EXPECT_EQ(window->model().selectedRow(), -1);
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, belowTheRows);
    EXPECT_EQ(log, (std::vector<std::string>{"select git push"}));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(1));
    EXPECT_EQ(window->model().selectedRow(), 1);
    QTest::keyClick(window.get(), Qt::Key_Down);
    EXPECT_EQ(selectedInView(), 2);
}

TEST_F(OverlayWidgets, PopoverStandsBesideTheRowAndNeverTakesTheKeyboard) {
    ASSERT_TRUE(waitForPopover());
    DetailPopoverWindow* popover = window->detailPopover();
    // This screen is too narrow for the right side.
    const QRect screen = mvapp::availableAreaAt(window->frameGeometry().center());
    EXPECT_EQ(popover->geometry(), popoverBeside(0, window->frameGeometry()));
    EXPECT_TRUE(screen.contains(popover->geometry()));
    EXPECT_EQ(popover->size(), QSize(500, 400));
    EXPECT_TRUE(popover->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(popover->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_FALSE(popover->browser().openLinks());
    EXPECT_EQ(popover->browser().focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(popover->browser().toPlainText().contains("A & B"));
    // Which window holds the keyboard is checked on X11 (the overlay's end-to-end test): the
    // offscreen platform activates every window it shows once its events are processed, so here
    // the answer would only depend on how fast the test runs.

    window->close();
    EXPECT_EQ(window->detailPopover(), nullptr);
}

// A window manager may report the overlay elsewhere for a while after showing it (openbox first
// reports the place of the frame it wraps it in, before moving that frame there): the popover
// still stands beside the row where the overlay was put.
TEST_F(OverlayWidgets, PopoverStandsBesideTheRowWhereTheOverlayWasPut) {
    ASSERT_TRUE(waitForPopover());
    const QRect put = window->frameGeometry();
    window->move(0, 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->pos() == QPoint(0, 0); }, 5000));
    QTest::keyClick(window.get(), Qt::Key_Down);  // the second row's popover
    ASSERT_NE(window->detailPopover(), nullptr);
    EXPECT_NE(popoverBeside(1, put), popoverBeside(1, window->frameGeometry()));
    const QRect popover = window->detailPopover()->geometry();
    EXPECT_EQ(popover, popoverBeside(1, put))
        << "popover at " << popover.x() << "," << popover.y() << ", beside the row at "
        << popoverBeside(1, put).x() << "," << popoverBeside(1, put).y();
}

// A screen reader can name every control of the overlay and of its popover.
TEST_F(OverlayWidgets, EveryControlHasAnAccessibleName) {
    ASSERT_TRUE(waitForPopover());
    EXPECT_EQ(mvtest::unnamedControls(*window), std::vector<std::string>{});
    EXPECT_EQ(mvtest::unnamedControls(*window->detailPopover()), std::vector<std::string>{});
    EXPECT_EQ(window->searchField().accessibleName(), "Search snippets...");
}

TEST_F(OverlayWidgets, DocumentationSettingOffMakesNoPopover) {
    window.reset();
    SettingsManager::shared().setShowDocumentation(false);
    SetUp();
    SettingsManager::shared().setShowDocumentation(false);
    QTest::qWait(300);
    QTest::keyClick(window.get(), Qt::Key_Down);
    QTest::keyClick(window.get(), Qt::Key_Up);
    EXPECT_EQ(window->detailPopover(), nullptr);
}

TEST(OverlayRows, DescriptionSettingKeepsTheRowHeight) {
    int heights[2] = {0, 0};
    for (bool show : {true, false}) {
        SettingsManager::shared().setShowDescription(show);
        mvapp::CustomTableRowView rows([] { return SettingsManager::shared().showDescription(); });
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 584, 60);
        heights[show] = rows.sizeHint(option, QModelIndex()).height();
    }
    SettingsManager::shared().setShowDescription(true);
    EXPECT_EQ(heights[0], heights[1]);
    EXPECT_EQ(heights[1], 60);
}

}  // namespace
