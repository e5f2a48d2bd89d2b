/*
 * Draws and drives the snippet list: a QTreeView over TemplateTreeModel whose rows are all painted
 * by TemplateRowDelegate. Headers show a chevron, symbol, title and count badge; snippets show a
 * symbol with name, trigger and description lines. Selection flows from the view model: a click or
 * keyboard move on a snippet calls setSelectedTemplate, and the view mirrors the model's selection
 * through showSelection. Open groups are saved by name before each model reset and reapplied after
 * it, and syncing_ keeps the view's own index changes from feeding back into the model.
 */
#include "editor/template_tree_view.hpp"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "editor/template_view_model.hpp"
#include "kit/editor_style.hpp"
#include "kit/symbols.hpp"

namespace mvapp {
namespace {

using Kind = TemplateTreeModel::Kind;

constexpr int kHeaderHeight = 32;
constexpr int kSpacing = 8;  // between the items of a row
constexpr int kSymbol = 16;

Kind kindOf(const QModelIndex& index) {
    return static_cast<Kind>(index.data(TemplateTreeModel::KindRole).toInt());
}

// The count badge: the number in caption size over a grey capsule, 4 px of padding around it.
void paintBadge(QPainter* p, const QRect& row, int count) {
    const QFont font = style::font(style::text::caption + 1);
    const QString text = QString::number(count);
    const QFontMetrics fm(font);
    // Adds 4 px above and below the text. The width is never less than the height, so a short
    // count sits in a circle. Example: text height 14 with "7" 7 px wide gives max(22, 19) = 22,
    // while "128" at 21 px gives 33.
    const int height = fm.height() + 8;
    const int width = std::max(height, fm.horizontalAdvance(text) + 8 + 4);
    // Right-aligned 8 px inside the row and centred vertically with a 1 px downward nudge; radius
    // height / 2 rounds the ends into a capsule.
    const QRect badge(row.right() - width - 8, row.center().y() - height / 2 + 1, width, height);
    QColor fill = style::systemGray();
    fill.setAlphaF(0.2);
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(badge, height / 2.0, height / 2.0);
    p->setFont(font);
    p->setPen(style::secondaryLabel());
    p->drawText(badge, Qt::AlignCenter, text);
}

}  // namespace

QSize TemplateRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    // Headers have a fixed height. Because rows differ in height, the view sets
    // setUniformRowHeights(false).
    if (kindOf(index) != Kind::snippet) return {option.rect.width(), kHeaderHeight};
    const QFontMetrics name(style::font(style::text::subheadline + 2));
    const QFontMetrics caption(style::font(style::text::caption + 1));
    // Three text lines (name, then trigger, then description) plus gaps and margins. Example: name
    // height 17 and caption height 14 give 2 + 17 + 2 + 28 + 2 + 2 + 6 = 59.
    return {option.rect.width(), 2 + name.height() + 2 + caption.height() * 2 + 2 + 2 + 6};
}

void TemplateRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(6, 1, -6, -1);
    const qreal dpr = p->device()->devicePixelRatioF();
    const Kind kind = kindOf(index);
    if (kind != Kind::snippet) {
        int x = r.left() + 4;
        if (kind == Kind::group) {
            // Only groups get a chevron. The ungrouped section is kept open by the view and has
            // none, yet the 14 px step below applies to both so their symbols line up.
            const bool open = option.state & QStyle::State_Open;
            const QPixmap chevron = symbolPixmap(
                open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                style::secondaryLabel(), 10, dpr);
            p->drawPixmap(x, r.center().y() - 5, chevron);
        }
        x += 14;
        const QPixmap symbol = symbolPixmap(
            kind == Kind::group ? QStringLiteral("folder") : QStringLiteral("doc.text"),
            style::accent(), kSymbol, dpr);
        p->drawPixmap(x, r.center().y() - kSymbol / 2, symbol);
        x += kSymbol + kSpacing;
        p->setFont(style::font(style::text::headline, QFont::DemiBold));
        p->setPen(style::primaryLabel());
        const int count = index.data(TemplateTreeModel::CountRole).toInt();
        // The title stops 48 px short of the right edge to leave room for the count badge, and is
        // elided when longer.
        const QRect title(x, r.top(), r.right() - x - 48, r.height());
        p->drawText(
            title, Qt::AlignVCenter | Qt::AlignLeft,
            p->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, title.width()));
        paintBadge(p, r, count);
        p->restore();
        return;
    }

    if (option.state & QStyle::State_Selected) {
        QColor fill = style::accent();
        fill.setAlphaF(0.35);
        p->setPen(Qt::NoPen);
        p->setBrush(fill);
        p->drawRoundedRect(r, 6, 6);
    } else if (option.state & QStyle::State_MouseOver) {
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(255, 255, 255, 14));
        p->drawRoundedRect(r, 6, 6);
    }
    const bool isUser = index.data(TemplateTreeModel::IsUserRole).toBool();
    // Snippet rows sit under their header, 8 px in from the header's text.
    int x = r.left() + 18 + 8;
    const QPixmap kindSymbol =
        symbolPixmap(isUser ? QStringLiteral("doc") : QStringLiteral("doc.text"),
                     isUser ? style::systemBlue() : style::systemGray(), kSymbol, dpr);
    p->drawPixmap(x, r.center().y() - kSymbol / 2, kindSymbol);
    x += kSymbol + kSpacing;
    int right = r.right() - 8;
    // User-made rows carry a person symbol at the right end, and the text width shrinks by its
    // size plus the spacing.
    if (isUser) {
        const int badge = 13;
        const QPixmap person =
            symbolPixmap(QStringLiteral("person.circle"), style::systemBlue(), badge, dpr);
        p->drawPixmap(right - badge, r.center().y() - badge / 2, person);
        right -= badge + kSpacing;
    }
    const int width = right - x;
    const QFont nameFont = style::font(style::text::subheadline + 2);
    const QFont captionFont = style::font(style::text::caption + 1);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics captionMetrics(captionFont);
    int y = r.top() + 4;
    p->setFont(nameFont);
    p->setPen(style::primaryLabel());
    p->drawText(QRect(x, y, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                nameMetrics.elidedText(index.data().toString(), Qt::ElideRight, width));
    y += nameMetrics.height() + 2;
    p->setFont(captionFont);
    p->setPen(style::secondaryLabel());
    p->drawText(QRect(x, y, width, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                captionMetrics.elidedText(index.data(TemplateTreeModel::TriggerRole).toString(),
                                          Qt::ElideRight, width));
    y += captionMetrics.height() + 2;
    // One line only: line breaks in a description would otherwise stack lines.
    QString description = index.data(TemplateTreeModel::DescriptionRole).toString();
    description.replace(QLatin1Char('\n'), QLatin1Char(' '));
    p->drawText(QRect(x, y, width, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                captionMetrics.elidedText(description, Qt::ElideRight, width));
    p->restore();
}

TemplateTreeView::TemplateTreeView(TemplateViewModel& model, QWidget* parent)
    : QTreeView(parent), model_(model), treeModel_(model) {
    setAccessibleName(QStringLiteral("Snippets"));
    setModel(&treeModel_);
    setItemDelegate(&delegate_);
    setHeaderHidden(true);
    // The tree draws no branch decoration or indent of its own; the delegate paints the chevron
    // and the snippet inset.
    setRootIsDecorated(false);
    setIndentation(0);
    setUniformRowHeights(false);
    // Needed so State_MouseOver reaches the delegate while no button is held.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Groups open and close only through activate on a single click.
    setExpandsOnDoubleClick(false);
    setItemsExpandable(true);
    // The list shows what lies behind it.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    viewport()->setAutoFillBackground(false);

    // A reset drops QTreeView's expansion state. Open groups are therefore captured by name while
    // the old indexes are still valid and reapplied afterwards, and the selection is mirrored
    // again for the same reason.
    connect(&treeModel_, &QAbstractItemModel::modelAboutToBeReset, this,
            &TemplateTreeView::rememberExpansion);
    connect(&treeModel_, &QAbstractItemModel::modelReset, this, [this] {
        restoreExpansion();
        showSelection();
    });
    connect(&model_, &TemplateViewModel::selectedTemplateChanged, this,
            &TemplateTreeView::showSelection);
    connect(this, &QAbstractItemView::clicked, this, &TemplateTreeView::activate);
    // syncing_ is true while showSelection moves the current index, so mirroring the model never
    // calls back into it.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // Keyboard moves select like clicks; headers are skipped over.
                if (!syncing_ && treeModel_.record(current)) activate(current);
            });
    // The tree model ran rebuild in its constructor, before these connections existed, so the
    // first layout is applied here. With expanded_ still empty, every group starts closed and the
    // ungrouped section starts open.
    restoreExpansion();
    showSelection();
}

std::set<std::string> TemplateTreeView::expandedGroups() const {
    std::set<std::string> out;
    for (int r = 0; r < treeModel_.rowCount(); ++r) {
        const QModelIndex i = treeModel_.index(r, 0);
        // Names come from GroupNameRole and the result is in std::set order; the ungrouped section
        // never appears.
        if (kindOf(i) == Kind::group && isExpanded(i)) {
            out.insert(i.data(TemplateTreeModel::GroupNameRole).toString().toStdString());
        }
    }
    return out;
}

void TemplateTreeView::setGroupExpanded(const std::string& groupName, bool expanded) {
    setExpanded(treeModel_.indexOfGroup(groupName), expanded);
}

void TemplateTreeView::rememberExpansion() {
    expanded_ = expandedGroups();
}

void TemplateTreeView::restoreExpansion() {
    for (int r = 0; r < treeModel_.rowCount(); ++r) {
        const QModelIndex i = treeModel_.index(r, 0);
        if (kindOf(i) == Kind::ungroupedSection) {
            setExpanded(i, true);  // a plain section: always open
        } else {
            const auto name = i.data(TemplateTreeModel::GroupNameRole).toString().toStdString();
            // A group absent before the reset, such as a newly created one, starts closed.
            setExpanded(i, expanded_.count(name) > 0);
        }
    }
}

void TemplateTreeView::showSelection() {
    syncing_ = true;
    const auto& selected = model_.selectedTemplate();
    const QModelIndex index = selected ? treeModel_.indexOfId(selected->id) : QModelIndex();
    // The selected record may have no row, for example after it was deleted; then both the
    // selection and the current index are cleared.
    if (index.isValid()) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    }
    syncing_ = false;
}

void TemplateTreeView::activate(const QModelIndex& index) {
    if (const TemplateEdit* record = treeModel_.record(index)) {
        // The view is not updated here: if the selection changed, selectedTemplateChanged triggers
        // showSelection.
        model_.setSelectedTemplate(*record);
        return;
    }
    if (kindOf(index) == Kind::group) setExpanded(index, !isExpanded(index));
    // A header click has just made the header current; this moves the current index back to the
    // selected snippet, or clears it.
    showSelection();
}

void TemplateTreeView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    // Emits once, on the first paint that has at least one top-level row; paints of an empty list
    // do not count.
    if (!painted_ && treeModel_.rowCount() > 0) {
        painted_ = true;
        emit firstPainted();
    }
}

}  // namespace mvapp
