// The watcher and the write-back on the in-memory platform, against real SQLite files.
#include "clipboard/watcher.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "clipboard/clipboard_api.hpp"
#include "clipboard/icon_pipeline.hpp"
#include "clipboard/own_write_flag.hpp"
#include "clipboard/png_codec.hpp"
#include "clipboard_test_support.hpp"
#include "lib/core_types.hpp"
#include "morvantellix_core.h"
#include "platform/fake.hpp"

namespace mv::clipboard {
namespace {

using namespace mv::clipboard::test;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

platform::Icon opaque_icon(int side, uint8_t r, uint8_t g, uint8_t b) {
    platform::Icon icon{side, side, {}};
    for (int i = 0; i < side * side; ++i) icon.rgba.insert(icon.rgba.end(), {r, g, b, 255});
    return icon;
}

class Watcher : public ::testing::Test {
  protected:
    void SetUp() override {
        // Whatever an earlier test left of the process-wide flag lapses here.
        OwnWriteFlag::instance().active(std::chrono::steady_clock::now() + 1h);
        Output quiet;
        // The handle takes ownership of the state opened on this test's own database file; if
        // opening fails, the assertion ends SetUp before the fake platform is set up.
        handle.reset(create_clipboard_state(path.c_str()));
        ASSERT_NE(handle, nullptr);
        app = std::make_shared<platform::fake::FakeApplication>("Editor");
        app->setIcon(opaque_icon(48, 30, 60, 90));
        fake.workspace->setFrontmost(app);
    }

    // Every record stored through this context gets the user id "user-7", and each store is
    // reported to `calls`. The clock defaults to null, which the real-time tests use; the purge
    // tests pass fixed_now so that record ages are exact.
    WatcherContext context(int64_t (*clock)() = nullptr) {
        return WatcherContext{handle.get(), "user-7", &Calls::callback, &calls, clock};
    }
    // rowid breaks ties between records stored within the same second, so the order of the texts
    // is the order in which they were stored.
    std::vector<std::string> texts() {
        return raw.column("SELECT text FROM clipboard_history ORDER BY created_at, rowid");
    }

    // Members are initialised in declaration order, so dir exists before path names a file inside
    // it, and path is set before raw opens that file.
    TempDir dir;
    std::string path = dir.file("templates.db");
    Handle handle;
    platform::fake::FakePlatform fake;
    std::shared_ptr<platform::fake::FakeApplication> app;
    Calls calls;
    // A second connection to the same file, which the tests use to insert rows with chosen ids and
    // ages, add triggers, hold locks and read columns directly.
    RawDb raw{path};
};

// One external copy gives exactly one record: the user id, the frontmost application's name, a
// random id and a creation time within 2 s of now, plus one callback. The log shows only the
// text's length.
TEST_F(Watcher, StoresACopyWithItsApplicationAndCallsBack) {
    fake.pasteboard->externalCopy("hello");
    Output o;
    EXPECT_TRUE(handle_clipboard_change(context(), *fake.pasteboard, *fake.workspace));
    EXPECT_THAT(o.out(), ElementsAre("OBSERVE [isLock:false] Clipboard content: <5 characters>",
                                     "Saving new clipboard record:<5 characters>"));
    EXPECT_TRUE(o.err().empty());
    EXPECT_EQ(calls.count, 1);

    const auto page = take(clipboard_load_page(handle.get(), 30, 0));
    ASSERT_TRUE(page.has_value());
    const auto records = nlohmann::json::parse(*page);
    ASSERT_EQ(records.size(), 1u);
    const auto& r = records[0];
    EXPECT_EQ(r["text"], "hello");
    EXPECT_EQ(r["user_id"], "user-7");
    EXPECT_EQ(r["app_name"], "Editor");
    // The pattern requires a 4 at the start of the third group and 8, 9, a or b at the start of
    // the fourth, which is the layout of a version 4 random UUID.
    EXPECT_THAT(r["id"].get<std::string>(),
                ::testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                        "[0-9a-f]{12}"));
    EXPECT_LE(std::abs(r["created_at"].get<int64_t>() - now_seconds()), 2);
    // The stored icon is the refined 64 x 64 PNG of the application's icon.
    const auto icon_blob = raw.column("SELECT hex(app_icon) FROM clipboard_history");
    ASSERT_EQ(icon_blob.size(), 1u);
    EXPECT_EQ(r["app_icon"].get<std::string>().size() % 4, 0u);
    // The pipeline is run again on the application's icon. The 48 x 48 opaque square is enlarged
    // to fill all 64 x 64 pixels, so even the corner pixel is opaque.
    const std::optional<RgbaImage> icon = decode_png(icon_png(app->icon()));
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, 64);
    EXPECT_EQ(icon->at(0, 0)[3], 255);  // the 48 px square fills the whole icon
}

