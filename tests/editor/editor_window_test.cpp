// The editor window and its tab seam under the offscreen platform: size and title, the panels of
// the clipboard and account tabs made on selection and destroyed on leaving, the shown hook.
#include "editor/editor_window.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>

#include "agent/virtual_scheduler.hpp"
#include "editor/content_view.hpp"

using namespace mvapp;

namespace {

struct Fixture : ::testing::Test {
    QTemporaryDir dir;
    VirtualScheduler scheduler;
    int refreshes = 0;
    int closed = 0;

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
    EditorWindowWidget window(request(), scheduler, {});
    EXPECT_EQ(window.windowTitle(), "Snippets Editor");
    EXPECT_EQ(window.size(), QSize(1200, 800));
    EXPECT_EQ(window.minimumSize(), QSize(1000, 600));
    EXPECT_TRUE(window.isVisible());
    window.QWidget::close();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(EditorWindowTest, TabPanelsAreMadeOnSelectionAndDestroyedOnLeaving) {
    int made = 0;
    std::string seenPath;
    std::vector<QPointer<QWidget>> panels;
    EditorTabPanels tabs;
    tabs.clipboard = [&](const EditorContext& context) {
        ++made;
        seenPath = context.dbPath;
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
    EXPECT_EQ(made, 0);

    view.sidebarButton("clipboard")->click();
    EXPECT_EQ(view.selectedMenu(), "clipboard");
    EXPECT_EQ(made, 1);
    EXPECT_EQ(seenPath, (dir.path() + "/templates.db").toStdString());
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(view.currentPanel(), panels[0].data());
    EXPECT_EQ(view.listColumn(), nullptr);
    // The selected tab again changes nothing.
    view.sidebarButton("clipboard")->click();
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(view.sidebarButton("clipboard")->isChecked());

    // The account tab has no factory: an empty panel, and the clipboard panel is gone.
    view.sidebarButton("account")->click();
    EXPECT_TRUE(panels[0].isNull());
    ASSERT_NE(view.currentPanel(), nullptr);
    EXPECT_TRUE(view.currentPanel()->children().isEmpty());
    EXPECT_FALSE(view.sidebarButton("clipboard")->isChecked());
    EXPECT_TRUE(view.sidebarButton("account")->isChecked());

    view.sidebarButton("clipboard")->click();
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
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(seen, &window.contentView());
    int own = 0;
    window.contentView().setOnShown([&] { ++own; });
    window.hide();
    window.show();
    EXPECT_EQ(shown, 2);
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

}  // namespace
