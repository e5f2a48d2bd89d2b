// AppState: the application's owner of one snippet-store handle. Every snippet operation of the
// agent, the editor and the clipboard screen goes through one of these objects.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/records.hpp"

struct CoreHandle;

namespace mvapp {

// The error of AppState::getPlaceholders, domain "CoreBridge".
class CoreBridgeError : public std::runtime_error {
  public:
    CoreBridgeError(int code, const std::string& localizedDescription)
        : std::runtime_error(localizedDescription), code_(code) {}
    int code() const { return code_; }
    std::string localizedDescription() const { return what(); }

  private:
    int code_;
};

class AppState {
  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Opens the store at `dbPath`. The application cannot run without it: when the core gives no
    // handle this writes one line to standard error and ends the process.
    static std::shared_ptr<AppState> create(const std::string& dbPath);
    // The same without the stop: nullptr when the store cannot be opened.
    static std::shared_ptr<AppState> tryCreate(const std::string& dbPath);

    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    std::optional<std::vector<TemplateEdit>> getAllTemplates();
    // The writers answer whether the core succeeded (it also prints the result).
    bool saveTemplate(const TemplateEdit& t);
    bool updateTemplate(const TemplateEdit& t);
    bool deleteTemplate(const TemplateEdit& t);
    bool deleteGroup(const std::string& groupName);
    // Throws CoreBridgeError (codes -1 to -4).
    std::vector<std::string> getPlaceholders();
    std::optional<TemplateEditFull> getTemplateById(const std::string& id);
    std::optional<std::vector<Template>> getTemplatesDb(const std::string& placeholder,
                                                        bool sortByLastUsed);
    void printDocumentation();
    void updateShownTs(const std::string& id);

    // The JSON a save, update or delete sends: pretty-printed, prefix and metadata empty, times 0.
    static std::string templateJSON(const TemplateEdit& t, const std::string& id);

    // The clock of updateShownTs (tests).
    void setClock(Clock clock) { clock_ = std::move(clock); }
    CoreHandle* ptr() const { return ptr_; }

  private:
    explicit AppState(CoreHandle* handle) : ptr_(handle) {}
    // Calls a reader, copies its answer and releases the core string; nullopt for NULL.
    std::optional<std::string> read(char* answer);

    CoreHandle* ptr_;
    Clock clock_;
};

}  // namespace mvapp
