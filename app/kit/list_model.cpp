/*
 * Holds the selected row and turns keys and clicks into selection moves, picks and a close
 * request; derived models supply the rows, the arrow targets and what a pick does through the pure
 * virtuals.
 */
#include "kit/list_model.hpp"

namespace mvapp {

ListModel::ListModel(std::function<void()> onClose, QObject* parent)
    : QAbstractListModel(parent), onClose_(std::move(onClose)) {}

bool ListModel::isSelectable(int row) const {
    return row >= 0 && row < rowCount();
}

void ListModel::selectRow(int row) {
    if (isSelectable(row)) setSelection(row);
}

void ListModel::itemSelected(int clickedRow) {
    // With no clicked row (Return passes -1), the current selection is picked; if that is -1 too,
    // isSelectable rejects it and nothing is picked.
    const int row = clickedRow >= 0 ? clickedRow : selectedRow_;
    if (isSelectable(row)) pick(row);
}

bool ListModel::keyDown(Key key) {
    switch (key) {
        case Key::Return:
            itemSelected();
            return true;
        case Key::Escape:
            requestClose();
            return true;
        case Key::Down:
        case Key::Up:
            moveSelection(key);
            return true;
        case Key::Other:
            return false;
    }
    return false;
}

int ListModel::rowCount(const QModelIndex& parent) const {
    // A flat list has no children, so any valid parent has zero rows.
    return parent.isValid() ? 0 : count();
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    return rowData(index.row(), role);
}

void ListModel::setSelection(int row) {
    selectedRow_ = row;
    emit selectionChanged(row);
}

int ListModel::moveSelection(Key key) {
    const int row = arrowTarget(key);
    // A -1 from arrowTarget leaves both the selection and the scroll position as they are.
    if (row < 0) return -1;
    setSelection(row);
    emit scrollToRowRequested(row);
    return row;
}

void ListModel::requestClose() {
    if (onClose_) onClose_();
}

}  // namespace mvapp
