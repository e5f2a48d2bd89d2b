/*
 * Builds the settings screen as a title above a scroll area holding two switch rows and a pair of
 * sort choices, separated by inset lines. No control keeps its own value: each reads and writes
 * SettingsManager::shared() through callbacks, and a click stores the new value and then
 * refreshes, so the control is set from the store again. SettingsView::refresh drives the rows'
 * refresh and picks the sort choice. It runs after construction, on every show and whenever the
 * window becomes active.
 */
#include "editor/settings_view.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "editor/toggle_switch.hpp"
#include "kit/editor_style.hpp"
#include "kit/settings_manager.hpp"
#include "kit/symbols.hpp"

namespace mvapp {
namespace {

// sizeHint and paintEvent share these sizes, so what is drawn fits the hinted size.
constexpr int kSymbol = 14;
constexpr int kSymbolGap = 6;
// Padding inside a sort option's frame: 12 left and right of the content, 6 above and below.
constexpr int kOptionPadH = 12;
constexpr int kOptionPadV = 6;

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// Plain text, so a title with markup characters is shown as written.
QLabel* makeLabel(const QString& text, int pixelSize, const QColor& color, QWidget* parent,
                  QFont::Weight weight = QFont::Normal) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style::font(pixelSize, weight));
    setTextColor(label, color);
    return label;
}

// `widget` inside a box with the given padding.
QWidget* padded(QWidget* widget, const QMargins& padding, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    layout->addWidget(widget);
    return box;
}

// A separator line with its leading 20 points left empty.
class InsetDivider : public QWidget {
  public:
    explicit InsetDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

  protected:
    // Fills a one-pixel line from x 20 to the right edge: a widget 300 wide gets 280 pixels of
    // separator.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(20, 0, width() - 20, 1), style::separator());
    }
};

}  // namespace

// Shown in capitals, but the accessible name keeps the title as passed in.
SectionHeader::SectionHeader(const QString& title, QWidget* parent)
    : QLabel(title.toUpper(), parent) {
    setTextFormat(Qt::PlainText);
    setFont(style::font(13, QFont::DemiBold));
    setTextColor(this, style::secondaryLabel());
    setAccessibleName(title);
}

SettingRow::SettingRow(const QString& title, const QString& subtitle, std::function<bool()> read,
                       std::function<void(bool)> write, QWidget* parent)
    : QWidget(parent), read_(std::move(read)), write_(std::move(write)) {
    // Padded 20 left and right, 12 above and below; the stretch pushes the switch to the right
    // edge.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 12, 20, 12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(makeLabel(title, 13, style::primaryLabel(), this));
    texts->addWidget(makeLabel(subtitle, 11, style::secondaryLabel(), this));
    row->addLayout(texts);
    row->addStretch(1);
    toggle_ = new ToggleSwitch(this);
    toggle_->setAccessibleName(title);
    toggle_->setAccessibleDescription(subtitle);
    row->addWidget(toggle_, 0, Qt::AlignVCenter);
    // A click writes the new state and then reads it back, so the switch ends up showing what the
    // store holds, even when the write did not take.
    connect(toggle_, &ToggleSwitch::clicked, this, [this](bool on) {
        if (write_) write_(on);
        refresh();
    });
    // The starting position comes from the store, not from the switch's default.
    refresh();
}

void SettingRow::refresh() {
    if (!read_) return;
    // The switch's signals are blocked while it is set from the store, so showing a value is not
    // taken for a user edit.
    const QSignalBlocker quiet(toggle_);
    toggle_->setChecked(read_());
}

