// The watcher end to end on X11: xclip copies in a private Xvfb + openbox session, a Qt window
// with an icon in front, the history in a real SQLite file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "clipboard/base64.hpp"
#include "clipboard/clipboard_api.hpp"
#include "clipboard/own_write_flag.hpp"
#include "clipboard/png_codec.hpp"
#include "clipboard/watcher.hpp"
#include "clipboard_test_support.hpp"
#include "platform/x11.hpp"
#include "x_session.hpp"

namespace mv::clipboard {
namespace {

using namespace mv::clipboard::test;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

class X11Watcher : public ::testing::Test {
  protected:
    void SetUp() override {
        OwnWriteFlag::instance().active(std::chrono::steady_clock::now() + 1h);
        session.emplace();
        ASSERT_TRUE(session->ok()) << session->error();
        auto made = platform::x11::makePlatform();
        ASSERT_TRUE(made.has_value());
        x11 = *made;
        path = (session->scratch() / "templates.db").string();
        Output quiet;
        handle.reset(create_clipboard_state(path.c_str()));
        ASSERT_NE(handle, nullptr);
        raw.emplace(path);
    }
    void TearDown() override {
        calls.release();
        if (watcher.joinable()) {
            watcher.request_stop();
            watcher.join();
        }
        hooked.reset();
        x11 = {};
        raw.reset();
        handle.reset();
        session.reset();
    }
    // Starts the watcher and waits until it has taken the count at start and waits for a change.
    void start_watcher() {
        hooked = std::make_shared<HookedPasteboard>(x11.pasteboard);
        watcher = std::jthread([this](std::stop_token stop) {
            run_clipboard_watcher(WatcherContext{handle.get(), "user-x", &Calls::callback, &calls},
                                  *hooked, *x11.workspace, stop);
        });
        ASSERT_TRUE(eventually([&] { return hooked->waits() >= 1; }));
    }
    // Copies each text with xclip, one every `interval` (on a fixed schedule, whatever a copy
    // takes), and never before the watcher read the previous copy (a machine too busy to run the
    // watcher within the interval stretches the schedule instead of losing a copy; the strict
    // schedule is the benchmark's).
    void copy_each(const std::vector<std::string>& copies, std::chrono::milliseconds interval) {
        auto next = std::chrono::steady_clock::now();
        int reads = hooked->reads();
        for (const std::string& text : copies) {
            std::this_thread::sleep_until(next);
            ASSERT_TRUE(session->copy(text));
            ASSERT_TRUE(eventually([&] { return hooked->reads() > reads; })) << text;
            reads = hooked->reads();
            next += interval;
        }
    }
    std::vector<std::string> texts() {
        return raw->column("SELECT text FROM clipboard_history ORDER BY created_at, rowid");
    }
    nlohmann::json newest() {
        const auto page = take(clipboard_load_page(handle.get(), 1, 0));
        EXPECT_TRUE(page.has_value());
        return nlohmann::json::parse(page.value_or("[]")).at(0);
    }

    std::optional<mvtest::XSession> session;
    platform::Platform x11;
    std::string path;
    Handle handle;
    std::optional<RawDb> raw;
    Calls calls;
    std::shared_ptr<HookedPasteboard> hooked;
    std::jthread watcher;
};

TEST_F(X11Watcher, RecordsXclipCopiesWithTheActiveQtWindowsNameAndIcon) {
    ASSERT_TRUE(session->copy("there at start"));
    mvtest::QtTarget target(*session, "Clipster");
    ASSERT_TRUE(target.ok()) << session->log("qt_target");
    start_watcher();

    ASSERT_TRUE(session->copy("copied in the session"));
    ASSERT_TRUE(eventually([&] { return calls.count == 1; }));
    const nlohmann::json record = newest();
    EXPECT_EQ(record["text"], "copied in the session");
    EXPECT_EQ(record["app_name"], "Clipster");
    EXPECT_EQ(record["user_id"], "user-x");

    // The window's icon, a red square on a transparent ground, fills the stored 64 x 64 icon.
    const auto icon_bytes = raw->column("SELECT hex(app_icon) FROM clipboard_history");
    ASSERT_EQ(icon_bytes.size(), 1u);
    std::string png;
    for (size_t i = 0; i + 1 < icon_bytes[0].size(); i += 2) {
        png.push_back(static_cast<char>(std::stoi(icon_bytes[0].substr(i, 2), nullptr, 16)));
    }
    EXPECT_EQ(record["app_icon"], base64_encode(png));
    const std::optional<RgbaImage> icon = decode_png(png);
    ASSERT_TRUE(icon.has_value());
    ASSERT_EQ(icon->width, 64);
    ASSERT_EQ(icon->height, 64);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {63, 63}, {32, 32}}) {
        const uint8_t* p = icon->at(x, y);
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{255, 0, 0, 255}))
            << x << "," << y;
    }

    // Two copies 100 ms apart: two records, in order.
    copy_each({"first of two", "second of two"}, 100ms);
    ASSERT_TRUE(eventually([&] { return calls.count == 3; }));
    EXPECT_THAT(texts(), ElementsAre("copied in the session", "first of two", "second of two"));
}

