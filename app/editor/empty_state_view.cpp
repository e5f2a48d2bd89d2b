/*
 * Lays out a centred column: an optional 44-pixel symbol, a bold title at 1.4 times the default
 * size, and a description in the secondary colour. Stretches above and below centre the column
 * vertically. Title and description also serve as the accessible name and description.
 */
#include "editor/empty_state_view.hpp"

#include <QVBoxLayout>

#include "kit/editor_style.hpp"

namespace mvapp {

EmptyStateView::EmptyStateView(const QString& title, const QIcon& symbol,
                               const QString& description, QWidget* parent)
    : QWidget(parent), title_(new QLabel(title)), description_(new QLabel(description)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addStretch();
    // A null icon adds no image row, so the title moves to the top of the centred block.
    if (!symbol.isNull()) {
        auto* image = new QLabel;
        image->setPixmap(symbol.pixmap(44, 44));
        image->setAlignment(Qt::AlignCenter);
        layout->addWidget(image);
    }
    QFont titleFont = title_->font();
    // Example: a 10-point default font becomes 14 points.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    layout->addWidget(title_);
    QPalette secondary = description_->palette();
    secondary.setColor(QPalette::WindowText, style::secondaryLabel());
    description_->setPalette(secondary);
    description_->setAlignment(Qt::AlignCenter);
    description_->setWordWrap(true);
    layout->addWidget(description_);
    layout->addStretch();
    setAccessibleName(title);
    setAccessibleDescription(description);
}

}  // namespace mvapp
