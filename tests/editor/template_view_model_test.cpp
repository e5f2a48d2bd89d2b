// TemplateViewModel on a real store file: loading, fetching by id, deleting (selected, not
// selected, not listed, refused by the store, store locked), grouping, and the banner's deferral.
#include "editor/template_view_model.hpp"

#include <QSignalSpy>
#include <thread>

#include "model_fixture.hpp"

using namespace mvapp;
using mvtest::Sql;

namespace {

using ViewModel = mvtest::StoreFixture;

const TemplateEdit* byName(const TemplateViewModel& vm, const std::string& name) {
    for (const auto& t : vm.templates()) {
        if (t.name == name) return &t;
    }
    return nullptr;
}

TEST_F(ViewModel, AFreshStoreListsTheDefaultSnippetsOnce) {
    TemplateViewModel vm(path, scheduler);
    EXPECT_EQ(vm.templates().size(), 39u);
    EXPECT_EQ(count("✅ Loaded templates: 39"), 1);
    EXPECT_FALSE(vm.selectedTemplate());
    EXPECT_FALSE(vm.alertEvent());
    // Rows carry no body: the list reads only the summary.
    for (const auto& t : vm.templates()) {
        EXPECT_TRUE(t.templateText.empty()) << t.name;
        EXPECT_FALSE(t.isUser) << t.name;
    }
}

TEST_F(ViewModel, FetchByIdGivesBodyAndDocumentationOrTheEmptyRecord) {
    storeOnly({snippet("Greeting", ":hi", "Mail")});
    TemplateViewModel vm(path, scheduler);
    ASSERT_EQ(vm.templates().size(), 1u);
    const TemplateEdit full = vm.getTemplateById(vm.templates()[0].id);
    EXPECT_EQ(full.id, vm.templates()[0].id);
    EXPECT_EQ(full.name, "Greeting");
    EXPECT_EQ(full.groupName, "Mail");
    EXPECT_EQ(full.templateText, "body of Greeting");
    EXPECT_EQ(full.templateDocument, "doc of Greeting");
    EXPECT_TRUE(full.isUser);
    EXPECT_EQ(full.createdAt, 0);

    const TemplateEdit none = vm.getTemplateById("NO-SUCH-ID");
    EXPECT_EQ(none.id, "");
    EXPECT_EQ(none.name, "");
    EXPECT_EQ(none.templateText, "");
    EXPECT_FALSE(none.isUser);
}

TEST_F(ViewModel, DeleteOfSelectedUnselectedAndUnlistedRecords) {
    storeOnly({snippet("A", ":a"), snippet("B", ":b"), snippet("C", ":c")});
    TemplateViewModel vm(path, scheduler);
    Sql sql(path);
    const TemplateEdit a = *byName(vm, "A");
    const TemplateEdit b = *byName(vm, "B");
    vm.setSelectedTemplate(a);
    QSignalSpy listChanges(&vm, &TemplateViewModel::templatesChanged);
    QSignalSpy selectionChanges(&vm, &TemplateViewModel::selectedTemplateChanged);

    // Not selected: the row goes, the selection stays.
    EXPECT_TRUE(vm.deleteTemplate(b));
    EXPECT_EQ(vm.templates().size(), 2u);
    EXPECT_EQ(byName(vm, "B"), nullptr);
    ASSERT_TRUE(vm.selectedTemplate());
    EXPECT_EQ(vm.selectedTemplate()->id, a.id);
    EXPECT_EQ(sql.count("name='B'"), 0);
    EXPECT_EQ(selectionChanges.count(), 0);

    // Selected: row and selection go.
    EXPECT_TRUE(vm.deleteTemplate(a));
    EXPECT_FALSE(vm.selectedTemplate());
    EXPECT_EQ(selectionChanges.count(), 1);
    EXPECT_EQ(sql.count("name='A'"), 0);

    // Already gone: the store is still asked, the model does not change.
    lines.clear();
    listChanges.clear();
    EXPECT_TRUE(vm.deleteTemplate(b));
    EXPECT_EQ(count("Delete result:true"), 1);
    EXPECT_EQ(vm.templates().size(), 1u);
    EXPECT_EQ(listChanges.count(), 0);
    scheduler.runDue();
    EXPECT_FALSE(vm.alertEvent());
}

// A delete the store refuses leaves the list and the selection and says so in an error banner.
TEST_F(ViewModel, RefusedDeleteKeepsListAndSelectionAndShowsTheErrorBanner) {
    storeOnly({snippet("A", ":a"), snippet("B", ":b")});
    TemplateViewModel vm(path, scheduler);
    Sql sql(path);
    ASSERT_TRUE(
        sql.exec("CREATE TRIGGER refuse BEFORE DELETE ON templates "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const TemplateEdit a = *byName(vm, "A");
    vm.setSelectedTemplate(a);
    EXPECT_FALSE(vm.deleteTemplate(a));
    EXPECT_EQ(vm.templates().size(), 2u);
    ASSERT_TRUE(vm.selectedTemplate());
    EXPECT_EQ(vm.selectedTemplate()->id, a.id);
    EXPECT_FALSE(vm.alertEvent());  // published on the next turn
    scheduler.runDue();
    ASSERT_TRUE(vm.alertEvent());
    EXPECT_EQ(vm.alertEvent()->message, "Couldn't delete the snippet");
    EXPECT_EQ(vm.alertEvent()->type, AlertEvent::AlertType::error);
    EXPECT_EQ(vm.alertEvent()->duration, 5);
    EXPECT_EQ(sql.count(), 2);
}

// Another connection holds the write lock past the store's busy time-out.
TEST_F(ViewModel, DeleteOnALockedStoreFailsAfterTheBusyTimeOutAndLosesNothing) {
    storeOnly({snippet("A", ":a")});
    TemplateViewModel vm(path, scheduler);
    Sql locker(path);
    ASSERT_TRUE(locker.exec("BEGIN IMMEDIATE"));
    EXPECT_FALSE(vm.deleteTemplate(vm.templates()[0]));
    ASSERT_TRUE(locker.exec("COMMIT"));
    EXPECT_EQ(vm.templates().size(), 1u);
    scheduler.runDue();
    ASSERT_TRUE(vm.alertEvent());
    EXPECT_EQ(vm.alertEvent()->message, "Couldn't delete the snippet");
    EXPECT_EQ(Sql(path).count(), 1);
}

TEST_F(ViewModel, GroupingKeepsListOrderAndSeparatesTheUngrouped) {
    storeOnly({snippet("one", ":1", "Git"), snippet("two", ":2", "Git"),
               snippet("three", ":3", "Docker"), snippet("four", ":4", ""),
               snippet("five", ":5", " ")});
    TemplateViewModel vm(path, scheduler);
    const auto groups = vm.groupedTemplates();
    ASSERT_EQ(groups.size(), 3u);
    ASSERT_EQ(groups.at("Git").size(), 2u);
    // List order is newest first: "two" was stored after "one".
    std::vector<std::string> gitOrder;
    for (const auto& t : vm.templates()) {
        if (t.groupName == "Git") gitOrder.push_back(t.name);
    }
    EXPECT_EQ(groups.at("Git")[0].name, gitOrder[0]);
    EXPECT_EQ(groups.at("Git")[1].name, gitOrder[1]);
    EXPECT_EQ(groups.at("Docker").size(), 1u);
    // A blank group name is a group of its own.
    EXPECT_EQ(groups.at(" ").size(), 1u);
    const auto ungrouped = vm.ungroupedTemplates();
    ASSERT_EQ(ungrouped.size(), 1u);
    EXPECT_EQ(ungrouped[0].name, "four");
}

TEST_F(ViewModel, AFailedReadKeepsTheListAsItWas) {
    storeOnly({snippet("A", ":a")});
    TemplateViewModel vm(path, scheduler);
    ASSERT_TRUE(Sql(path).exec("DROP TABLE templates"));
    QSignalSpy listChanges(&vm, &TemplateViewModel::templatesChanged);
    vm.loadTemplates();
    EXPECT_EQ(vm.templates().size(), 1u);
    EXPECT_EQ(listChanges.count(), 0);
    EXPECT_EQ(count("❌ Failed to load templates from the core"), 1);
}

TEST_F(ViewModel, BannerChangesTakeEffectOnTheNextTurnInCallOrder) {
    storeOnly({});
    TemplateViewModel vm(path, scheduler);
    QSignalSpy changes(&vm, &TemplateViewModel::alertEventChanged);
    vm.showAlert("first", AlertEvent::AlertType::info, 2);
    vm.showAlert("second", AlertEvent::AlertType::success, 3);
    EXPECT_FALSE(vm.alertEvent());
    scheduler.runDue();
    ASSERT_TRUE(vm.alertEvent());
    EXPECT_EQ(vm.alertEvent()->message, "second");
    EXPECT_EQ(changes.count(), 2);

    // Shown and cleared in one turn: cleared.
    vm.showAlert("third", AlertEvent::AlertType::warning, 4);
    vm.clearAlert();
    scheduler.runDue();
    EXPECT_FALSE(vm.alertEvent());

    // A change still queued when the model goes is dropped.
    {
        TemplateViewModel gone(path, scheduler);
        gone.showAlert("late", AlertEvent::AlertType::info, 1);
    }
    scheduler.runDue();
}

TEST_F(ViewModel, SelectionPublishesOnlyChangesOfIdentity) {
    storeOnly({snippet("A", ":a"), snippet("B", ":b")});
    TemplateViewModel vm(path, scheduler);
    QSignalSpy changes(&vm, &TemplateViewModel::selectedTemplateChanged);
    TemplateEdit a = *byName(vm, "A");
    vm.setSelectedTemplate(a);
    a.name = "renamed";  // same id: the same record
    vm.setSelectedTemplate(a);
    vm.setSelectedTemplate(*byName(vm, "B"));
    vm.setSelectedTemplate(std::nullopt);
    vm.setSelectedTemplate(std::nullopt);
    EXPECT_EQ(changes.count(), 3);
}

}  // namespace