std::vector<std::string> numbered(const std::string& prefix, int n) {
    std::vector<std::string> texts;
    for (int i = 1; i <= n; ++i) texts.push_back(prefix + " " + std::to_string(i));
    return texts;
}

TEST_F(X11Watcher, ABurstOfFiftyCopiesTwentyMillisecondsApartGivesFiftyRecordsInOrder) {
    mvtest::QtTarget target(*session, "BurstTarget");
    ASSERT_TRUE(target.ok()) << session->log("qt_target");
    start_watcher();
    // Storing is held up from the first record on: every copy is still read as it comes.
    calls.hold();
    const std::vector<std::string> burst = numbered("burst copy", 50);
    copy_each(burst, 20ms);
    EXPECT_EQ(calls.count, 0);
    calls.release();
    ASSERT_TRUE(eventually([&] { return calls.count == 50; })) << calls.count;
    EXPECT_EQ(texts(), burst);
    EXPECT_THAT(raw->column("SELECT DISTINCT app_name FROM clipboard_history"),
                ElementsAre("BurstTarget"));
}

TEST_F(X11Watcher, AnAnswerThatALaterOwnerChangeOvertookIsNotRecordedUnderTheEarlierChange) {
    start_watcher();
    // The owner takes the clipboard again when asked for "offered first", and answers that
    // request with the text of its new ownership: that text is recorded once, for its own change.
    mvtest::Process owner =
        session->start({mvtest::switchingOwnerPath(), "offered first", "offered later"});
    ASSERT_TRUE(eventually([&] { return calls.count == 1; }));
    ASSERT_TRUE(session->copy("copied after"));
    ASSERT_TRUE(eventually([&] { return calls.count == 2; }));
    EXPECT_THAT(texts(), ElementsAre("offered later", "copied after"));
    EXPECT_GE(hooked->overtaken(), 1);
}

TEST_F(X11Watcher, StopsInTheMiddleOfABurstThatGoesOn) {
    start_watcher();
    std::atomic<bool> copying{true};
    std::jthread copier([&] {
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; copying; ++i) {
            std::this_thread::sleep_until(next);
            session->copy("endless " + std::to_string(i));
            next += 20ms;
        }
    });
    ASSERT_TRUE(eventually([&] { return calls.count >= 5; }));
    // The watcher returns while copies keep coming, and stores nothing after it returned.
    auto stopped = std::async(std::launch::async, [&] {
        watcher.request_stop();
        watcher.join();
    });
    EXPECT_EQ(stopped.wait_for(5s), std::future_status::ready);
    stopped.get();
    const std::vector<std::string> stored = texts();
    EXPECT_EQ(stored.size(), static_cast<size_t>(calls.count.load()));
    copying = false;
    copier.join();
    EXPECT_EQ(texts(), stored);
}

