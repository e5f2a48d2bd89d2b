// The editor's bundled symbol set: monochrome SVG drawings named like the platform symbols the
// screens ask for ("doc.text", "gearshape", ...), recoloured when they are drawn.
// Drawings use black for ink and white for holes cut into the ink (the marks inside the
// ".fill" symbols); anything else is transparent.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace mvapp {

// Every bundled symbol name, sorted.
QStringList symbolNames();
bool hasSymbol(const QString& name);

// The symbol in `color`, `size` pixels square, drawn for `devicePixelRatio` (0: the
// application's). An unknown name gives a null pixmap.
QPixmap symbolPixmap(const QString& name, const QColor& color, int size,
                     qreal devicePixelRatio = 0);
// The same as an icon, with sharp 1x and 2x renderings.
QIcon symbolIcon(const QString& name, const QColor& color, int size);

}  // namespace mvapp
