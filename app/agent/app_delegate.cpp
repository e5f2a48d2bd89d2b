#include "agent/app_delegate.hpp"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "agent/shown_text.hpp"
#include "base/diag.hpp"
#include "base/escape.hpp"
#include "clipboard/clipboard_notifications.hpp"
#include "kit/database_path.hpp"
#include "kit/settings_manager.hpp"
#include "morvantellix_core.h"

namespace mvapp {
namespace {

constexpr const char* kClipTrigger = ":clip";
constexpr uint32_t kClipboardPageSize = 30;
constexpr Millis kPermissionPoll{1000};
constexpr Millis kPermissionWait{60'000};

}  // namespace

std::string listNotation(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ", ";
        mv::append_quoted(out, texts[i], mv::kListEscapes);
    }
    return out + "]";
}

AppDelegate::AppDelegate(platform::Platform platform, Scheduler& scheduler, AgentUi ui,
                         Config config)
    : platform_(std::move(platform)),
      scheduler_(scheduler),
      ui_(std::move(ui)),
      config_(std::move(config)) {
    Inserter::Background background;
    if (config_.clipboardWorker) {
        clipboardWorker_ = std::make_unique<handoff::SerialQueue>();
        background = [worker = clipboardWorker_.get()](Task task) { worker->run(std::move(task)); };
    }
    Inserter::Config inserterConfig;
    inserterConfig.focusTimeout = config_.focusTimeout;
    inserter_ = std::make_unique<Inserter>(
        scheduler_, platform_, [] { clipboard_mark_own_write(); }, std::move(background),
        inserterConfig);
}

AppDelegate::~AppDelegate() {
    alive_.reset();
    if (permissionCheckTimer_ != 0) scheduler_.cancel(permissionCheckTimer_);
    if (tapRunning_ && platform_.keyTap) platform_.keyTap->stop();
}

void AppDelegate::later(Millis delay, Task task) {
    std::weak_ptr<int> alive = alive_;
    scheduler_.after(delay, [alive, task = std::move(task)] {
        if (alive.lock()) task();
    });
}

template <typename T>
void AppDelegate::release(std::unique_ptr<T> window) {
    if (!window) return;
    std::shared_ptr<T> held(std::move(window));
    scheduler_.post([held] {});
}

// ---- start-up and shutdown ----

std::vector<MenuEntry> AppDelegate::statusMenu() {
    return {
        MenuEntry{"Editor", "", [this] { statusItemClickedEditor(); }},
        MenuEntry{},
        MenuEntry{"Quit", "Ctrl+Q",
                  [this] {
                      if (ui_.terminate) ui_.terminate();
                  }},
    };
}

void AppDelegate::applicationDidFinishLaunching() {
    if (ui_.makeStatusItem) statusItem_ = ui_.makeStatusItem(statusMenu());

    checkAccessibilityPermissions();

    const auto path = dbPath(config_.applicationId);
    if (!path) {
        mv::print_error_line("Fail access Db path");
        std::exit(EXIT_FAILURE);
    }
    dbPath_ = *path;
    mv::print_line("Path to Db: " + *path);
    if (QFileInfo(QString::fromStdString(*path)).dir().exists()) {
        mv::print_line("✅ Parent dirrectory exists");
    } else {
        mv::print_line("❌ Parent dirrectory not exists!");
    }

    if (!appState_) appState_ = AppState::create(*path);
    // Without it the clipboard features stay off; everything else works.
    clipboardState_ = ClipboardState::create(*path);
    refreshTriggers();
    startClipboardObserver();
}

std::optional<std::string> AppDelegate::dbPath(const std::string& applicationId) {
    return databasePath(applicationId, [](const std::string& error) {
        mv::print_line("❌ Can't create dirrectory: " + error);
    });
}

void AppDelegate::applicationWillTerminate() {
    if (permissionCheckTimer_ != 0) {
        scheduler_.cancel(permissionCheckTimer_);
        permissionCheckTimer_ = 0;
    }
    if (tapRunning_) {
        platform_.keyTap->stop();
        tapRunning_ = false;
    }
}

// ---- permission flow ----

void AppDelegate::checkAccessibilityPermissions() {
    if (platform_.trust->isTrusted()) {
        mv::print_line("✅ Accessibility permissions already granted");
        setupEventTap();
        return;
    }
    mv::print_line("⚠️ Request Accessibility permissions...");
    platform_.trust->isTrustedWithPrompt();
    startPermissionPolling();
}

void AppDelegate::startPermissionPolling() {
    if (permissionCheckTimer_ != 0) scheduler_.cancel(permissionCheckTimer_);
    std::weak_ptr<int> alive = alive_;
    permissionCheckTimer_ = scheduler_.every(kPermissionPoll, [this, alive] {
        if (!alive.lock()) return;  // the destructor cancelled the timer
        if (platform_.trust->isTrusted()) {
            mv::print_line("✅ Accessibility permissions granted!");
            scheduler_.cancel(permissionCheckTimer_);
            permissionCheckTimer_ = 0;
            setupEventTap();
        } else {
            mv::print_line("⏳ Waiting Accessibility permissions...");
        }
    });
    // The check is queued once the minute is over, so the poll's own tick of that same moment
    // (the sixtieth) runs first and a permission granted in the last second still counts.
    later(kPermissionWait, [this] {
        later(Millis(0), [this] {
            if (permissionCheckTimer_ == 0 || !scheduler_.isActive(permissionCheckTimer_)) return;
            scheduler_.cancel(permissionCheckTimer_);
            permissionCheckTimer_ = 0;
            mv::print_line("⏱️ Timeout waiting Accessibility permissions");
            showAccessibilityAlert();
        });
    });
}

void AppDelegate::showAccessibilityAlert() {
    AlertSpec alert;
    alert.messageText = "Accessibility Permissions Required";
    alert.informativeText =
        "The application cannot work without Accessibility permissions.\n\nPlease:\n1. Open "
        "System Settings\n2. Privacy & Security → Accessibility\n3. Enable the toggle for this "
        "application\n4. Restart the application";
    alert.buttons = {"Open Settings", "Retry", "Close"};
    alert.warning = true;
    const int answer = ui_.runAlert ? ui_.runAlert(alert) : -1;
    if (answer == 0) {
        // No settings pane can be opened on every desktop; polling starts again either way.
        platform_.trust->openSettings();
        startPermissionPolling();
    } else if (answer == 1) {
        checkAccessibilityPermissions();
    }
}

// ---- trigger engine ----

void AppDelegate::refreshTriggers() {
    mv::print_line("🔄 Refresh trigger list...");
    if (!appState_) {
        mv::print_line("⚠️ None when update triggers");
        return;
    }
    std::vector<std::string> placeholders;
    try {
        placeholders = appState_->getPlaceholders();
    } catch (const CoreBridgeError& e) {
        mv::print_line("❌ Error update triggers: " + e.localizedDescription());
        return;
    }
    mv::print_line("✅ Getting new placeholders: " + listNotation(placeholders));
    std::vector<std::string> triggers{kClipTrigger};
    triggers.insert(triggers.end(), placeholders.begin(), placeholders.end());
    matcher_.setTriggers(std::move(triggers));
}

void AppDelegate::setupEventTap() {
    if (!platform_.trust->isTrusted()) {
        mv::print_line("❌ Not accessibility permissions for creating event tap");
        return;
    }
    if (tapRunning_) return;  // one tap for the whole run
    std::weak_ptr<int> alive = alive_;
    auto dispatch = [this, alive](std::function<void()> task) {
        // May be called on the tap's thread: the scheduler moves it to the main thread.
        scheduler_.post([alive, task = std::move(task)] {
            if (alive.lock()) task();
        });
    };
    platform_.keyTap->setTextDeliveryHandler([this] { inserter_->textDelivered(); });
    const bool started = platform_.keyTap->start(
        dispatch, [this](const platform::TappedKey& key) { handleKeyDown(key); },
        [this] { handleMouseDown(); });
    if (!started) {
        mv::print_line("❌ Fail to create event tap. Check accessibility permissions!");
        return;
    }
    tapRunning_ = true;
    mv::print_line("✅ Event tap starting");
}

void AppDelegate::handleKeyDown(const platform::TappedKey& key) {
    const std::string& characters = key.characters;
    if (characters.empty()) return;
    inserter_->keyTyped(key);
    if (isContentViewOpen_) return;
    const auto index = matcher_.append(characters);
    if (!index) return;
    const std::string trigger = matcher_.triggers()[*index];
    mv::print_line("🎯 Trigger found: " + mv::one_line(trigger));
    inserter_->triggerMatched();
    previousApp_ = platform_.workspace->frontmostApplication();
    if (previousApp_ && !previousApp_->isSelf()) {
        mv::print_line("💾 Save previous app: " + shownName(*previousApp_));
    }
    later(Millis(0), [this, trigger] { handleTrigger(trigger); });
    matcher_.clear();
}

void AppDelegate::handleMouseDown() {
    // A click may move the caret: what was typed before it is no trigger any more.
    matcher_.clear();
}

void AppDelegate::handleTrigger(const std::string& trigger) {
    if (trigger == kClipTrigger) {
        showClipboardOverlay(trigger);
    } else {
        showSnippetOverlay(trigger);
    }
}

void AppDelegate::showSnippetOverlay(const std::string& trigger) {
    if (overlayWindow_) overlayWindow_->close();
    release(std::move(overlayWindow_));

    const bool sortByLastUsed = SettingsManager::shared().sortByLastUsed();
    std::optional<std::vector<Template>> loaded;
    if (appState_) loaded = appState_->getTemplatesDb(trigger, sortByLastUsed);
    if (!loaded) {
        // Showing the previous query's snippets could insert one that belongs to another
        // trigger: show nothing instead.
        mv::print_line("❌ Failed to load templates for trigger: " + mv::one_line(trigger));
        return;
    }
    mv::print_line("✅ Loaded templates: " + std::to_string(loaded->size()));
    templates_ = std::move(*loaded);

    if (templates_.size() == 1) {
        insertSnippet(templates_.front().body, trigger);
        return;
    }
    if (!ui_.makeSnippetOverlay) return;
    const platform::Point mouse = platform_.workspace->mouseLocation();
    std::weak_ptr<int> alive = alive_;
    SnippetOverlayRequest request;
    request.templates = templates_;
    // 600 by 400, its bottom 100 below the mouse and its left 300 to the left of it.
    request.frame = Rect{mouse.x - 300, mouse.y - 300, 600, 400};
    request.onSelect = [this, alive, trigger](const Template& chosen) {
        if (!alive.lock()) return;
        if (appState_) appState_->updateShownTs(chosen.id);
        insertSnippet(chosen.body, trigger);
    };
    request.onClose = [this, alive] {
        if (alive.lock()) closeOverlay();
    };
    overlayWindow_ = ui_.makeSnippetOverlay(std::move(request));
    if (overlayWindow_) inserter_->keyboardTaken();
}

void AppDelegate::showClipboardOverlay(const std::string& trigger) {
    if (clipboardOverlayWindow_) clipboardOverlayWindow_->close();
    release(std::move(clipboardOverlayWindow_));

    std::vector<ClipboardRecord> page;
    if (clipboardState_) {
        page = clipboardState_->loadPage(kClipboardPageSize, 0).value_or(page);
        sortNewestFirst(page);
    }
    if (page.empty()) {
        mv::print_line("⚠️ Clipboard history is empty");
        return;
    }
    if (!ui_.makeClipboardOverlay) return;
    const platform::Point mouse = platform_.workspace->mouseLocation();
    std::weak_ptr<int> alive = alive_;
    ClipboardOverlayRequest request;
    request.records = std::move(page);
    request.clipboardState = clipboardState_;
    // 500 by 400, its bottom 100 below the mouse and its left 250 to the left of it.
    request.frame = Rect{mouse.x - 250, mouse.y - 300, 500, 400};
    request.cellWidth = request.frame.width - 40;
    request.onSelect = [this, alive, trigger](const ClipboardRecord& record) {
        if (alive.lock()) insertSnippet(record.text, trigger);
    };
    request.onClose = [this, alive] {
        if (alive.lock()) closeOverlay();
    };
    clipboardOverlayWindow_ = ui_.makeClipboardOverlay(std::move(request));
    if (clipboardOverlayWindow_) inserter_->keyboardTaken();
}

// ---- insertion ----

void AppDelegate::insertSnippet(const std::string& text, const std::string& trigger) {
    // The text itself is never printed: it may be a copied password.
    mv::print_line("📄 Satrt inserting text: " + mv::length_tag(text) +
                   " TriggerSequence:" + mv::one_line(trigger));
    closeOverlay();
    inserter_->insert(previousApp_, text, trigger);
}

void AppDelegate::pasteSnippet(const std::string& text, const std::string& trigger) {
    inserter_->insert(previousApp_, text, trigger);
}

void AppDelegate::closeOverlay() {
    mv::print_line("🚪 Close window");
    if (overlayWindow_) overlayWindow_->close();
    release(std::move(overlayWindow_));
    if (clipboardOverlayWindow_) clipboardOverlayWindow_->close();
    release(std::move(clipboardOverlayWindow_));
}

// ---- clipboard history ----

void AppDelegate::startClipboardObserver() {
    if (!clipboardState_ || clipboardWatcher_.joinable()) return;
    // Records carry the cached device user's id, or the empty id when none is cached.
    const std::string userId = config_.deviceUserId ? config_.deviceUserId() : std::string();
    // Made here, on the main thread, so that its signal is delivered there.
    ClipboardNotifications& notifications = ClipboardNotifications::shared();
    clipboardWatcher_ =
        std::jthread([state = clipboardState_, userId, &notifications](std::stop_token stop) {
            state->observe(
                userId, [&notifications] { notifications.postNewRecord(); }, stop);
        });
}

// ---- status menu and editor ----

void AppDelegate::statusItemClicked() {
    AlertSpec alert;
    alert.messageText = "Input Monitor";
    alert.informativeText = "The app monitors input '" + listNotation(matcher_.triggers()) +
                            "' in any input fields.\n\nStatus: " +
                            (platform_.trust->isTrusted() ? "✅ Active" : "❌ Permissions required");
    alert.buttons = {"Test Window", "Quit"};
    const int answer = ui_.runAlert ? ui_.runAlert(alert) : -1;
    if (answer == 0) {
        showSnippetOverlay("");
    } else if (answer == 1 && ui_.terminate) {
        ui_.terminate();
    }
}

void AppDelegate::statusItemClickedEditor() {
    mv::print_line("📝 Open the editor window");
    isContentViewOpen_ = true;
    if (editorWindow_ && editorWindow_->isVisible()) {
        editorWindow_->bringToFront();
        if (ui_.activateSelf) ui_.activateSelf();
        return;
    }
    openEditorWindow();
}

void AppDelegate::openEditorWindow() {
    if (!ui_.makeEditorWindow) return;
    release(std::move(editorWindow_));
    std::weak_ptr<int> alive = alive_;
    EditorWindowRequest request;
    request.dbPath = dbPath_;
    request.refreshTriggers = [this, alive] {
        if (alive.lock()) refreshTriggers();
    };
    request.onClosed = [this, alive] {
        if (alive.lock()) windowWillClose();
    };
    editorWindow_ = ui_.makeEditorWindow(std::move(request));
    if (ui_.activateSelf) ui_.activateSelf();
}

void AppDelegate::windowWillClose() {
    release(std::move(editorWindow_));
    isContentViewOpen_ = false;
    mv::print_line("🔄 Editor window closed, refresh triggers...");
    refreshTriggers();
}

}  // namespace mvapp
