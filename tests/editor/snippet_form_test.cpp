// The snippet form's rules on a real store, in virtual time: the three modes and their
// transitions, titles and validity, the reserved trigger, trimming, create / update / delete with
// the trigger rebuild 0.3 s later, and failed writes that leave everything as it was.
#include "editor/snippet_form.hpp"

#include <QString>

#include "editor/template_view_model.hpp"
#include "model_fixture.hpp"

using namespace mvapp;
using mvtest::Sql;

namespace {

class Form : public mvtest::StoreFixture {
  protected:
    int refreshes = 0;
    int dismissed = 0;
    std::unique_ptr<TemplateViewModel> vm;
    std::unique_ptr<SnippetForm> form;

    void open(const std::vector<TemplateEdit>& stored) {
        storeOnly(stored);
        vm = std::make_unique<TemplateViewModel>(path, scheduler);
        form = std::make_unique<SnippetForm>(
            *vm, scheduler, [this] { ++refreshes; }, [this] { ++dismissed; });
    }

    const TemplateEdit* listed(const std::string& name) const {
        for (const auto& t : vm->templates()) {
            if (t.name == name) return &t;
        }
        return nullptr;
    }

    std::string mode() const {
        if (form->isEditing()) return "editing";
        if (form->isCreatingNewTemplate() && form->showTemplateEditor()) return "creating";
        if (!vm->selectedTemplate() && !form->showsEditor()) return "browsing";
        return "other";
    }

    void type(const std::string& name, const std::string& trigger, const std::string& body = "") {
        form->setNameText(name);
        form->setPlaceholderText(trigger);
        form->setTemplateText(body);
    }

