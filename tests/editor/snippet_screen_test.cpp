// The snippet screen's widgets offscreen, on a real store: the list column (groups collapsed at
// first and kept open across reloads, the empty state), selection filling the form, the form's
// titles and enabled states, Return and Escape, the tab buttons, the banner, and the editor's
// Tab, Shift+Tab, undo and text replacement.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "agent/virtual_scheduler.hpp"
#include "base/diag.hpp"
#include "bridge/app_state.hpp"
#include "editor/content_view.hpp"
#include "editor/custom_text_editor.hpp"
#include "editor/editor_window.hpp"
#include "editor/empty_state_view.hpp"
#include "editor/main_view.hpp"
#include "editor/snippet_form.hpp"
#include "editor/template_tree_view.hpp"
#include "editor/template_view_model.hpp"
#include "kit/alert_view.hpp"

using namespace mvapp;

namespace {

class Screen : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::string path = (dir.path() + "/templates.db").toStdString();
    VirtualScheduler scheduler;
    std::vector<std::string> lines;
    mv::ConsoleCapture capture{[this](std::string_view line, bool) { lines.emplace_back(line); }};
    int refreshes = 0;
    int closed = 0;
    std::unique_ptr<EditorWindowWidget> window;

    void open() {
        EditorWindowRequest request;
        request.dbPath = path;
        request.refreshTriggers = [this] { ++refreshes; };
        request.onClosed = [this] { ++closed; };
        window = std::make_unique<EditorWindowWidget>(request, scheduler, EditorTabPanels{});
    }
    void storeOnly(const std::vector<std::pair<std::string, std::string>>& groupAndName) {
        auto state = AppState::create(path);
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "DELETE FROM templates", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        for (const auto& [group, name] : groupAndName) {
            TemplateEdit t;
            t.groupName = group;
            t.name = name;
            t.placeholder = ":" + name;
            t.templateText = "body of " + name;
            t.templateDocument = "doc of " + name;
            t.isUser = true;
            state->saveTemplate(t);
        }
    }
    ContentView& view() { return window->contentView(); }
    TemplateViewModel& vm() { return *view().viewModel(); }
    int count(const std::string& line) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    void clickRow(const std::string& name) {
        TemplateTreeView* tree = view().treeView();
        ASSERT_NE(tree, nullptr);
        for (const auto& t : vm().templates()) {
            if (t.name != name) continue;
            const QModelIndex index = tree->treeModel().indexOfId(t.id);
            tree->setExpanded(index.parent(), true);
            tree->scrollTo(index);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                              tree->visualRect(index).center());
            return;
        }
        FAIL() << "no row " << name;
    }
};

TEST_F(Screen, OpensOnTheMainTabWithGroupsCollapsedAndNothingSelected) {
    open();
    EXPECT_EQ(view().selectedMenu(), "main");
    ASSERT_NE(view().treeView(), nullptr);
    EXPECT_TRUE(view().treeView()->expandedGroups().empty());
    EXPECT_EQ(view().mainView(), nullptr);
    EXPECT_FALSE(view().deleteButton()->isEnabled());
    EXPECT_EQ(view().addButton()->accessibleName(), "Add new snippet");
    EXPECT_EQ(view().deleteButton()->accessibleName(), "Delete selected snippet");
    // Once when the model is made, once when the list comes on screen.
    EXPECT_EQ(count("✅ Loaded templates: 39"), 2);
    auto* detail = view().currentPanel()->findChild<EmptyStateView*>();
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->isVisible());
    EXPECT_EQ(detail->title(), "No Snippet Selected");
}

TEST_F(Screen, GroupExpansionSurvivesReloadsButNotLeavingTheTab) {
    storeOnly({{"Git", "status"}, {"Docker", "ps"}, {"", "loose"}});
    open();
    TemplateTreeView* tree = view().treeView();
    const QModelIndex git = tree->treeModel().indexOfGroup("Git");
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(git).center());
    EXPECT_EQ(tree->expandedGroups(), (std::set<std::string>{"Git"}));
    // The "Without Group" section is always open.
    EXPECT_TRUE(tree->isExpanded(tree->treeModel().indexOfGroup("", true)));
    vm().loadTemplates();
    EXPECT_EQ(tree->expandedGroups(), (std::set<std::string>{"Git"}));

    view().selectMenu("settings");
    EXPECT_EQ(view().treeView(), nullptr);
    lines.clear();
    view().selectMenu("main");
    EXPECT_TRUE(view().treeView()->expandedGroups().empty());
    EXPECT_EQ(count("✅ Loaded templates: 3"), 1);  // reloaded as it came back
}