SortOption::SortOption(const QString& title, QWidget* parent)
    : SelectableButton(Announce::check, parent) {
    setUpTitle(title);
    setCursor(Qt::PointingHandCursor);
    setFont(style::font(12));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Width is both paddings plus symbol, gap and title: a 60-pixel title gives 24 + 14 + 6 + 60 =
// 104. Height is 12 plus the taller of the symbol and one text line.
QSize SortOption::sizeHint() const {
    const QFontMetrics metrics(font());
    const int content = std::max(kSymbol, metrics.height());
    return QSize(2 * kOptionPadH + kSymbol + kSymbolGap + metrics.horizontalAdvance(text()),
                 2 * kOptionPadV + content);
}

void SortOption::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    // Inset by half a pixel, so the one-pixel border falls on whole pixels inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 6, 6);
    QColor fill = style::accent();
    fill.setAlphaF(0.1f);
    if (selected) p.fillPath(shape, fill);
    QColor border = selected ? style::accent() : style::secondaryLabel();
    // An unselected border keeps 30 percent of the secondary color's opacity; keyboard focus
    // widens the pen to 2.
    if (!selected) border.setAlphaF(border.alphaF() * 0.3f);
    p.setPen(QPen(border, style::showsFocusRing(this) ? 2 : 1));
    p.drawPath(shape);

    const QString symbol =
        selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
    const QColor symbolColor = selected ? style::accent() : style::secondaryLabel();
    // The symbol is centered vertically: an option 27 high puts it at top 6. The title starts at x
    // 32 and ends at the right padding.
    const int top = (height() - kSymbol) / 2;
    p.drawPixmap(kOptionPadH, top, symbolPixmap(symbol, symbolColor, kSymbol, devicePixelRatioF()));
    p.setPen(selected ? style::primaryLabel() : style::secondaryLabel());
    p.setFont(font());
    const QRect textRect(kOptionPadH + kSymbol + kSymbolGap, 0,
                         width() - 2 * kOptionPadH - kSymbol - kSymbolGap, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
}

SettingsView::SettingsView(QWidget* parent) : QWidget(parent) {
    auto& settings = SettingsManager::shared();
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* title =
        makeLabel(QStringLiteral("Settings"), style::text::title, style::primaryLabel(), this);
    root->addWidget(padded(title, QMargins(24, 16, 24, 16), this));

    // The content follows the viewport's width and never scrolls sideways. Neither viewport nor
    // content fills its background, so the screen's background shows through.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 8, 0, 0);
    stack->setSpacing(0);

    const auto section = [content](const QString& title) {
        return padded(new SectionHeader(title, content), QMargins(20, 16, 20, 8), content);
    };
    stack->addWidget(section(QStringLiteral("Display")));
    descriptionRow_ = new SettingRow(
        QStringLiteral("Show Description"),
        QStringLiteral("Display snippet descriptions in results"),
        [&settings] { return settings.showDescription(); },
        [&settings](bool on) { settings.setShowDescription(on); }, content);
    stack->addWidget(descriptionRow_);
    stack->addWidget(new InsetDivider(content));
    documentationRow_ = new SettingRow(
        QStringLiteral("Show Documentation"), QStringLiteral("Display documentation for snippets"),
        [&settings] { return settings.showDocumentation(); },
        [&settings](bool on) { settings.setShowDocumentation(on); }, content);
    stack->addWidget(documentationRow_);
    stack->addWidget(new InsetDivider(content));

    stack->addWidget(section(QStringLiteral("Sorting")));
    auto* sortBlock = new QVBoxLayout;
    sortBlock->setContentsMargins(20, 12, 20, 12);
    sortBlock->setSpacing(12);
    sortBlock->addWidget(
        makeLabel(QStringLiteral("Sort snippets by"), 13, style::primaryLabel(), content));
    auto* options = new QHBoxLayout;
    options->setSpacing(16);
    lastUsed_ = new SortOption(QStringLiteral("Last Used"), content);
    dateCreated_ = new SortOption(QStringLiteral("Date Created"), content);
    options->addWidget(lastUsed_, 0, Qt::AlignVCenter);
    options->addWidget(dateCreated_, 0, Qt::AlignVCenter);
    options->addStretch(1);
    sortBlock->addLayout(options);
    stack->addLayout(sortBlock);
    stack->addWidget(new InsetDivider(content));
    // The stretch keeps every block at the top when the viewport is taller than the content.
    stack->addStretch(1);
    // The sort choices only store the choice and refresh; their selected look comes from refresh
    // reading the store back.
    connect(lastUsed_, &SortOption::clicked, this, [this, &settings] {
        settings.setSortByLastUsed(true);
        refresh();
    });
    connect(dateCreated_, &SortOption::clicked, this, [this, &settings] {
        settings.setSortByLastUsed(false);
        refresh();
    });

    scroll->setWidget(content);
    root->addWidget(scroll, 1);
    refresh();
}

void SettingsView::refresh() {
    descriptionRow_->refresh();
    documentationRow_->refresh();
    // Exactly one option is selected: "Last Used" when the stored flag is true, otherwise "Date
    // Created".
    const bool byLastUse = SettingsManager::shared().sortByLastUsed();
    lastUsed_->setSelected(byLastUse);
    dateCreated_->setSelected(!byLastUse);
}

void SettingsView::showEvent(QShowEvent* event) {
    // Reading the store again on each show picks up changes made while the screen was hidden.
    QWidget::showEvent(event);
    refresh();
}

void SettingsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Coming back to the window shows what was changed meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) refresh();
}

}  // namespace mvapp
