// The snippet list's rows: groups in code-point order after composition, the "Without Group"
// section last and only when needed, counts, snippets sorted by name within each.
#include "editor/template_tree_model.hpp"

#include "editor/template_view_model.hpp"
#include "model_fixture.hpp"

using namespace mvapp;

namespace {

using TreeModel = mvtest::StoreFixture;

// One string per top-level row, its display text and CountRole joined by a space, such as "Git 3"
// for a group of three. Comparing whole lists checks order and presence together.
std::vector<std::string> headers(const TemplateTreeModel& model) {
    std::vector<std::string> out;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex i = model.index(r, 0);
        out.push_back(i.data().toString().toStdString() + " " +
                      std::to_string(i.data(TemplateTreeModel::CountRole).toInt()));
    }
    return out;
}

// Display names of the children of the top-level row at position section, in row order.
std::vector<std::string> names(const TemplateTreeModel& model, int section) {
    std::vector<std::string> out;
    const QModelIndex parent = model.index(section, 0);
    for (int r = 0; r < model.rowCount(parent); ++r) {
        out.push_back(model.index(r, 0, parent).data().toString().toStdString());
    }
    return out;
}

// Uppercase letters come before lowercase ones, so "Git" sorts before "docker", and neither case
// of "docker" is less than the other.
TEST(SnippetNames, CodePointOrderAfterComposition) {
    EXPECT_TRUE(snippetNameLess("Docker", "Git"));
    EXPECT_TRUE(snippetNameLess("Git", "docker"));
    EXPECT_FALSE(snippetNameLess("docker", "Docker"));
    // Composed and decomposed forms are the same text.
    EXPECT_FALSE(snippetNameLess("caf\u00e9", "cafe\u0301"));
    EXPECT_FALSE(snippetNameLess("cafe\u0301", "caf\u00e9"));
    // Code points, not UTF-16 units: U+1F600 comes after U+FF01.
    EXPECT_TRUE(snippetNameLess("\uff01", "\U0001F600"));
}

// Groups differing only in case stay separate, so "Docker" and "docker" are two headers with "Git"
// between them in code-point order. Snippets inside a group follow the same rule, putting "Beta"
// before "alpha", and ungrouped ones form the last section.
TEST_F(TreeModel, GroupsSortedThenTheUngroupedSection) {
    storeOnly({snippet("zeta", ":z", "Git"), snippet("alpha", ":a", "Git"),
               snippet("run", ":r", "docker"), snippet("ps", ":p", "Docker"),
               snippet("Beta", ":b", "Git"), snippet("loose b", ":lb"), snippet("Loose a", ":la")});
    TemplateViewModel vm(path, scheduler);
    TemplateTreeModel model(vm);
    EXPECT_EQ(headers(model),
              (std::vector<std::string>{"Docker 1", "Git 3", "docker 1", "Without Group 2"}));
    EXPECT_EQ(names(model, 1), (std::vector<std::string>{"Beta", "alpha", "zeta"}));
    EXPECT_EQ(names(model, 3), (std::vector<std::string>{"Loose a", "loose b"}));
    // KindRole tells the last header apart as the ungrouped section, not as a group named "Without
    // Group".
    EXPECT_EQ(model.index(3, 0).data(TemplateTreeModel::KindRole).toInt(),
              static_cast<int>(TemplateTreeModel::Kind::ungroupedSection));
    // Headers are not selectable; snippet rows are, and carry their record.
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsSelectable);
    // Row 0 under header 0: the only snippet of the "Docker" group.
    const QModelIndex ps = model.index(0, 0, model.index(0, 0));
    EXPECT_TRUE(model.flags(ps) & Qt::ItemIsSelectable);
    ASSERT_NE(model.record(ps), nullptr);
    EXPECT_EQ(model.record(ps)->name, "ps");
    EXPECT_EQ(ps.data(TemplateTreeModel::TriggerRole).toString(), ":p");
    EXPECT_EQ(ps.data(TemplateTreeModel::DescriptionRole).toString(), "about ps");
    EXPECT_TRUE(ps.data(TemplateTreeModel::IsUserRole).toBool());
    // Looking the row up again by its record's id gives back the same index, and its parent is its
    // group header.
    EXPECT_EQ(model.indexOfId(model.record(ps)->id), ps);
    EXPECT_EQ(model.parent(ps), model.index(0, 0));
}

// One model follows the view model through changes. A grouped-free snippet plus a reload adds the
// "Without Group" section, and deleting the only grouped snippet drops the "G" header.
TEST_F(TreeModel, SectionsFollowTheListAsItChanges) {
    storeOnly({snippet("only grouped", ":g", "G")});
    TemplateViewModel vm(path, scheduler);
    TemplateTreeModel model(vm);
    EXPECT_EQ(headers(model), (std::vector<std::string>{"G 1"}));
    // With true as the second argument, indexOfGroup asks for the ungrouped section, which is
    // invalid while no snippet lacks a group.
    EXPECT_FALSE(model.indexOfGroup("", true).isValid());

    // Saved straight to the store through a separate AppState, so the model sees it only after
    // loadTemplates.
    AppState::create(path)->saveTemplate(snippet("loose", ":l"));
    vm.loadTemplates();
    EXPECT_EQ(headers(model), (std::vector<std::string>{"G 1", "Without Group 1"}));

    // Deleting through the view model updates the headers without any further reload call.
    vm.deleteTemplate(*model.record(model.index(0, 0, model.index(0, 0))));
    EXPECT_EQ(headers(model), (std::vector<std::string>{"Without Group 1"}));
}

}  // namespace
