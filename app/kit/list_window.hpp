// ListWindow: the floating list both overlays are made of, a panel (kit/panel_window) opened at
// the mouse with a list view over a ListModel. It styles the list, keeps the view's selection and
// the model's in step, scrolls to the rows the model asks for, turns a double click into a pick
// and hands the window's keys to the model. Each overlay derives from it and adds its rows' look
// and whatever stands above the list.
#pragma once

#include <QListView>
#include <QRect>
#include <QString>
#include <memory>

#include "kit/agent_ui.hpp"
#include "kit/list_model.hpp"
#include "kit/panel_window.hpp"

class QAbstractItemDelegate;
class QPainter;

namespace mvapp {

class ListWindow : public PanelWindow {
    Q_OBJECT
  public:
    ListWindow(std::unique_ptr<ListModel> model, const QRect& frame);
    ~ListWindow() override;

    // Builds the content, then makes the first selection.
    void setupUI();
    // Brings the window to the front with the keyboard.
    void present();

    QListView& tableView() { return tableView_; }

  protected:
    struct ListLook {
        QString windowName;  // the window's accessible name
        QString listName;    // the list's accessible name
        int top = 0;         // where the list starts; it fills the rest of the window
        bool uniformRows = false;
    };

    // Builds what the overlay shows and lays its list out with setupList.
    virtual void buildContent() = 0;
    void setupList(QAbstractItemDelegate& rows, const ListLook& look);
    ListModel& listModel() { return *model_; }

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void applySelection(int row);

    std::unique_ptr<ListModel> model_;
    QListView tableView_;
    bool syncingSelection_ = false;
};

// Paints the selected row's soft rounded highlight.
void paintRowHighlight(QPainter& painter, const QRect& row);

// Where an overlay asked for at `frame` stands: kept on the screen under the mouse.
QRect overlayFrame(const Rect& frame);

// Builds and shows `window` in front and gives it to the agent.
std::unique_ptr<Overlay> openOverlay(std::unique_ptr<ListWindow> window);

}  // namespace mvapp
