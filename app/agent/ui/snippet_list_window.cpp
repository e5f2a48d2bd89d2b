/*
 * Shows the request's snippet names as a frameless, always-on-top list placed at the request's
 * frame, with keyboard focus taken at once. Activating an item or pressing Return hands the
 * selected snippet to the request's onSelect. Escape calls onClose instead. close() only marks the
 * window closed and hides it, after which a pick does nothing.
 */
#include "agent/ui/snippet_list_window.hpp"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace mvapp {

SnippetListWindow::SnippetListWindow(SnippetOverlayRequest request)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      request_(std::move(request)),
      list_(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("Snippets"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(list_);
    for (const auto& t : request_.templates) list_->addItem(QString::fromStdString(t.name));
    // Preselecting the first row lets Return pick without arrow keys; with no templates the
    // current row stays -1 and pick() returns early.
    if (list_->count() > 0) list_->setCurrentRow(0);
    connect(list_, &QListWidget::itemActivated, this, [this] { pick(); });
    const Rect& f = request_.frame;
    setGeometry(static_cast<int>(f.x), static_cast<int>(f.y), static_cast<int>(f.width),
                static_cast<int>(f.height));
    show();
    raise();
    activateWindow();
    list_->setFocus();
}

void SnippetListWindow::close() {
    closed_ = true;
    hide();
}

void SnippetListWindow::pick() {
    const int row = list_->currentRow();
    if (closed_ || row < 0 || row >= static_cast<int>(request_.templates.size())) return;
    // The callback closes this window; copy what it needs first.
    const Template chosen = request_.templates[static_cast<size_t>(row)];
    auto onSelect = request_.onSelect;
    if (onSelect) onSelect(chosen);
}

void SnippetListWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            pick();
            return;
        case Qt::Key_Escape:
            if (auto onClose = request_.onClose) onClose();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

}  // namespace mvapp
