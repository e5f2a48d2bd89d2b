/*
 * Symbols are SVG files in a compiled-in resource, registered once on first use. symbolPixmap
 * renders one in a colour at a pixel size, tints it through render, and keeps the result in
 * QPixmapCache; symbolIcon bundles its 1x and 2x pixmaps.
 */
#include "kit/symbols.hpp"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <cmath>

// The resource lives in this static library; the symbols are registered on first use.
static void initKitSymbols() {
    // The macro stays outside any namespace, as Qt requires for Q_INIT_RESOURCE.
    Q_INIT_RESOURCE(kit_symbols);
}

namespace mvapp {
namespace {

QString pathOf(const QString& name) {
    return QStringLiteral(":/symbols/") + name + QStringLiteral(".svg");
}

void ensureResources() {
    // A function-local static, so the registration runs only once.
    static const bool done = [] {
        initKitSymbols();
        return true;
    }();
    (void)done;
}

// Renders the drawing and turns black ink into `color` and white holes into transparency.
QImage render(const QString& name, const QColor& color, int pixels) {
    QSvgRenderer renderer(pathOf(name));
    if (!renderer.isValid()) return {};
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    // Straight rather than premultiplied alpha, so each pixel's colour and alpha can be read
    // apart.
    image.convertTo(QImage::Format_ARGB32);
    const int r = color.red(), g = color.green(), b = color.blue(), a = color.alpha();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            const int ink = 255 - qGray(px);  // black = full ink, white = hole
            // The drawing's alpha times the ink times the colour's alpha: an opaque mid-grey pixel
            // (ink 127) with an opaque colour gives 127.
            const int alpha = qAlpha(px) * ink / 255 * a / 255;
            line[x] = qRgba(r, g, b, alpha);
        }
    }
    return image;
}

}  // namespace

QStringList symbolNames() {
    ensureResources();
    QStringList names;
    const auto files = QDir(QStringLiteral(":/symbols")).entryList({QStringLiteral("*.svg")});
    // chopped(4) drops the ".svg" suffix.
    for (const QString& file : files) names.append(file.chopped(4));
    names.sort();
    return names;
}

bool hasSymbol(const QString& name) {
    ensureResources();
    return !name.isEmpty() && QFile::exists(pathOf(name));
}

QPixmap symbolPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio) {
    if (size <= 0 || !hasSymbol(name)) return {};
    if (devicePixelRatio <= 0) {
        devicePixelRatio = qApp ? qApp->devicePixelRatio() : 1.0;
    }
    // Rounded up: size 15 at ratio 1.5 gives 23 pixels.
    const int pixels = static_cast<int>(std::ceil(size * devicePixelRatio));
    // The key holds the name, the colour with its alpha and the pixel count, not the ratio, which
    // is set on the pixmap after the lookup.
    const QString key =
        QStringLiteral("mvsymbol:%1:%2:%3").arg(name, color.name(QColor::HexArgb)).arg(pixels);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = QPixmap::fromImage(render(name, color, pixels));
        QPixmapCache::insert(key, pixmap);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon symbolIcon(const QString& name, const QColor& color, int size) {
    QIcon icon;
    // Null pixmaps are skipped, so an unknown name yields an empty icon.
    for (const qreal ratio : {1.0, 2.0}) {
        const QPixmap pixmap = symbolPixmap(name, color, size, ratio);
        if (!pixmap.isNull()) icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace mvapp