    // The refresh happens 0.3 s after the change, not before.
    void expectRefreshAfter300ms(int before) {
        scheduler.advance(Millis(299));
        EXPECT_EQ(refreshes, before);
        scheduler.advance(Millis(1));
        EXPECT_EQ(refreshes, before + 1);
    }
};

TEST_F(Form, ModesTitlesAndTransitions) {
    open({snippet("A", ":a", "G"), snippet("B", ":b")});
    EXPECT_EQ(mode(), "browsing");

    form->addNewSnippet();
    EXPECT_EQ(mode(), "creating");
    EXPECT_EQ(form->mainButtonTitle(), "Save & Create Another");
    EXPECT_EQ(form->dismissButtonTitle(), "Cancel");
    EXPECT_FALSE(form->isFormValid());

    // Picking a row while creating fills the form (body and documentation too) and keeps the tab.
    form->setSelectedTab(1);
    vm->setSelectedTemplate(*listed("A"));
    EXPECT_EQ(mode(), "editing");
    EXPECT_EQ(form->mainButtonTitle(), "Update");
    EXPECT_EQ(form->dismissButtonTitle(), "Close");
    EXPECT_EQ(form->selectedTab(), 1);
    EXPECT_EQ(form->groupNameText(), "G");
    EXPECT_EQ(form->nameText(), "A");
    EXPECT_EQ(form->placeholderText(), ":a");
    EXPECT_EQ(form->descriptionText(), "about A");
    EXPECT_EQ(form->templateText(), "body of A");
    EXPECT_EQ(form->templateDocument(), "doc of A");

    // The same row again keeps unsaved edits.
    form->setNameText("A edited");
    vm->setSelectedTemplate(*listed("A"));
    EXPECT_EQ(form->nameText(), "A edited");

    // The plus button from editing: creating, empty form on the body tab, nothing selected.
    form->addNewSnippet();
    EXPECT_EQ(mode(), "creating");
    EXPECT_FALSE(vm->selectedTemplate());
    EXPECT_EQ(form->nameText(), "");
    EXPECT_EQ(form->templateDocument(), "");
    EXPECT_EQ(form->selectedTab(), 0);

    // Cancel: browsing with an empty form.
    form->setNameText("typed");
    form->cancel();
    EXPECT_EQ(mode(), "browsing");
    EXPECT_EQ(form->nameText(), "");

    // The toolbar's minus in editing: browsing, and no trigger rebuild.
    vm->setSelectedTemplate(*listed("B"));
    form->deleteSelectedSnippet();
    EXPECT_EQ(mode(), "browsing");
    EXPECT_EQ(listed("B"), nullptr);
    scheduler.advance(Millis(1000));
    EXPECT_EQ(refreshes, 0);
    // Without a selection the minus does nothing.
    form->deleteSelectedSnippet();
    EXPECT_EQ(vm->templates().size(), 1u);
}

TEST_F(Form, EscapeCancelsWhileCreatingAndClosesWhileEditing) {
    open({snippet("A", ":a")});
    form->addNewSnippet();
    form->setNameText("x");
    form->escape();
    EXPECT_EQ(mode(), "browsing");
    EXPECT_EQ(dismissed, 0);

    vm->setSelectedTemplate(*listed("A"));
    form->escape();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(mode(), "editing");  // "Close" leaves the mode as it is
}

TEST_F(Form, ValidityCountsBlanksButNotEmptyTexts) {
    open({});
    form->addNewSnippet();
    const struct {
        const char* name;
        const char* trigger;
        bool valid;
    } cases[] = {
        {"", "", false}, {"n", "", false}, {"", ":t", false}, {" ", " ", true}, {"n", ":t", true}};
    for (const auto& c : cases) {
        form->setNameText(c.name);
        form->setPlaceholderText(c.trigger);
        EXPECT_EQ(form->isFormValid(), c.valid) << "'" << c.name << "' '" << c.trigger << "'";
    }
    // Return with an invalid form stores nothing.
    form->setNameText("");
    form->submit();
    EXPECT_TRUE(vm->templates().empty());
    EXPECT_EQ(Sql(path).count(), 0);
}

TEST_F(Form, SaveInCreateModeStoresClearsAndStaysCreating) {
    open({});
    form->addNewSnippet();
    form->setSelectedTab(1);
    form->setGroupNameText("  Git \n");
    type("Status", " :gs", "git status");
    form->setDescriptionText("Shows status");
    form->setTemplateDocument("# Status");
    form->submit();

    ASSERT_EQ(vm->templates().size(), 1u);
    const TemplateEdit stored = vm->getTemplateById(vm->templates()[0].id);
    EXPECT_EQ(stored.groupName, "Git");     // the group is trimmed
    EXPECT_EQ(stored.placeholder, " :gs");  // the trigger is stored as typed
    EXPECT_EQ(stored.name, "Status");
    EXPECT_EQ(stored.description, "Shows status");
    EXPECT_EQ(stored.templateText, "git status");
    EXPECT_EQ(stored.templateDocument, "# Status");
    EXPECT_TRUE(stored.isUser);

    EXPECT_EQ(mode(), "creating");
    EXPECT_EQ(form->mainButtonTitle(), "Save & Create Another");
    for (const auto* text :
         {&form->groupNameText(), &form->nameText(), &form->placeholderText(),
          &form->descriptionText(), &form->templateText(), &form->templateDocument()}) {
        EXPECT_EQ(*text, "");
    }
    EXPECT_EQ(form->selectedTab(), 0);
    expectRefreshAfter300ms(0);
    scheduler.runDue();
    EXPECT_FALSE(vm->alertEvent());
}

TEST_F(Form, UpdateStoresANewRowAndDropsTheOld) {
    open({});
    // A built-in snippet, as the default set has them.
    {
        auto state = AppState::create(path);
        TemplateEdit builtIn = snippet("Built in", ":bi", "Defaults", false);
        ASSERT_TRUE(state->saveTemplate(builtIn));
        ASSERT_TRUE(Sql(path).exec(
            "UPDATE templates SET is_user=0, user_id='someone', prefix='p', metadata='m'"));
    }
    vm->loadTemplates();
    const TemplateEdit old = *listed("Built in");
    vm->setSelectedTemplate(old);
    form->setTemplateText("new body");
    form->submit();

    EXPECT_EQ(listed("Built in") != nullptr, true);
    ASSERT_EQ(vm->templates().size(), 1u);
    const TemplateEdit now = vm->templates()[0];
    EXPECT_NE(now.id, old.id);
    EXPECT_TRUE(now.isUser);
    EXPECT_EQ(now.userId, "");
    EXPECT_EQ(vm->getTemplateById(now.id).templateText, "new body");
    Sql sql(path);
    EXPECT_EQ(sql.count("id='" + old.id + "'"), 0);
    EXPECT_EQ(sql.count("prefix='' AND metadata='' AND user_id=''"), 1);
    // Nothing selected; the texts stay.
    EXPECT_EQ(mode(), "browsing");
    EXPECT_EQ(form->templateText(), "new body");
    EXPECT_EQ(form->nameText(), "Built in");
    expectRefreshAfter300ms(0);
}

TEST_F(Form, DeleteButtonRemovesTheSnippetAndRebuildsTriggers) {
    open({snippet("A", ":a"), snippet("B", ":b")});
    vm->setSelectedTemplate(*listed("A"));
    form->deleteSelected();
    EXPECT_EQ(mode(), "browsing");
    EXPECT_EQ(listed("A"), nullptr);
    EXPECT_EQ(Sql(path).count("name='A'"), 0);
    expectRefreshAfter300ms(0);
}

TEST_F(Form, TheReservedTriggerIsRefusedWithAWarning) {
    open({});
    const struct {
        std::string trigger;
        bool refused;
    } cases[] = {{":clip", true},  {"  :clip  ", true}, {"\n:clip\t", true}, {":clip\r\n", true},
                 {":CLIP", false}, {":Clip", false},    {":clipx", false},   {": clip", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromStdString(c.trigger).toUtf8().toPercentEncoding().toStdString());
        const auto before = Sql(path).count();
        form->addNewSnippet();
        type("Name", c.trigger, "body");
        form->submit();
        scheduler.runDue();
        if (c.refused) {
            EXPECT_EQ(Sql(path).count(), before);
            ASSERT_TRUE(vm->alertEvent());
            EXPECT_EQ(vm->alertEvent()->message,
                      "The trigger \":clip\" is reserved for the clipboard history window and "
                      "cannot be used for a snippet.");
            EXPECT_EQ(vm->alertEvent()->type, AlertEvent::AlertType::warning);
            EXPECT_EQ(vm->alertEvent()->duration, 4);
            // The form is left as it was.
            EXPECT_EQ(form->placeholderText(), c.trigger);
            EXPECT_EQ(form->nameText(), "Name");
            EXPECT_EQ(mode(), "creating");
        } else {
            EXPECT_EQ(Sql(path).count(), before + 1);
            EXPECT_EQ(form->placeholderText(), "");
        }
        vm->clearAlert();
        scheduler.runDue();
    }
    EXPECT_EQ(refreshes, 0);
    scheduler.advance(Millis(300));
    EXPECT_EQ(refreshes, 4);
}

TEST_F(Form, AFailedStoreKeepsFormListAndSelectionAndShowsTheErrorBanner) {
    open({snippet("A", ":a")});
    Sql sql(path);
    ASSERT_TRUE(
        sql.exec("CREATE TRIGGER refuse BEFORE INSERT ON templates "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // Create.
    form->addNewSnippet();
    type("New", ":n", "body");
    form->submit();
    scheduler.runDue();
    ASSERT_TRUE(vm->alertEvent());
    EXPECT_EQ(vm->alertEvent()->message, "Couldn't save the snippet");
    EXPECT_EQ(vm->alertEvent()->type, AlertEvent::AlertType::error);
    EXPECT_EQ(vm->alertEvent()->duration, 5);
    EXPECT_EQ(form->nameText(), "New");
    EXPECT_EQ(form->templateText(), "body");
    EXPECT_EQ(mode(), "creating");

    // Update: the old row is not deleted when the new one could not be stored.
    const TemplateEdit a = *listed("A");
    vm->setSelectedTemplate(a);
    form->setTemplateText("changed");
    form->submit();
    EXPECT_EQ(sql.count("id='" + a.id + "'"), 1);
    EXPECT_EQ(vm->templates().size(), 1u);
    ASSERT_TRUE(vm->selectedTemplate());
    EXPECT_EQ(vm->selectedTemplate()->id, a.id);
    EXPECT_EQ(form->templateText(), "changed");
    EXPECT_EQ(mode(), "editing");
    scheduler.advance(Millis(1000));
    EXPECT_EQ(refreshes, 0);
}

TEST_F(Form, ASaveOnALockedStoreFailsAfterTheBusyTimeOut) {
    open({snippet("A", ":a")});
    Sql locker(path);
    ASSERT_TRUE(locker.exec("BEGIN IMMEDIATE"));
    vm->setSelectedTemplate(*listed("A"));
    form->setTemplateText("changed");
    form->submit();
    ASSERT_TRUE(locker.exec("COMMIT"));
    scheduler.runDue();
    ASSERT_TRUE(vm->alertEvent());
    EXPECT_EQ(vm->alertEvent()->message, "Couldn't save the snippet");
    EXPECT_EQ(Sql(path).count(), 1);
    EXPECT_EQ(Sql(path).count("templates.body='body of A'"), 1);
    EXPECT_EQ(mode(), "editing");
}

// A row deleted elsewhere while still listed: the form gets the empty record, an update of it
// stores the edited snippet, and the minus button removes it from the list.
TEST_F(Form, ARowDeletedElsewhereWhileStillListed) {
    open({snippet("A", ":a"), snippet("B", ":b")});
    const TemplateEdit a = *listed("A");
    const TemplateEdit b = *listed("B");
    Sql sql(path);
    ASSERT_TRUE(sql.exec("DELETE FROM templates"));

    // The minus button: the store has nothing to delete, the row leaves the list.
    vm->setSelectedTemplate(b);
    form->deleteSelectedSnippet();
    EXPECT_EQ(listed("B"), nullptr);
    EXPECT_EQ(mode(), "browsing");

    // Picking it gives the empty record; what is typed then is stored as a new snippet.
    vm->setSelectedTemplate(a);
    EXPECT_EQ(form->nameText(), "");
    EXPECT_FALSE(form->isFormValid());
    type("A again", ":a", "kept");
    form->submit();
    EXPECT_EQ(sql.count("name='A again' AND body='kept'"), 1);
    EXPECT_EQ(mode(), "browsing");
    ASSERT_EQ(vm->templates().size(), 1u);
    EXPECT_EQ(vm->templates()[0].name, "A again");
    scheduler.runDue();
    EXPECT_FALSE(vm->alertEvent());
}

TEST_F(Form, LargeAndNonAsciiTextsRoundTrip) {
    open({});
    std::string big;
    big.reserve(1 << 20);
    while (big.size() < (1u << 20)) big += "line of the snippet body\t👍\n";
    const std::string name = "Café 🎉 e\u0301 👩‍👩‍👧";
    form->addNewSnippet();
    type(name, ":é👍", big);
    form->setTemplateDocument("नमस्ते");
    form->submit();
    ASSERT_EQ(vm->templates().size(), 1u);
    const TemplateEdit stored = vm->getTemplateById(vm->templates()[0].id);
    EXPECT_EQ(stored.name, name);
    EXPECT_EQ(stored.placeholder, ":é👍");
    EXPECT_EQ(stored.templateText, big);
    EXPECT_EQ(stored.templateDocument, "नमस्ते");
}

}  // namespace
