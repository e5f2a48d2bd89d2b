// SnippetForm: the snippet screen's form state and rules. It holds what the user types (group,
// name, trigger, description, body, documentation, the editor tab shown) and the two mode flags,
// and carries out the screen's actions: start a new snippet, pick one from the list, save, update,
// delete, cancel, close. The form widget only draws this state and forwards the user's input.
// QtCore only.
//
// Modes:   browsing  nothing selected, no flags       -> "No Snippet Selected"
//          editing   a record selected, no flags      -> the form, main button "Update"
//          creating  nothing selected, both flags set -> the form, "Save & Create Another"
#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "kit/scheduler.hpp"

namespace mvapp {

class TemplateViewModel;
struct TemplateEdit;

class SnippetForm : public QObject {
    Q_OBJECT
  public:
    // `refreshTriggers` rebuilds the agent's trigger list (may be empty); `dismiss` closes the
    // window ("Close").
    SnippetForm(TemplateViewModel& model, Scheduler& scheduler,
                std::function<void()> refreshTriggers, std::function<void()> dismiss,
                QObject* parent = nullptr);

    // The form's texts. The setters take the user's edits and publish nothing.
    const std::string& groupNameText() const { return groupNameText_; }
    const std::string& nameText() const { return nameText_; }
    const std::string& placeholderText() const { return placeholderText_; }
    const std::string& descriptionText() const { return descriptionText_; }
    const std::string& templateText() const { return templateText_; }
    const std::string& templateDocument() const { return templateDocument_; }
    void setGroupNameText(std::string text);
    void setNameText(std::string text);
    void setPlaceholderText(std::string text);
    void setDescriptionText(std::string text);
    void setTemplateText(std::string text);
    void setTemplateDocument(std::string text);
    // 0: the body editor is shown; 1: the documentation editor.
    int selectedTab() const { return selectedTab_; }
    void setSelectedTab(int tab);

    bool showTemplateEditor() const { return showTemplateEditor_; }
    bool isCreatingNewTemplate() const { return isCreatingNewTemplate_; }
    // An existing snippet is being edited.
    bool isEditing() const;
    // The detail area shows the form (otherwise "No Snippet Selected").
    bool showsEditor() const;
    // Name and trigger are both non-empty, blanks included.
    bool isFormValid() const;
    // "Update", "Save & Create Another" or "Save".
    std::string mainButtonTitle() const;
    // "Cancel" while a new snippet is being made, otherwise "Close".
    std::string dismissButtonTitle() const;

    // The toolbar.
    void addNewSnippet();
    void deleteSelectedSnippet();
    // The form's buttons.
    void save();
    void cancel();
    void close();
    void deleteSelected();
    // Escape: "Cancel" or "Close", whichever the form shows.
    void escape();
    // Return: the main button, when it is enabled.
    void submit();

    void fillForm(const TemplateEdit& record);
    void clearForm();
    void resetForm();
    // Rebuilds the agent's trigger list 0.3 s from now.
    void scheduleTriggerRefresh();

  signals:
    // The texts or the tab were set by the form itself (filled, cleared), not typed.
    void textsReplaced();
    void selectedTabChanged();
    // Flags, selection or validity changed: mode, titles and enabled states may differ.
    void stateChanged();

  private:
    // The list's selection changed: fill the form from the stored record.
    void selectTemplate();

    TemplateViewModel& model_;
    Scheduler& scheduler_;
    std::function<void()> refreshTriggers_;
    std::function<void()> dismiss_;
    std::string groupNameText_;
    std::string nameText_;
    std::string placeholderText_;
    std::string descriptionText_;
    int selectedTab_ = 0;
    std::string templateText_;
    std::string templateDocument_;
    bool showTemplateEditor_ = false;
    bool isCreatingNewTemplate_ = false;
};

// The trigger the clipboard history owns, and the banner that refuses it for a snippet.
inline constexpr const char* kReservedTrigger = ":clip";
inline constexpr const char* kReservedTriggerMessage =
    "The trigger \":clip\" is reserved for the clipboard history window and cannot be used for a "
    "snippet.";
inline constexpr double kReservedTriggerSeconds = 4;
inline constexpr Millis kTriggerRefreshDelay{300};

}  // namespace mvapp
