// OverlayWindow: the floating snippet picker opened at the mouse when a trigger stands for
// several snippets: a search field over a list of the snippets (kit/list_window), with the
// documentation popover beside the selected row. Its decisions live in OverlayModel; this file
// draws and forwards.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <vector>

#include "bridge/records.hpp"
#include "detail_popover_window.hpp"
#include "kit/list_window.hpp"
#include "kit/scheduler.hpp"
#include "overlay_model.hpp"

namespace mvapp {

class OverlayWindow;

// The search field: Return, Escape and the arrows go to the overlay, other keys edit the text.
class CustomSearchField : public QLineEdit {
    Q_OBJECT
  public:
    explicit CustomSearchField(QWidget* parent = nullptr) : QLineEdit(parent) {}
    QPointer<OverlayWindow> overlayWindow;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Paints one row: the name, the description when the setting asks for it, and the selection
// as a soft rounded highlight.
class CustomTableRowView : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 56;
    static constexpr int kRowSpacing = 4;

    // `showDescription` is asked at each painting.
    explicit CustomTableRowView(std::function<bool()> showDescription, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), showDescription_(std::move(showDescription)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    std::function<bool()> showDescription_;
};

class OverlayWindow : public ListWindow {
    Q_OBJECT
  public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 400;

    // `scheduler` runs the popover's delays; it outlives the window.
    OverlayWindow(Scheduler& scheduler, std::vector<Template> templates,
                  std::function<void(const Template&)> onSelect, std::function<void()> onClose,
                  const QRect& frame);
    ~OverlayWindow() override;

    void filterTemplates(const QString& searchText) { model().filterTemplates(searchText); }

    OverlayModel& model() { return static_cast<OverlayModel&>(listModel()); }
    CustomSearchField& searchField() { return searchField_; }
    // The open popover, or nullptr.
    DetailPopoverWindow* detailPopover() const { return detailPopover_.get(); }

    // A key in the search field; false leaves it to the field's own editing.
    bool searchFieldKeyPressed(const QKeyEvent& event);

  protected:
    void buildContent() override;

  private:
    void openPopover(int row);
    void closePopover();

    CustomTableRowView rowDelegate_;
    CustomSearchField searchField_;
    std::unique_ptr<DetailPopoverWindow> detailPopover_;
    // Where the window was put on the screen.
    QRect frame_;
};

}  // namespace mvapp
