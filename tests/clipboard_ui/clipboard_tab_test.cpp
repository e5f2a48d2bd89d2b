// The clipboard tab on the offscreen platform: the row's time labels around midnight (Berlin),
// its preview and icon, the add-to-snippet sheet's rules, and the tab over a real database file:
// empty states, filter, paging by scrolling, deletion and the add-to-snippet flow with its
// banners; in the agent's editor window, the sheets' sizes and the dark theme of every window
// the tab opens.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <functional>

#include "agent/virtual_scheduler.hpp"
#include "base/diag.hpp"
#include "bridge/app_state.hpp"
#include "clip_fixture.hpp"
#include "clipboard/add_to_snippet_view.hpp"
#include "clipboard/clipboard_item_row.hpp"
#include "clipboard/clipboard_list_view.hpp"
#include "clipboard/clipboard_tab_text.hpp"
#include "clipboard/clipboard_view.hpp"
#include "clipboard/clipboard_view_model.hpp"
#include "editor/content_view.hpp"
#include "editor/editor_window.hpp"
#include "kit/alert_view.hpp"

using namespace mvapp;
using cliptest::HistoryFile;
using cliptest::waitFor;

namespace {

QDateTime local(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

TEST(ClipboardTimeLabel, TodayYesterdayOrDayAndMonthAroundMidnight) {
    struct Case {
        QDateTime created;
        QDateTime now;
        QString label;
    };
    const std::vector<Case> cases = {
        {local(2026, 3, 10, 9, 5), local(2026, 3, 10, 12, 0), "Today, 09:05"},
        {local(2026, 3, 10, 23, 59, 50), local(2026, 3, 11, 0, 0, 10), "Yesterday, 23:59"},
        {local(2026, 3, 11, 0, 0, 0), local(2026, 3, 11, 0, 0, 10), "Today, 00:00"},
        {local(2026, 3, 10, 0, 0, 0), local(2026, 3, 11, 23, 59, 59), "Yesterday, 00:00"},
        {local(2026, 3, 9, 23, 59, 59), local(2026, 3, 11, 0, 0, 10), "09.03 23:59"},
        {local(2025, 7, 3, 18, 45), local(2026, 3, 11, 8, 0), "03.07 18:45"},
        // Across the change to summer time (the night has 23 hours).
        {local(2026, 3, 28, 23, 30), local(2026, 3, 29, 3, 15), "Yesterday, 23:30"},
        {local(2026, 3, 29, 1, 59), local(2026, 3, 29, 3, 0), "Today, 01:59"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clipboardTimeLabel(c.created.toSecsSinceEpoch(), c.now), c.label)
            << c.created.toString(Qt::ISODate).toStdString();
    // The fixed zone is in force: 22:59:50 UTC is 23:59:50 in Berlin in winter.
    EXPECT_EQ(local(2026, 3, 10, 23, 59, 50).toSecsSinceEpoch(), 1773183590);
}

TEST(ClipboardPreview, TrimsAndJoinsLinesWithoutReadingLongTexts) {
    const std::vector<std::pair<std::string, QString>> cases = {
        {"\n\n  a\nb\nc  \n\n", "a b c"},
        {"one\r\ntwo", "one  two"},
        {" \t\r\n \n", ""},
        {"", ""},
        {"l\u00e4nger\u2028Zeile", "l\u00e4nger Zeile"},
    };
    for (const auto& [text, preview] : cases) EXPECT_EQ(clipboardPreviewText(text), preview);

    // 1 MB of text, one line or many: the preview is made from its beginning only.
    const std::string oneLine(1 << 20, 'x');
    std::string lines;
    while (lines.size() < (1u << 20)) lines += "line of text\r\n";
    const std::string manyLines = lines;
    const std::string blanksFirst = std::string(1 << 20, ' ') + "word";
    for (const std::string* text : {&oneLine, &manyLines}) {
        EXPECT_EQ(clipboardPreviewText(*text).size(), 600);
    }
    EXPECT_TRUE(clipboardPreviewText(manyLines).startsWith("line of text  line of text"));
    EXPECT_EQ(clipboardPreviewText(blanksFirst), "word");
    // A cut never splits a character.
    const std::string umlauts = std::string(3, ' ') + [] {
        std::string s;
        for (int i = 0; i < 1000; ++i) s += "\u00e4";
        return s;
    }();
    EXPECT_EQ(clipboardPreviewText(umlauts, 10), QString(10, QChar(0xE4)));
}

std::string pngBase64(const QColor& color) {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toBase64().toStdString();
}

TEST(ClipboardItemRowIcon, PlaceholderUnlessTheIconIsABase64Png) {
    std::vector<std::string> lines;
    mv::ConsoleCapture capture([&](std::string_view line, bool) { lines.emplace_back(line); });
    const std::string png = pngBase64(Qt::red);
    struct Case {
        const char* name;
        std::string icon;
        bool placeholder;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"empty", "", true, "IconData:0"},
        {"not Base64", "**not base64**", true, "IconData:0"},
        {"Base64 of text", QByteArray("just some text").toBase64().toStdString(), true,
         "IconData:14"},
        {"PNG", png, false,
         "IconData:" +
             std::to_string(QByteArray::fromBase64(QByteArray::fromStdString(png)).size())},
    };
    for (const auto& c : cases) {
        lines.clear();
        ClipboardItemRow row(ClipboardRecord{"r", "", "text", "Kate", c.icon, 0}, {});
        EXPECT_EQ(row.showsPlaceholderIcon(), c.placeholder) << c.name;
        EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.name;
    }
}

TEST(ClipboardItemRowLayout, ShowsTheRecordAndOffersItsActions) {
    std::vector<std::string> chosen;
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    ClipboardItemRow row(ClipboardRecord{"r", "", "\n  first\nsecond  \n", "Kate", "", now},
                         ClipboardItemRow::Actions{[&] { chosen.push_back("add"); },
                                                   [&] { chosen.push_back("save"); },
                                                   [&] { chosen.push_back("delete"); }});
    row.resize(600, ClipboardItemRow::kHeight);
    EXPECT_EQ(row.height(), 70);
    EXPECT_EQ(row.appNameText(), "Kate");
    EXPECT_EQ(row.previewText(), "first second");
    EXPECT_TRUE(row.timeText().startsWith("Today, "));
    EXPECT_EQ(row.menuButton()->accessibleName(), "More actions");
    EXPECT_EQ(row.menuButton()->text(), QString(QChar(0x22EE)));

    QStringList titles;
    for (QAction* action : row.menu()->actions())
        if (!action->isSeparator()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{"Add to snippet", "Save to clipboard", "Delete"}));
    for (QAction* action : row.menu()->actions()) action->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(chosen, (std::vector<std::string>{"add", "save", "delete"}));
}

// The "More actions" button on screen, used with the pointer and through the accessibility
// interface. The menu runs its own loop while it is open: what happens meanwhile is done from
// that loop (whileMenuOpen).
class RowMenu : public ::testing::Test {
  protected:
    std::vector<std::string> chosen;
    QWidget window;
    ClipboardItemRow* row = nullptr;