TEST_F(X11Watcher, SkipsItsOwnWritesButRecordsCopiesMadeMeanwhile) {
    start_watcher();
    ASSERT_TRUE(session->copy("from an application"));
    ASSERT_TRUE(eventually([&] { return calls.count == 1; }));
    const std::string id = newest()["id"];

    int reads = hooked->reads();
    ASSERT_TRUE(set_content(handle.get(), id.c_str(), x11.pasteboard.get()));
    EXPECT_EQ(session->paste(), "from an application");  // another program can paste it
    ASSERT_TRUE(eventually([&] { return hooked->reads() > reads; }));

    ASSERT_TRUE(session->copy("copied elsewhere meanwhile"));
    ASSERT_TRUE(eventually([&] { return calls.count == 2; }));

    // Our own writes as the insertion makes them (the flag, then the write), each read by the
    // watcher while it still owns the clipboard, with another application's copy between.
    reads = hooked->reads();
    OwnWriteFlag::instance().set();
    ASSERT_TRUE(x11.pasteboard->setText("snippet body"));
    ASSERT_TRUE(eventually([&] { return hooked->reads() > reads; }));
    ASSERT_TRUE(session->copy("copied while inserting"));
    ASSERT_TRUE(eventually([&] { return calls.count == 3; }));
    reads = hooked->reads();
    ASSERT_TRUE(x11.pasteboard->setText("copied while inserting"));  // the restore
    ASSERT_TRUE(eventually([&] { return hooked->reads() > reads; }));
    ASSERT_TRUE(session->copy("copied after"));
    ASSERT_TRUE(eventually([&] { return calls.count == 4; }));
    EXPECT_TRUE(OwnWriteFlag::instance().active()) << "the copies came inside the three seconds";
    EXPECT_THAT(texts(), ElementsAre("from an application", "copied elsewhere meanwhile",
                                     "copied while inserting", "copied after"));
}

TEST_F(X11Watcher, GoesOnAfterAnOwnerThatNeverAnswers) {
    start_watcher();
    const int reads = hooked->reads();
    mvtest::Process owner = session->start({mvtest::hungOwnerPath()});
    ASSERT_TRUE(eventually([&] { return session->log("hung_owner") == "owner\n"; }));
    ASSERT_TRUE(eventually([&] { return hooked->reads() > reads; }));

    ASSERT_TRUE(session->copy("after the hung owner"));
    ASSERT_TRUE(eventually([&] { return calls.count == 1; }));
    EXPECT_THAT(texts(), ElementsAre("after the hung owner"));
}

// `n` bytes of "a" to "z" over and over, as scripted_owner --bytes makes them.
std::string letters(size_t n) {
    std::string text(n, ' ');
    for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + i % 26);
    return text;
}

size_t occurrences(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

TEST_F(X11Watcher, ACopyOver4MBIsNotRecordedWhicheverWayItComesAndA3MBOneIs) {
    start_watcher();
    Output o;
    std::vector<mvtest::Process> owners;
    const std::string scripted = mvtest::scriptedOwnerPath();
    // Each owner offers 5,000,000 bytes; each change is read before the next owner comes.
    const std::vector<std::pair<const char*, std::function<void()>>> copies = {
        {"xclip", [&] { ASSERT_TRUE(session->copy(letters(5'000'000))); }},
        {"in one answer",
         [&] {
             owners.push_back(session->start({scripted, "--bytes", "5000000"}));
         }},
        {"in INCR pieces",
         [&] {
             owners.push_back(
                 session->start({scripted, "--bytes", "5000000", "--incr", "262144", "0"}));
         }},
        {"in INCR pieces after stating 1000 bytes",
         [&] {
             owners.push_back(session->start(
                 {scripted, "--bytes", "5000000", "--incr", "262144", "0", "--stated", "1000"}));
         }},
    };
    for (const auto& [what, copy] : copies) {
        SCOPED_TRACE(what);
        const int reads = hooked->reads();
        copy();
        ASSERT_TRUE(eventually([&] { return hooked->reads() > reads; }))
            << session->log("scripted_owner");
    }
    // Neither is read whole (20 pieces each): the owner that stated its length sends at most the
    // first piece (asked for by taking its answer in), the other no piece after the one that
    // passed the limit (16 pieces make 4 MB).
    EXPECT_LE(occurrences(session->log("scripted_owner"), "piece\n"), 1u + 17u);
    // The 3 MB copy comes in large INCR pieces: xclip's small pieces can take longer than the
    // read's deadline on a loaded machine, which would make this a test of the machine.
    const std::string three = letters(3'000'000);
    owners.push_back(session->start({scripted, "--bytes", "3000000", "--incr", "262144", "0"}));
    ASSERT_TRUE(eventually([&] { return calls.count == 1; })) << session->log("scripted_owner");
    o.finish();
    const std::vector<std::string> stored = texts();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0] == three) << "stored " << stored[0].size() << " bytes";
    std::string all;
    for (const std::string& line : o.out()) all += line + "\n";
    EXPECT_EQ(occurrences(all, "<5000000 characters> not recorded: larger than 4 MB\n"), 3u) << all;
    // The owner that understated its length is known only by what it sent: 17 pieces.
    EXPECT_EQ(occurrences(all, "<4456448 characters> not recorded: larger than 4 MB\n"), 1u) << all;
    EXPECT_EQ(occurrences(all, "Saving new clipboard record:<3000000 characters>\n"), 1u) << all;
    EXPECT_EQ(occurrences(all, "abcdefghij"), 0u);
}

