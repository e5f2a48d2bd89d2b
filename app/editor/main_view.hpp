// MainView: the snippet form of the detail area. Four fields (group, name, trigger, description),
// the body and documentation editors behind two tab buttons, and the button row: "Cancel" or
// "Close" (Escape), "Delete" while editing, and the main button (Return) titled "Update",
// "Save & Create Another" or "Save". It draws the SnippetForm's state and forwards every edit
// and click to it.
#pragma once

#include <QPointer>
#include <QWidget>

#include "editor/custom_text_editor.hpp"

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace mvapp {

class SnippetForm;
class TabButton;

class MainView : public QWidget {
    Q_OBJECT
  public:
    explicit MainView(SnippetForm& form, QWidget* parent = nullptr);

    QLineEdit* groupNameField() const { return groupName_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* placeholderField() const { return placeholder_; }
    QLineEdit* descriptionField() const { return description_; }
    TabButton* textTab() const { return textTab_; }
    TabButton* documentTab() const { return documentTab_; }
    // The editor of the selected tab (the other one does not exist).
    CustomTextEditor* editor() const { return editor_; }
    QPushButton* dismissButton() const { return dismiss_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* mainButton() const { return main_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void showTexts();
    void showTab();
    void showState();

    SnippetForm& form_;
    QLineEdit* groupName_;
    QLineEdit* name_;
    QLineEdit* placeholder_;
    QLineEdit* description_;
    TabButton* textTab_;
    TabButton* documentTab_;
    QWidget* editorFrame_;
    QVBoxLayout* editorLayout_;
    QPointer<CustomTextEditor> editor_;
    QPushButton* dismiss_;
    QPushButton* delete_;
    QPushButton* main_;
    // The fields are being set from the form (not edited).
    bool showingTexts_ = false;
};

}  // namespace mvapp
