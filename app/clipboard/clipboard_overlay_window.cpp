/*
 * Paints the clipboard overlay's rows and wires the overlay window to its model.
 * ClipboardRowDelegate draws a header as an upper-case label, and a record as an icon, application
 * name, time and preview line. A record's icon is decoded from the model's Base64 text, or drawn
 * when absent, blank or unreadable. The window puts an application filter combo above the list. A
 * chosen item goes to the model's filterChanged, and the model's filterMenuChanged refills the
 * combo. Each scroll of the list reports the remaining content to the model, which may load a
 * further page.
 */
#include "clipboard/clipboard_overlay_window.hpp"

#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <algorithm>

#include "kit/editor_style.hpp"

namespace mvapp {

namespace {

void drawElided(QPainter& p, const QRect& rect, const QString& text, const QFont& font,
                const QColor& color, Qt::Alignment align = Qt::AlignLeft) {
    p.setFont(font);
    p.setPen(color);
    // Text too wide for the rectangle is cut on the right with an ellipsis and centred vertically.
    p.drawText(rect, align | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width()));
}

}  // namespace

// ---- ClipboardRowDelegate

bool ClipboardRowDelegate::hasVisiblePixel(const QPixmap& pixmap) {
    if (pixmap.isNull()) return false;
    // Converting to ARGB32 lets every scan line be read as QRgb values, whatever the source
    // format.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) > 10) return true;
    }
    return false;
}

QPixmap ClipboardRowDelegate::fallbackIcon() {
    // A theme may name the icon without having a picture of it: only a real one counts.
    const QPixmap themed = QIcon::fromTheme(QStringLiteral("edit-paste")).pixmap(40, 40);
    if (hasVisiblePixel(themed)) return themed;
    // A plain clipboard: a board with a clip and three lines of text.
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(255, 255, 255, 200);
    p.setPen(QPen(ink, 2));
    p.setBrush(Qt::NoBrush);
    // The board's outline is drawn unfilled. The clip is filled, overlapping the board's top edge,
    // and the three lines cross the board at heights 17, 23 and 29.
    p.drawRoundedRect(QRectF(9, 7, 22, 28), 3, 3);
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(15, 4, 10, 6), 2, 2);
    p.setPen(QPen(ink, 1.5));
    for (int y : {17, 23, 29}) p.drawLine(QPointF(14, y), QPointF(26, y));
    return pixmap;
}

QPixmap ClipboardRowDelegate::iconFor(const QString& base64) {
    if (!base64.isEmpty()) {
        // Aborting on decoding errors makes malformed text fail outright, so it falls through to
        // the drawn icon instead of loading partial data.
        const auto decoded = QByteArray::fromBase64Encoding(
            base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        QPixmap pixmap;
        // A window without an icon (xterm) is stored as a blank drawing: it gets the stand-in.
        if (decoded && !decoded.decoded.isEmpty() && pixmap.loadFromData(*decoded) &&
            hasVisiblePixel(pixmap))
            return pixmap;
    }
    return fallbackIcon();
}

QSize ClipboardRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const bool header = index.data(ClipboardOverlayModel::IsHeaderRole).toBool();
    const int height =
        header ? ClipboardOverlayModel::kHeaderHeight : ClipboardOverlayModel::kRecordHeight;
    // kRowSpacing is added to each row, and paint places the cell half of it below the row's top,
    // so the gap is split above and below.
    return QSize(option.rect.width(), height + ClipboardOverlayWindow::kRowSpacing);
}

void ClipboardRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool header = index.data(ClipboardOverlayModel::IsHeaderRole).toBool();
    const QRect row = option.rect;
    const int height =
        header ? ClipboardOverlayModel::kHeaderHeight : ClipboardOverlayModel::kRecordHeight;
    const QRect cell(row.x(), row.y() + ClipboardOverlayWindow::kRowSpacing / 2,
                     std::max(row.width(), static_cast<int>(cellWidth_)), height);
    painter->setClipRect(row);
    if (header) {
        paintHeader(*painter, cell, index.data(ClipboardOverlayModel::HeaderRole).toString());
    } else {
        // The highlight covers the whole row, spacing included, and is painted first so the record
        // draws over it.
        if (option.state & QStyle::State_Selected) paintRowHighlight(*painter, row);
        paintRecord(*painter, cell, index);
    }
    painter->restore();
}

void ClipboardRowDelegate::paintHeader(QPainter& p, const QRect& cell, const QString& label) const {
    // The header label sits 12 px in from each side and 6 px below the cell's top, in a 14 px
    // line, at alpha 102.
    drawElided(p, QRect(cell.x() + 12, cell.y() + 6, cell.width() - 24, 14), label.toUpper(),
               style::font(10, QFont::DemiBold), QColor(255, 255, 255, 102));
}