TEST_F(X11Watcher, ASlowOwnerIsGivenUpAtTheDeadlineAndAStopEndsItsReadAtOnce) {
    start_watcher();
    // 100 pieces of 1,000 bytes, each sent 500 ms after it was asked for: 50 s in all, though
    // every piece comes within the wait for one piece.
    const std::vector<std::string> slow = {
        mvtest::scriptedOwnerPath(), "--bytes", "100000", "--incr", "1000", "500"};
    int reads = hooked->reads();
    mvtest::Process first = session->start(slow);
    ASSERT_TRUE(
        eventually([&] { return occurrences(session->log("scripted_owner"), "incr\n") == 1; }));
    const auto reading = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return hooked->reads() > reads; }));
    EXPECT_LT(std::chrono::steady_clock::now() - reading, 10s) << "given up long after 2 s";
    ASSERT_TRUE(session->copy("after the slow owner"));
    ASSERT_TRUE(eventually([&] { return calls.count == 1; }));
    EXPECT_THAT(texts(), ElementsAre("after the slow owner"));

    // Asked to stop in the middle of such a read, the watcher returns at once, well before the
    // read's deadline.
    reads = hooked->reads();
    mvtest::Process second = session->start(slow);
    ASSERT_TRUE(
        eventually([&] { return occurrences(session->log("scripted_owner"), "incr\n") == 2; }));
    const auto asked = std::chrono::steady_clock::now();
    watcher.request_stop();
    watcher.join();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    EXPECT_EQ(hooked->reads(), reads + 1);  // that read, ended
}

TEST_F(X11Watcher, ACopyMarkedSecretIsNeitherRecordedNorReadNorShown) {
    start_watcher();
    Output o;
    const int reads = hooked->reads();
    mvtest::Process owner =
        session->start({mvtest::scriptedOwnerPath(), "--text", "correct horse battery staple",
                        "--offer", platform::kPasswordManagerHint, "secret"});
    ASSERT_TRUE(eventually([&] { return hooked->reads() > reads; }));
    ASSERT_TRUE(session->copy("after the password"));
    ASSERT_TRUE(eventually([&] { return calls.count == 1; }));
    o.finish();
    EXPECT_THAT(texts(), ElementsAre("after the password"));
    EXPECT_THAT(o.out(), ::testing::Contains(
                             "Clipboard content not recorded: marked as a secret by its owner"));
    for (const std::string& line : o.out()) EXPECT_EQ(line.find("horse"), std::string::npos);
    // Its list of formats and the mark were asked for, its text never.
    const std::string asked = session->log("scripted_owner");
    EXPECT_NE(asked.find("request TARGETS\n"), std::string::npos) << asked;
    EXPECT_NE(asked.find("request x-kde-passwordManagerHint\n"), std::string::npos) << asked;
    EXPECT_EQ(asked.find("request UTF8_STRING"), std::string::npos) << asked;
    EXPECT_EQ(asked.find("request STRING"), std::string::npos) << asked;
}

}  // namespace
}  // namespace mv::clipboard
