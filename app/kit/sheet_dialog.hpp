// SheetDialog: the editor's sheets. A window-modal dialog over its parent's window, of a fixed
// width, hanging from the top of that window's content, centred, without a title bar: the
// window manager draws no frame and so no minimise, maximise or close button (Escape dismisses
// it, as the dialog's reject). Its height follows its layout at that width, also when a wrapped
// text appears or goes. It takes the palette of the window it belongs to (style::applyDarkTheme).
#pragma once

#include <QDialog>

namespace mvapp {

class SheetDialog : public QDialog {
    Q_OBJECT
  public:
    SheetDialog(int width, QWidget* parent);

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // As tall as the layout needs at the sheet's width, no more.
    void fitHeight();
};

}  // namespace mvapp
