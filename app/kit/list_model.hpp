// ListModel: what an overlay's list knows and decides apart from its rows: the selected row, the
// keys (kit/overlay_keys), the pick and the close. Each overlay's model derives from it and adds
// its rows: which of them can be selected, where the arrows go and what a pick does.
#pragma once

#include <QAbstractListModel>
#include <functional>

#include "kit/overlay_keys.hpp"

namespace mvapp {

class ListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    // The keys the overlay handles itself; every other key is Other.
    using Key = OverlayKey;

    explicit ListModel(std::function<void()> onClose, QObject* parent = nullptr);

    int selectedRow() const { return selectedRow_; }
    virtual bool isSelectable(int row) const;

    // The first selection, once the window is built.
    virtual void setup() = 0;
    // A row chosen with the mouse, or -1 for a click beside the rows; a row that cannot be
    // selected is ignored.
    virtual void selectRow(int row);
    // Return or a double click: the clicked row when there is one, otherwise the selected row.
    void itemSelected(int clickedRow = -1);
    // Return picks, Escape closes, Down and Up move the selection. True when the key was handled;
    // false leaves it to the inherited handling.
    bool keyDown(Key key);
    // A key pressed in the window itself; the same as keyDown unless the overlay adds to it.
    virtual bool windowKeyDown(Key key) { return keyDown(key); }
    // The window is closing.
    virtual void close() {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const final;
    QVariant data(const QModelIndex& index, int role) const final;

  signals:
    // The selection is now `row` alone (-1: nothing selected).
    void selectionChanged(int row);
    void scrollToRowRequested(int row);

  protected:
    // The rows shown, and what one of them shows in `role`.
    virtual int count() const = 0;
    virtual QVariant rowData(int row, int role) const = 0;
    void setSelection(int row);
    // Forgets the selection without telling the view (inside a reset of the rows).
    void dropSelection() { selectedRow_ = -1; }
    // Down and Up: the row to move to, or -1 to stay.
    virtual int arrowTarget(Key key) const = 0;
    // Hands the row to the overlay's owner.
    virtual void pick(int row) = 0;
    // Moves the selection with an arrow: the new row, or -1 when it stayed.
    int moveSelection(Key key);
    void requestClose();

  private:
    std::function<void()> onClose_;
    int selectedRow_ = -1;
};

}  // namespace mvapp
