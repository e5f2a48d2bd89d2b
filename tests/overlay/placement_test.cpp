// Placement of the overlays and the documentation popover inside the screen's available area.
#include "kit/placement.hpp"

#include <gtest/gtest.h>

using mvapp::keepWithin;
using mvapp::popoverBesideRow;

namespace {

const QRect kScreen(0, 0, 1600, 1000);

TEST(Placement, AFrameIsMovedTheLeastThatKeepsItOnScreen) {
    struct Case {
        const char* name;
        QRect frame;
        QRect expected;
    };
    const std::vector<Case> cases = {
        {"inside stays", QRect(100, 100, 600, 400), QRect(100, 100, 600, 400)},
        // The snippet overlay at the pointer near the bottom-right corner (1550, 950).
        {"bottom-right corner", QRect(1250, 650, 600, 400), QRect(1000, 600, 600, 400)},
        {"top-left corner", QRect(-300, -300, 600, 400), QRect(0, 0, 600, 400)},
        {"larger than the area", QRect(100, 100, 2000, 1200), QRect(0, 0, 2000, 1200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keepWithin(c.frame, kScreen), c.expected);
    }
    // A panel at the top: the available area starts below it.
    EXPECT_EQ(keepWithin(QRect(100, 0, 600, 400), QRect(0, 30, 1600, 970)),
              QRect(100, 30, 600, 400));
}

TEST(Placement, PopoverGoesLeftWhenTheRightHasNoRoomAndShiftsVertically) {
    const QSize popover(500, 400);
    struct Case {
        const char* name;
        QRect overlay;
        QRect row;
        QRect expected;
    };
    const std::vector<Case> cases = {
        // 20 to the right of the row, centred on it.
        {"room on the right", QRect(100, 300, 600, 400), QRect(108, 364, 584, 56),
         QRect(712, 192, 500, 400)},
        {"no room on the right", QRect(1000, 600, 600, 400), QRect(1008, 664, 584, 56),
         QRect(480, 492, 500, 400)},
        {"near the top", QRect(100, 0, 600, 400), QRect(108, 64, 584, 56), QRect(712, 0, 500, 400)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect got = popoverBesideRow(c.row, c.overlay, popover, kScreen);
        EXPECT_EQ(got, c.expected);
        EXPECT_TRUE(kScreen.contains(got));
        EXPECT_FALSE(got.intersects(c.overlay));
    }
}

}  // namespace
