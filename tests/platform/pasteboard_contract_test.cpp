// What every Pasteboard promises, checked on the in-memory twin and on X11 alike.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/fake.hpp"
#include "platform/x11.hpp"
#include "x_session.hpp"

using mvtest::waitUntil;
using platform::ClipboardContent;
using platform::Pasteboard;

// The drivers' names show in the test names, so they live outside the anonymous namespace.

// The twin: another application's copy is scripted.
struct FakeClipboard {
    platform::fake::FakePasteboard board;
    Pasteboard& pasteboard() { return board; }
    bool externalCopy(const std::string& text) {
        board.externalCopy(text);
        return true;
    }
    // An owner that never answers.
    bool hangOwner() {
        board.setHung(true);
        return true;
    }
};

// X11: another application is xclip (or the hung_owner program), in a private session.
struct X11Clipboard {
    mvtest::XSession session;
    std::shared_ptr<Pasteboard> board;
    mvtest::Process hung;

    X11Clipboard() {
        if (!session.ok()) return;
        if (auto p = platform::x11::makePlatform()) board = p->pasteboard;
    }
    ~X11Clipboard() { board.reset(); }  // before the server goes
    Pasteboard& pasteboard() { return *board; }
    bool externalCopy(const std::string& text) { return session.copy(text); }
    bool hangOwner() {
        hung = session.start({mvtest::hungOwnerPath()});
        return waitUntil([&] { return session.log("hung_owner") == "owner\n"; });
    }
};

namespace {

template <typename Driver>
class PasteboardContract : public ::testing::Test {
  protected:
    void SetUp() override {
        driver_ = std::make_unique<Driver>();
        if constexpr (std::is_same_v<Driver, X11Clipboard>) {
            ASSERT_TRUE(driver_->session.ok()) << driver_->session.error();
            ASSERT_NE(driver_->board, nullptr);
        }
    }
    void TearDown() override { driver_.reset(); }

    Pasteboard& board() { return driver_->pasteboard(); }
    // Waits until the count passed `before`; gives the new count (or `before` on time-out).
    int64_t countAfter(int64_t before) {
        waitUntil([&] { return board().changeCount() > before; });
        return board().changeCount();
    }

    std::unique_ptr<Driver> driver_;
};

using Drivers = ::testing::Types<FakeClipboard, X11Clipboard>;
TYPED_TEST_SUITE(PasteboardContract, Drivers);

TYPED_TEST(PasteboardContract, EveryCopyRaisesTheCountAlsoTheSameTextAgain) {
    auto& board = this->board();
    int64_t count = board.changeCount();
    for (const std::string text : {"first", "first", "second"}) {
        ASSERT_TRUE(this->driver_->externalCopy(text));
        const int64_t next = this->countAfter(count);
        EXPECT_GT(next, count) << "no change seen for a copy of " << text;
        count = next;
        EXPECT_EQ(board.text(), text);
        EXPECT_FALSE(board.ownedByThisProcess());
    }
}

TYPED_TEST(PasteboardContract, OwnWritesAreCountedBeforeTheyReturnAndReadBack) {
    auto& board = this->board();
    for (const std::string text :
         {"snippet body", "snippet body", "ünïcode ✓ 🙂\nline two"}) {
        const int64_t before = board.changeCount();
        ASSERT_TRUE(board.setText(text));
        // Counted at once, so a watcher never sees an own write as someone else's change.
        EXPECT_GT(board.changeCount(), before);
        EXPECT_TRUE(board.ownedByThisProcess());
        EXPECT_EQ(board.text(), text);
    }

    ASSERT_TRUE(this->driver_->externalCopy("another application"));
    EXPECT_TRUE(waitUntil([&] { return !board.ownedByThisProcess(); }));
    EXPECT_EQ(board.text(), "another application");
}

TYPED_TEST(PasteboardContract, AChangeWakesTheWaitAndIsReadAsItsOwnersText) {
    using namespace std::chrono_literals;
    using Outcome = platform::ChangeText::Outcome;
    auto& board = this->board();
    const int64_t seen = board.changeCount();
    // The wait ends with the change, long before its time-out.
    auto woken = std::async(std::launch::async,
                            [&] { return board.waitForChange(seen, 60s, std::stop_token{}); });
    ASSERT_TRUE(this->driver_->externalCopy("another application"));
    ASSERT_EQ(woken.wait_for(20s), std::future_status::ready);
    const int64_t theirs = woken.get();
    EXPECT_GT(theirs, seen);
    EXPECT_EQ(board.waitForChange(seen, 60s, std::stop_token{}), theirs);  // at once: changed

    const platform::ChangeText read = board.textOfChange(theirs, {});
    EXPECT_EQ(read.outcome, Outcome::Text);
    EXPECT_EQ(read.text, "another application");
    EXPECT_FALSE(read.ownedByThisProcess);

    ASSERT_TRUE(board.setText("our own"));
    const int64_t ours = board.changeCount();
    const platform::ChangeText own = board.textOfChange(ours, {});
    EXPECT_EQ(own.outcome, Outcome::Text);
    EXPECT_EQ(own.text, "our own");
    EXPECT_TRUE(own.ownedByThisProcess);
    // The earlier change's owner is no longer asked: its read is overtaken.
    EXPECT_EQ(board.textOfChange(theirs, {}).outcome, Outcome::Overtaken);

    // A stop ends the wait at once.
    std::stop_source stop;
    auto stopped = std::async(std::launch::async,
                              [&] { return board.waitForChange(ours, 60s, stop.get_token()); });
    stop.request_stop();
    ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(stopped.get(), ours);
}

TYPED_TEST(PasteboardContract, SavedContentIsRestoredFormatByFormat) {
    auto& board = this->board();
    std::string png = "\x89PNG\r\n\x1a\n";
    for (int i = 0; i < 3000; ++i) png += static_cast<char>(i * 7 % 256);  // binary, with NULs
    const ClipboardContent saved = {{"image/png", png}, {"text/plain;charset=utf-8", "caption"}};
    ASSERT_TRUE(board.setContent(saved));
    EXPECT_TRUE(board.ownedByThisProcess());
    EXPECT_EQ(board.text(), "caption");
    EXPECT_EQ(board.content(), saved);

    // An empty set leaves the clipboard empty (and still ours).
    const int64_t before = board.changeCount();
    ASSERT_TRUE(board.setContent({}));
    EXPECT_GT(board.changeCount(), before);
    EXPECT_EQ(board.text(), std::nullopt);
    EXPECT_TRUE(board.content().empty());
}

TYPED_TEST(PasteboardContract, AnOwnerThatNeverAnswersGivesNothing) {
    auto& board = this->board();
    ASSERT_TRUE(this->driver_->hangOwner());
    EXPECT_EQ(board.text(), std::nullopt);
    EXPECT_TRUE(board.content().empty());
    // Writing still works, and reading recovers.
    ASSERT_TRUE(board.setText("after the hang"));
    EXPECT_EQ(board.text(), "after the hang");
}

}  // namespace