// With no frontmost application, the record's name is an empty string. Its icon is byte for byte
// the fast-encoded PNG of a fully transparent 64 x 64 image.
TEST_F(Watcher, NoApplicationInFrontStoresAnEmptyNameAndTheBlankIcon) {
    fake.workspace->setFrontmost(nullptr);
    fake.pasteboard->externalCopy("x");
    Output quiet;
    handle_clipboard_change(context(), *fake.pasteboard, *fake.workspace);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw.get(), "SELECT app_name, app_icon FROM clipboard_history", -1,
                                 &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), "");
    // The blob is copied together with its byte count, because PNG data contains zero bytes and
    // cannot be read as a C string.
    const std::string icon(static_cast<const char*>(sqlite3_column_blob(st, 1)),
                           sqlite3_column_bytes(st, 1));
    sqlite3_finalize(st);
    EXPECT_EQ(icon, encode_png(RgbaImage(64, 64), PngSpeed::Fast));
}

// Texts as owners hand them over, and what the history keeps.
struct TextCase {
    const char* name;
    // The bytes the owner puts on the clipboard, possibly ill-formed.
    std::string copied;
    // The bytes the history must hold after ill-formed UTF-8 has been repaired.
    std::string stored;
    // The length label printed in place of the text. It counts characters, not bytes: the
    // multibyte case is 11 bytes but 7 characters, because ï takes 2 bytes and the emoji takes 4.
    const char* tag;
};
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs the Watcher fixture once for each TextCase parameter.
class StoredText : public Watcher, public ::testing::WithParamInterface<TextCase> {};

