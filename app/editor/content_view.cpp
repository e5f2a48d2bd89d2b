#include "editor/content_view.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "editor/editor_style.hpp"
#include "editor/empty_state_view.hpp"

namespace mvapp {
namespace {

struct SidebarTab {
    const char* title;
    const char* symbol;
    const char* key;
};

constexpr SidebarTab kTabs[] = {
    {"Main", "doc.text", "main"},
    {"Clipboard", "clipboard", "clipboard"},
    {"Account and sync", "person.circle", "account"},
    {"Settings", "gearshape", "settings"},
};

QFrame* verticalDivider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    line->setFixedWidth(1);
    line->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(style::separator().name()));
    return line;
}

// The application's symbol, drawn in the primary text colour like a template image.
QPixmap statusImage(int size, qreal ratio) {
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/StatusIcon.svg"));
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, size, size), style::primaryLabel());
    return pixmap;
}

}  // namespace

ContentView::ContentView(EditorContext context, EditorTabPanels panels, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), panels_(std::move(panels)) {
    setAccessibleName(QStringLiteral("Snippets Editor"));
    setAutoFillBackground(true);
    columns_ = new QHBoxLayout(this);
    columns_->setContentsMargins(0, 0, 0, 0);
    columns_->setSpacing(0);
    columns_->addWidget(makeSidebar());
    columns_->addWidget(verticalDivider());
    listDivider_ = verticalDivider();
    columns_->addWidget(listDivider_);
    detail_ = new QWidget;
    detailLayout_ = new QVBoxLayout(detail_);
    detailLayout_->setContentsMargins(0, 0, 0, 0);
    detailLayout_->setSpacing(0);
    columns_->addWidget(detail_, 1);
    rebuildTab();
}

ContentView::~ContentView() {
    // The tab's panel goes first: it may hold models that use the context.
    delete panel_.data();
    delete listColumn_.data();
}

QWidget* ContentView::makeSidebar() {
    auto* sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(200);
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 12);
    header->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(statusImage(22, devicePixelRatioF()));
    icon->setFixedSize(22, 22);
    header->addWidget(icon);
    auto* name = new QLabel(QStringLiteral("Morvantellix"));
    QFont nameFont = name->font();
    nameFont.setPixelSize(17);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    header->addWidget(name);
    header->addStretch();
    layout->addLayout(header);
    layout->addSpacing(16);

    for (const auto& tab : kTabs) {
        auto* button = new QPushButton(QString::fromUtf8(tab.title));
        button->setCheckable(true);
        button->setFlat(true);
        button->setAccessibleName(QString::fromUtf8(tab.title));
        const std::string key = tab.key;
        connect(button, &QPushButton::clicked, this, [this, key] { selectMenu(key); });
        sidebarButtons_[key] = button;
        layout->addWidget(button);
    }
    layout->addStretch();

    auto* version = new QLabel(QStringLiteral("Version 1.0"));
    QFont versionFont = version->font();
    versionFont.setPixelSize(13);
    version->setFont(versionFont);
    QPalette secondary = version->palette();
    secondary.setColor(QPalette::WindowText, style::secondaryLabel());
    version->setPalette(secondary);
    version->setAlignment(Qt::AlignCenter);
    version->setContentsMargins(0, 0, 0, 12);
    layout->addWidget(version);
    return sidebar;
}

QAbstractButton* ContentView::sidebarButton(const std::string& key) const {
    const auto it = sidebarButtons_.find(key);
    return it == sidebarButtons_.end() ? nullptr : it->second;
}

void ContentView::selectMenu(const std::string& key) {
    if (key == selectedMenu_) {
        for (auto& [k, button] : sidebarButtons_) button->setChecked(k == selectedMenu_);
        return;
    }
    selectedMenu_ = key;
    rebuildTab();
}

void ContentView::rebuildTab() {
    for (auto& [k, button] : sidebarButtons_) button->setChecked(k == selectedMenu_);
    // Leaving a tab discards its panel, with whatever it owns.
    delete panel_.data();
    delete listColumn_.data();
    if (selectedMenu_ == "main") {
        auto* column = new QWidget;
        column->setFixedWidth(300);
        listColumn_ = column;
        columns_->insertWidget(columns_->indexOf(listDivider_), column);
    }
    listDivider_->setVisible(selectedMenu_ == "main");
    std::unique_ptr<QWidget> panel = makePanel();
    if (!panel) panel = std::make_unique<QWidget>();
    panel_ = panel.release();
    detailLayout_->addWidget(panel_);
}

std::unique_ptr<QWidget> ContentView::makePanel() {
    if (selectedMenu_ == "main") {
        return std::make_unique<EmptyStateView>(
            QStringLiteral("No Snippet Selected"), QIcon(),
            QStringLiteral("Select a snippet from the list or create a new one"));
    }
    if (selectedMenu_ == "clipboard") {
        return panels_.clipboard ? panels_.clipboard(context_) : nullptr;
    }
    if (selectedMenu_ == "account") {
        return panels_.account ? panels_.account(context_) : nullptr;
    }
    return nullptr;
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    if (panels_.onShown) panels_.onShown(*this, context_);
    if (onShown_) onShown_();
}

}  // namespace mvapp