void ClipboardRowDelegate::paintRecord(QPainter& p, const QRect& cell,
                                       const QModelIndex& index) const {
    const int x = cell.x();
    const int y = cell.y();
    const int w = cell.width();

    const QPixmap icon = iconFor(index.data(ClipboardOverlayModel::AppIconRole).toString());
    const QRect iconBox(x + 8, y + 10, 40, 40);
    // The icon keeps its aspect ratio inside the 40 × 40 box and is centred. A 64 × 32 icon scales
    // to 40 × 20 and is placed 10 px down in the box.
    const QSize scaled = icon.size().scaled(iconBox.size(), Qt::KeepAspectRatio);
    const QRect iconRect(iconBox.x() + (iconBox.width() - scaled.width()) / 2,
                         iconBox.y() + (iconBox.height() - scaled.height()) / 2, scaled.width(),
                         scaled.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(iconRect, icon);

    QFont timeFont = style::font(11);
    timeFont.setStyleHint(QFont::Monospace);
    // The time is right-aligned in a 56 px box ending 32 px before the cell's right edge.
    drawElided(p, QRect(x + w - 88, y + 10, 56, 18),
               index.data(ClipboardOverlayModel::TimeRole).toString(), timeFont,
               QColor(255, 255, 255, 115), Qt::AlignRight);
    // The name runs from x + 60 to 4 px short of the time box. For a 300 px cell it is 148 px
    // wide. The 40 px minimum can overlap the time in very narrow cells.
    drawElided(p, QRect(x + 60, y + 10, std::max(40, w - 152), 18),
               index.data(ClipboardOverlayModel::AppNameRole).toString(),
               style::font(12, QFont::Medium), Qt::white);
    // The preview line sits under both the name and the time, ending where the time box ends.
    drawElided(p, QRect(x + 60, y + 32, w - 92, 18),
               index.data(ClipboardOverlayModel::PreviewRole).toString(), style::font(11),
               QColor(255, 255, 255, 153));
}

// ---- ClipboardOverlayWindow

ClipboardOverlayWindow::ClipboardOverlayWindow(std::vector<ClipboardRecord> records,
                                               std::shared_ptr<ClipboardState> state,
                                               std::function<void(const ClipboardRecord&)> onSelect,
                                               std::function<void()> onClose, const QRect& frame,
                                               double cellWidth)
    : ListWindow(std::make_unique<ClipboardOverlayModel>(std::move(records), std::move(state),
                                                         std::move(onSelect), std::move(onClose)),
                 frame),
      rowDelegate_(cellWidth),
      filterButton_(this) {
    // Connected here, so any later filterMenuChanged refills the combo.
    connect(&model(), &ClipboardOverlayModel::filterMenuChanged, this,
            &ClipboardOverlayWindow::rebuildFilterMenu);
}

void ClipboardOverlayWindow::buildContent() {
    filterButton_.setGeometry(8, 6, width() - 16, 28);
    filterButton_.setFont(style::font(12));
    // With no focus policy, clicking the combo never takes keyboard focus.
    filterButton_.setFocusPolicy(Qt::NoFocus);
    filterButton_.setStyleSheet(QStringLiteral(
        "QComboBox { background: rgba(255, 255, 255, 38); color: white; border: none;"
        " border-radius: 8px; padding: 0 10px; }"
        "QComboBox::drop-down { border: none; width: 20px; }"
        "QComboBox QAbstractItemView { background: rgb(40, 41, 48); color: white;"
        " selection-background-color: rgba(88, 166, 255, 140); border: none; }"));
    // activated fires only on a user's choice, not on setCurrentIndex, so refilling the combo does
    // not filter again. A negative index is treated as "No filter".
    connect(&filterButton_, &QComboBox::activated, this, [this](int index) {
        model().filterChanged(index < 0 ? ClipboardOverlayModel::kNoFilter
                                        : filterButton_.itemText(index));
    });

    setupList(rowDelegate_,
              {QStringLiteral("Clipboard overlay"), QStringLiteral("Clipboard history"), 40});
    connect(tableView().verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ClipboardOverlayWindow::scrollViewDidScroll);
}

void ClipboardOverlayWindow::rebuildFilterMenu(const QStringList& items, int current) {
    // Clearing and refilling emit no activated signal, so the model is not asked to filter again.
    filterButton_.clear();
    filterButton_.addItems(items);
    filterButton_.setCurrentIndex(current);
}

void ClipboardOverlayWindow::scrollViewDidScroll() {
    const QScrollBar* bar = tableView().verticalScrollBar();
    const double visible = tableView().viewport()->height();
    // The content height is taken as the bar's maximum plus the viewport height. A maximum of 1600
    // with a 400 px viewport gives 2000, and at value 1460 there are 140 px below the view, under
    // 150, so a page is requested.
    model().scrolled(bar->maximum() + visible, visible, bar->value());
}

std::unique_ptr<Overlay> makeClipboardOverlay(ClipboardOverlayRequest request) {
    // The requested frame passes through overlayFrame before the window is built and handed to
    // openOverlay.
    return openOverlay(std::make_unique<ClipboardOverlayWindow>(
        std::move(request.records), std::move(request.clipboardState), std::move(request.onSelect),
        std::move(request.onClose), overlayFrame(request.frame), request.cellWidth));
}

}  // namespace mvapp