// For each text, the same bytes must reach the database and come back through
// clipboard_load_page's JSON, and the log must show only the character count.
TEST_P(StoredText, IsKeptWholeAndNeverPrinted) {
    const TextCase& c = GetParam();
    fake.pasteboard->externalCopy(c.copied);
    Output o;
    handle_clipboard_change(context(), *fake.pasteboard, *fake.workspace);
    EXPECT_THAT(o.out(),
                ElementsAre(std::string("OBSERVE [isLock:false] Clipboard content: ") + c.tag,
                            std::string("Saving new clipboard record:") + c.tag));
    const auto stored = texts();
    ASSERT_EQ(stored.size(), 1u);
    // EXPECT_TRUE is used so that a failure prints only the stored size, not a 4 MB string or raw
    // bytes.
    EXPECT_TRUE(stored[0] == c.stored) << "stored " << stored[0].size() << " bytes";
    // It reads back through the C interface as JSON.
    const auto page = take(clipboard_load_page(handle.get(), 1, 0));
    ASSERT_TRUE(page.has_value());
    EXPECT_TRUE(nlohmann::json::parse(*page)[0]["text"] == c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Watcher, StoredText,
    ::testing::Values(
        TextCase{"plain", "secret password", "secret password", "<15 characters>"},
        TextCase{"multibyte", "na\xC3\xAFve \xF0\x9F\x98\x80", "na\xC3\xAFve \xF0\x9F\x98\x80",
                 "<7 characters>"},
        TextCase{"nul_bytes", std::string("a\0b\0", 4), std::string("a\0b\0", 4), "<4 characters>"},
        // Ill-formed UTF-8 from an owner: each ill-formed subpart becomes U+FFFD, the rest stays.
        TextCase{"invalid_utf8", "ok\xFF\xC3(\xE2\x82 end",
                 "ok\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD end", "<10 characters>"},
        // The longest text recorded.
        TextCase{"four_megabytes", std::string(kMaxRecordedTextBytes, 'z'),
                 std::string(kMaxRecordedTextBytes, 'z'), "<4194304 characters>"}),
    [](const auto& info) { return std::string(info.param.name); });

// Copies that are not recorded, each with one line that does not show the text.
TEST_F(Watcher, ATextOver4MBAndACopyMarkedSecretAreNotRecordedNorShown) {
    // Copies reach the pasteboard as format–value pairs, and the password-manager hint is an extra
    // format next to the text.
    const std::string hint = platform::kPasswordManagerHint;
    const std::string text_format = platform::fake::FakePasteboard::kTextFormat;
    const std::string password = "correct horse battery staple";
    struct Case {
        const char* what;
        platform::ClipboardContent copied;
        std::vector<std::string> lines;
        bool recorded;
    };
    // Only the hint value "secret" blocks recording; "public" is stored normally. A text one byte
    // over kMaxRecordedTextBytes is refused, but its character count is still logged.
    const std::vector<Case> cases = {
        {"one byte over 4 MB",
         {{text_format, std::string(kMaxRecordedTextBytes + 1, 'o')}},
         {"<4194305 characters> not recorded: larger than 4 MB"},
         false},
        {"marked secret by a password manager",
         {{text_format, password}, {hint, "secret"}},
         {"Clipboard content not recorded: marked as a secret by its owner"},
         false},
        {"the hint with another value",
         {{text_format, "shown"}, {hint, "public"}},
         {"OBSERVE [isLock:false] Clipboard content: <5 characters>",
          "Saving new clipboard record:<5 characters>"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = texts().size();
        fake.pasteboard->externalSetContent(c.copied);
        Output o;
        EXPECT_TRUE(handle_clipboard_change(context(), *fake.pasteboard, *fake.workspace));
        EXPECT_EQ(o.out(), c.lines);
        EXPECT_TRUE(o.err().empty());
        EXPECT_EQ(texts().size(), before + (c.recorded ? 1 : 0));
    }
    // Only the third case stores a record, so the callback fires once across all three cases.
    EXPECT_EQ(calls.count, 1);
}

// A fixed clock in seconds. The purge test measures ages against it: 604800 s is 7 × 86400 s,
// which is seven days.
int64_t fixed_now() {
    return 1'800'000'000;
}

// A record exactly 604800 s old survives the purge and one 604801 s old is removed. A record dated
// in the future is kept.
TEST_F(Watcher, PurgeKeepsExactlySevenDaysAndRunsOnlyBeforeAStore) {
    raw.insert("seven-days", "a", fixed_now() - 604800);
    raw.insert("one-second-older", "b", fixed_now() - 604801);
    raw.insert("future", "c", fixed_now() + 10);
    // No text on the clipboard: nothing is stored, so nothing is purged.
    fake.pasteboard->externalSetContent({{"image/png", "\x89PNG"}});
    Output o;
    handle_clipboard_change(context(&fixed_now), *fake.pasteboard, *fake.workspace);
    EXPECT_EQ(raw.column("SELECT count(*) FROM clipboard_history")[0], "3");

    fake.pasteboard->externalCopy("new");
    handle_clipboard_change(context(&fixed_now), *fake.pasteboard, *fake.workspace);
    // The new record's created_at is fixed_now, which puts it between the seven-day row and the
    // future row. Its id is random, hence the wildcard.
    EXPECT_THAT(raw.column("SELECT id FROM clipboard_history ORDER BY created_at"),
                ElementsAre("seven-days", ::testing::_, "future"));
    EXPECT_THAT(raw.column("SELECT created_at FROM clipboard_history WHERE text = 'new'"),
                ElementsAre(std::to_string(fixed_now())));
}

// The trigger aborts every DELETE, so the purge fails. The new record is inserted anyway and the
// callback still fires.
TEST_F(Watcher, ARecordIsStoredEvenWhenThePurgeFails) {
    raw.insert("old", "a", fixed_now() - 999999);
    raw.exec(
        "CREATE TRIGGER refuse_delete BEFORE DELETE ON clipboard_history "
        "BEGIN SELECT RAISE(ABORT, 'purge refused'); END");
    fake.pasteboard->externalCopy("still stored");
    Output o;
    handle_clipboard_change(context(&fixed_now), *fake.pasteboard, *fake.workspace);
    // Each database error goes to stderr as an empty line followed by the message.
    EXPECT_THAT(o.err(), ElementsAre("", "DB error: purge refused"));
    EXPECT_THAT(texts(), ElementsAre("a", "still stored"));
    EXPECT_EQ(calls.count, 1);
}

// BEGIN EXCLUSIVE on the raw connection holds a write lock, so the watcher's store fails with
// "database is locked". The call still returns true, no callback is made and the existing row is
// kept.
TEST_F(Watcher, ALockedDatabaseLosesNothingAndTheNextChangeIsStored) {
    raw.insert("before", "kept", now_seconds() - 60);
    raw.exec("BEGIN EXCLUSIVE");
    fake.pasteboard->externalCopy("during the lock");
    {
        Output o;
        EXPECT_TRUE(handle_clipboard_change(context(), *fake.pasteboard, *fake.workspace));
        EXPECT_THAT(o.err(), ElementsAre("", "DB error: database is locked"));
    }
    // The copy made during the lock is not retried later. After COMMIT, only the next change is
    // stored.
    EXPECT_EQ(calls.count, 0);
    raw.exec("COMMIT");
    fake.pasteboard->externalCopy("after the lock");
    Output quiet;
    handle_clipboard_change(context(), *fake.pasteboard, *fake.workspace);
    EXPECT_THAT(texts(), ElementsAre("kept", "after the lock"));
    EXPECT_EQ(calls.count, 1);
}

// An empty clipboard and an owner that never answers both produce no output lines and no record.
TEST_F(Watcher, NothingIsReadFromAClipboardWithoutTextOrAHungOwner) {
    Output o;
    fake.pasteboard->externalClear();
    handle_clipboard_change(context(), *fake.pasteboard, *fake.workspace);
    fake.pasteboard->externalCopy("unanswered");
    fake.pasteboard->setHung(true);
    handle_clipboard_change(context(), *fake.pasteboard, *fake.workspace);
    EXPECT_TRUE(o.out().empty());
    EXPECT_TRUE(texts().empty());
}

// set_content writes the text of record "rec" to the pasteboard. The logged length, 7, is that of
// "current", the text on the clipboard before the write.
TEST_F(Watcher, WriteBackIsSkippedButAnotherApplicationsCopyIsRecorded) {
    raw.insert("rec", "from history", now_seconds() - 60);
    fake.pasteboard->externalCopy("current");
    {
        Output o;
        EXPECT_TRUE(set_content(handle.get(), "rec", fake.pasteboard.get()));
        EXPECT_THAT(o.out(),
                    ElementsAre("Set clipboard content", "New clipboard content:<7 characters>"));
        EXPECT_TRUE(o.err().empty());
    }
    EXPECT_EQ(fake.pasteboard->text(), "from history");
    {
        Output o;
        handle_clipboard_change(context(), *fake.pasteboard, *fake.workspace);
        EXPECT_THAT(o.out(),
                    ElementsAre("OBSERVE [isLock:true] Clipboard content: <12 characters>"));
    }
    EXPECT_THAT(texts(), ElementsAre("from history"));  // only the row inserted above

    // Inside the same three seconds, another application copies: that is recorded.
    fake.pasteboard->externalCopy("typed elsewhere");
    Output o;
    handle_clipboard_change(context(), *fake.pasteboard, *fake.workspace);
    EXPECT_THAT(texts(), ElementsAre("from history", "typed elsewhere"));
    EXPECT_EQ(calls.count, 1);
}

// Checking the flag at a time kHold ahead lets it lapse, which prints "Set LockSave -> FALSE". The
// written text is then seen as an ordinary change and stored, giving the row "again" twice.
TEST_F(Watcher, OwnWriteIsRecordedOnceTheFlagHasLapsed) {
    raw.insert("rec", "again", now_seconds() - 60);
    Output o;
    ASSERT_TRUE(set_content(handle.get(), "rec", fake.pasteboard.get()));
    OwnWriteFlag::instance().active(std::chrono::steady_clock::now() + OwnWriteFlag::kHold);
    handle_clipboard_change(context(), *fake.pasteboard, *fake.workspace);
    EXPECT_THAT(o.out(), ElementsAre("Set clipboard content", "Set LockSave -> FALSE",
                                     "OBSERVE [isLock:false] Clipboard content: <5 characters>",
                                     "Saving new clipboard record:<5 characters>"));
    EXPECT_THAT(texts(), ElementsAre("again", "again"));
}

// A set at t0 holds the flag through t0+2999ms. A second set at t0+2800ms extends it until just
// before t0+5800ms. The lapse is logged once, by the first check that finds the flag over.
TEST(OwnWriteFlagTest, HoldsThreeSecondsAfterTheLatestWriteBack) {
    OwnWriteFlag& flag = OwnWriteFlag::instance();
    const auto t0 = std::chrono::steady_clock::now() + 10h;
    // t0 lies 10 hours ahead, later than any flag set by an earlier test, so this first check
    // leaves the flag off before the captured part begins.
    flag.active(t0);  // clear of any earlier test
    Output o;
    EXPECT_FALSE(flag.active(t0));
    flag.set(t0);
    EXPECT_TRUE(flag.active(t0 + 2999ms));
    flag.set(t0 + 2800ms);
    EXPECT_TRUE(flag.active(t0 + 3200ms));
    EXPECT_TRUE(flag.active(t0 + 5799ms));
    EXPECT_FALSE(flag.active(t0 + 5800ms));
    EXPECT_FALSE(flag.active(t0 + 9000ms));
    EXPECT_THAT(o.out(), ElementsAre("Set LockSave -> FALSE"));
}

// An unknown id logs the query error and never calls setText. A null id logs only one line. A
// pasteboard that refuses the text gives the same stdout lines as an unknown id, with its own
// stderr line.
TEST_F(Watcher, WriteBackFailuresAndTheirLines) {
    {
        Output o;
        EXPECT_FALSE(set_content(handle.get(), "no-such-id", fake.pasteboard.get()));
        EXPECT_THAT(o.out(),
                    ElementsAre("Set clipboard content", "Failed to set clipboard content"));
        EXPECT_THAT(o.err(), ElementsAre("Failed to get record: Query returned no rows"));
    }
    // A write-back that fails before writing leaves the flag off, so later copies are not taken
    // for our own writes.
    EXPECT_FALSE(OwnWriteFlag::instance().active());
    EXPECT_EQ(fake.pasteboard->setTextCalls(), 0);
    {
        Output o;
        EXPECT_FALSE(set_content(handle.get(), nullptr, fake.pasteboard.get()));
        EXPECT_THAT(o.out(), ElementsAre("Text is nullable pointer"));
    }
    raw.insert("rec", "t", 5);
    fake.pasteboard->setAvailable(false);
    {
        Output o;
        EXPECT_FALSE(set_content(handle.get(), "rec", fake.pasteboard.get()));
        EXPECT_THAT(o.out(),
                    ElementsAre("Set clipboard content", "Failed to set clipboard content"));
        EXPECT_THAT(o.err(),
                    ElementsAre("Failed to set clipboard: the clipboard did not take the text"));
    }
}

// clipboard_set_content writes through the globally installed platform. Installing the fake routes
// the write to its pasteboard, where writtenTexts records it.
TEST_F(Watcher, TheCFunctionWritesToTheInstalledPlatform) {
    platform::install(fake.platform());
    raw.insert("rec", "via C", 5);
    Output o;
    EXPECT_TRUE(clipboard_set_content(handle.get(), "rec"));
    EXPECT_EQ(fake.pasteboard->writtenTexts(), std::vector<std::string>{"via C"});
}

// The watcher's loop itself, on its own thread.
class WatcherLoop : public Watcher {
  protected:
    // The watcher runs on a jthread over a HookedPasteboard that wraps the fake and counts reads,
    // waits and overtaken reads. The jthread's stop_token is what ends the loop.
    void start() {
        hooked = std::make_shared<HookedPasteboard>(fake.pasteboard);
        thread = std::jthread([this](std::stop_token stop) {
            run_clipboard_watcher(context(), *hooked, *fake.workspace, stop);
        });
        // Past the count taken at start and waiting for a change.
        ASSERT_TRUE(eventually([&] { return hooked->waits() >= 1; }));
    }
    // Any hold on the callback is released first, so that a watcher held in a store can reach its
    // stop check and join can return.
    void TearDown() override {
        calls.release();
        if (thread.joinable()) {
            thread.request_stop();
            thread.join();
        }
    }
    // Copies each text, `interval` apart, and never before the watcher read the previous copy (a
    // machine too busy to run the watcher within the interval stretches the schedule instead of
    // losing a copy; the strict schedule is the benchmark's).
    void copy_each(const std::vector<std::string>& copies, std::chrono::milliseconds interval) {
        // next starts at now and moves on by interval after each copy. sleep_until a time already
        // past returns at once, which is how a late watcher stretches the schedule.
        auto next = std::chrono::steady_clock::now();
        int reads = hooked->reads();
        for (const std::string& text : copies) {
            std::this_thread::sleep_until(next);
            fake.pasteboard->externalCopy(text);
            // Each copy must be followed by a read beyond the count taken before it, otherwise the
            // next copy could replace this one unseen.
            ASSERT_TRUE(eventually([&] { return hooked->reads() > reads; })) << text;
            reads = hooked->reads();
            next += interval;
        }
    }

    std::shared_ptr<HookedPasteboard> hooked;
    std::jthread thread;
};

// For example, numbered("burst copy", 3) gives "burst copy 1", "burst copy 2" and "burst copy 3".
std::vector<std::string> numbered(const std::string& prefix, int n) {
    std::vector<std::string> texts;
    for (int i = 1; i <= n; ++i) texts.push_back(prefix + " " + std::to_string(i));
    return texts;
}

// The text already present at start is not recorded, but copying the same text again later counts
// as a new change. A read from a hung owner counts as a read and stores nothing.
TEST_F(WatcherLoop, RecordsEveryCopyAfterStartInOrder) {
    fake.pasteboard->externalCopy("there before");
    start();
    // Two copies 100 ms apart: two records, in order.
    copy_each({"first", "second"}, 100ms);
    ASSERT_TRUE(eventually([&] { return calls.count == 2; }));
    // The same text as at start, copied again, is a change of its own.
    fake.pasteboard->externalCopy("there before");
    ASSERT_TRUE(eventually([&] { return calls.count == 3; }));
    // A hung owner is passed over and the watcher goes on.
    const int reads = hooked->reads();
    fake.pasteboard->setHung(true);
    fake.pasteboard->externalCopy("never answered");
    ASSERT_TRUE(eventually([&] { return hooked->reads() > reads; }));
    fake.pasteboard->setHung(false);
    fake.pasteboard->externalCopy("last");
    ASSERT_TRUE(eventually([&] { return calls.count == 4; }));
    EXPECT_THAT(texts(), ElementsAre("first", "second", "there before", "last"));
}

// While calls are held, the callback count stays 0 although all 50 copies are read. After release,
// all 50 records appear in copy order, each with the name Editor.
TEST_F(WatcherLoop, ABurstOfFiftyCopiesTwentyMillisecondsApartGivesFiftyRecordsInOrder) {
    start();
    // Storing is held up from the first record on: every copy is still read as it comes.
    calls.hold();
    const std::vector<std::string> burst = numbered("burst copy", 50);
    copy_each(burst, 20ms);
    EXPECT_EQ(calls.count, 0);
    calls.release();
    ASSERT_TRUE(eventually([&] { return calls.count == 50; })) << calls.count;
    EXPECT_EQ(texts(), burst);
    EXPECT_THAT(raw.column("SELECT DISTINCT app_name FROM clipboard_history"),
                ElementsAre("Editor"));
}

// The hook copies "later" just before the watcher reads for "earlier". Only "later" is stored,
// once, and the wrapper counts at least one overtaken read.
TEST_F(WatcherLoop, AReadThatALaterCopyOvertookIsNotRecordedUnderTheEarlierChange) {
    start();
    // The next owner takes over after "earlier" was reported and before its text is read: the
    // text there now is the later owner's, so only the later change is recorded, once.
    hooked->at_next_read([&] { fake.pasteboard->externalCopy("later"); });
    fake.pasteboard->externalCopy("earlier");
    ASSERT_TRUE(eventually([&] { return calls.count == 1; }));
    fake.pasteboard->externalCopy("after");
    ASSERT_TRUE(eventually([&] { return calls.count == 2; }));
    EXPECT_THAT(texts(), ElementsAre("later", "after"));
    EXPECT_GE(hooked->overtaken(), 1);
}

// own_write sets the flag, writes, and waits for the watcher's read. The external copies in
// between are stored while the flag is still active, and the own writes are not.
TEST_F(WatcherLoop, ACopyMadeWhileOurOwnWriteOwnsTheClipboardIsRecordedOurWritesAreNot) {
    start();
    // Our own writes, as the insertion makes them: the flag, then the write.
    const auto own_write = [&](const std::string& text) {
        const int reads = hooked->reads();
        OwnWriteFlag::instance().set();
        ASSERT_TRUE(fake.pasteboard->setText(text));
        ASSERT_TRUE(eventually([&] { return hooked->reads() > reads; }));
    };
    own_write("snippet body");
    fake.pasteboard->externalCopy("copied elsewhere meanwhile");
    ASSERT_TRUE(eventually([&] { return calls.count == 1; }));
    own_write("previous clipboard");
    fake.pasteboard->externalCopy("copied after");
    ASSERT_TRUE(eventually([&] { return calls.count == 2; }));
    EXPECT_TRUE(OwnWriteFlag::instance().active()) << "the copies came inside the three seconds";
    EXPECT_THAT(texts(), ElementsAre("copied elsewhere meanwhile", "copied after"));
}

TEST_F(WatcherLoop, GoesOnPastCopiesItDoesNotRecord) {
    start();
    Output o;
    // Each read before the next copy.
    int reads = hooked->reads();
    const auto copy = [&](const platform::ClipboardContent& content) {
        fake.pasteboard->externalSetContent(content);
        ASSERT_TRUE(eventually([&] { return hooked->reads() > reads; }));
        reads = hooked->reads();
    };
    const std::string text_format = platform::fake::FakePasteboard::kTextFormat;
    // 5,000,000 bytes is above the 4194304-byte limit, so this copy gets only the "larger than 4
    // MB" line.
    copy({{text_format, std::string(5'000'000, 'x')}});
    copy({{text_format, "hunter2"},
          {platform::kPasswordManagerHint, platform::kPasswordManagerSecret}});
    copy({{text_format, "after them"}});
    ASSERT_TRUE(eventually([&] { return calls.count == 1; }));
    EXPECT_THAT(texts(), ElementsAre("after them"));
    o.finish();
    EXPECT_THAT(o.out(),
                ElementsAre("<5000000 characters> not recorded: larger than 4 MB",
                            "Clipboard content not recorded: marked as a secret by its owner",
                            "OBSERVE [isLock:false] Clipboard content: <10 characters>",
                            "Saving new clipboard record:<10 characters>"));
}

// A watcher that is waiting for a change must return within 400 ms of the stop request.
TEST_F(WatcherLoop, StopsPromptlyWhenAsked) {
    start();
    const auto asked = std::chrono::steady_clock::now();
    thread.request_stop();
    thread.join();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 400ms);
}

// A second thread keeps copying every 20 ms. The stop is requested once at least 10 records exist.
TEST_F(WatcherLoop, StopsInTheMiddleOfABurstThatGoesOn) {
    start();
    std::atomic<bool> copying{true};
    std::jthread copier([&] {
        for (int i = 0; copying; ++i) {
            fake.pasteboard->externalCopy("endless " + std::to_string(i));
            std::this_thread::sleep_for(20ms);
        }
    });
    ASSERT_TRUE(eventually([&] { return calls.count >= 10; }));
    // The watcher returns while copies keep coming, and stores nothing after it returned.
    auto stopped = std::async(std::launch::async, [&] {
        thread.request_stop();
        thread.join();
    });
    // The stop runs under std::async, so a watcher that never returns fails this check after 5 s
    // instead of blocking the test.
    EXPECT_EQ(stopped.wait_for(5s), std::future_status::ready);
    stopped.get();
    const int at_stop = calls.count;
    const std::vector<std::string> stored = texts();
    EXPECT_EQ(stored.size(), static_cast<size_t>(at_stop));
    copying = false;
    copier.join();
    // The copier ran on after the watcher had returned, and no record was added after the stop.
    EXPECT_EQ(texts(), stored);
}

// clipboard_observe_until watches the installed platform's clipboard until its stop object is
// triggered, and tags records with the user id it is given.
TEST_F(Watcher, ObservingRunsOnTheInstalledPlatformUntilStopped) {
    platform::install(fake.platform());
    struct StopFree {
        void operator()(ClipboardWatcherStop* s) const { clipboard_watcher_stop_free(s); }
    };
    // StopFree hands the stop object back to clipboard_watcher_stop_free, even when an assertion
    // ends the test early.
    std::unique_ptr<ClipboardWatcherStop, StopFree> stop(clipboard_watcher_stop_new());
    ASSERT_NE(stop, nullptr);
    std::thread observer([&] {
        clipboard_observe_until(handle.get(), "user-9", &Calls::callback, &calls, stop.get());
    });
    // Copies until one is recorded: the first may land before the watcher took its count.
    ASSERT_TRUE(eventually([&] {
        fake.pasteboard->externalCopy("observed");
        return calls.count > 0;
    }));
    clipboard_watcher_stop_request(stop.get());
    observer.join();
    EXPECT_EQ(raw.column("SELECT DISTINCT user_id FROM clipboard_history"),
              std::vector<std::string>{"user-9"});

    // A stop requested before the watcher starts ends it at once; so does a session without a
    // clipboard, whatever the stop.
    const int before = calls.count;
    // The stop was already requested, so this call returns at once. An empty Platform ends the
    // next call at once even with a null stop. Null pointers are accepted by both stop functions.
    clipboard_observe_until(handle.get(), "user-9", &Calls::callback, &calls, stop.get());
    platform::install(platform::Platform{});
    clipboard_observe_until(handle.get(), "", &Calls::callback, &calls, nullptr);
    platform::install(fake.platform());
    EXPECT_EQ(calls.count, before);
    clipboard_watcher_stop_request(nullptr);
    clipboard_watcher_stop_free(nullptr);
}

}  // namespace
}  // namespace mv::clipboard
