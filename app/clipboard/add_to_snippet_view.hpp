// AddToSnippetView: the sheet in which a recorded clipboard text becomes a snippet. It collects
// a group name, a name and a trigger, refuses the reserved ":clip" with a red caption, and hands
// the trimmed texts to the host's onSave ("Save", Return, only while they can be saved) or calls
// onCancel ("Cancel", Escape). It saves nothing and never closes itself.
#pragma once

#include <functional>
#include <string>

#include "clipboard/clipboard_tab_text.hpp"
#include "kit/sheet_dialog.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace mvapp {

class AddToSnippetView : public SheetDialog {
    Q_OBJECT
  public:
    using OnSave = std::function<void(const QString& groupName, const QString& name,
                                      const QString& placeholder)>;

    // A sheet 360 wide over `parent`'s window; `templateText` is kept, never shown.
    AddToSnippetView(std::string templateText, OnSave onSave, std::function<void()> onCancel,
                     QWidget* parent);

    const std::string& templateText() const { return templateText_; }
    AddToSnippetForm form() const;
    // "Save": the trimmed texts go to onSave.
    void save();

    QLineEdit* groupNameField() const { return groupName_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* placeholderField() const { return placeholder_; }
    QLabel* reservedCaption() const { return caption_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;  // Escape: "Cancel"

  private:
    void refresh();

    std::string templateText_;
    OnSave onSave_;
    std::function<void()> onCancel_;
    QLineEdit* groupName_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* placeholder_ = nullptr;
    QLabel* caption_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace mvapp
