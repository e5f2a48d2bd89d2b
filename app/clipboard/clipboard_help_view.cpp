/*
 * Builds the clipboard help sheet from the fixed kItems table. A header shows the clipboard symbol
 * and the title. Each item then becomes a row with an accent-tinted symbol, a medium-weight title
 * and a dimmed, wrapped explanation. The Close button and Escape both call onClose, and neither
 * closes the sheet by itself, so the host must dismiss it.
 */
#include "clipboard/clipboard_help_view.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/editor_style.hpp"
#include "kit/symbols.hpp"

namespace mvapp {
namespace {

// Symbol names are looked up by symbolPixmap, and the titles and texts are read as UTF-8 when the
// rows are built.
struct HelpItem {
    const char* symbol;
    const char* title;
    const char* text;
};

// Rows appear in this order, and adding an entry here adds a row without any other change.
const HelpItem kItems[] = {
    {"keyboard", "Quick access via trigger",
     "Type :clip in any text field to instantly open the clipboard history overlay window."},
    {"cursorarrow.click", "Select a record",
     "Click or press Enter on a record in the overlay to paste it into the active text field."},
    {"arrow.up.arrow.down", "Navigate",
     "Use the arrow keys \u2191 \u2193 to navigate between records. Press Esc to close the "
     "overlay."},
    {"line.3.horizontal.decrease.circle", "Filter by app",
     "Use the app filter in the overlay or in the header above to show records from a specific "
     "application only."},
};

// The pixmap is rendered at the parent's device pixel ratio so the symbol stays sharp on
// high-density screens. `parent` is dereferenced, so it must not be null.
QLabel* symbolLabel(const QString& name, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(symbolPixmap(name, style::accent(), size, parent->devicePixelRatioF()));
    return label;
}

}  // namespace

ClipboardHelpView::ClipboardHelpView(std::function<void()> onClose, QWidget* parent)
    : SheetDialog(420, parent), onClose_(std::move(onClose)) {
    setWindowTitle(QStringLiteral("How to use clipboard history"));
    setAccessibleName(QStringLiteral("How to use clipboard history"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(20);

    auto* header = new QHBoxLayout;
    header->addWidget(symbolLabel(QStringLiteral("clipboard"), 32, this));
    auto* title = new QLabel(QStringLiteral("Clipboard History"), this);
    title->setFont(style::font(style::text::title2, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    column->addLayout(header);

    auto* items = new QVBoxLayout;
    items->setSpacing(12);
    for (const HelpItem& item : kItems) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        QLabel* symbol = symbolLabel(QString::fromUtf8(item.symbol), 18, this);
        // A fixed 24 px column keeps every title and text aligned, whatever the width of its
        // symbol.
        symbol->setFixedWidth(24);
        symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Top alignment keeps the symbol level with the item's title when the explanation wraps to
        // several lines.
        row->addWidget(symbol, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* itemTitle = new QLabel(QString::fromUtf8(item.title), this);
        itemTitle->setFont(style::font(style::text::body, QFont::Medium));
        auto* itemText = new QLabel(QString::fromUtf8(item.text), this);
        // Wrapping lets a long explanation add lines within the 420 px sheet instead of widening
        // it.
        itemText->setWordWrap(true);
        itemText->setFont(style::font(style::text::body));
        QPalette dim = itemText->palette();
        dim.setColor(QPalette::WindowText, style::secondaryLabel());
        itemText->setPalette(dim);
        texts->addWidget(itemTitle);
        texts->addWidget(itemText);
        row->addLayout(texts, 1);
        items->addLayout(row);
    }
    column->addLayout(items);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    // Making Close both default and auto-default lets Return activate it wherever focus rests in
    // the sheet.
    close->setDefault(true);
    close->setAutoDefault(true);
    close->setAccessibleName(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, [this] {
        if (onClose_) onClose_();
    });
    buttons->addWidget(close);
    column->addLayout(buttons);
}

// Escape goes to the same host action as Close, and the base reject() is skipped so the dialog
// does not close on its own.
void ClipboardHelpView::reject() {
    if (onClose_) onClose_();
}

}  // namespace mvapp