    void SetUp() override {
        row = new ClipboardItemRow(ClipboardRecord{"r", "", "text", "Kate", "", 0},
                                   ClipboardItemRow::Actions{[&] { chosen.push_back("add"); },
                                                             [&] { chosen.push_back("save"); },
                                                             [&] { chosen.push_back("delete"); }},
                                   &window);
        row->setGeometry(0, 0, 600, ClipboardItemRow::kHeight);
        window.resize(600, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QToolButton* button() const { return row->menuButton(); }
    QImage look() const { return button()->grab().toImage(); }
    // Runs `step` from the menu's own loop once the menu is on screen.
    void whileMenuOpen(std::function<void()> step) {
        auto* poll = new QTimer(&window);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, step] {
            if (!row->menu()->isVisible()) return;
            poll->deleteLater();
            poll->stop();
            step();
        });
        poll->start();
    }
    QAction* entry(const QString& title) const {
        for (QAction* action : row->menu()->actions())
            if (action->text() == title) return action;
        return nullptr;
    }
};

TEST_F(RowMenu, TheButtonIsNoLongerHighlightedOnceItsMenuClosedAwayFromIt) {
    const QImage plain = look();
    struct Way {
        const char* name;
        std::function<void(QMenu*)> close;
        std::vector<std::string> chosen;
    };
    const std::vector<Way> ways = {
        {"an entry clicked",
         [this](QMenu* menu) {
             const QPoint at = menu->actionGeometry(entry("Save to clipboard")).center();
             QTest::mouseMove(menu, at);
             QTest::mouseClick(menu, Qt::LeftButton, {}, at);
         },
         {"save"}},
        {"Escape with the pointer beside the menu",
         [](QMenu* menu) {
             QTest::mouseMove(menu, QPoint(menu->width() / 2, menu->height() + 40));
             QTest::keyClick(menu, Qt::Key_Escape);
         },
         {}},
    };
    for (const Way& way : ways) {
        chosen.clear();
        QTest::mouseMove(button(), button()->rect().center());
        ASSERT_TRUE(look() != plain) << "no highlight under the pointer";
        // A click on the button: the menu opens on the press and runs until it closes; the
        // release, still over the button, goes to the menu.
        whileMenuOpen([&] {
            QMenu* menu = row->menu();
            const QPoint center = button()->mapToGlobal(button()->rect().center());
            QTest::mouseRelease(menu, Qt::LeftButton, {}, menu->mapFromGlobal(center));
            way.close(menu);
        });
        QTest::mousePress(button(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !row->menu()->isVisible(); })) << way.name;
        QCoreApplication::processEvents();
        EXPECT_TRUE(look() == plain) << way.name;
        EXPECT_EQ(chosen, way.chosen) << way.name;
        // Away from the button: still plain. Back over it: highlighted again.
        QTest::mouseMove(&window, QPoint(300, 200));
        EXPECT_TRUE(look() == plain) << way.name;
        QTest::mouseMove(button(), button()->rect().center());
        EXPECT_TRUE(look() != plain) << way.name;
        QTest::mouseMove(&window, QPoint(300, 200));
    }
}

