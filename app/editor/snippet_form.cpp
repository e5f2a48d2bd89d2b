/*
 * Keeps the snippet form's texts and its two mode flags in step with the view model's selection,
 * and turns the form's actions into model calls. Picking a record refills the texts and clears
 * both flags; starting a new snippet sets both flags and clears the selection. The view follows
 * through textsReplaced, selectedTabChanged and stateChanged. A successful save and deleteSelected
 * schedule a rebuild of the agent's triggers.
 */
#include "editor/snippet_form.hpp"

#include <QString>
#include <QUuid>

#include "editor/template_view_model.hpp"

namespace mvapp {
namespace {

// Blanks and line breaks off both ends.
std::string trimmed(const std::string& text) {
    // The text goes through QString and back to UTF-8, so QString::trimmed decides what counts as
    // blank.
    return QString::fromStdString(text).trimmed().toStdString();
}

}  // namespace

SnippetForm::SnippetForm(TemplateViewModel& model, Scheduler& scheduler,
                         std::function<void()> refreshTriggers, std::function<void()> dismiss,
                         QObject* parent)
    : QObject(parent),
      model_(model),
      scheduler_(scheduler),
      refreshTriggers_(std::move(refreshTriggers)),
      dismiss_(std::move(dismiss)) {
    // fillForm emits stateChanged while the flags still hold their old values; this second emit
    // reports the state after they are cleared. It also fires when nothing is selected and nothing
    // was refilled.
    connect(&model_, &TemplateViewModel::selectedTemplateChanged, this, [this] {
        selectTemplate();
        emit stateChanged();
    });
}

void SnippetForm::setGroupNameText(std::string text) {
    groupNameText_ = std::move(text);
}

void SnippetForm::setNameText(std::string text) {
    // Validity is compared before and after, so stateChanged fires only when it flips. With
    // trigger "x" set, changing the name from "" to "a" emits; typing a second letter does not.
    const bool wasValid = isFormValid();
    nameText_ = std::move(text);
    if (wasValid != isFormValid()) emit stateChanged();
}

void SnippetForm::setPlaceholderText(std::string text) {
    const bool wasValid = isFormValid();
    placeholderText_ = std::move(text);
    if (wasValid != isFormValid()) emit stateChanged();
}

void SnippetForm::setDescriptionText(std::string text) {
    descriptionText_ = std::move(text);
}

void SnippetForm::setTemplateText(std::string text) {
    templateText_ = std::move(text);
}

void SnippetForm::setTemplateDocument(std::string text) {
    templateDocument_ = std::move(text);
}

void SnippetForm::setSelectedTab(int tab) {
    if (tab == selectedTab_) return;
    selectedTab_ = tab;
    emit selectedTabChanged();
}

bool SnippetForm::isEditing() const {
    return model_.selectedTemplate().has_value() && !showTemplateEditor_ && !isCreatingNewTemplate_;
}

bool SnippetForm::showsEditor() const {
    return showTemplateEditor_ || model_.selectedTemplate().has_value() || isCreatingNewTemplate_;
}

bool SnippetForm::isFormValid() const {
    return !nameText_.empty() && !placeholderText_.empty();
}

std::string SnippetForm::mainButtonTitle() const {
    if (isEditing()) return "Update";
    if (isCreatingNewTemplate_) return "Save & Create Another";
    return "Save";
}

std::string SnippetForm::dismissButtonTitle() const {
    return showTemplateEditor_ || isCreatingNewTemplate_ ? "Cancel" : "Close";
}

void SnippetForm::addNewSnippet() {
    // The flags are set before clearForm, so the stateChanged it emits already reports creating
    // mode.
    showTemplateEditor_ = true;
    isCreatingNewTemplate_ = true;
    clearForm();
    model_.setSelectedTemplate(std::nullopt);
    emit stateChanged();
}

void SnippetForm::deleteSelectedSnippet() {
    // Removes the selected record without scheduling a trigger rebuild, unlike deleteSelected.
    if (const auto selected = model_.selectedTemplate()) model_.deleteTemplate(*selected);
}

void SnippetForm::selectTemplate() {
    const auto& selected = model_.selectedTemplate();
    if (!selected) return;
    fillForm(model_.getTemplateById(selected->id));
    showTemplateEditor_ = false;
    isCreatingNewTemplate_ = false;
}

void SnippetForm::fillForm(const TemplateEdit& record) {
    groupNameText_ = record.groupName;
    nameText_ = record.name;
    placeholderText_ = record.placeholder;
    descriptionText_ = record.description;
    templateText_ = record.templateText;
    templateDocument_ = record.templateDocument;
    emit textsReplaced();
    emit stateChanged();
}

void SnippetForm::clearForm() {
    resetForm();
}

void SnippetForm::resetForm() {
    groupNameText_.clear();
    nameText_.clear();
    placeholderText_.clear();
    descriptionText_.clear();
    templateText_.clear();
    templateDocument_.clear();
    // The tab is set directly, so selectedTabChanged is emitted even when tab 0 was already shown.
    selectedTab_ = 0;
    emit selectedTabChanged();
    emit textsReplaced();
    emit stateChanged();
}

void SnippetForm::save() {
    if (!isFormValid()) return;
    // The trigger is compared trimmed, so " :clip " is refused as well, although triggers are
    // stored as typed.
    if (trimmed(placeholderText_) == kReservedTrigger) {
        model_.showAlert(kReservedTriggerMessage, AlertEvent::AlertType::warning,
                         kReservedTriggerSeconds);
        return;
    }
    // Taken before storing: an update stores a copy under a fresh uppercase UUID and only
    // afterwards removes the old record.
    const std::optional<TemplateEdit> replaced =
        isEditing() ? model_.selectedTemplate() : std::nullopt;

    TemplateEdit edited;
    edited.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    // Only the group name is trimmed; name, trigger and texts are kept exactly as typed.
    edited.groupName = trimmed(groupNameText_);
    edited.name = nameText_;
    edited.placeholder = placeholderText_;
    edited.description = descriptionText_;
    edited.templateText = templateText_;
    edited.templateDocument = templateDocument_;
    edited.isUser = true;

    // The edited snippet is stored before the old row goes, so a failed store loses nothing.
    AppState* store = model_.appState();
    if (store && !store->saveTemplate(edited)) {
        model_.showAlert(kSaveFailedMessage, AlertEvent::AlertType::error, kFailureBannerSeconds);
        return;
    }
    if (replaced) model_.deleteTemplate(*replaced);
    model_.loadTemplates();
    // After a new snippet is saved, the form is emptied and stays in creating mode, ready for the
    // next one. An update leaves the texts untouched here.
    if (!replaced) {
        resetForm();
        model_.setSelectedTemplate(std::nullopt);
        isCreatingNewTemplate_ = true;
        showTemplateEditor_ = true;
        emit stateChanged();
    }
    scheduleTriggerRefresh();
}

void SnippetForm::cancel() {
    showTemplateEditor_ = false;
    isCreatingNewTemplate_ = false;
    // The flags are cleared before the selection and the reset, so the stateChanged from resetForm
    // reports browsing mode.
    model_.setSelectedTemplate(std::nullopt);
    resetForm();
}

void SnippetForm::close() {
    if (dismiss_) dismiss_();
}

void SnippetForm::deleteSelected() {
    if (const auto selected = model_.selectedTemplate()) model_.deleteTemplate(*selected);
    scheduleTriggerRefresh();
}

void SnippetForm::escape() {
    // Decided by the button's title, so Escape does whatever the dismiss button would do.
    if (dismissButtonTitle() == "Cancel") {
        cancel();
    } else {
        close();
    }
}

void SnippetForm::submit() {
    if (isFormValid()) save();
}

void SnippetForm::scheduleTriggerRefresh() {
    if (!refreshTriggers_) return;
    // The agent outlives this form: the rebuild runs even when the window closed meanwhile.
    scheduler_.after(kTriggerRefreshDelay, refreshTriggers_);
}

}  // namespace mvapp
