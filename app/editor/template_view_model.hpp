// TemplateViewModel: the model behind the editor's snippet screen. It owns its own snippet store
// facade (its own connection to the agent's database), publishes the snippet list, the list's
// selection and the banner event, and offers load, fetch by id, delete and grouping. QtCore only.
#pragma once

#include <QObject>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/app_state.hpp"
#include "bridge/records.hpp"
#include "kit/alert_event.hpp"
#include "kit/scheduler.hpp"

namespace mvapp {

class TemplateViewModel : public QObject {
    Q_OBJECT
  public:
    // Opens the store at `dbPath` and loads the list. Without a path, or when the store cannot be
    // opened, the program stops (the editor cannot work without it).
    TemplateViewModel(const std::string& dbPath, Scheduler& scheduler, QObject* parent = nullptr);
    ~TemplateViewModel() override;

    const std::vector<TemplateEdit>& templates() const { return templates_; }
    const std::optional<TemplateEdit>& selectedTemplate() const { return selectedTemplate_; }
    // Publishes a change only when the selection's identity (its id) changes.
    void setSelectedTemplate(std::optional<TemplateEdit> selection);
    const std::optional<AlertEvent>& alertEvent() const { return alertEvent_; }
    AppState* appState() const { return appState_.get(); }

    // Replaces the list with the store's; a failed read keeps the list as it was.
    void loadTemplates();
    // The full record (body and documentation); the empty record when it cannot be had.
    TemplateEdit getTemplateById(const std::string& id);
    // Deletes the row by id. On success the record leaves the list and, when it was selected,
    // the selection. On failure list and selection stay and an error banner says so.
    bool deleteTemplate(const TemplateEdit& record);
    // The records with a group name, by group, each in list order.
    std::map<std::string, std::vector<TemplateEdit>> groupedTemplates() const;
    // The records without a group name, in list order.
    std::vector<TemplateEdit> ungroupedTemplates() const;

    // Both take effect on the next turn of the main loop, in the order of the calls.
    void showAlert(std::string message, AlertEvent::AlertType type, double duration);
    void clearAlert();

  signals:
    void templatesChanged();
    void selectedTemplateChanged();
    void alertEventChanged();

  private:
    void setAlertEvent(std::optional<AlertEvent> event);

    Scheduler& scheduler_;
    std::shared_ptr<AppState> appState_;
    std::vector<TemplateEdit> templates_;
    std::optional<TemplateEdit> selectedTemplate_;
    std::optional<AlertEvent> alertEvent_;
    // Deferred banner changes run only while the model is alive.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The banner texts of failed writes.
inline constexpr const char* kSaveFailedMessage = "Couldn't save the snippet";
inline constexpr const char* kDeleteFailedMessage = "Couldn't delete the snippet";
inline constexpr double kFailureBannerSeconds = 5;

}  // namespace mvapp