TEST_F(RowMenu, AssistiveTechnologyFindsOpensAndTriggersTheMenu) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), "More actions");
    // The menu is the button's child, its entries the menu's children, named.
    ASSERT_EQ(face->childCount(), 1);
    QAccessibleInterface* menu = face->child(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->object(), row->menu());
    EXPECT_EQ(face->indexOfChild(menu), 0);
    EXPECT_EQ(menu->text(QAccessible::Name), "More actions");
    QStringList names;
    QAccessibleInterface* add = nullptr;
    for (int i = 0; i < menu->childCount(); ++i) {
        QAccessibleInterface* item = menu->child(i);
        if (item->role() == QAccessible::Separator) continue;
        names << item->text(QAccessible::Name);
        if (item->text(QAccessible::Name) == "Add to snippet") add = item;
    }
    EXPECT_EQ(names, (QStringList{"Add to snippet", "Save to clipboard", "Delete"}));
    ASSERT_NE(add, nullptr);

    // "Press" asks for the menu and returns at once; the entry's "Press" triggers it, which
    // closes the menu.
    QAccessibleActionInterface* actions = face->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_EQ(actions->actionNames().value(0), QAccessibleActionInterface::pressAction());
    bool wasOpen = false;
    whileMenuOpen([&] {
        wasOpen = true;
        EXPECT_TRUE(menu->state().invisible == false);
        add->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    });
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(row->menu()->isVisible());
    ASSERT_TRUE(waitFor([&] { return wasOpen && !row->menu()->isVisible(); }));
    ASSERT_TRUE(waitFor([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen, std::vector<std::string>{"add"});
}

TEST(AddToSnippetRules, ReservedTriggerAndBlankFields) {
    struct Case {
        QString name;
        QString placeholder;
        bool reserved;
        bool canSave;
    };
    const std::vector<Case> cases = {
        {"", "", false, false},           {"   ", " \t ", false, false},
        {"Name", ":clip", true, false},   {"Name", "  :clip  ", true, false},
        {"Name", ":clip\n", true, false}, {"Name", "\r\n:clip \n", true, false},
        {"Name", ":CLIP", false, true},   {"Name", ":clip2", false, true},
        {"Name", ": clip", false, true},  {"", ":gs", false, false},
        {"Name", "", false, false},
    };
    for (const auto& c : cases) {
        const AddToSnippetForm form{"", c.name, c.placeholder};
        EXPECT_EQ(form.isReservedTrigger(), c.reserved) << c.placeholder.toStdString();
        EXPECT_EQ(form.canSave(), c.canSave)
            << c.name.toStdString() << "|" << c.placeholder.toStdString();
    }
}

class Sheet : public ::testing::Test {
  protected:
    QWidget host;
    std::vector<QStringList> saves;
    int cancels = 0;
    std::unique_ptr<AddToSnippetView> sheet;

    void SetUp() override {
        host.resize(800, 600);
        host.show();
        sheet = std::make_unique<AddToSnippetView>(
            "the recorded text",
            [this](const QString& g, const QString& n, const QString& p) {
                saves.push_back({g, n, p});
            },
            [this] { ++cancels; }, &host);
        sheet->show();
        QApplication::setActiveWindow(sheet.get());
    }
    void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, text);
    }
};

