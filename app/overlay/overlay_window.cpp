/*
 * Draws the snippet overlay and forwards its input to OverlayModel. Keys typed in the search field
 * go to the model first and fall back to ordinary editing, and each text change refilters the
 * model. The row delegate paints each row's name, plus its description when the setting is on. The
 * window creates the documentation popover on popoverOpened and destroys it on popoverClosed,
 * placing it from the frame the window was given, not from the window system's report.
 */
#include "overlay_window.hpp"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include "kit/editor_style.hpp"
#include "kit/placement.hpp"
#include "kit/settings_manager.hpp"

namespace mvapp {

// ---- CustomSearchField

void CustomSearchField::keyPressEvent(QKeyEvent* event) {
    // A null QPointer, meaning no overlay window, or a key the model declines falls back to
    // QLineEdit's own editing.
    if (!overlayWindow || !overlayWindow->searchFieldKeyPressed(*event))
        QLineEdit::keyPressEvent(event);
}

// ---- CustomTableRowView

void CustomTableRowView::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // save and restore bracket the font, pen and render-hint changes, since the painter is shared
    // with the view.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;

    // The highlight covers the whole row rect, spacing included.
    if (option.state & QStyle::State_Selected) paintRowHighlight(*painter, row);

    // The content: 56 high, centred in the row with its spacing.
    const QRect cell(row.x(), row.y() + kRowSpacing / 2, row.width(), kRowHeight);
    // The text has 16-pixel margins on each side: the name sits at cell y+12 with height 18 and
    // the description at y+32 with height 16, both inside the 56-pixel cell that starts 2 pixels
    // into the 60-pixel row.
    const int w = cell.width();

    const QFont nameFont = style::font(13, QFont::Medium);
    const QRect nameRect(cell.x() + 16, cell.y() + 12, w - 32, 18);
    painter->setFont(nameFont);
    painter->setPen(Qt::white);
    // Long names are cut with an ellipsis to fit the rect's width.
    painter->drawText(
        nameRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(nameFont).elidedText(index.data(OverlayModel::NameRole).toString(),
                                          Qt::ElideRight, nameRect.width()));

    // The setting is read at every paint, so a change shows at the next repaint.
    if (showDescription_ && showDescription_()) {
        const QFont descriptionFont = style::font(11);
        const QRect descriptionRect(cell.x() + 16, cell.y() + 32, w - 32, 16);
        painter->setFont(descriptionFont);
        painter->setPen(QColor(255, 255, 255, 153));
        painter->drawText(descriptionRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(descriptionFont)
                              .elidedText(index.data(OverlayModel::DescriptionRole).toString(),
                                          Qt::ElideRight, descriptionRect.width()));
    }
    painter->restore();
}

QSize CustomTableRowView::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Each row is 56 + 4 = 60 pixels high, and its width follows the view.
    return QSize(option.rect.width(), kRowHeight + kRowSpacing);
}

// ---- OverlayWindow

OverlayWindow::OverlayWindow(Scheduler& scheduler, std::vector<Template> templates,
                             std::function<void(const Template&)> onSelect,
                             std::function<void()> onClose, const QRect& frame)
    : ListWindow(std::make_unique<OverlayModel>(scheduler, std::move(templates),
                                                std::move(onSelect), std::move(onClose)),
                 frame),
      rowDelegate_([] { return SettingsManager::shared().showDescription(); }),
      searchField_(this),
      frame_(frame) {
    // The documentation setting is read each time a popover could open, not once.
    model().setDocumentationEnabled([] { return SettingsManager::shared().showDocumentation(); });
    connect(&model(), &OverlayModel::popoverOpened, this, &OverlayWindow::openPopover);
    connect(&model(), &OverlayModel::popoverClosed, this, &OverlayWindow::closePopover);
}

OverlayWindow::~OverlayWindow() {
    // The popover is reached only through detailPopover_, so it is closed here along with the
    // overlay.
    closePopover();
}

void OverlayWindow::buildContent() {
    searchField_.setGeometry(16, 24, width() - 32, 32);
    searchField_.setPlaceholderText(QStringLiteral("Search snippets..."));
    searchField_.setAccessibleName(searchField_.placeholderText());
    searchField_.setFont(style::font(14));
    searchField_.setAttribute(Qt::WA_MacShowFocusRect, false);
    searchField_.setFrame(false);
    searchField_.setStyleSheet(QStringLiteral(
        "QLineEdit { background: rgba(255, 255, 255, 38); color: white; border: none;"
        " border-radius: 8px; padding: 0 10px; selection-background-color: rgba(88, 166, 255, 140);"
        " selection-color: white; }"));
    QPalette fieldPalette = searchField_.palette();
    fieldPalette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 110));
    fieldPalette.setColor(QPalette::Text, Qt::white);
    searchField_.setPalette(fieldPalette);
    // Setting overlayWindow routes the field's key presses to searchFieldKeyPressed.
    searchField_.overlayWindow = this;
    connect(&searchField_, &QLineEdit::textChanged, this, &OverlayWindow::filterTemplates);

    setupList(rowDelegate_, {QStringLiteral("Snippet overlay"), QStringLiteral("Snippets"), 64,
                             /*uniformRows=*/true});
}

bool OverlayWindow::searchFieldKeyPressed(const QKeyEvent& event) {
    // overlayKeyOf reduces the event to the model's Key values.
    return model().searchFieldKeyDown(overlayKeyOf(event));
}

void OverlayWindow::openPopover(int row) {
    // Beside the row, kept on the overlay's screen. The row's place on the screen comes from
    // where the window was put, not from where the window system last reported it: openbox
    // first reports a window it has just shown at the place of the frame it wraps it in, before
    // it moves that frame there, and a popover placed from that would cover the search field.
    const QRect rowInView = tableView().visualRect(model().index(row));
    // mapTo gives the row's top-left in window coordinates, and adding frame_'s top-left puts it
    // on the screen. For example, (16, 124) in a window put at (300, 200) gives (316, 324).
    const QRect rowOnScreen(
        tableView().viewport()->mapTo(this, rowInView.topLeft()) + frame_.topLeft(),
        rowInView.size());
    const QRect frame = popoverBesideRow(
        rowOnScreen, frame_, QSize(DetailPopoverWindow::kWidth, DetailPopoverWindow::kHeight),
        availableAreaAt(frame_.center()));
    // showDetailPopover closes the old popover before emitting popoverOpened, so the earlier one
    // is already gone; the assignment would destroy it anyway.
    detailPopover_ = std::make_unique<DetailPopoverWindow>(frame);
    detailPopover_->setup(model().filteredTemplates()[static_cast<size_t>(row)]);
    detailPopover_->show();
}

void OverlayWindow::closePopover() {
    // Called both from popoverClosed and from the destructor; with no popover it does nothing.
    if (!detailPopover_) return;
    detailPopover_->close();
    detailPopover_.reset();
}

}  // namespace mvapp
