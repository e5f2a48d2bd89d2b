// AppDelegate: the agent. It owns, for the whole run, the status icon, the key tap with the
// typed-character buffer, the snippet store facade and the windows it opens; it runs the
// permission flow, matches typed triggers and inserts the chosen text into the application the
// user was typing in. Everything here runs on the main thread; every delay goes through the
// Scheduler, every clipboard read and write of the insertion through the hand-off's serial queue.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "agent/inserter.hpp"
#include "agent/trigger_matcher.hpp"
#include "bridge/app_state.hpp"
#include "clipboard/clipboard_state.hpp"
#include "kit/agent_ui.hpp"
#include "kit/handoff.hpp"
#include "kit/scheduler.hpp"
#include "platform/platform.hpp"

namespace mvapp {

class AppDelegate {
  public:
    struct Config {
        // The application's identifier (the folder of its data); "MorvantellixApp" when empty.
        std::string applicationId;
        // How long the insertion waits for the remembered window to take the keyboard focus.
        Millis focusTimeout{500};
        // Clipboard reads and writes of the insertion on a worker thread of their own (the
        // running agent); otherwise they run where they are called (tests in virtual time).
        bool clipboardWorker = false;
        // The id the clipboard's records carry: the cached device user's, asked once when the
        // watcher starts. None given: the empty id.
        std::function<std::string()> deviceUserId{};
    };

    AppDelegate(platform::Platform platform, Scheduler& scheduler, AgentUi ui, Config config);
    AppDelegate(platform::Platform platform, Scheduler& scheduler, AgentUi ui)
        : AppDelegate(std::move(platform), scheduler, std::move(ui), Config{}) {}
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Start-up: status icon, permission, database, trigger list.
    void applicationDidFinishLaunching();
    // Stops the permission poll and the key tap.
    void applicationWillTerminate();

    // Permission flow.
    void checkAccessibilityPermissions();
    void startPermissionPolling();
    void showAccessibilityAlert();

    // Trigger engine.
    void refreshTriggers();
    void setupEventTap();
    void handleKeyDown(const platform::TappedKey& key);
    void handleMouseDown();
    void handleTrigger(const std::string& trigger);
    void showSnippetOverlay(const std::string& trigger);
    void showClipboardOverlay(const std::string& trigger);

    // Insertion.
    void insertSnippet(const std::string& text, const std::string& trigger);
    void pasteSnippet(const std::string& text, const std::string& trigger);
    void closeOverlay();

    // Clipboard history: runs the watcher on a thread of its own, which stops when the agent goes.
    void startClipboardObserver();

    // Status menu and editor window.
    void statusItemClicked();
    void statusItemClickedEditor();
    void openEditorWindow();
    void windowWillClose();

    // The database path (kit/database_path.hpp); nullopt when no folder can be had, with a line
    // when the folder cannot be made.
    static std::optional<std::string> dbPath(const std::string& applicationId);

    // The menu the status icon shows.
    std::vector<MenuEntry> statusMenu();

    // State, for the views and tests.
    const std::vector<std::string>& triggerSequences() const { return matcher_.triggers(); }
    std::string inputBuffer() const { return matcher_.buffer(); }
    const std::vector<Template>& templates() const { return templates_; }
    bool isContentViewOpen() const { return isContentViewOpen_; }
    bool isTapRunning() const { return tapRunning_; }
    bool isPermissionPolling() const { return permissionCheckTimer_ != 0; }
    bool hasSnippetOverlay() const { return overlayWindow_ != nullptr; }
    bool hasEditorWindow() const { return editorWindow_ != nullptr; }
    std::shared_ptr<platform::Application> previousApp() const { return previousApp_; }
    std::shared_ptr<AppState> appState() const { return appState_; }
    std::shared_ptr<ClipboardState> clipboardState() const { return clipboardState_; }
    bool hasClipboardOverlay() const { return clipboardOverlayWindow_ != nullptr; }
    const Inserter& inserter() const { return *inserter_; }

  private:
    // Runs a task later only while this object is alive.
    void later(Millis delay, Task task);
    // Releases a window on the next turn of the loop (it may be the caller).
    template <typename T>
    void release(std::unique_ptr<T> window);

    platform::Platform platform_;
    Scheduler& scheduler_;
    AgentUi ui_;
    Config config_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    std::shared_ptr<void> statusItem_;
    std::unique_ptr<Overlay> overlayWindow_;
    std::unique_ptr<Overlay> clipboardOverlayWindow_;
    std::unique_ptr<EditorWindow> editorWindow_;
    bool tapRunning_ = false;
    TriggerMatcher matcher_;
    std::vector<Template> templates_;
    std::shared_ptr<platform::Application> previousApp_;
    bool isContentViewOpen_ = false;
    std::shared_ptr<AppState> appState_;
    std::string dbPath_;  // formed at start-up; the editor opens its own connection to it
    Scheduler::TimerId permissionCheckTimer_ = 0;
    std::shared_ptr<ClipboardState> clipboardState_;
    // The worker outlives the inserter that hands it tasks.
    std::unique_ptr<handoff::SerialQueue> clipboardWorker_;
    std::unique_ptr<Inserter> inserter_;
    // A thread of its own rather than a hand-off: the watcher blocks in the clipboard's event
    // loop for the whole run and ends only on a stop request, which would hold a pool thread for
    // good. Last: stopped and joined before anything it uses goes.
    std::jthread clipboardWatcher_;
};

// A list of texts as "[\"a\", \"b\"]": each in double quotes with quotes, backslashes, \0, \t, \n
// and \r escaped (mv::kListEscapes).
std::string listNotation(const std::vector<std::string>& texts);

}  // namespace mvapp