TEST_F(Sheet, FieldsCaptionAndSaveFollowEveryKeystroke) {
    EXPECT_EQ(sheet->groupNameField()->accessibleName(), "Group Name (optional)");
    EXPECT_EQ(sheet->nameField()->accessibleName(), "Name");
    EXPECT_EQ(sheet->placeholderField()->accessibleName(), "Placeholder (e.g. !!go)");
    EXPECT_EQ(sheet->groupNameField()->placeholderText(), "Group Name (optional)");
    EXPECT_TRUE(sheet->groupNameField()->text().isEmpty());
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_FALSE(sheet->reservedCaption()->isVisible());
    // The recorded text is kept, never shown.
    EXPECT_EQ(sheet->templateText(), "the recorded text");
    for (QLabel* label : sheet->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains("recorded"));

    type(sheet->nameField(), "Status");
    type(sheet->placeholderField(), " :clip ");
    EXPECT_TRUE(sheet->reservedCaption()->isVisible());
    EXPECT_EQ(sheet->reservedCaption()->text(),
              "The trigger \":clip\" is reserved for the clipboard history window and cannot be "
              "used for a snippet.");
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    QTest::keyClick(sheet->placeholderField(), Qt::Key_Return);  // disabled: ignored
    EXPECT_TRUE(saves.empty());

    QTest::keyClick(sheet->placeholderField(), Qt::Key_2);
    EXPECT_FALSE(sheet->reservedCaption()->isVisible());
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    type(sheet->placeholderField(), ":CLIP");
    EXPECT_FALSE(sheet->reservedCaption()->isVisible());
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    type(sheet->nameField(), "   ");
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
}

TEST_F(Sheet, SaveHandsOverTrimmedTextsByButtonOrReturnAndEscapeCancels) {
    type(sheet->groupNameField(), "  Git ");
    type(sheet->nameField(), " Status ");
    type(sheet->placeholderField(), "  :gs  ");
    QTest::keyClick(sheet->placeholderField(), Qt::Key_Return);
    sheet->saveButton()->click();
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[0], (QStringList{"Git", "Status", ":gs"}));
    EXPECT_EQ(saves[1], saves[0]);
    // The sheet neither closes nor clears itself.
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->nameField()->text(), " Status ");

    type(sheet->groupNameField(), "");
    sheet->saveButton()->click();
    EXPECT_EQ(saves.back(), (QStringList{"", "Status", ":gs"}));

    QTest::keyClick(sheet->nameField(), Qt::Key_Escape);
    sheet->cancelButton()->click();
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(saves.size(), 3u);
}

