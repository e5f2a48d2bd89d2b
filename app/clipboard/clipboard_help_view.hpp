// ClipboardHelpView: the help sheet of the clipboard screen. It explains the ":clip" overlay in
// four items; "Close" (Return) calls the host's close action.
#pragma once

#include <functional>

#include "kit/sheet_dialog.hpp"

namespace mvapp {

class ClipboardHelpView : public SheetDialog {
    Q_OBJECT
  public:
    // A sheet 420 wide over `parent`'s window.
    ClipboardHelpView(std::function<void()> onClose, QWidget* parent);

  protected:
    void reject() override;  // Escape: dismissed like "Close"

  private:
    std::function<void()> onClose_;
};

}  // namespace mvapp