TEST_F(Screen, ARowClickFillsTheFormForEditing) {
    storeOnly({{"Git", "status"}, {"", "loose"}});
    open();
    clickRow("status");
    MainView* form = view().mainView();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->groupNameField()->text(), "Git");
    EXPECT_EQ(form->nameField()->text(), "status");
    EXPECT_EQ(form->placeholderField()->text(), ":status");
    EXPECT_EQ(form->editor()->text(), "body of status");
    EXPECT_EQ(form->mainButton()->text(), "Update");
    EXPECT_EQ(form->dismissButton()->text(), "Close");
    EXPECT_TRUE(form->deleteButton()->isVisible());
    EXPECT_TRUE(view().deleteButton()->isEnabled());
    EXPECT_TRUE(view().treeView()->selectionModel()->isSelected(
        view().treeView()->treeModel().indexOfId(vm().selectedTemplate()->id)));

    // The documentation tab shows the other text; both texts are kept across switches.
    QTest::mouseClick(form->documentTab(), Qt::LeftButton);
    EXPECT_EQ(form->editor()->text(), "doc of status");
    EXPECT_EQ(form->editor()->accessibleName(), "Snippet Document");
    QTest::keyClicks(form->editor(), "!");
    QTest::mouseClick(form->textTab(), Qt::LeftButton);
    EXPECT_EQ(form->editor()->text(), "body of status");
    EXPECT_EQ(view().form()->templateDocument(), "!doc of status");

    // Delete in the form: the row goes, nothing selected, triggers rebuilt 0.3 s later.
    form->deleteButton()->click();
    EXPECT_EQ(view().mainView(), nullptr);
    EXPECT_EQ(vm().templates().size(), 1u);
    scheduler.advance(Millis(300));
    EXPECT_EQ(refreshes, 1);

    // The last snippet deleted with the minus button: the list's empty state.
    clickRow("loose");
    view().deleteButton()->click();
    EXPECT_EQ(view().treeView(), nullptr);
    auto* empty = qobject_cast<EmptyStateView*>(view().listEmptyState());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), "No snippets");
    EXPECT_EQ(empty->description(), "Click the + button to add your first snippet");
}