// The tab over a real database file.
class Tab : public ::testing::Test {
  protected:
    HistoryFile file;
    VirtualScheduler scheduler;
    int refreshes = 0;
    std::unique_ptr<QWidget> window;
    ClipboardView* view = nullptr;

    void open() {
        window = std::make_unique<QWidget>();
        window->resize(900, 640);
        view = new ClipboardView(
            scheduler, file.path(), [this] { ++refreshes; }, window.get());
        view->resize(900, 640);
        window->show();
        ASSERT_TRUE(waitFor([&] { return !view->viewModel().isReloading(); }));
        QCoreApplication::processEvents();
    }
    QStringList filterItems() const {
        QStringList out;
        for (int i = 0; i < view->filterMenu()->count(); ++i)
            out << view->filterMenu()->itemText(i);
        return out;
    }
    std::vector<std::string> rowIds() const {
        std::vector<std::string> out;
        for (ClipboardItemRow* row : view->list()->visibleRows()) out.push_back(row->recordId());
        return out;
    }
    ClipboardItemRow* row(const std::string& id) const {
        for (ClipboardItemRow* r : view->list()->visibleRows())
            if (r->recordId() == id) return r;
        return nullptr;
    }
    void choose(ClipboardItemRow* r, const QString& title) {
        for (QAction* action : r->menu()->actions())
            if (action->text() == title) action->trigger();
        QCoreApplication::processEvents();
    }
    std::optional<AlertEvent> banner() const { return view->alertView()->currentEvent(); }
};

TEST_F(Tab, EmptyHistoryAndEmptyFilterStates) {
    open();
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_EQ(view->emptyTitle(), "No clipboard history");
    EXPECT_EQ(view->emptyDescription(), "Copied text will appear here automatically");
    EXPECT_EQ(filterItems(), QStringList{"No filter"});
    EXPECT_EQ(view->filterMenu()->accessibleName(), "Filter by app");
    EXPECT_EQ(view->helpButton()->accessibleName(), "How to use clipboard history");
    EXPECT_EQ(view->helpButton()->toolTip(), "How to use clipboard history");

    view->viewModel().setSelectedAppFilter("Kate");
    EXPECT_EQ(view->emptyTitle(), "No records for this app");
    EXPECT_EQ(view->emptyDescription(), "Try selecting a different filter");
}

TEST_F(Tab, FilterMenuNarrowsTheListAndNoFilterShowsAllAgain) {
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    file.add("k1", "kate one", "Kate", now);
    file.add("f1", "firefox one", "Firefox", now - 1);
    file.add("n1", "named no filter", "No filter", now - 2);
    file.add("k2", "kate two", "Kate", now - 3);
    open();
    EXPECT_FALSE(view->showsEmptyState());
    EXPECT_EQ(rowIds(), (std::vector<std::string>{"k1", "f1", "n1", "k2"}));
    // "No filter", a divider, then the names in order.
    EXPECT_EQ(filterItems(), (QStringList{"No filter", "", "Firefox", "Kate", "No filter"}));

    auto choose = [&](int index) {
        view->filterMenu()->setCurrentIndex(index);
        emit view->filterMenu()->activated(index);
        QCoreApplication::processEvents();
    };
    choose(3);
    EXPECT_EQ(rowIds(), (std::vector<std::string>{"k1", "k2"}));
    EXPECT_EQ(view->filterMenu()->currentText(), "Kate");
    // The application named "No filter" cannot be chosen: choosing it clears the filter.
    choose(4);
    EXPECT_FALSE(view->viewModel().selectedAppFilter().has_value());
    EXPECT_EQ(rowIds().size(), 4u);
    choose(2);
    EXPECT_EQ(rowIds(), (std::vector<std::string>{"f1"}));
    choose(0);
    EXPECT_EQ(rowIds().size(), 4u);
}

