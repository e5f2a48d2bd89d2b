// What the snippet overlay knows and decides, without any widget: the snippets, the rows the
// search leaves, the documentation popover and when it opens and closes; the selection, the keys
// and the pick come from the overlays' list model (kit/list_model). OverlayWindow draws it and
// forwards to it.
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <vector>

#include "bridge/records.hpp"
#include "kit/list_model.hpp"
#include "kit/scheduler.hpp"

namespace mvapp {

class OverlayModel : public ListModel {
    Q_OBJECT
  public:
    enum Role { NameRole = Qt::UserRole + 1, DescriptionRole };

    // Delays of the popover after the first selection and after each search.
    static constexpr std::chrono::milliseconds kSetupPopoverDelay{100};
    static constexpr std::chrono::milliseconds kFilterPopoverDelay{50};

    // `scheduler` runs the popover's delays; it outlives the model.
    OverlayModel(Scheduler& scheduler, std::vector<Template> templates,
                 std::function<void(const Template&)> onSelect, std::function<void()> onClose,
                 QObject* parent = nullptr);

    // Asked each time a popover could open; false means no popover is ever made.
    void setDocumentationEnabled(std::function<bool()> enabled);

    const std::vector<Template>& filteredTemplates() const { return filteredTemplates_; }
    // The row whose documentation the open popover shows, or -1 when none is open.
    int popoverRow() const { return popoverRow_; }

    void setup() override;
    void filterTemplates(const QString& searchText);
    void showDetailPopover(int row);
    // A row chosen with the mouse, or -1 for a click beside the rows, which leaves nothing
    // selected; the popover does not follow it.
    void selectRow(int row) override;
    // The window's keys: Escape also closes the popover, and the popover follows the arrows.
    bool windowKeyDown(Key key) override;
    // The search field's keys: the list's own.
    bool searchFieldKeyDown(Key key) { return keyDown(key); }
    // Closes the popover; delayed popover calls do nothing afterwards.
    void close() override;

  signals:
    // The window shows the popover beside `row` for filteredTemplates()[row].
    void popoverOpened(int row);
    void popoverClosed();

  private:
    int count() const override { return static_cast<int>(filteredTemplates_.size()); }
    QVariant rowData(int row, int role) const override;
    // Down and Up: the new row, clamped to the list; -1 for an empty list.
    int arrowTarget(Key key) const override;
    void pick(int row) override;
    void closePopover();
    void schedulePopover(std::chrono::milliseconds delay);

    Scheduler& scheduler_;
    std::vector<Template> templates_;
    std::vector<Template> filteredTemplates_;
    std::function<void(const Template&)> onSelect_;
    std::function<bool()> documentationEnabled_;
    int popoverRow_ = -1;
    bool closed_ = false;
};

}  // namespace mvapp
