// ClipboardOverlayWindow on the offscreen platform: the keys reach the model, the filter popup
// follows the records, icons fall back to the clipboard symbol, and scrolling to the end of the
// list reads the next page from the file.
#include "clipboard/clipboard_overlay_window.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "../support/unnamed_controls.hpp"
#include "clip_fixture.hpp"
#include "clipboard/clipboard_state.hpp"

using namespace mvapp;
using cliptest::HistoryFile;
using cliptest::waitFor;

namespace {

std::string pngBase64(int size, QColor color) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64().toStdString();
}

ClipboardRecord rec(const std::string& id, int64_t createdAt, const std::string& app) {
    return ClipboardRecord{id, "", "text of " + id, app, "", createdAt};
}

class Window : public ::testing::Test {
  protected:
    std::vector<ClipboardRecord> picked;
    int closes = 0;
    std::unique_ptr<ClipboardOverlayWindow> window;

    void make(std::vector<ClipboardRecord> records, std::shared_ptr<ClipboardState> state = {}) {
        window = std::make_unique<ClipboardOverlayWindow>(
            std::move(records), std::move(state),
            [this](const ClipboardRecord& r) { picked.push_back(r); }, [this] { ++closes; },
            QRect(100, 100, 500, 400), 460);
        window->setupUI();
        window->present();
    }
    int currentRow() { return window->tableView().selectionModel()->currentIndex().row(); }
};

TEST_F(Window, KeysMoveTheSelectionAndPickOrClose) {
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    make({rec("a", now, "Kate"), rec("b", now - 1, "Kate"), rec("c", now - 86400 * 3, "Firefox")});
    EXPECT_EQ(window->model().rowCount(), 5);
    EXPECT_EQ(currentRow(), 1);
    QTest::keyClick(window.get(), Qt::Key_Down);
    QTest::keyClick(window.get(), Qt::Key_Down);
    EXPECT_EQ(currentRow(), 4);
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].id, "c");
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

// The keypad's keys act like the main ones, as in the snippet overlay: both share one handling.
// A screen reader can name every control of the window.
TEST_F(Window, EveryControlHasAnAccessibleName) {
    make({rec("a", 1'700'000'000, "Firefox"), rec("b", 1'700'000'100, "Kate")});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(mvtest::unnamedControls(*window), std::vector<std::string>{});
}

TEST_F(Window, KeypadEnterPicksLikeReturn) {
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    make({rec("a", now, "Kate"), rec("b", now - 1, "Kate")});
    QTest::keyClick(window.get(), Qt::Key_Down, Qt::KeypadModifier);
    QTest::keyClick(window.get(), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].id, "b");
}

TEST_F(Window, FilterPopupListsTheApplicationsAndNarrowsTheList) {
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    make({rec("a", now, "Kate"), rec("b", now - 1, "Firefox"), rec("c", now - 2, "Kate")});
    QComboBox& popup = window->filterButton();
    ASSERT_EQ(popup.count(), 3);
    EXPECT_EQ(popup.itemText(0), "No filter");
    EXPECT_EQ(popup.itemText(1), "Firefox");
    EXPECT_EQ(popup.currentIndex(), 0);
    popup.setCurrentIndex(2);
    emit popup.activated(2);
    EXPECT_EQ(window->model().rowCount(), 3);  // header, a, c
    EXPECT_EQ(currentRow(), 1);
    EXPECT_EQ(popup.currentIndex(), 2);
}

TEST_F(Window, IconsComeFromThePngOrFallBackToTheClipboardSymbol) {
    const QPixmap fallback = ClipboardRowDelegate::fallbackIcon();
    EXPECT_FALSE(fallback.isNull());
    const QPixmap red =
        ClipboardRowDelegate::iconFor(QString::fromStdString(pngBase64(64, Qt::red)));
    EXPECT_EQ(red.size(), QSize(64, 64));
    EXPECT_EQ(red.toImage().pixelColor(32, 32), QColor(Qt::red));
    for (const QString& bad : {QString(), QStringLiteral("not base64!"),
                               QStringLiteral("aGVsbG8="),  // "hello": Base64, but no image
                               QString::fromStdString(pngBase64(64, Qt::red)).left(40)}) {
        EXPECT_EQ(ClipboardRowDelegate::iconFor(bad).toImage(), fallback.toImage())
            << bad.toStdString();
    }
    // Rows paint without a display in both forms.
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    ClipboardRecord withIcon = rec("a", now, "Kate");
    withIcon.appIcon = pngBase64(64, Qt::blue);
    make({withIcon, rec("b", now - 1, "")});
    EXPECT_FALSE(window->grab().isNull());
}

TEST_F(Window, ScrollingToTheEndReadsTheNextPage) {
    HistoryFile file;
    file.addMany(40, QDateTime::currentSecsSinceEpoch());
    auto state = ClipboardState::create(file.path());
    make(state->loadPage(30, 0).value(), state);
    QScrollBar* bar = window->tableView().verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitFor([&] { return window->model().allRecords().size() == 40; }));
    EXPECT_FALSE(window->model().hasMore());
}

}  // namespace
