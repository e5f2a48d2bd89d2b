// The settings screen and the sidebar and tab buttons on the offscreen platform: a fresh
// installation shows everything on and "Last Used", the switches and sort options store their
// key at once, the screen shows values stored elsewhere when it is shown again.
#include "editor/settings_view.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "editor/toggle_switch.hpp"
#include "kit/settings_manager.hpp"
#include "kit/sidebar_buttons.hpp"

namespace {

using mvapp::SettingsManager;
using mvapp::SettingsView;

// Opens the same INI store the settings manager uses, through its organization and application
// names, so tests can read and wipe keys behind its back. QSettings cannot be copied, so the
// by-value return relies on guaranteed copy elision.
QSettings rawStore() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, SettingsManager::kOrganization,
                     SettingsManager::kApplication);
}

class Settings : public testing::Test {
  protected:
    void SetUp() override {
        // The store is wiped before the view is built so the view starts from defaults.
        rawStore().clear();  // a fresh installation
        view = std::make_unique<SettingsView>();
        // 999 pixels is the width the settings view gets beside the sidebar in the full window.
        view->resize(999, 800);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override {
        // The view is destroyed before the store is wiped, so no key written during the test
        // carries into the next one.
        view.reset();
        rawStore().clear();
    }
    std::unique_ptr<SettingsView> view;
};

TEST_F(Settings, FreshInstallationShowsTheDefaultsAndTheTexts) {
    EXPECT_TRUE(view->descriptionRow()->toggle()->isChecked());
    EXPECT_TRUE(view->documentationRow()->toggle()->isChecked());
    EXPECT_TRUE(view->lastUsedOption()->isSelected());
    EXPECT_FALSE(view->dateCreatedOption()->isSelected());
    EXPECT_EQ(SettingsManager::shared().lastSyncText(), "Never");
    // Showing the screen writes nothing.
    EXPECT_TRUE(rawStore().allKeys().isEmpty());

    QStringList texts;
    // Collects every label's text so the loop below can check each expected caption without
    // depending on layout order.
    for (const QLabel* label : view->findChildren<QLabel*>()) texts << label->text();
    for (const char* text : {"Settings", "DISPLAY", "Show Description",
                             "Display snippet descriptions in results", "Show Documentation",
                             "Display documentation for snippets", "SORTING", "Sort snippets by"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    }
    // Every control is named for a screen reader.
    EXPECT_EQ(view->descriptionRow()->toggle()->accessibleName(), "Show Description");
    EXPECT_EQ(view->documentationRow()->toggle()->accessibleName(), "Show Documentation");
    EXPECT_EQ(view->lastUsedOption()->accessibleName(), "Last Used");
    EXPECT_EQ(view->dateCreatedOption()->accessibleName(), "Date Created");
}

TEST_F(Settings, SwitchesStoreTheirKeyAtOnceByClickAndBySpace) {
    const struct {
        mvapp::SettingRow* row;
        const char* key;
        // A pointer to the manager's const getter, called through .* below, so one loop checks
        // both rows against their own key.
        bool (SettingsManager::*read)() const;
    } rows[] = {
        {view->descriptionRow(), "showDescription", &SettingsManager::showDescription},
        {view->documentationRow(), "showDocumentation", &SettingsManager::showDocumentation},
    };
    auto& settings = SettingsManager::shared();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.key);
        auto* toggle = r.row->toggle();
        // Both switches start on, so a click must turn them off. Space, with keyboard focus, then
        // turns them on again; after each step the raw key and the manager's getter must agree
        // with the switch.
        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_FALSE(toggle->isChecked());
        EXPECT_EQ(rawStore().value(r.key).toBool(), false);
        EXPECT_FALSE((settings.*r.read)());

        // The switch is given focus the way Tab would give it, so that the Space key reaches it.
        toggle->setFocus(Qt::TabFocusReason);
        QTest::keyClick(toggle, Qt::Key_Space);
        EXPECT_TRUE(toggle->isChecked());
        EXPECT_EQ(rawStore().value(r.key).toBool(), true);
        EXPECT_TRUE((settings.*r.read)());
    }
    // The other settings were not touched.
    EXPECT_FALSE(rawStore().contains("sortByLastUsed"));
}

