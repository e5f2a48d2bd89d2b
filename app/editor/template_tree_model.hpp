// The snippet list as a two-level item model: the groups sorted by name, then (when there are
// ungrouped snippets) the "Without Group" section; under each, its snippets sorted by name.
// Names sort by Unicode code points after canonical composition, case-sensitive ("Docker" <
// "Git" < "docker"). QtCore only: the list view paints the rows.
#pragma once

#include <QAbstractItemModel>
#include <string>
#include <vector>

#include "bridge/records.hpp"

namespace mvapp {

class TemplateViewModel;

// Plain code-point order of the canonically composed texts.
bool snippetNameLess(const std::string& a, const std::string& b);

class TemplateTreeModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    enum class Kind { group, ungroupedSection, snippet };
    enum Role {
        KindRole = Qt::UserRole + 1,  // Kind as int
        CountRole,                    // header rows: the number of snippets under them
        TriggerRole,                  // snippet rows: the placeholder
        DescriptionRole,              // snippet rows: the description
        IsUserRole,                   // snippet rows: made by the user
        IdRole,                       // snippet rows: the id
        GroupNameRole,                // header rows: the group name ("" for the section)
    };

    explicit TemplateTreeModel(TemplateViewModel& model, QObject* parent = nullptr);

    // Rebuilds the rows from the view model (it does so on every change of the list).
    void rebuild();

    // The record of a snippet row; nullptr for a header row or an invalid index.
    const TemplateEdit* record(const QModelIndex& index) const;
    // The row of the snippet with this id (invalid when not listed).
    QModelIndex indexOfId(const std::string& id) const;
    // The header row of a group ("" for the "Without Group" section).
    QModelIndex indexOfGroup(const std::string& groupName, bool ungrouped = false) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    struct Section {
        Kind kind;
        std::string title;  // the group name, or "Without Group"
        std::vector<TemplateEdit> rows;
    };

    TemplateViewModel& model_;
    std::vector<Section> sections_;
};

}  // namespace mvapp
