/*
 * Holds the snippet list, the selection and the current banner event for the editor screen, backed
 * by an AppState store opened from a path. Listeners learn of changes only through
 * templatesChanged, selectedTemplateChanged and alertEventChanged. Banner changes are posted to
 * the scheduler and applied later, in call order.
 */
#include "editor/template_view_model.hpp"

#include <algorithm>
#include <cstdlib>

#include "base/diag.hpp"

namespace mvapp {

TemplateViewModel::TemplateViewModel(const std::string& dbPath, Scheduler& scheduler,
                                     QObject* parent)
    : QObject(parent), scheduler_(scheduler) {
    // An empty path ends the process before any store is opened.
    if (dbPath.empty()) {
        mv::print_error_line("Cant't getting Db path");
        std::exit(EXIT_FAILURE);
    }
    appState_ = AppState::create(dbPath);
    // This first templatesChanged fires before any listener can connect; the tree model reads the
    // list in its own constructor instead.
    loadTemplates();
}

TemplateViewModel::~TemplateViewModel() = default;

void TemplateViewModel::setSelectedTemplate(std::optional<TemplateEdit> selection) {
    // Two selections count as the same when both are empty, or when both hold records that compare
    // equal with ==; only a difference emits.
    const bool same = selection.has_value() == selectedTemplate_.has_value() &&
                      (!selection || *selection == *selectedTemplate_);
    selectedTemplate_ = std::move(selection);
    if (!same) emit selectedTemplateChanged();
}

void TemplateViewModel::loadTemplates() {
    // Without a store the read counts as failed and the list stays as it was.
    auto loaded = appState_ ? appState_->getAllTemplates() : std::nullopt;
    if (!loaded) {
        mv::print_line("❌ Failed to load templates from the core");
        return;
    }
    mv::print_line("✅ Loaded templates: " + std::to_string(loaded->size()));
    templates_ = std::move(*loaded);
    emit templatesChanged();
}

TemplateEdit TemplateViewModel::getTemplateById(const std::string& id) {
    if (!appState_) return TemplateEdit{};
    const auto full = appState_->getTemplateById(id);
    if (!full) return TemplateEdit{};
    return toTemplateEdit(*full);
}

bool TemplateViewModel::deleteTemplate(const TemplateEdit& record) {
    // Without a store, the store step is skipped and the record is only removed from the list.
    if (appState_ && !appState_->deleteTemplate(record)) {
        showAlert(kDeleteFailedMessage, AlertEvent::AlertType::error, kFailureBannerSeconds);
        return false;
    }
    const auto it = std::find_if(templates_.begin(), templates_.end(),
                                 [&](const TemplateEdit& t) { return t.id == record.id; });
    // A record not in the list still counts as deleted, and no signal is sent.
    if (it == templates_.end()) return true;
    templates_.erase(it);
    // The list signal goes first, so listeners rebuild before the selection clears and sends its
    // own signal.
    emit templatesChanged();
    if (selectedTemplate_ && selectedTemplate_->id == record.id) setSelectedTemplate(std::nullopt);
    return true;
}

std::map<std::string, std::vector<TemplateEdit>> TemplateViewModel::groupedTemplates() const {
    std::map<std::string, std::vector<TemplateEdit>> groups;
    for (const auto& t : templates_) {
        // Records with an empty groupName go to ungroupedTemplates instead; map keys come out in
        // std::string byte order.
        if (!t.groupName.empty()) groups[t.groupName].push_back(t);
    }
    return groups;
}

std::vector<TemplateEdit> TemplateViewModel::ungroupedTemplates() const {
    std::vector<TemplateEdit> out;
    std::copy_if(templates_.begin(), templates_.end(), std::back_inserter(out),
                 [](const TemplateEdit& t) { return t.groupName.empty(); });
    return out;
}

void TemplateViewModel::showAlert(std::string message, AlertEvent::AlertType type,
                                  double duration) {
    AlertEvent event = AlertEvent::make(std::move(message), type, duration);
    std::weak_ptr<int> alive = alive_;
    scheduler_.post([this, alive, event] {
        // The weak pointer expires when the model is destroyed, so a task that runs later does
        // nothing instead of using this.
        if (alive.lock()) setAlertEvent(event);
    });
}

void TemplateViewModel::clearAlert() {
    std::weak_ptr<int> alive = alive_;
    scheduler_.post([this, alive] {
        if (alive.lock()) setAlertEvent(std::nullopt);
    });
}

void TemplateViewModel::setAlertEvent(std::optional<AlertEvent> event) {
    alertEvent_ = std::move(event);
    emit alertEventChanged();
}

}  // namespace mvapp
