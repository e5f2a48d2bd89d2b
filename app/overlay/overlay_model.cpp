#include "overlay_model.hpp"

#include <QPointer>
#include <algorithm>

namespace mvapp {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

OverlayModel::OverlayModel(Scheduler& scheduler, std::vector<Template> templates,
                           std::function<void(const Template&)> onSelect,
                           std::function<void()> onClose, QObject* parent)
    : QAbstractListModel(parent),
      templates_(std::move(templates)),
      filteredTemplates_(templates_),
      onSelect_(std::move(onSelect)),
      onClose_(std::move(onClose)),
      scheduler_(scheduler),
      documentationEnabled_([] { return true; }) {}

void OverlayModel::setDocumentationEnabled(std::function<bool()> enabled) {
    documentationEnabled_ = std::move(enabled);
}

void OverlayModel::setup() {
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
            if (qs(t.name).contains(searchText, Qt::CaseInsensitive) ||
                qs(t.description).contains(searchText, Qt::CaseInsensitive)) {
                filteredTemplates_.push_back(t);
            }
        }
    }
    selectedRow_ = -1;
    endResetModel();

    if (filteredTemplates_.empty()) {
        // Nothing selected; an open popover stays as it is.
        setSelection(-1);
        return;
    }
    setSelection(0);
    schedulePopover(kFilterPopoverDelay);
}

void OverlayModel::itemSelected(int clickedRow) {
    const int row = clickedRow >= 0 ? clickedRow : selectedRow_;
    if (row < 0 || row >= static_cast<int>(filteredTemplates_.size())) return;
    // A copy: the callback usually closes (and drops) the overlay.
    const Template chosen = filteredTemplates_[static_cast<size_t>(row)];
    if (onSelect_) onSelect_(chosen);
}

void OverlayModel::showDetailPopover(int row) {
    if (!documentationEnabled_ || !documentationEnabled_()) return;
    closePopover();
    if (row < 0 || row >= static_cast<int>(filteredTemplates_.size())) return;
    if (filteredTemplates_[static_cast<size_t>(row)].doc.empty()) return;
    popoverRow_ = row;
    emit popoverOpened(row);
}

void OverlayModel::selectRow(int row) {
    if (row < -1 || row >= static_cast<int>(filteredTemplates_.size())) return;
    setSelection(row);
}

bool OverlayModel::windowKeyDown(Key key) {
    switch (key) {
        case Key::Escape:
            closePopover();
            if (onClose_) onClose_();
            return true;
        case Key::Return:
            itemSelected();
            return true;
        case Key::Down:
        case Key::Up: {
            if (filteredTemplates_.empty()) return true;
            const int row = arrowTarget(key);
            setSelection(row);
            emit scrollToRowRequested(row);
            showDetailPopover(row);
            return true;
        }
        case Key::Other:
            return false;
    }
    return false;
}

bool OverlayModel::searchFieldKeyDown(Key key) {
    switch (key) {
        case Key::Return:
            itemSelected();
            return true;
        case Key::Escape:
            if (onClose_) onClose_();
            return true;
        case Key::Down:
        case Key::Up: {
            const int row = arrowTarget(key);
            if (row >= 0 && row < static_cast<int>(filteredTemplates_.size())) {
                setSelection(row);
                emit scrollToRowRequested(row);
            }
            return true;
        }
        case Key::Other:
            return false;
    }
    return false;
}

void OverlayModel::close() {
    closePopover();
    closed_ = true;
}

int OverlayModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(filteredTemplates_.size());
}

QVariant OverlayModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(filteredTemplates_.size())) return {};
    const Template& t = filteredTemplates_[static_cast<size_t>(index.row())];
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
    return key == Key::Down ? std::min(selectedRow_ + 1, last) : std::max(selectedRow_ - 1, 0);
}

void OverlayModel::setSelection(int row) {
    selectedRow_ = row;
    emit selectionChanged(row);
}

void OverlayModel::closePopover() {
    if (popoverRow_ < 0) return;
    popoverRow_ = -1;
    emit popoverClosed();
}

void OverlayModel::schedulePopover(std::chrono::milliseconds delay) {
    QPointer<OverlayModel> self(this);
    scheduler_.after(delay, [self] {
        if (self && !self->closed_) self->showDetailPopover(0);
    });
}

}  // namespace mvapp
