// The editor window and its tab seam under the offscreen platform: size and title, the panels of
// the clipboard and account tabs made on selection and destroyed on leaving, the shown hook.
#include "editor/editor_window.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>

#include "agent/virtual_scheduler.hpp"
#include "editor/content_view.hpp"

using namespace mvapp;

namespace {

// The temporary folder holds the store file. The counters record how often the request's refresh
// and close callbacks run.
struct Fixture : ::testing::Test {
    QTemporaryDir dir;
    VirtualScheduler scheduler;
    int refreshes = 0;
    int closed = 0;

    // Each call builds a new request that points at templates.db in the temporary folder. Its
    // callbacks capture this fixture, so the fixture must outlive any window built from it.
    EditorWindowRequest request() {
        EditorWindowRequest r;
        r.dbPath = (dir.path() + "/templates.db").toStdString();
        r.refreshTriggers = [this] { ++refreshes; };
        r.onClosed = [this] { ++closed; };
        return r;
    }
};

using EditorWindowTest = Fixture;

TEST_F(EditorWindowTest, SizeTitleAndClose) {
    // The window must already be visible after construction, with no show call.
    EditorWindowWidget window(request(), scheduler, {});
    EXPECT_EQ(window.windowTitle(), "Snippets Editor");
    EXPECT_EQ(window.size(), QSize(1200, 800));
    EXPECT_EQ(window.minimumSize(), QSize(1000, 600));
    EXPECT_TRUE(window.isVisible());
    // The qualified call reaches QWidget's close even if EditorWindowWidget declares its own.
    // Closing must run onClosed exactly once and hide the window.
    window.QWidget::close();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(EditorWindowTest, TabPanelsAreMadeOnSelectionAndDestroyedOnLeaving) {
    int made = 0;
    std::string seenPath;
    // QPointer becomes null when its widget is deleted, which lets the test see that a panel was
    // destroyed.
    std::vector<QPointer<QWidget>> panels;
    EditorTabPanels tabs;
    tabs.clipboard = [&](const EditorContext& context) {
        ++made;
        seenPath = context.dbPath;
        // Calling refreshTriggers through the context checks that it forwards the request's
        // callback; this is why refreshes is 1 after the first selection.
        context.refreshTriggers();
        auto panel = std::make_unique<QLabel>("clipboard panel");
        panels.emplace_back(panel.get());
        return std::unique_ptr<QWidget>(std::move(panel));
    };
    EditorWindowWidget window(request(), scheduler, tabs);
    ContentView& view = window.contentView();
    EXPECT_EQ(view.selectedMenu(), "main");
    ASSERT_NE(view.listColumn(), nullptr);
    EXPECT_EQ(view.listColumn()->width(), 300);
    // No panel is made at construction, only when its tab is chosen.
    EXPECT_EQ(made, 0);

    view.sidebarButton("clipboard")->click();
    EXPECT_EQ(view.selectedMenu(), "clipboard");
    EXPECT_EQ(made, 1);
    EXPECT_EQ(seenPath, (dir.path() + "/templates.db").toStdString());
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(view.currentPanel(), panels[0].data());
    // On the clipboard tab, the main screen's 300-pixel list column no longer exists.
    EXPECT_EQ(view.listColumn(), nullptr);
    // The selected tab again changes nothing.
    view.sidebarButton("clipboard")->click();
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(view.sidebarButton("clipboard")->isChecked());

    // The account tab has no factory: an empty panel, and the clipboard panel is gone.
    view.sidebarButton("account")->click();
    EXPECT_TRUE(panels[0].isNull());
    ASSERT_NE(view.currentPanel(), nullptr);
    // A tab without a factory still gets a panel, but one with no children.
    EXPECT_TRUE(view.currentPanel()->children().isEmpty());
    EXPECT_FALSE(view.sidebarButton("clipboard")->isChecked());
    EXPECT_TRUE(view.sidebarButton("account")->isChecked());

    view.sidebarButton("clipboard")->click();
    // Coming back to the clipboard tab calls the factory again; the destroyed panel is not reused.
    EXPECT_EQ(made, 2);
    view.sidebarButton("main")->click();
    EXPECT_TRUE(panels[1].isNull());
    EXPECT_NE(view.listColumn(), nullptr);
}

TEST_F(EditorWindowTest, ShownHookRunsEachTimeTheWindowIsShown) {
    int shown = 0;
    QWidget* seen = nullptr;
    EditorTabPanels tabs;
    tabs.onShown = [&](QWidget& view, const EditorContext&) {
        ++shown;
        seen = &view;
    };
    EditorWindowWidget window(request(), scheduler, tabs);
    // The hook already ran once while the window was constructed, because the window shows itself
    // then.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(seen, &window.contentView());
    int own = 0;
    window.contentView().setOnShown([&] { ++own; });
    window.hide();
    window.show();
    EXPECT_EQ(shown, 2);
    // The content view's own hook, set after construction, runs only on the later show, alongside
    // the tab hook.
    EXPECT_EQ(own, 1);
}

TEST_F(EditorWindowTest, SidebarEntriesCarryTheirTitles) {
    EditorWindowWidget window(request(), scheduler, {});
    const std::pair<const char*, const char*> entries[] = {{"main", "Main"},
                                                           {"clipboard", "Clipboard"},
                                                           {"account", "Account and sync"},
                                                           {"settings", "Settings"}};
    for (const auto& [key, title] : entries) {
        QAbstractButton* button = window.contentView().sidebarButton(key);
        ASSERT_NE(button, nullptr) << key;
        EXPECT_EQ(button->accessibleName(), title);
    }
}

// Assistive technology sees the entries as page tabs, the current one selected, and their press
// action switches the screen as a click does.
TEST_F(EditorWindowTest, SidebarEntriesArePageTabsWhosePressSwitchesTheScreen) {
    int made = 0;
    EditorTabPanels tabs;
    tabs.clipboard = [&](const EditorContext&) {
        ++made;
        return std::make_unique<QLabel>("clipboard panel");
    };
    EditorWindowWidget window(request(), scheduler, tabs);
    ContentView& view = window.contentView();
    const std::vector<std::string> keys = {"main", "clipboard", "account", "settings"};
    // Collects every entry whose accessible state is selected; each check expects exactly one.
    const auto selected = [&] {
        std::vector<std::string> out;
        for (const std::string& key : keys) {
            QAccessibleInterface* face =
                QAccessible::queryAccessibleInterface(view.sidebarButton(key));
            if (face->state().selected) out.push_back(key);
        }
        return out;
    };
    EXPECT_EQ(selected(), std::vector<std::string>{"main"});
    // The last press is on the entry already selected: nothing changes.
    const std::vector<std::string> presses = {"clipboard", "account", "settings", "main", "main"};
    for (size_t i = 0; i < presses.size(); ++i) {
        const std::string& key = presses[i];
        // The panel current before the press is kept so the test can see whether the press
        // destroyed it.
        const QPointer<QWidget> panel = view.currentPanel();
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view.sidebarButton(key));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::PageTab) << key;
        EXPECT_TRUE(face->state().selectable) << key;
        EXPECT_FALSE(face->state().checkable) << key;
        QAccessibleActionInterface* actions = face->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_EQ(actions->actionNames().value(0), QAccessibleActionInterface::pressAction())
            << key;
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(view.selectedMenu(), key);
        EXPECT_EQ(selected(), std::vector<std::string>{key});
        // Every press but the last switches screens and destroys the old panel. For i = 4, i + 1 <
        // 5 is false, so the repeated press on "main" must leave its panel alive.
        EXPECT_EQ(panel.isNull(), i + 1 < presses.size()) << key;
    }
    // The clipboard tab was pressed once, so its factory ran once.
    EXPECT_EQ(made, 1);
}

}  // namespace