TEST_F(Screen, CreatingWithTheKeyboard) {
    storeOnly({});
    open();
    view().addButton()->click();
    MainView* form = view().mainView();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->mainButton()->text(), "Save && Create Another");
    EXPECT_EQ(form->mainButton()->accessibleName(), "Save & Create Another");
    EXPECT_EQ(form->dismissButton()->text(), "Cancel");
    EXPECT_FALSE(form->deleteButton()->isVisible());
    EXPECT_FALSE(form->mainButton()->isEnabled());
    for (auto [field, name] : {std::pair{form->groupNameField(), "Group Name (optional)"},
                               {form->nameField(), "Snippet Name"},
                               {form->placeholderField(), "Trigger, !!go"},
                               {form->descriptionField(), "Description"}}) {
        EXPECT_EQ(field->placeholderText(), name);
        EXPECT_EQ(field->accessibleName(), name);
    }
    EXPECT_EQ(form->editor()->accessibleName(), "Snippet Text");

    QTest::keyClicks(form->nameField(), "Hello");
    EXPECT_FALSE(form->mainButton()->isEnabled());
    QTest::keyClicks(form->placeholderField(), ":hello");
    EXPECT_TRUE(form->mainButton()->isEnabled());
    QTest::keyClicks(form->editor(), "Hi\tthere");
    QTest::keyClick(form->placeholderField(), Qt::Key_Return);

    ASSERT_EQ(vm().templates().size(), 1u);
    EXPECT_EQ(vm().getTemplateById(vm().templates()[0].id).templateText, "Hi\tthere");
    EXPECT_EQ(form->nameField()->text(), "");
    EXPECT_EQ(form->editor()->text(), "");
    EXPECT_FALSE(form->mainButton()->isEnabled());
    ASSERT_NE(view().treeView(), nullptr);  // the list replaced its empty state

    // The reserved trigger: the warning banner over the detail area, nothing stored.
    QTest::keyClicks(form->nameField(), "Clip");
    QTest::keyClicks(form->placeholderField(), " :clip");
    QTest::keyClick(form->placeholderField(), Qt::Key_Return);
    scheduler.runDue();
    ASSERT_TRUE(view().alertView()->currentEvent());
    EXPECT_EQ(view().alertView()->currentEvent()->type, AlertEvent::AlertType::warning);
    EXPECT_EQ(vm().templates().size(), 1u);
    scheduler.advance(Millis(4300));
    EXPECT_FALSE(vm().alertEvent());

    // Escape cancels while creating, and closes the window while editing.
    QTest::keyClick(form->nameField(), Qt::Key_Escape);
    EXPECT_EQ(view().mainView(), nullptr);
    EXPECT_EQ(closed, 0);
    clickRow("Hello");
    ASSERT_NE(view().mainView(), nullptr);
    QTest::keyClick(view().mainView()->nameField(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
}

// What an on-screen keyboard or voice control puts in through the accessibility interface counts
// as typed: it enables the main button and is what gets stored; the tab buttons are page tabs
// whose press shows their editor.
TEST_F(Screen, TextPutInThroughTheAccessibilityInterfaceCountsAsTyped) {
    storeOnly({});
    open();
    view().addButton()->click();
    MainView* form = view().mainView();
    ASSERT_NE(form, nullptr);
    const auto editable = [](QWidget* widget) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        return face ? face->editableTextInterface() : nullptr;
    };
    const auto press = [](QWidget* widget) {
        QAccessible::queryAccessibleInterface(widget)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
    };
    // Replaced whole (SetTextContents) or added to (InsertText), field by field.
    struct Case {
        QWidget* field;
        bool insert;
        QString text;
        std::function<std::string()> formText;
    };
    const std::vector<Case> cases = {
        {form->groupNameField(), false, " Voice ", [&] { return view().form()->groupNameText(); }},
        {form->nameField(), true, "Spoken", [&] { return view().form()->nameText(); }},
        {form->placeholderField(), false, ":spk", [&] { return view().form()->placeholderText(); }},
        {form->descriptionField(), true, "said", [&] { return view().form()->descriptionText(); }},
        {form->editor(), false, "Hello\nthere", [&] { return view().form()->templateText(); }},
    };
    for (const Case& c : cases) {
        QAccessibleEditableTextInterface* text = editable(c.field);
        ASSERT_NE(text, nullptr) << c.field->accessibleName().toStdString();
        if (c.insert) {
            text->insertText(0, c.text);
        } else {
            text->replaceText(0, 0, c.text);
        }
        EXPECT_EQ(c.formText(), c.text.toStdString()) << c.field->accessibleName().toStdString();
    }
    EXPECT_TRUE(form->mainButton()->isEnabled());
    // The trigger emptied again disables the main button, put back enables it.
    QAccessibleInterface* trigger = QAccessible::queryAccessibleInterface(form->placeholderField());
    trigger->editableTextInterface()->deleteText(0, 4);
    EXPECT_FALSE(form->mainButton()->isEnabled());
    trigger->editableTextInterface()->insertText(0, QStringLiteral(":spk"));
    EXPECT_TRUE(form->mainButton()->isEnabled());

    // The documentation tab through its page tab, then its editor.
    QAccessibleInterface* docTab = QAccessible::queryAccessibleInterface(form->documentTab());
    EXPECT_EQ(docTab->role(), QAccessible::PageTab);
    EXPECT_FALSE(docTab->state().selected);
    press(form->documentTab());
    EXPECT_EQ(view().form()->selectedTab(), 1);
    EXPECT_TRUE(docTab->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(form->textTab())->state().selected);
    editable(form->editor())->insertText(0, QStringLiteral("Docs"));
    EXPECT_EQ(view().form()->templateDocument(), "Docs");

    press(form->mainButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm().templates().size() == 1; }));
    const TemplateEdit stored = vm().getTemplateById(vm().templates()[0].id);
    EXPECT_EQ(stored.groupName, "Voice");
    EXPECT_EQ(stored.name, "Spoken");
    EXPECT_EQ(stored.placeholder, ":spk");
    EXPECT_EQ(stored.description, "said");
    EXPECT_EQ(stored.templateText, "Hello\nthere");
    EXPECT_EQ(stored.templateDocument, "Docs");
    // The form cleared itself after the save; the fields show it, and what the form put there
    // did not come back to it as an edit.
    EXPECT_EQ(form->nameField()->text(), "");
    EXPECT_EQ(view().form()->nameText(), "");
    EXPECT_FALSE(form->mainButton()->isEnabled());

    // A row picked fills the fields; nothing of that counts as an edit that changes the mode.
    clickRow("Spoken");
    ASSERT_NE(view().mainView(), nullptr);
    EXPECT_EQ(view().mainView()->nameField()->text(), "Spoken");
    EXPECT_EQ(view().mainView()->mainButton()->text(), "Update");
    EXPECT_TRUE(view().mainView()->mainButton()->isEnabled());
}

TEST(TextEditor, TabShiftTabUndoAndReplacement) {
    CustomTextEditor editor;
    QSignalSpy edits(&editor, &CustomTextEditor::textEdited);
    QTest::keyClicks(&editor, "ab");
    QTest::keyClick(&editor, Qt::Key_Tab);
    QTest::keyClick(&editor, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(editor.text(), "ab\t\t");
    QTest::keyClick(&editor, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(editor.text(), "ab\t");
    QTest::keyClicks(&editor, "      ");
    QTest::keyClick(&editor, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(editor.text(), "ab\t  ");
    editor.undo();
    EXPECT_EQ(editor.text(), "ab\t      ");
    EXPECT_EQ(edits.last().first().toString(), "ab\t      ");

    // A selection: Tab replaces it with one tab, Shift+Tab deletes it.
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(0);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    QTest::keyClick(&editor, Qt::Key_Tab);
    EXPECT_EQ(editor.text(), "\t\t      ");

    // Replaced from outside: no edit reported, the selection kept within the new text.
    cursor.setPosition(3);
    cursor.setPosition(8, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    const int before = edits.count();
    editor.setText(QStringLiteral("👍x"));
    EXPECT_EQ(edits.count(), before);
    EXPECT_EQ(editor.textCursor().anchor(), 3);
    EXPECT_EQ(editor.textCursor().position(), 3);
    editor.setText(QStringLiteral("longer text here"));
    EXPECT_EQ(editor.textCursor().position(), 3);
}

}  // namespace
