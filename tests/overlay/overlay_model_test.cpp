// The overlay's decisions without a display: search, selection, keys, the pick, and when the
// documentation popover opens and closes (delays run on a virtual clock).
#include "overlay_model.hpp"

#include <gtest/gtest.h>

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "agent/virtual_scheduler.hpp"

namespace {

using mvapp::OverlayModel;
using mvapp::Template;
using Key = OverlayModel::Key;
using namespace std::chrono_literals;

// Every field derives from name: the id is "id-" plus the name and the body is "body of " plus the
// name. The body reads t.name because name has already been moved into it. doc defaults to empty,
// which the popover tests treat as a template without documentation.
Template snippet(std::string name, std::string description, std::string doc = "") {
    Template t;
    t.id = "id-" + name;
    t.name = std::move(name);
    t.description = std::move(description);
    t.body = "body of " + t.name;
    t.doc = std::move(doc);
    return t;
}

// Four rows in a fixed order. Row 2, "docker ps", has no documentation, and "Pull request" matches
// "git" only through "GitHub" in its description.
std::vector<Template> gitSnippets() {
    return {snippet("git status", "Show the working tree", "# status"),
            snippet("git push", "Upload local commits", "# push"),
            snippet("docker ps", "List running containers"),
            snippet("Pull request", "Open a GitHub pull request", "# pr")};
}

// Reduces a list to its names so one check compares both the rows and their order.
std::vector<std::string> names(const std::vector<Template>& list) {
    std::vector<std::string> out;
    for (const auto& t : list) out.push_back(t.name);
    return out;
}

// One overlay with its callbacks and signals written into a log.
struct Overlay {
    // Builds the model on this fixture's virtual clock, with callbacks that log "select <name>" on
    // a pick and "close" when the overlay asks to close. The documentation setting is given as a
    // lambda over the documentation field, so a test can change the field after construction and
    // the model sees the new value.
    explicit Overlay(std::vector<Template> list = gitSnippets()) {
        model = std::make_unique<OverlayModel>(
            clock, std::move(list),
            [this](const Template& t) { log.push_back("select " + t.name); },
            [this] { log.push_back("close"); });
        model->setDocumentationEnabled([this] { return documentation; });
        QObject::connect(model.get(), &OverlayModel::popoverOpened, [this](int row) {
            // The row indexes the filtered list as it stands when the signal fires, so the log
            // names the template instead of a number.
            log.push_back("popover " + model->filteredTemplates()[static_cast<size_t>(row)].name);
        });
        QObject::connect(model.get(), &OverlayModel::popoverClosed,
                         [this] { log.push_back("popover closed"); });
        QObject::connect(model.get(), &OverlayModel::scrollToRowRequested,
                         [this](int row) { log.push_back("scroll " + std::to_string(row)); });
    }
    // The log so far, emptied.
    std::vector<std::string> take() { return std::exchange(log, {}); }

