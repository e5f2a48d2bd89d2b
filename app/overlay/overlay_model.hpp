// What the snippet overlay knows and decides, without any widget: the snippets, the rows the
// search leaves, the selected row, the keys of the window and of its search field, the pick, and
// when the documentation popover opens and closes. OverlayWindow draws it and forwards to it.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <chrono>
#include <functional>
#include <vector>

#include "bridge/records.hpp"
#include "kit/overlay_keys.hpp"
#include "kit/scheduler.hpp"

namespace mvapp {

class OverlayModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { NameRole = Qt::UserRole + 1, DescriptionRole };
    // The keys the overlay handles itself; every other key is Other.
    using Key = OverlayKey;

    // Delays of the popover after the first selection and after each search.
    static constexpr std::chrono::milliseconds kSetupPopoverDelay{100};
    static constexpr std::chrono::milliseconds kFilterPopoverDelay{50};

    // `scheduler` runs the popover's delays; it outlives the model.
    OverlayModel(Scheduler& scheduler, std::vector<Template> templates,
                 std::function<void(const Template&)> onSelect, std::function<void()> onClose,
                 QObject* parent = nullptr);

    // Asked each time a popover could open; false means no popover is ever made.
    void setDocumentationEnabled(std::function<bool()> enabled);

    const std::vector<Template>& templates() const { return templates_; }
    const std::vector<Template>& filteredTemplates() const { return filteredTemplates_; }
    int selectedRow() const { return selectedRow_; }
    // The row whose documentation the open popover shows, or -1 when none is open.
    int popoverRow() const { return popoverRow_; }

    // The first selection, once the window is built.
    void setup();
    void filterTemplates(const QString& searchText);
    // Return or a double click: the clicked row when there is one, otherwise the selected row.
    void itemSelected(int clickedRow = -1);
    void showDetailPopover(int row);
    // A row chosen with the mouse, or -1 for a click beside the rows, which leaves nothing
    // selected; the popover does not follow it.
    void selectRow(int row);
    // True when the key was handled; false leaves it to the inherited handling.
    bool windowKeyDown(Key key);
    bool searchFieldKeyDown(Key key);
    // Closes the popover; delayed popover calls do nothing afterwards.
    void close();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  signals:
    // The selection is now `row` alone (-1: nothing selected).
    void selectionChanged(int row);
    void scrollToRowRequested(int row);
    // The window shows the popover beside `row` for filteredTemplates()[row].
    void popoverOpened(int row);
    void popoverClosed();

  private:
    // Down and Up: the new row, clamped to the list (not checked for an empty list).
    int arrowTarget(Key key) const;
    void setSelection(int row);
    void closePopover();
    void schedulePopover(std::chrono::milliseconds delay);

    std::vector<Template> templates_;
    std::vector<Template> filteredTemplates_;
    std::function<void(const Template&)> onSelect_;
    std::function<void()> onClose_;
    Scheduler& scheduler_;
    std::function<bool()> documentationEnabled_;
    int selectedRow_ = -1;
    int popoverRow_ = -1;
    bool closed_ = false;
};

}  // namespace mvapp
