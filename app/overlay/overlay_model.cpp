/*
 * Keeps the overlay's snippets and decides which rows show and when the documentation popover
 * opens or closes. filterTemplates rebuilds the filtered copy, resets the list model, selects row
 * 0 and schedules a delayed popover for that row. The arrow keys open the popover for the new row
 * directly. popoverRow_ records the open popover so popoverClosed is emitted once per opening, and
 * closed_ stops delayed popovers after close.
 */
#include "overlay_model.hpp"

#include <QPointer>
#include <algorithm>

namespace mvapp {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// filteredTemplates_ is copied from templates_ after the move, because templates_ is declared
// first. Documentation is enabled until setDocumentationEnabled replaces the default.
OverlayModel::OverlayModel(Scheduler& scheduler, std::vector<Template> templates,
                           std::function<void(const Template&)> onSelect,
                           std::function<void()> onClose, QObject* parent)
    : ListModel(std::move(onClose), parent),
      scheduler_(scheduler),
      templates_(std::move(templates)),
      filteredTemplates_(templates_),
      onSelect_(std::move(onSelect)),
      documentationEnabled_([] { return true; }) {}

void OverlayModel::setDocumentationEnabled(std::function<bool()> enabled) {
    documentationEnabled_ = std::move(enabled);
}

void OverlayModel::setup() {
    // With no snippets nothing is selected and no popover is scheduled.
    if (filteredTemplates_.empty()) return;
    setSelection(0);
    schedulePopover(kSetupPopoverDelay);
}

void OverlayModel::filterTemplates(const QString& searchText) {
    beginResetModel();
    if (searchText.isEmpty()) {
        filteredTemplates_ = templates_;
    } else {
        filteredTemplates_.clear();
        for (const Template& t : templates_) {
            // A case-insensitive substring of the name or the description keeps a snippet; for
            // example "mail" keeps one named "Email reply".
            if (qs(t.name).contains(searchText, Qt::CaseInsensitive) ||
                qs(t.description).contains(searchText, Qt::CaseInsensitive)) {
                filteredTemplates_.push_back(t);
            }
        }
    }
    // The old selection is dropped before the reset ends, since its row number indexed the
    // previous filtered list.
    dropSelection();
    endResetModel();

    if (filteredTemplates_.empty()) {
        // Nothing selected; an open popover stays as it is.
        setSelection(-1);
        return;
    }
    setSelection(0);
    // The delayed popover is always for row 0, the row just selected.
    schedulePopover(kFilterPopoverDelay);
}

void OverlayModel::pick(int row) {
    // A copy: the callback usually closes (and drops) the overlay.
    const Template chosen = filteredTemplates_[static_cast<size_t>(row)];
    if (onSelect_) onSelect_(chosen);
}

void OverlayModel::showDetailPopover(int row) {
    // An empty function counts as disabled.
    if (!documentationEnabled_ || !documentationEnabled_()) return;
    // The old popover closes first, so a row that is out of range or has no documentation still
    // leaves no popover open.
    closePopover();
    if (row < 0 || row >= static_cast<int>(filteredTemplates_.size())) return;
    if (filteredTemplates_[static_cast<size_t>(row)].doc.empty()) return;
    popoverRow_ = row;
    emit popoverOpened(row);
}

void OverlayModel::selectRow(int row) {
    // Any other unselectable row is ignored and leaves the selection unchanged.
    if (row == -1 || isSelectable(row)) setSelection(row);
}

bool OverlayModel::windowKeyDown(Key key) {
    switch (key) {
        case Key::Escape:
            closePopover();
            // The popover closes before the list handles Escape, which may close the overlay.
            return keyDown(key);
        case Key::Down:
        case Key::Up: {
            const int row = moveSelection(key);
            // moveSelection gives -1 for an empty list. The arrow key is consumed either way.
            if (row >= 0) showDetailPopover(row);
            return true;
        }
        case Key::Return:
        case Key::Other:
            return keyDown(key);
    }
    return false;
}

void OverlayModel::close() {
    closePopover();
    // closed_ is what the scheduled callbacks check.
    closed_ = true;
}

QVariant OverlayModel::rowData(int row, int role) const {
    const Template& t = filteredTemplates_[static_cast<size_t>(row)];
    switch (role) {
        case Qt::DisplayRole:
        case NameRole:
            return qs(t.name);
        case DescriptionRole:
            return qs(t.description);
        default:
            return {};
    }
}

int OverlayModel::arrowTarget(Key key) const {
    const int last = static_cast<int>(filteredTemplates_.size()) - 1;
    if (last < 0) return -1;
    // The row is clamped to the list. With 3 rows, Down from row 2 stays at 2 and Up from row 0
    // stays at 0. If selectedRow() is -1, both Down and Up give 0.
    return key == Key::Down ? std::min(selectedRow() + 1, last) : std::max(selectedRow() - 1, 0);
}

void OverlayModel::closePopover() {
    // No signal is sent when no popover is open, so repeated closes emit once.
    if (popoverRow_ < 0) return;
    popoverRow_ = -1;
    emit popoverClosed();
}

void OverlayModel::schedulePopover(std::chrono::milliseconds delay) {
    QPointer<OverlayModel> self(this);
    // The QPointer covers a model destroyed before the delay ends, and closed_ covers one that was
    // closed but still exists.
    scheduler_.after(delay, [self] {
        if (self && !self->closed_) self->showDetailPopover(0);
    });
}

}  // namespace mvapp
