// The banner on the offscreen platform, its timeline in virtual time: it hides itself after its
// duration and clears its host 0.3 s later, the close button clears at once while the banner's
// own steps still come, a new event while a banner is up keeps the first schedule.
#include "kit/alert_view.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <limits>
#include <memory>

#include "agent/virtual_scheduler.hpp"
#include "kit/editor_style.hpp"
#include "kit/symbols.hpp"

namespace {

using mvapp::AlertEvent;
using mvapp::AlertView;
using mvapp::Millis;
using mvapp::VirtualScheduler;
using Type = AlertEvent::AlertType;

// A screen that holds at most one event, as the view models do, and forwards it to its banner.
class BannerHost : public testing::Test {
  protected:
    // Builds a 1000x600 host, a button covering all of it, then the view on the virtual scheduler.
    // The close callback stands in for a view model: it counts the call, drops the one held event
    // and hands the now empty optional back to the view, so a clear reaches the view by the same
    // path as a publish.
    void SetUp() override {
        host = std::make_unique<QWidget>();
        host->setPalette(mvapp::style::darkPalette());
        host->resize(1000, 600);
        underneath = new QPushButton(QStringLiteral("Under"), host.get());
        // The button fills the host, so `childAt` on any point tells whether it lands on the
        // banner or falls through to what is underneath.
        underneath->setGeometry(0, 0, 1000, 600);
        view = new AlertView(host.get(), scheduler, [this] {
            ++closes;
            held.reset();
            view->setEvent(held);
        });
        host->show();
        // The banner's timers start only once it is on screen, so every test needs the host
        // exposed before its first publish.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }
    // Stores the event first and passes what the host holds, as a view model would, so the view
    // and `held` never disagree.
    void publish(const AlertEvent& event) {
        held = event;
        view->setEvent(held);
    }
    // Polls in real time for up to 5 s until the animation has stopped and the banner's actual
    // geometry equals its target `bannerRect()`. Checks that read the drawn banner or its
    // children's positions need this first.
    bool settled() {
        return QTest::qWaitFor(
            [this] {
                return !view->isAnimating() && view->banner()->geometry() == view->bannerRect();
            },
            5000);
    }

    // Declared before `host`, so it is destroyed after the widgets that `host` owns.
    VirtualScheduler scheduler;
    // Owns `underneath` and `view` as Qt children; the raw pointers below do not own them.
    std::unique_ptr<QWidget> host;
    QPushButton* underneath = nullptr;
    AlertView* view = nullptr;
    std::optional<AlertEvent> held;
    int closes = 0;
};

// The scheduler is never reset between cases, so each case measures from its own `start`.
TEST_F(BannerHost, HidesAfterItsDurationAndClearsTheHost300msLater) {
    const struct {
        double duration;
        int hideAt;  // ms after coming on screen
    } cases[] = {
        {4, 4000}, {0.25, 250}, {0, 0}, {-3, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        closes = 0;
        const Millis start = scheduler.now();
        publish(AlertEvent::make("Snippet saved", Type::success, c.duration));
        EXPECT_TRUE(view->isVisible());
        EXPECT_TRUE(view->isBannerShown());
        // Pins the hide step to the exact millisecond: with 4 s the banner is still shown at 3999
        // ms and gone at 4000 ms.
        if (c.hideAt > 0) {
            scheduler.advance(Millis(c.hideAt - 1));
            EXPECT_TRUE(view->isBannerShown());
            scheduler.advance(Millis(1));
        } else {
            // Runs only the steps already due at the current time, without moving the clock, for
            // the durations that hide at 0.
            scheduler.runDue();
        }
        EXPECT_FALSE(view->isBannerShown());
        EXPECT_TRUE(held.has_value()) << "the host keeps its event while the banner leaves";
        // The host is cleared exactly 300 ms after the hide, not before.
        scheduler.advance(Millis(299));
        EXPECT_EQ(closes, 0);
        scheduler.advance(Millis(1));
        EXPECT_EQ(closes, 1);
        EXPECT_FALSE(held.has_value());
        EXPECT_FALSE(view->isVisible());
        // For 4 s this is 4300 ms in all; for 0, NaN or -3 it is 300 ms.
        EXPECT_EQ(scheduler.now() - start, Millis(c.hideAt + 300));
        // No step is left over to fire during the next case.
        EXPECT_TRUE(scheduler.idle());
    }
}

TEST_F(BannerHost, CloseButtonClearsAtOnceAndTheLaterStepsStillCome) {
    publish(AlertEvent::make("Snippet deleted", Type::success, 4));
    scheduler.advance(Millis(1000));
    // At 1000 ms the click clears the host at once through the callback, without waiting for the
    // banner's own steps.
    view->closeButton()->click();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(held.has_value());
    EXPECT_FALSE(view->isVisible());

    // A second event published in between comes on screen with its own schedule...
    scheduler.advance(Millis(1000));
    publish(AlertEvent::make("Couldn't save the snippet", Type::error, 5));
    EXPECT_TRUE(view->isBannerShown());
    EXPECT_EQ(view->messageLabel()->text(), "Couldn't save the snippet");
    // ...but the first banner's steps still run: at 4.3 s they clear what the host holds.
    scheduler.advance(Millis(2000));
    // At 4000 ms the second banner is still shown; only the first banner's 4.3 s step acts on it.
    EXPECT_TRUE(view->isBannerShown());
    scheduler.advance(Millis(300));
    EXPECT_EQ(closes, 2);
    EXPECT_FALSE(held.has_value());
    EXPECT_FALSE(view->isVisible());
    // The second banner's own steps come at 2 + 5 and 2 + 5.3 s and find nothing to show.
    scheduler.advance(Millis(2999));
    EXPECT_EQ(closes, 2);
    scheduler.advance(Millis(1));
    // The clear still calls the host's callback although the host holds nothing by then.
    EXPECT_EQ(closes, 3);
    EXPECT_TRUE(scheduler.idle());
}

TEST_F(BannerHost, ANewEventReplacesInPlaceAndKeepsTheFirstSchedule) {
    publish(AlertEvent::make("First", Type::success, 4));
    scheduler.advance(Millis(2500));
    // Replaces the text at 2500 ms; the hide still comes at 4000 ms from the first event, and the
    // 30 s duration schedules nothing, as the 60 s advance below shows.
    publish(AlertEvent::make("Second, longer text", Type::error, 30));
    EXPECT_TRUE(view->isBannerShown());
    EXPECT_EQ(view->messageLabel()->text(), "Second, longer text");
    EXPECT_EQ(view->messageLabel()->accessibleName(), "Second, longer text");
    scheduler.advance(Millis(1500));
    EXPECT_FALSE(view->isBannerShown());
    scheduler.advance(Millis(300));
    EXPECT_EQ(closes, 1);
    scheduler.advance(Millis(60'000));
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(scheduler.idle());
}

TEST_F(BannerHost, TimersStartWhenTheBannerComesOnScreen) {
    // While the host is hidden, 10 s of virtual time pass with no close: the timeline has not
    // started.
    host->hide();
    publish(AlertEvent::make("Synchronised", Type::info, 2));
    scheduler.advance(Millis(10'000));
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(view->isBannerShown());
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    EXPECT_TRUE(view->isBannerShown());
    // Timed from exposure: 2 s shown plus the 300 ms clear.
    scheduler.advance(Millis(2300));
    EXPECT_EQ(closes, 1);
}

// The width is half the host's width, kept between 300 and 600, and the 300 minimum wins over
// everything else: 1600 x 0.5 = 800 is cut to 600, 500 x 0.5 = 250 is raised to 300.
TEST_F(BannerHost, WidthBoundsWithTheMinimumWinning) {
    const QString longText = QString(QStringLiteral("a rather long banner message ")).repeated(40);
    const struct {
        int hostWidth;
        QString message;
        int width;
    } cases[] = {
        {1000, QStringLiteral("Saved"), 300},  // one word: still 300, the space takes the rest
        {1000, longText, 500},                 // W x 0.5
        {1600, longText, 600},                 // 600 at most
        {500, longText, 300},                  // W x 0.5 = 250 < 300: the minimum wins
        {300, QStringLiteral("Saved"), 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hostWidth);
        host->resize(c.hostWidth, 600);
        publish(AlertEvent::make(c.message.toStdString(), Type::warning, 4));
        EXPECT_EQ(view->geometry(), host->rect());
        EXPECT_EQ(view->bannerRect().width(), c.width);
        // The banner sits 16 px in from the host's right edge and top; `QRect::right()` is left +
        // width - 1, hence the extra 1 (1000 gives 983).
        EXPECT_EQ(view->bannerRect().right(), c.hostWidth - 16 - 1);
        EXPECT_EQ(view->bannerRect().top(), 16);
        ASSERT_TRUE(settled());
        // At most four line breaks, that is five lines.
        EXPECT_LE(view->messageLabel()->text().count(QLatin1Char('\n')), 4);
        // Empties the host so the next case starts from no event.
        view->closeButton()->click();
    }
}

TEST_F(BannerHost, FollowsTheHostAndLetsClicksThroughOutsideTheBanner) {
    publish(AlertEvent::make("Copied", Type::success, 4));
    ASSERT_TRUE(settled());
    const QRect banner = view->bannerRect();
    // The view covers the whole host, yet a point outside the banner resolves to the button
    // underneath.
    EXPECT_EQ(host->childAt(QPoint(100, 300)), underneath);
    EXPECT_NE(host->childAt(banner.center()), underneath);
    // The close button's geometry is relative to the banner, and the view sits at the host's
    // origin, so adding the banner's top-left gives host coordinates.
    EXPECT_EQ(host->childAt(view->closeButton()->geometry().center() + banner.topLeft()),
              view->closeButton());

    // A child added to the host later stays under the banner.
    auto* late = new QPushButton(QStringLiteral("Late"), host.get());
    late->setGeometry(0, 0, 1000, 600);
    late->show();
    // Lets pending events run before hit-testing again with the later child in place.
    QApplication::processEvents();
    EXPECT_EQ(host->childAt(view->closeButton()->geometry().center() + banner.topLeft()),
              view->closeButton());

    host->resize(800, 500);
    EXPECT_EQ(view->geometry(), host->rect());
    ASSERT_TRUE(settled());
    // After the resize the banner keeps its 16 px inset: 800 - 16 - 1 = 783.
    EXPECT_EQ(view->banner()->geometry().right(), 800 - 16 - 1);
    EXPECT_EQ(view->closeButton()->accessibleName(), "Close");
}

TEST_F(BannerHost, LongMessagesShowFiveLines) {
    const QString lines = QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix\nseven");
    publish(AlertEvent::make(lines.toStdString(), Type::info, 4));
    ASSERT_TRUE(settled());
    // Seven lines are cut to five on screen while the accessible name keeps all seven.
    EXPECT_EQ(view->messageLabel()->text(), "one\ntwo\nthree\nfour\nfive");
    EXPECT_EQ(view->messageLabel()->accessibleName(), lines);
    // The five-line height is the tallest the banner gets; one line must be shorter.
    const int fiveLines = view->bannerRect().height();
    publish(AlertEvent::make("one", Type::info, 4));
    EXPECT_LT(view->bannerRect().height(), fiveLines);

    // A long paragraph wraps within the width and is cut after five lines.
    publish(AlertEvent::make(std::string(4000, 'w'), Type::info, 4));
    EXPECT_EQ(view->messageLabel()->text().count(QLatin1Char('\n')), 4);
    EXPECT_EQ(view->bannerRect().height(), fiveLines);
}

TEST_F(BannerHost, EachTypeShowsItsSymbolAndColour) {
    const struct {
        Type type;
        const char* symbol;
        QColor color;
    } cases[] = {
        {Type::success, "checkmark.circle.fill", QColor(48, 209, 88)},
        {Type::error, "xmark.circle.fill", QColor(255, 69, 58)},
        {Type::warning, "exclamationmark.triangle.fill", QColor(255, 159, 10)},
        {Type::info, "info.circle.fill", QColor(10, 132, 255)},
    };
    const QColor window = host->palette().color(QPalette::Window);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(AlertView::typeColor(c.type), c.color);
        publish(AlertEvent::make("Message", c.type, 4));
        ASSERT_TRUE(settled());
        // The shown symbol must match, pixel for pixel, the named symbol drawn at 20 px in the
        // type's colour at the view's device pixel ratio.
        const QImage shown = view->symbolLabel()->pixmap().toImage();
        const QImage expected =
            mvapp::symbolPixmap(c.symbol, c.color, 20, view->devicePixelRatioF()).toImage();
        EXPECT_EQ(shown, expected);
        // The fill inside the border: the type's colour at 0.1 over the window's colour.
        const QImage banner = view->banner()->grab().toImage();
        // Middle column, 4 px down: inside the border, on the fill.
        const QColor fill = banner.pixelColor(banner.width() / 2, 4);
        // A 10% blend of the type's colour over the window's: under 30 and over 255 give 27 + 25.5
        // = 52.5, rounded to 53; the tolerance of 2 covers rounding in the drawing.
        const auto mix = [](int under, int over) { return std::lround(under * 0.9 + over * 0.1); };
        EXPECT_NEAR(fill.red(), mix(window.red(), c.color.red()), 2);
        EXPECT_NEAR(fill.green(), mix(window.green(), c.color.green()), 2);
        EXPECT_NEAR(fill.blue(), mix(window.blue(), c.color.blue()), 2);
        view->closeButton()->click();
    }
}

}  // namespace
