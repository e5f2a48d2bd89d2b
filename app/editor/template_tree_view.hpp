// TemplateTreeView: the snippet list of the "main" tab. Groups (collapsed at first) with a folder
// symbol and a count badge, then the "Without Group" section; snippet rows with their kind symbol
// (user-made in blue, built-in in grey), name, trigger and one line of description. A click on a
// snippet sets the model's selection; the row shows selected while the selection is that record.
#pragma once

#include <QStyledItemDelegate>
#include <QTreeView>
#include <set>
#include <string>

#include "editor/template_tree_model.hpp"

namespace mvapp {

class TemplateViewModel;

class TemplateRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TemplateTreeView : public QTreeView {
    Q_OBJECT
  public:
    explicit TemplateTreeView(TemplateViewModel& model, QWidget* parent = nullptr);

    TemplateTreeModel& treeModel() { return treeModel_; }
    // The group names (in list order) that are open.
    std::set<std::string> expandedGroups() const;
    void setGroupExpanded(const std::string& groupName, bool expanded);

  signals:
    // The first rows were painted (for the opening benchmark).
    void firstPainted();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void rememberExpansion();
    void restoreExpansion();
    void showSelection();
    void activate(const QModelIndex& index);

    TemplateViewModel& model_;
    TemplateTreeModel treeModel_;
    TemplateRowDelegate delegate_;
    std::set<std::string> expanded_;
    bool painted_ = false;
    bool syncing_ = false;
};

}  // namespace mvapp