TEST_F(Settings, SortOptionsStoreTheOrderAndFollowTheStoredValue) {
    auto* lastUsed = view->lastUsedOption();
    auto* dateCreated = view->dateCreatedOption();
    const struct {
        mvapp::SortOption* click;
        bool stored;
    } steps[] = {
        {dateCreated, false},
        {dateCreated, false},  // choosing the selected option again changes nothing
        {lastUsed, true},
        {lastUsed, true},
    };
    for (const auto& step : steps) {
        QTest::mouseClick(step.click, Qt::LeftButton);
        // The first click on "Date Created" writes false even though the key was absent. The
        // repeated click must leave it unchanged.
        EXPECT_EQ(rawStore().value("sortByLastUsed").toBool(), step.stored);
        EXPECT_EQ(SettingsManager::shared().sortByLastUsed(), step.stored);
        EXPECT_EQ(lastUsed->isSelected(), step.stored);
        EXPECT_EQ(dateCreated->isSelected(), !step.stored);
    }
}

TEST_F(Settings, ShowsValuesStoredElsewhereWhenShownAgain) {
    view->hide();
    auto& settings = SettingsManager::shared();
    // These values are changed through the manager while the view is hidden; only showing the view
    // again should bring them onto the screen.
    settings.setShowDescription(false);
    settings.setSortByLastUsed(false);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    EXPECT_FALSE(view->descriptionRow()->toggle()->isChecked());
    EXPECT_TRUE(view->documentationRow()->toggle()->isChecked());
    EXPECT_TRUE(view->dateCreatedOption()->isSelected());
    // Removing a key brings its default back.
    rawStore().remove("showDescription");
    // With the key removed from the store, refresh must fall back to the default, which is on.
    view->refresh();
    EXPECT_TRUE(view->descriptionRow()->toggle()->isChecked());
}

TEST(EditorButtons, SelectionFollowsTheOwnerAndClicksOnlyReport) {
    QWidget window;
    window.resize(400, 200);
    auto* menu = new mvapp::MenuButton(QStringLiteral("Account and sync"),
                                       QStringLiteral("person.circle"), &window);
    auto* tab = new mvapp::TabButton(QStringLiteral("Snippet Document"), &window);
    menu->setGeometry(0, 0, 200, menu->sizeHint().height());
    tab->setGeometry(0, 100, tab->sizeHint().width(), tab->sizeHint().height());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(menu), static_cast<QAbstractButton*>(tab)}) {
        SCOPED_TRACE(button->text().toStdString());
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(clicks.size(), 1);
        // The button reports the click but doesn't check itself; selection is set only by its
        // owner.
        EXPECT_FALSE(button->isChecked()) << "a click leaves the selection to the owner";
        button->setChecked(true);
        QTest::mouseClick(button, Qt::LeftButton);
        // Once checked, clicking again keeps it checked.
        EXPECT_TRUE(button->isChecked());
        EXPECT_EQ(button->accessibleName(), button->text());
    }
    // The sidebar entry's whole label takes clicks, its padding around it does not.
    QSignalSpy clicks(menu, &QAbstractButton::clicked);
    // The test expects (190, 4) to land on the label and (4, 1) on the padding, so only one click
    // is counted.
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(190, 4));
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(4, 1));
    EXPECT_EQ(clicks.size(), 1);
    // Selecting a tab never changes its size (the bolder title has room).
    const QSize before = tab->sizeHint();
    tab->setSelected(false);
    EXPECT_EQ(tab->sizeHint(), before);

    // The icon button's text is used for both the accessible name and the tooltip.
    mvapp::IconButton add(QStringLiteral("plus"), QStringLiteral("Add new snippet"));
    EXPECT_EQ(add.accessibleName(), "Add new snippet");
    EXPECT_EQ(add.toolTip(), "Add new snippet");
    EXPECT_FALSE(add.icon().isNull());
}

}  // namespace