TEST_F(Tab, ScrollingToTheEndLoadsTheNextPage) {
    file.addMany(65, QDateTime::currentSecsSinceEpoch());
    open();
    ASSERT_EQ(view->viewModel().records().size(), 30u);
    // Only the rows in view are widgets.
    EXPECT_LT(view->list()->visibleRows().size(), 10u);
    QScrollBar* bar = view->list()->verticalScrollBar();
    EXPECT_EQ(bar->maximum(), view->list()->contentHeight() - view->list()->viewport()->height());
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitFor([&] { return view->viewModel().records().size() == 60u; }));
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitFor([&] { return view->viewModel().records().size() == 65u; }));
    ASSERT_TRUE(waitFor([&] { return !view->viewModel().isLoadingMore(); }));
    EXPECT_FALSE(view->viewModel().hasMore());
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(rowIds().back(), "r64");
}

TEST_F(Tab, DeleteRemovesTheRowAndARefusedOneStaysWithABanner) {
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    file.add("a", "first", "Kate", now);
    file.add("b", "second", "Kate", now - 1);
    open();
    choose(row("a"), "Delete");
    EXPECT_EQ(rowIds(), std::vector<std::string>{"b"});
    EXPECT_EQ(file.count(), 1);

    file.exec("DROP TABLE clipboard_history");
    choose(row("b"), "Delete");
    EXPECT_EQ(rowIds(), std::vector<std::string>{"b"});
    ASSERT_TRUE(banner().has_value());
    EXPECT_EQ(banner()->message, "Couldn't delete the record");
    EXPECT_EQ(banner()->type, AlertEvent::AlertType::error);
    // The banner clears the model's event when its time is up.
    scheduler.advance(Millis(5300));
    EXPECT_FALSE(view->viewModel().alertEvent().has_value());
}

TEST_F(Tab, AddToSnippetSavesClosesTheSheetAndSaysSo) {
    file.add("a", "git status --short", "Terminal", QDateTime::currentSecsSinceEpoch());
    open();
    choose(row("a"), "Add to snippet");
    QPointer<AddToSnippetView> sheet = view->addToSnippetSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->templateText(), "git status --short");
    sheet->nameField()->setText("Short status");
    sheet->placeholderField()->setText(":gss");
    sheet->saveButton()->click();
    QCoreApplication::processEvents();

    EXPECT_FALSE(view->addToSnippetSheet());
    ASSERT_TRUE(banner().has_value());
    EXPECT_EQ(banner()->message, "Snippet saved successfully");
    EXPECT_EQ(banner()->duration, 3.0);
    const auto stored = view->viewModel().appState()->getTemplatesDb(":gss", false);
    ASSERT_TRUE(stored && stored->size() == 1u);
    EXPECT_EQ((*stored)[0].body, "git status --short");
    scheduler.advance(Millis(300));
    EXPECT_EQ(refreshes, 1);
}

TEST_F(Tab, AFailedSaveKeepsTheSheetAndItsTexts) {
    file.add("a", "some text", "Kate", QDateTime::currentSecsSinceEpoch());
    open();
    choose(row("a"), "Add to snippet");
    AddToSnippetView* sheet = view->addToSnippetSheet();
    ASSERT_NE(sheet, nullptr);
    file.exec("DROP TABLE templates");
    sheet->groupNameField()->setText("Group");
    sheet->nameField()->setText("Name");
    sheet->placeholderField()->setText(":nm");
    sheet->saveButton()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(view->addToSnippetSheet(), sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->nameField()->text(), "Name");
    EXPECT_EQ(sheet->groupNameField()->text(), "Group");
    ASSERT_TRUE(banner().has_value());
    EXPECT_EQ(banner()->message, "Couldn't save the snippet");
    EXPECT_EQ(banner()->duration, 5.0);
    sheet->cancelButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->addToSnippetSheet());
}

