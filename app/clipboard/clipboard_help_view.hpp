// ClipboardHelpView: the help sheet of the clipboard screen. It explains the ":clip" overlay in
// four items; "Close" (Return) calls the host's close action.
#pragma once

#include <QDialog>
#include <functional>

namespace mvapp {

class ClipboardHelpView : public QDialog {
    Q_OBJECT
  public:
    // A window-modal sheet over `parent`'s window.
    ClipboardHelpView(std::function<void()> onClose, QWidget* parent);

  protected:
    void reject() override;  // Escape: dismissed like "Close"

  private:
    std::function<void()> onClose_;
};

}  // namespace mvapp
