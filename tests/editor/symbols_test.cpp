// The bundled symbols: every name the editor's screens use is there, drawn in the asked colour,
// with the marks of the ".fill" symbols cut out of the ink.
#include "kit/symbols.hpp"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// Returns the highest alpha over every pixel, or 0 for an empty image, so one nearly opaque pixel
// is enough to pass the ink check below.
int maxAlpha(const QImage& image) {
    int best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) best = std::max(best, qAlpha(image.pixel(x, y)));
    return best;
}

// For each name, the symbol must be known and listed by symbolNames. It must render at exactly the
// asked 32 by 32 pixels at scale 1.0, and every clearly visible pixel must carry the asked colour.
TEST(Symbols, EveryNameIsBundledAndDrawnInItsColour) {
    const char* names[] = {"checkmark.circle.fill",
                           "xmark.circle.fill",
                           "exclamationmark.triangle.fill",
                           "info.circle.fill",
                           "xmark",
                           "circle",
                           "plus",
                           "minus",
                           "plus.square",
                           "trash",
                           "doc",
                           "doc.text",
                           "gearshape",
                           "person",
                           "person.circle",
                           "person.crop.circle",
                           "clipboard",
                           "doc.on.clipboard",
                           "list.bullet",
                           "folder",
                           "lock",
                           "ellipsis",
                           "ellipsis.vertical",
                           "line.3.horizontal.decrease.circle",
                           "questionmark.circle",
                           "arrow.2.circlepath",
                           "arrow.triangle.2.circlepath",
                           "arrow.up.arrow.down",
                           "square.and.pencil",
                           "magnifyingglass",
                           "app",
                           "app.dashed",
                           "chevron.right",
                           "chevron.down",
                           "star",
                           "cube",
                           "keyboard",
                           "cursorarrow.click",
                           "checkmark"};
    // The three channels all differ, so a swapped or dropped channel shows up in the per-channel
    // checks.
    const QColor colour(255, 159, 10);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(mvapp::hasSymbol(name));
        EXPECT_TRUE(mvapp::symbolNames().contains(name));
        // Converted to non-premultiplied ARGB32 so that qRed, qGreen and qBlue read the straight
        // colour rather than values scaled by alpha.
        const QImage image = mvapp::symbolPixmap(name, colour, 32, 1.0)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(32, 32));
        // Needs at least one pixel at alpha 250 or more, so a symbol drawn only as faint edges
        // fails.
        EXPECT_GE(maxAlpha(image), 250) << "no solid ink";
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb px = image.pixel(x, y);
                // Faint edge pixels lose precision to premultiplied storage.
                if (qAlpha(px) < 64) continue;
                // Each channel may be off by up to 4; green 159, for example, passes anywhere from
                // 155 to 163.
                ASSERT_NEAR(qRed(px), colour.red(), 4) << x << "," << y;
                ASSERT_NEAR(qGreen(px), colour.green(), 4) << x << "," << y;
                ASSERT_NEAR(qBlue(px), colour.blue(), 4) << x << "," << y;
            }
        }
        // The icon form at 16 pixels must also give a non-null result for the same name and
        // colour.
        EXPECT_FALSE(mvapp::symbolIcon(name, colour, 16).isNull());
    }
}

TEST(Symbols, FilledSymbolsHaveTheirMarkCutOut) {
    // At 48 pixels one unit of the 24-unit grid is 2 pixels, so the mark's corner at (10.6, 15.4)
    // lands near pixel (21, 30).
    const QImage check = mvapp::symbolPixmap("checkmark.circle.fill", Qt::white, 48, 1.0).toImage();
    // Inside the disc, on the check mark's corner (10.6, 15.4 of 24): a hole.
    EXPECT_LT(qAlpha(check.pixel(21, 30)), 40);
    // Inside the disc, away from the mark: ink.
    EXPECT_GT(qAlpha(check.pixel(24, 8)), 240);
}

// An unknown or empty name is not bundled. An unknown name or a size of 0 gives a null pixmap
// rather than a blank one.
TEST(Symbols, UnknownNamesAndSizesGiveNothing) {
    EXPECT_FALSE(mvapp::hasSymbol("no.such.symbol"));
    EXPECT_FALSE(mvapp::hasSymbol(""));
    EXPECT_TRUE(mvapp::symbolPixmap("no.such.symbol", Qt::red, 16).isNull());
    EXPECT_TRUE(mvapp::symbolPixmap("plus", Qt::red, 0).isNull());
    // The 2x rendering of a 20-pixel symbol is 40 pixels wide and reports 20.
    const QPixmap sharp = mvapp::symbolPixmap("plus", Qt::red, 20, 2.0);
    // The width is counted in device pixels, 20 at scale 2.0 giving 40, while
    // deviceIndependentSize divides by that ratio back to 20 by 20.
    EXPECT_EQ(sharp.width(), 40);
    EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(20, 20));
}

}  // namespace