TEST_F(Tab, HelpSheetListsTheFourItemsAndCloses) {
    open();
    view->helpButton()->click();
    QWidget* help = view->helpSheet();
    ASSERT_NE(help, nullptr);
    QStringList titles;
    for (QLabel* label : help->findChildren<QLabel*>())
        if (!label->text().isEmpty()) titles << label->text();
    EXPECT_EQ(titles.mid(0, 3),
              (QStringList{"Clipboard History", "Quick access via trigger",
                           "Type :clip in any text field to instantly open the clipboard history "
                           "overlay window."}));
    EXPECT_TRUE(titles.contains("Filter by app"));
    QPushButton* close = help->findChild<QPushButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "Close");
    EXPECT_TRUE(close->isDefault());
    QTest::keyClick(help, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->helpSheet());
}

// The tab in the agent's editor window, composed as app/main.cpp composes it.
class InEditor : public ::testing::Test {
  protected:
    HistoryFile file;
    VirtualScheduler scheduler;
    std::unique_ptr<EditorWindowWidget> window;
    ClipboardView* view = nullptr;

    void SetUp() override {
        file.add("a", "git status --short", "Terminal", QDateTime::currentSecsSinceEpoch());
        EditorTabPanels panels;
        panels.clipboard = [](const EditorContext& c) -> std::unique_ptr<QWidget> {
            return std::make_unique<ClipboardView>(c.scheduler, c.dbPath, c.refreshTriggers);
        };
        EditorWindowRequest request;
        request.dbPath = file.path();
        window = std::make_unique<EditorWindowWidget>(std::move(request), scheduler, panels);
        window->contentView().selectMenu("clipboard");
        view = qobject_cast<ClipboardView*>(window->contentView().currentPanel());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(waitFor([&] { return view->viewModel().records().size() == 1u; }));
        QCoreApplication::processEvents();
    }

    AddToSnippetView* openAddToSnippet() {
        view->beginAddToSnippet(view->viewModel().records().front());
        return view->addToSnippetSheet();
    }
    QWidget* openHelp() {
        view->helpButton()->click();
        return view->helpSheet();
    }
    // The visible tooltip window, if any.
    static QWidget* tooltip() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowType() == Qt::ToolTip && w->isVisible()) return w;
        return nullptr;
    }
    // The grey level of most of what `w` draws (its background): the median over its pixels,
    // 0 black, 255 white.
    static int medianGrey(QWidget* w) {
        const QImage image = w->grab().toImage();
        std::vector<int> levels;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) levels.push_back(qGray(image.pixel(x, y)));
        if (levels.empty()) return -1;
        std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
        return levels[levels.size() / 2];
    }
};