    // Delayed work, such as the popover's opening, waits here until a test calls advance, so no
    // real time passes.
    mvapp::VirtualScheduler clock;
    bool documentation = true;
    std::vector<std::string> log;
    // Declared last so it is destroyed first, while the clock it was built with and the log its
    // callbacks write to still exist.
    std::unique_ptr<OverlayModel> model;
};

// Matching ignores case, looks at name and description, and treats the text with its space as one
// piece. "t p" occurs inside "git push", while "s p" occurs in no name or description. Empty text
// keeps every row. Row 0 is selected whenever a row is left, otherwise the selection is -1.
TEST(OverlaySearch, KeepsMatchesOfNameOrDescriptionInOrder) {
    struct Case {
        QString text;
        std::vector<std::string> rows;
    } cases[] = {
        {"", {"git status", "git push", "docker ps", "Pull request"}},
        {"GIT", {"git status", "git push", "Pull request"}},  // the last one by its description
        {"upload", {"git push"}},
        {"PuLl", {"Pull request"}},
        {"s p", {}},
        {"t p", {"git push"}},
        {"zzz", {}},
    };
    // A fresh overlay per case, so no filter or selection carries over from an earlier case.
    for (const auto& c : cases) {
        Overlay o;
        o.model->setup();
        o.model->filterTemplates(c.text);
        EXPECT_EQ(names(o.model->filteredTemplates()), c.rows) << c.text.toStdString();
        EXPECT_EQ(o.model->rowCount(), static_cast<int>(c.rows.size()));
        EXPECT_EQ(o.model->selectedRow(), c.rows.empty() ? -1 : 0) << c.text.toStdString();
    }
}

TEST(OverlaySearch, ClearingRestoresTheListAndSelectsTheFirstRow) {
    Overlay o;
    o.model->setup();
    o.model->filterTemplates("push");
    o.model->filterTemplates("");
    EXPECT_EQ(names(o.model->filteredTemplates()), names(gitSnippets()));
    EXPECT_EQ(o.model->selectedRow(), 0);
    // Row 3 exposes its description through DescriptionRole, the text that let it match "git".
    EXPECT_EQ(o.model->data(o.model->index(3), OverlayModel::DescriptionRole).toString(),
              "Open a GitHub pull request");
}

// Up and Down clamp at the ends instead of wrapping, and from no selection (-1) either arrow lands
// on row 0.
TEST(OverlayKeys, ArrowsMoveWithinTheList) {
    struct Case {
        int from;
        Key key;
        int to;
    } cases[] = {
        {0, Key::Down, 1},  {2, Key::Down, 3}, {3, Key::Down, 3},  // stays on the last row
        {3, Key::Up, 2},    {1, Key::Up, 0},   {0, Key::Up, 0},    // stays on the first row
        {-1, Key::Down, 0}, {-1, Key::Up, 0},  // from no selection to the first row
    };
    // The window and the search field must move the selection the same way, and both report every
    // arrow as handled.
    for (bool inField : {false, true}) {
        for (const auto& c : cases) {
            Overlay o;
            o.model->setup();
            o.model->selectRow(c.from);
            EXPECT_TRUE(inField ? o.model->searchFieldKeyDown(c.key)
                                : o.model->windowKeyDown(c.key));
            EXPECT_EQ(o.model->selectedRow(), c.to)
                << (inField ? "field " : "window ") << c.from << " -> " << c.to;
        }
    }
}

TEST(OverlayKeys, WindowArrowsMoveThePopoverAtOnceFieldArrowsDoNot) {
    Overlay o;
    o.model->setup();
    o.clock.advance(100ms);
    EXPECT_EQ(o.take(), (std::vector<std::string>{"popover git status"}));

    // An arrow in the window scrolls, closes the old popover and opens the new one at once, with
    // no delay.
    o.model->windowKeyDown(Key::Down);
    EXPECT_EQ(o.take(),
              (std::vector<std::string>{"scroll 1", "popover closed", "popover git push"}));

    // An arrow in the search field moves the selection and scrolls, but the popover stays on row
    // 1, one row behind.
    o.model->searchFieldKeyDown(Key::Down);
    EXPECT_EQ(o.model->selectedRow(), 2);
    EXPECT_EQ(o.take(), (std::vector<std::string>{"scroll 2"}));
    EXPECT_EQ(o.model->popoverRow(), 1);

    // A row without documentation closes the popover and opens none.
    o.model->windowKeyDown(Key::Up);
    // Up reopened row 1's popover at once; Down then lands on "docker ps".
    o.model->windowKeyDown(Key::Down);
    EXPECT_EQ(o.take(), (std::vector<std::string>{"scroll 1", "popover closed", "popover git push",
                                                  "scroll 2", "popover closed"}));
    EXPECT_EQ(o.model->popoverRow(), -1);
}

// With no rows, Return and the arrows still count as handled yet pick, scroll and select nothing.
// The clock is run and the log emptied first, so only the keys' effects are checked.
TEST(OverlayKeys, EmptyListIgnoresReturnAndArrows) {
    for (bool inField : {false, true}) {
        Overlay o;
        o.model->setup();
        o.model->filterTemplates("zzz");
        o.clock.advance(1s);
        o.take();
        for (Key key : {Key::Return, Key::Down, Key::Up}) {
            EXPECT_TRUE(inField ? o.model->searchFieldKeyDown(key) : o.model->windowKeyDown(key));
        }
        EXPECT_EQ(o.model->selectedRow(), -1);
        EXPECT_EQ(o.take(), std::vector<std::string>{}) << (inField ? "field" : "window");
    }
}

TEST(OverlayKeys, EscapeInTheWindowClosesThePopoverFirst) {
    Overlay o;
    o.model->setup();
    o.clock.advance(100ms);
    o.take();
    EXPECT_TRUE(o.model->windowKeyDown(Key::Escape));
    EXPECT_EQ(o.take(), (std::vector<std::string>{"popover closed", "close"}));
}

// From the search field Escape only logs close and leaves the popover open.
TEST(OverlayKeys, EscapeInTheFieldAsksToClose) {
    Overlay o;
    o.model->setup();
    o.clock.advance(100ms);
    o.take();
    EXPECT_TRUE(o.model->searchFieldKeyDown(Key::Escape));
    EXPECT_EQ(o.take(), (std::vector<std::string>{"close"}));
    // Closing the overlay (what the close callback leads to) takes the popover with it.
    o.model->close();
    EXPECT_EQ(o.take(), (std::vector<std::string>{"popover closed"}));
}

// False tells the caller the key is not the model's, so the widget holding it handles it as usual.
TEST(OverlayKeys, OtherKeysAreLeftToTheWidgets) {
    Overlay o;
    o.model->setup();
    EXPECT_FALSE(o.model->windowKeyDown(Key::Other));
    EXPECT_FALSE(o.model->searchFieldKeyDown(Key::Other));
}

// "git" leaves git status, git push and Pull request, and Down selects row 1. The clock never
// advances, so no popover request runs and the log holds only the scroll and the two picks. Return
// does not move the selection, so both handlers pick git push.
TEST(OverlayPick, ReturnPicksTheSelectedRowOfTheFilteredList) {
    Overlay o;
    o.model->setup();
    o.model->filterTemplates("git");
    o.model->searchFieldKeyDown(Key::Down);
    o.model->searchFieldKeyDown(Key::Return);
    o.model->windowKeyDown(Key::Return);
    EXPECT_EQ(o.take(),
              (std::vector<std::string>{"scroll 1", "select git push", "select git push"}));
}

// A click of 0 or more wins. A click of -1 falls back to the selection. A click beyond the four
// rows (4 or 99) picks nothing, even with row 1 selected.
TEST(OverlayPick, ClickedRowWinsOverTheSelectedRow) {
    struct Case {
        int selected;
        int clicked;
        std::vector<std::string> log;
    } cases[] = {
        {0, 2, {"select docker ps"}},
        {1, -1, {"select git push"}},
        {1, 4, {}},  // beyond the list
        {1, 99, {}},
        {-1, -1, {}},  // nothing selected, nothing clicked
    };
    for (const auto& c : cases) {
        Overlay o;
        o.model->setup();
        o.model->selectRow(c.selected);
        // Drops the scroll that selectRow logged, so only the pick remains.
        o.take();
        o.model->itemSelected(c.clicked);
        EXPECT_EQ(o.take(), c.log) << c.selected << " " << c.clicked;
    }
}

// Setup waits 100 ms and a search 50 ms before the popover follows the first row. After 99 ms
// nothing has opened; 1 ms more opens it.
TEST(OverlayPopover, FollowsSetupAndSearchAfterTheirDelays) {
    Overlay o;
    o.model->setup();
    o.clock.advance(99ms);
    EXPECT_EQ(o.take(), std::vector<std::string>{});
    o.clock.advance(1ms);
    EXPECT_EQ(o.take(), (std::vector<std::string>{"popover git status"}));

    // "request" leaves only Pull request, so after 50 ms the popover moves from git status to row
    // 0 of the new list.
    o.model->filterTemplates("request");
    o.clock.advance(49ms);
    EXPECT_EQ(o.take(), std::vector<std::string>{});
    o.clock.advance(1ms);
    EXPECT_EQ(o.take(), (std::vector<std::string>{"popover closed", "popover Pull request"}));

    // No rows left: nothing selected, the popover stays open.
    o.model->filterTemplates("zzz");
    // popoverRow keeps 0, the row Pull request had in the previous list.
    o.clock.advance(1s);
    EXPECT_EQ(o.take(), std::vector<std::string>{});
    EXPECT_EQ(o.model->popoverRow(), 0);
}

TEST(OverlayPopover, FirstRowWithoutDocumentationShowsNone) {
    // The first row has no documentation, so setup's request opens nothing. Direct calls open row
    // 1 without delay, and -1 closes it.
    Overlay o({snippet("plain", "no docs"), snippet("documented", "", "text")});
    o.model->setup();
    o.clock.advance(1s);
    EXPECT_EQ(o.take(), std::vector<std::string>{});
    o.model->showDetailPopover(1);
    o.model->showDetailPopover(-1);
    EXPECT_EQ(o.take(), (std::vector<std::string>{"popover documented", "popover closed"}));
}

// With the setting off, delayed requests, arrows and a direct showDetailPopover all open nothing;
// only the scrolls reach the log.
TEST(OverlayPopover, DocumentationSettingOffNeverOpensOne) {
    Overlay o;
    o.documentation = false;
    o.model->setup();
    o.clock.advance(1s);
    o.model->windowKeyDown(Key::Down);
    o.model->windowKeyDown(Key::Up);
    o.model->filterTemplates("push");
    o.clock.advance(1s);
    o.model->showDetailPopover(0);
    EXPECT_EQ(o.take(), (std::vector<std::string>{"scroll 1", "scroll 0"}));
    EXPECT_EQ(o.model->popoverRow(), -1);
}

TEST(OverlayPopover, SettingIsReadAtEachRequest) {
    Overlay o;
    o.documentation = false;
    o.model->setup();
    o.documentation = true;  // turned on before the delayed request runs
    o.clock.advance(100ms);
    EXPECT_EQ(o.take(), (std::vector<std::string>{"popover git status"}));
}

TEST(OverlayPopover, NothingOpensOnceTheOverlayIsClosedOrGone) {
    Overlay closed;
    closed.model->setup();
    // Closing before the 100 ms delay ends keeps the popover from opening later.
    closed.model->close();
    closed.clock.advance(1s);
    EXPECT_EQ(closed.take(), std::vector<std::string>{});

    Overlay gone;
    gone.model->setup();
    gone.model->filterTemplates("git");
    // Both delayed requests, from setup and from the search, stay queued after the model is
    // destroyed. Advancing runs them with no model behind them, and nothing may be logged.
    gone.model.reset();
    EXPECT_EQ(gone.clock.pending(), 2u);
    gone.clock.advance(1s);  // must not touch the destroyed model
    EXPECT_EQ(gone.take(), std::vector<std::string>{});
}

}  // namespace
