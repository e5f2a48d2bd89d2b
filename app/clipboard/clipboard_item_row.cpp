/*
 * Draws one clipboard record as a fixed-height row and routes its menu choices to the host's
 * callbacks. setRecord fills the parts from a ClipboardRecord: IconView paints the decoded PNG or
 * a placeholder, PreviewLabel lays out at most two lines of preview, and two labels give the app
 * name and copy time. decodeIcon turns the stored Base64 into a pixmap, yielding a null pixmap on
 * any failure. The row paints its own rounded, bordered background. The three menu actions reach
 * the Actions callbacks through queued connections.
 */
#include "clipboard/clipboard_item_row.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/diag.hpp"
#include "clipboard/clipboard_tab_text.hpp"
#include "kit/editor_style.hpp"
#include "kit/sidebar_buttons.hpp"
#include "kit/symbols.hpp"

namespace mvapp {

// The 44 x 44 icon: the application's image scaled to fit in a rounded square, or the
// placeholder symbol on a faint rounded square.
class ClipboardItemRow::IconView : public QWidget {
  public:
    // Fixed to kIconSide in both directions. Mouse events pass through to the row underneath.
    explicit IconView(QWidget* parent) : QWidget(parent) {
        setFixedSize(kIconSide, kIconSide);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setIcon(const QPixmap& icon) {
        icon_ = icon;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        if (!icon_.isNull()) {
            // The clip path rounds the icon's corners to the same 8 px radius the placeholder
            // square uses.
            p.setClipPath(clip);
            // The image is scaled to fit while keeping its aspect ratio, then centered: a 64 x 32
            // image becomes 44 x 22, drawn 11 px from the top.
            const QSize fitted = icon_.size().scaled(size(), Qt::KeepAspectRatio);
            const QRect target(
                QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
            p.drawPixmap(target, icon_);
            return;
        }
        // Placeholder: the secondary label colour at 12 % opacity fills the rounded square.
        QColor fill = style::secondaryLabel();
        fill.setAlphaF(0.12f);
        p.fillPath(clip, fill);
        const QPixmap symbol = symbolPixmap(QStringLiteral("app.dashed"), style::secondaryLabel(),
                                            18, devicePixelRatioF());
        // The symbol is centered by its device-independent size, so a high-density pixmap is not
        // offset by its larger pixel size.
        const QSize s = symbol.deviceIndependentSize().toSize();
        p.drawPixmap((width() - s.width()) / 2, (height() - s.height()) / 2, symbol);
    }

  private:
    QPixmap icon_;
};

// The preview: at most two lines, the second cut with an ellipsis when more text follows.
class ClipboardItemRow::PreviewLabel : public QWidget {
  public:
    explicit PreviewLabel(QWidget* parent) : QWidget(parent) {
        setFont(style::font(style::text::subheadline));
        // An ignored horizontal policy stops long text from widening the row. The fixed height of
        // two line spacings leaves room for exactly two lines.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(fontMetrics().lineSpacing() * 2);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setText(const QString& text) {
        text_ = text;
        setAccessibleName(text);
        update();
    }
    const QString& text() const { return text_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(style::secondaryLabel());
        const QFontMetrics fm = fontMetrics();
        QTextLayout layout(text_, font());
        QTextOption option;
        // Breaking anywhere as a fallback lets a long unbroken string, such as a URL, still fill
        // both lines.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        for (int lineNo = 0; lineNo < 2; ++lineNo) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width());
            const int end = line.textStart() + line.textLength();
            // A second line that does not reach the end of the text is drawn by elision instead of
            // by the layout. At most 400 characters from its start are measured, so a huge
            // clipboard text costs little to elide.
            if (lineNo == 1 && end < text_.size()) {
                // The last line shown: the rest of the text, cut to the width.
                const QString rest =
                    fm.elidedText(text_.mid(line.textStart(), 400), Qt::ElideRight, width());
                p.drawText(QPointF(0, y + fm.ascent()), rest);
                break;
            }
            // A first line, or a second line that ends the text, is placed at the current y and
            // drawn by the layout.
            line.setPosition(QPointF(0, y));
            line.draw(&p, QPointF(0, 0));
            y += fm.lineSpacing();
        }
        layout.endLayout();
    }

  private:
    QString text_;
};

ClipboardItemRow::ClipboardItemRow(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setFixedHeight(kHeight);
    // The row draws its own rounded background, so it is not marked opaque and the corners outside
    // the rounded rect show the parent.
    setAttribute(Qt::WA_OpaquePaintEvent, false);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(12);

    icon_ = new IconView(this);
    row->addWidget(icon_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->setContentsMargins(0, 0, 0, 0);
    appName_ = new QLabel(this);
    appName_->setFont(style::font(style::text::subheadline, QFont::DemiBold));
    QPalette namePalette = appName_->palette();
    namePalette.setColor(QPalette::WindowText, style::primaryLabel());
    appName_->setPalette(namePalette);
    appName_->setTextFormat(Qt::PlainText);
    appName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    preview_ = new PreviewLabel(this);
    texts->addStretch(1);
    texts->addWidget(appName_);
    texts->addWidget(preview_);
    texts->addStretch(1);
    row->addLayout(texts, 1);

    auto* side = new QVBoxLayout;
    side->setSpacing(6);
    side->setContentsMargins(0, 0, 0, 0);
    time_ = new QLabel(this);
    time_->setFont(style::font(style::text::caption));
    QPalette timePalette = time_->palette();
    timePalette.setColor(QPalette::WindowText, style::secondaryLabel());
    time_->setPalette(timePalette);
    time_->setTextFormat(Qt::PlainText);
    time_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    time_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* menuButton = new MenuToolButton(this);
    // Kept as a plain QToolButton pointer, while the concrete MenuToolButton is used once more to
    // reach its actionsMenu.
    menuButton_ = menuButton;
    menuButton_->setText(QStringLiteral("\u22EE"));
    menuButton_->setFont(style::font(20, QFont::DemiBold));
    menuButton_->setFixedSize(28, 28);
    menuButton_->setAutoRaise(true);
    menuButton_->setAccessibleName(QStringLiteral("More actions"));
    menuButton_->setToolTip(QStringLiteral("More actions"));
    menuButton_->setCursor(Qt::PointingHandCursor);
    // The stylesheet hides the menu-indicator arrow, so only the vertical-ellipsis glyph shows.
    menuButton_->setStyleSheet(QStringLiteral(
        "QToolButton { border: none; background: transparent; color: rgba(235, 235, 245, 140); "
        "padding: 0; }"
        "QToolButton:hover { background: rgba(255, 255, 255, 20); border-radius: 6px; }"
        "QToolButton::menu-indicator { image: none; width: 0; }"));

    menu_ = menuButton->actionsMenu();
    menu_->setAccessibleName(QStringLiteral("More actions"));
    const QColor ink = style::primaryLabel();
    QAction* add = menu_->addAction(symbolIcon(QStringLiteral("plus.square"), ink, 16),
                                    QStringLiteral("Add to snippet"));
    QAction* save = menu_->addAction(symbolIcon(QStringLiteral("doc.on.clipboard"), ink, 16),
                                     QStringLiteral("Save to clipboard"));
    menu_->addSeparator();
    QAction* remove = menu_->addAction(symbolIcon(QStringLiteral("trash"), style::systemRed(), 16),
                                       QStringLiteral("Delete"));
    // The actions run after the menu has closed: one of them may take this row away.
    connect(
        add, &QAction::triggered, this,
        [this] {
            // Each callback is checked before the call, so an empty member of Actions makes its
            // menu item do nothing.
            if (actions_.onAddToSnippet) actions_.onAddToSnippet();
        },
        Qt::QueuedConnection);
    connect(
        save, &QAction::triggered, this,
        [this] {
            if (actions_.onSaveToClipboard) actions_.onSaveToClipboard();
        },
        Qt::QueuedConnection);
    connect(
        remove, &QAction::triggered, this,
        [this] {
            if (actions_.onDelete) actions_.onDelete();
        },
        Qt::QueuedConnection);

    side->addStretch(1);
    side->addWidget(time_, 0, Qt::AlignRight);
    side->addWidget(menuButton_, 0, Qt::AlignRight);
    side->addStretch(1);
    row->addLayout(side);
}

ClipboardItemRow::ClipboardItemRow(const ClipboardRecord& record, Actions actions, QWidget* parent)
    : ClipboardItemRow(std::move(actions), parent) {
    setRecord(record);
}

void ClipboardItemRow::setRecord(const ClipboardRecord& record, const QPixmap& icon) {
    recordId_ = record.id;
    // The placeholder flag follows the pixmap passed in: a null pixmap means the placeholder
    // symbol is painted.
    placeholder_ = icon.isNull();
    icon_->setIcon(icon);
    const QString name = QString::fromStdString(record.appName);
    appName_->setText(name);
    // The preview and time texts are formatted by clipboardPreviewText and clipboardTimeLabel; the
    // row does no formatting of its own.
    preview_->setText(clipboardPreviewText(record.text));
    time_->setText(clipboardTimeLabel(record.createdAt));
    // The row's accessible name is the application name, the same text the name label shows.
    setAccessibleName(name);
}

void ClipboardItemRow::setRecord(const ClipboardRecord& record) {
    setRecord(record, decodeIcon(record.appIcon));
}

QPixmap ClipboardItemRow::decodeIcon(const std::string& base64) {
    // With AbortOnBase64DecodingErrors any invalid character makes the decoding fail, and the
    // failure is then treated as empty data.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(base64),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray data = decoded ? *decoded : QByteArray();
    // The byte count is printed on every call, including 0 for empty or invalid input.
    mv::print_line("IconData:" + std::to_string(data.size()));
    if (data.isEmpty()) return {};
    QImage image;
    // The format is forced to PNG, so data in any other image format gives a null pixmap.
    if (!image.loadFromData(data, "PNG")) return {};
    return QPixmap::fromImage(image);
}

QString ClipboardItemRow::appNameText() const {
    return appName_->text();
}

QString ClipboardItemRow::previewText() const {
    return preview_->text();
}

QString ClipboardItemRow::timeText() const {
    return time_->text();
}

void ClipboardItemRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px border on pixel centres, so it is drawn crisp and not cut
    // off at the widget's edges.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 10, 10);
    // The background uses the selected-fill colour with 10 px corners, under a grey border at 15 %
    // opacity.
    p.fillPath(path, style::selectedFill());
    QColor border(128, 128, 128);
    border.setAlphaF(0.15f);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
}

}  // namespace mvapp