TEST_F(InEditor, EveryWindowTheTabOpensIsDarkAndOthersKeepTheDesktopsPalette) {
    // A menu of no window of the editor's, as the status icon's.
    QMenu trayLike;
    trayLike.addAction("Editor");
    // Widgets made and polished outside the window, then put in while it is open.
    auto* joined = new QWidget;
    auto* joinedCombo = new QComboBox(joined);
    joinedCombo->addItems({"All", "Kate", "Terminal", "Firefox", "Files"});
    auto* joinedField = new QLineEdit(joined);
    joined->ensurePolished();
    joined->setParent(window.get());
    joined->show();
    struct Case {
        const char* what;
        std::function<QWidget*()> open;
        bool dark;
    };
    const std::vector<Case> cases = {
        {"add-to-snippet sheet", [&] { return openAddToSnippet(); }, true},
        {"help sheet", [&] { return openHelp(); }, true},
        {"filter's drop-down list",
         [&] {
             view->filterMenu()->showPopup();
             return view->filterMenu()->view()->window();
         },
         true},
        {"row's menu",
         [&] {
             ClipboardItemRow* row = view->list()->visibleRows().front();
             row->menu()->popup(row->menuButton()->mapToGlobal(QPoint(0, 28)));
             return row->menu();
         },
         true},
        {"context menu of a sheet's field",
         [&] {
             QLineEdit* field = openAddToSnippet()->nameField();
             QMenu* menu = field->createStandardContextMenu();
             menu->popup(field->mapToGlobal(QPoint(8, 8)));
             return menu;
         },
         true},
        {"drop-down list of a combo box put in later",
         [&] {
             joinedCombo->showPopup();
             return joinedCombo->view()->window();
         },
         true},
        {"context menu of a field put in later",
         [&] {
             QMenu* menu = joinedField->createStandardContextMenu();
             menu->popup(joinedField->mapToGlobal(QPoint(8, 8)));
             return menu;
         },
         true},
        {"message box",
         [&] {
             auto* box = new QMessageBox(QMessageBox::Warning, "Snippets Editor", "Delete?",
                                         QMessageBox::Yes | QMessageBox::No, window.get());
             box->setAttribute(Qt::WA_DeleteOnClose);
             box->open();
             return box;
         },
         true},
        {"tooltip",
         [&] {
             QToolButton* help = view->helpButton();
             QToolTip::showText(help->mapToGlobal(QPoint(4, 4)), help->toolTip(), help);
             return tooltip();
         },
         true},
        {"status icon's menu",
         [&] {
             trayLike.popup(QPoint(10, 10));
             return &trayLike;
         },
         false},
    };
    for (const Case& c : cases) {
        QWidget* shown = c.open();
        ASSERT_NE(shown, nullptr) << c.what;
        QCoreApplication::processEvents();
        ASSERT_TRUE(shown->isVisible()) << c.what;
        const int grey = medianGrey(shown);
        if (c.dark) {
            EXPECT_LT(grey, 100) << c.what;
        } else {
            EXPECT_GT(grey, 150) << c.what;
        }
        shown->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(InEditor, SheetsTakeTheirOwnWidthAndTheirContentsHeightWithoutWindowButtons) {
    struct Case {
        const char* what;
        std::function<QWidget*()> open;
        int width;
        int margin;  // around the content: the last button ends this far above the bottom
    };
    const std::vector<Case> cases = {
        {"add-to-snippet sheet", [&] { return openAddToSnippet(); }, 360, 24},
        {"help sheet", [&] { return openHelp(); }, 420, 28},
    };
    auto bottomMargin = [](QWidget* sheet) {
        int lowest = 0;
        for (QPushButton* b : sheet->findChildren<QPushButton*>())
            if (b->isVisible()) lowest = std::max(lowest, b->geometry().bottom() + 1);
        return sheet->height() - lowest;
    };
    for (const Case& c : cases) {
        QWidget* sheet = c.open();
        ASSERT_NE(sheet, nullptr) << c.what;
        QCoreApplication::processEvents();
        ASSERT_TRUE(sheet->isVisible()) << c.what;
        EXPECT_EQ(sheet->width(), c.width) << c.what;
        EXPECT_EQ(bottomMargin(sheet), c.margin) << c.what;
        // Window-modal, hanging from the top of the editor's content, centred, with no frame
        // of the window manager's and so no minimise or maximise button.
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal) << c.what;
        const Qt::WindowFlags flags = sheet->windowFlags();
        EXPECT_TRUE(flags & Qt::FramelessWindowHint) << c.what;
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint))
            << c.what;
        EXPECT_EQ(sheet->geometry().top(), window->geometry().top()) << c.what;
        EXPECT_LE(std::abs(sheet->geometry().center().x() - window->geometry().center().x()), 1)
            << c.what;
        sheet->close();
        QCoreApplication::processEvents();
    }

    // The reserved-trigger caption makes the add-to-snippet sheet taller, never wider.
    AddToSnippetView* sheet = openAddToSnippet();
    QCoreApplication::processEvents();
    const int height = sheet->height();
    sheet->placeholderField()->setText(":clip");
    QCoreApplication::processEvents();
    ASSERT_TRUE(sheet->reservedCaption()->isVisible());
    EXPECT_EQ(sheet->width(), 360);
    EXPECT_GT(sheet->height(), height);
    EXPECT_EQ(bottomMargin(sheet), 24);
    EXPECT_LT(sheet->reservedCaption()->geometry().bottom(), sheet->cancelButton()->y());
    sheet->placeholderField()->setText(":clip2");
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->height(), height);
}

}  // namespace
