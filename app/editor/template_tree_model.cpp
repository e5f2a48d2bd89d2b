/*
 * Turns the view model's snippet list into a two-level Qt item model. rebuild copies the grouped
 * and ungrouped records into sections_, sorts them and resets the model; it runs at construction
 * and again on every templatesChanged. Each index encodes its level in its internal id, so index,
 * parent, rowCount, data, flags and record all decode one scheme. Indexes and record pointers go
 * stale after each rebuild, because sections_ is cleared and refilled.
 */
#include "editor/template_tree_model.hpp"

#include <QString>
#include <algorithm>

#include "editor/template_view_model.hpp"

namespace mvapp {
namespace {

// Internal ids: 0 marks a header row; a snippet row carries its section's number + 1.
constexpr quintptr kHeader = 0;

}  // namespace

TemplateTreeModel::TemplateTreeModel(TemplateViewModel& model, QObject* parent)
    : QAbstractItemModel(parent), model_(model) {
    connect(&model_, &TemplateViewModel::templatesChanged, this, &TemplateTreeModel::rebuild);
    // Fills sections_ before any view attaches, so a view set on this model sees the rows at once.
    rebuild();
}

namespace {

// The comparison key of a name: its code points after canonical composition.
QList<uint> sortKey(const std::string& text) {
    // NFC turns a precomposed "é" (U+00E9) and "e" followed by U+0301 into the same single code
    // point, so the two spellings compare equal; case is not folded.
    return QString::fromStdString(text).normalized(QString::NormalizationForm_C).toUcs4();
}

// Sorts `items` by the key of each, computing every key once.
template <typename T, typename KeyOf>
void sortByKey(std::vector<T>& items, KeyOf keyOf) {
    std::vector<std::pair<QList<uint>, size_t>> keys;
    keys.reserve(items.size());
    // Each key is paired with its item's original position, so the stable sort keeps equal keys in
    // their incoming order and the move below can pull each item from its old slot.
    for (size_t i = 0; i < items.size(); ++i) keys.emplace_back(sortKey(keyOf(items[i])), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& x, const auto& y) {
        return std::lexicographical_compare(x.first.begin(), x.first.end(), y.first.begin(),
                                            y.first.end());
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const auto& [key, i] : keys) sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
}

}  // namespace

bool snippetNameLess(const std::string& a, const std::string& b) {
    const QList<uint> left = sortKey(a);
    const QList<uint> right = sortKey(b);
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

void TemplateTreeModel::rebuild() {
    beginResetModel();
    sections_.clear();
    // groupedTemplates returns a map by value and the loop binds to that temporary, so its vectors
    // can be moved rather than copied.
    for (auto& [name, rows] : model_.groupedTemplates()) {
        sections_.push_back({Kind::group, name, std::move(rows)});
    }
    // Groups are re-sorted by code point rather than kept in the map's byte order. Only the groups
    // are sorted here: the ungrouped section is appended afterwards, so it always comes last
    // whatever its title.
    sortByKey(sections_, [](const Section& s) -> const std::string& { return s.title; });
    auto ungrouped = model_.ungroupedTemplates();
    if (!ungrouped.empty()) {
        sections_.push_back({Kind::ungroupedSection, "Without Group", std::move(ungrouped)});
    }
    // The rows of every section are sorted, the ungrouped one included; groupedTemplates hands
    // them over in list order.
    for (auto& section : sections_) {
        sortByKey(section.rows, [](const TemplateEdit& t) -> const std::string& { return t.name; });
    }
    endResetModel();
}

const TemplateEdit* TemplateTreeModel::record(const QModelIndex& index) const {
    // Header rows carry id 0 and own no record. A snippet row in section s carries s + 1, so
    // subtracting one recovers the section.
    if (!index.isValid() || index.internalId() == kHeader) return nullptr;
    const auto& section = sections_[index.internalId() - 1];
    // The row check keeps a stale index from reading past the section's rows.
    if (index.row() < 0 || index.row() >= static_cast<int>(section.rows.size())) return nullptr;
    return &section.rows[index.row()];
}

QModelIndex TemplateTreeModel::indexOfId(const std::string& id) const {
    for (size_t s = 0; s < sections_.size(); ++s) {
        const auto& rows = sections_[s].rows;
        for (size_t r = 0; r < rows.size(); ++r) {
            // A linear scan over all sections in which the first row with the id wins. Its
            // internal id s + 1 lets parent() map it back to header row s.
            if (rows[r].id == id) return createIndex(static_cast<int>(r), 0, s + 1);
        }
    }
    return {};
}

QModelIndex TemplateTreeModel::indexOfGroup(const std::string& groupName, bool ungrouped) const {
    for (size_t s = 0; s < sections_.size(); ++s) {
        const bool isSection = sections_[s].kind == Kind::ungroupedSection;
        // With ungrouped set, the name is ignored and the ungrouped section matches. Otherwise
        // only a group with that exact title matches, even one titled "Without Group".
        if (ungrouped ? isSection : (!isSection && sections_[s].title == groupName)) {
            return createIndex(static_cast<int>(s), 0, kHeader);
        }
    }
    return {};
}

QModelIndex TemplateTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) {
        if (row >= static_cast<int>(sections_.size())) return {};
        return createIndex(row, 0, kHeader);
    }
    // Snippet rows have no children; only a header can be a parent.
    if (parent.internalId() != kHeader) return {};
    const auto& section = sections_[parent.row()];
    if (row >= static_cast<int>(section.rows.size())) return {};
    return createIndex(row, 0, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex TemplateTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kHeader) return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kHeader);
}

int TemplateTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(sections_.size());
    if (parent.internalId() != kHeader) return 0;
    return static_cast<int>(sections_[parent.row()].rows.size());
}

int TemplateTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant TemplateTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (index.internalId() == kHeader) {
        const auto& section = sections_[index.row()];
        switch (role) {
            case Qt::DisplayRole:
                return QString::fromStdString(section.title);
            case Qt::AccessibleTextRole:
                // Example: a group "Git" with 3 snippets reads "Git, 3 snippets".
                return QString::fromStdString(section.title) +
                       QStringLiteral(", %1 snippets").arg(section.rows.size());
            case KindRole:
                return static_cast<int>(section.kind);
            case CountRole:
                return static_cast<int>(section.rows.size());
            case GroupNameRole:
                // Empty for the ungrouped section, so callers can tell it from a group by this
                // role alone.
                return section.kind == Kind::group ? QString::fromStdString(section.title)
                                                   : QString();
            default:
                return {};
        }
    }
    const TemplateEdit* t = record(index);
    if (!t) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return QString::fromStdString(t->name);
        case KindRole:
            return static_cast<int>(Kind::snippet);
        case TriggerRole:
            return QString::fromStdString(t->placeholder);
        case DescriptionRole:
            return QString::fromStdString(t->description);
        case IsUserRole:
            return t->isUser;
        case IdRole:
            return QString::fromStdString(t->id);
        default:
            return {};
    }
}

Qt::ItemFlags TemplateTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Headers are enabled but not selectable, so the selection can only land on a snippet.
    if (index.internalId() == kHeader) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace mvapp
