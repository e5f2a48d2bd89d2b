// The editor window's colours, text sizes and dark palette, in one place so every screen of
// the window reads the same.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace mvapp::style {

// System colours (the dark-appearance variants).
QColor systemGreen();
QColor systemRed();
QColor systemOrange();
QColor systemBlue();
QColor systemGray();
QColor accent();  // the accent colour: system blue

QColor primaryLabel();
QColor secondaryLabel();
QColor windowBackground();
QColor separator();
// The sidebar's selected entry: an opaque grey of white level 0.18.
QColor selectedFill();

// The dark palette of the editor window.
QPalette darkPalette();

// Gives `window` the dark palette, and with it every window it owns: its sheets, message boxes,
// menus (context menus too), drop-down lists and tooltips, which a palette set on a window does
// not reach. Each takes the palette as it is shown. Windows that are not its own (the overlays,
// the status icon's menu, the agent's alerts) keep theirs.
void applyDarkTheme(QWidget* window);

// Whether `widget` should draw a focus ring: it has the focus and the keyboard moved it there.
bool showsFocusRing(const QWidget* widget);

// A font of `pixelSize` in the given weight, on the application's family.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

// Text styles of the editor's screens, in pixels.
namespace text {
inline constexpr int largeTitle = 26;
inline constexpr int title = 22;
inline constexpr int title2 = 17;
inline constexpr int title3 = 15;
inline constexpr int headline = 13;  // semibold
inline constexpr int body = 13;
inline constexpr int callout = 12;
inline constexpr int subheadline = 11;
inline constexpr int footnote = 10;
inline constexpr int caption = 10;
}  // namespace text

}  // namespace mvapp::style
