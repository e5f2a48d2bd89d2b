// The X11 clipboard against real owners and readers (xclip, a hung owner) in a private session.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "platform/x11.hpp"
#include "x_session.hpp"

namespace {

using mvtest::waitUntil;

class X11Pasteboard : public ::testing::Test {
  protected:
    void SetUp() override {
        session_.emplace();
        ASSERT_TRUE(session_->ok()) << session_->error();
        auto made = platform::x11::makePlatform();
        ASSERT_TRUE(made.has_value());
        board_ = made->pasteboard;
        primary_ = made->primary;
    }
    void TearDown() override {
        board_.reset();
        primary_.reset();
        session_.reset();
    }
    // Copies with xclip and waits until the change is seen.
    void copy(const std::string& data, const std::string& mimeType = {}) {
        const int64_t before = board_->changeCount();
        ASSERT_TRUE(session_->copy(data, mimeType));
        ASSERT_TRUE(waitUntil([&] { return board_->changeCount() > before; }));
    }

    static std::string bigText(size_t size) {
        std::string text;
        text.reserve(size);
        for (size_t line = 0; text.size() < size; ++line)
            text += "line " + std::to_string(line) + ": the quick brown fox ✓\n";
        // Cut after an ASCII character, so that the text stays valid UTF-8.
        while (static_cast<unsigned char>(text[size - 1]) >= 0x80) --size;
        text.resize(size);
        return text;
    }

    std::optional<mvtest::XSession> session_;
    std::shared_ptr<platform::Pasteboard> board_;
    std::shared_ptr<platform::Pasteboard> primary_;
};

TEST_F(X11Pasteboard, ReadsA3MegabyteTextByteIdentical) {
    const std::string text = bigText(3u << 20);
    copy(text);
    const auto read = board_->text();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), text.size());
    EXPECT_TRUE(*read == text) << "the text differs";
}

// What an owner offers is read as UTF-8: ill-formed bytes as one U+FFFD per subpart, STRING
// as ISO 8859-1.
TEST_F(X11Pasteboard, ReadsTextAsUtf8WhateverBytesTheOwnerOffers) {
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        const char* target;
        std::string offered, read;
    } cases[] = {
        {"UTF8_STRING", "cut \xE2\x82, overlong \xC0\xAF.",
         "cut " + r + ", overlong " + r + r + "."},
        {"UTF8_STRING", "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"STRING", "caf\xE9", "caf\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + ": " + c.read);
        copy(c.offered, c.target);
        EXPECT_EQ(board_->text(), c.read);
    }
}

TEST_F(X11Pasteboard, ServesItsTextToOtherReadersSmallAndLarge) {
    for (const std::string& text :
         {std::string("über ✓ \"quoted\"\tand tabs"), bigText(3u << 20)}) {
        ASSERT_TRUE(board_->setText(text));
        const auto pasted = session_->paste();
        ASSERT_TRUE(pasted.has_value());
        EXPECT_EQ(pasted->size(), text.size());
        EXPECT_TRUE(*pasted == text) << "xclip -o read something else";
    }
    // The plain-text formats a reader may ask for directly.
    ASSERT_TRUE(board_->setText("plain"));
    for (const char* target : {"UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8"})
        EXPECT_EQ(session_->paste(target), "plain") << target;
    const auto targets = session_->paste("TARGETS");
    ASSERT_TRUE(targets.has_value());
    EXPECT_NE(targets->find("UTF8_STRING"), std::string::npos) << *targets;
}

TEST_F(X11Pasteboard, RestoresAnImageItSaved) {
    std::string png = "\x89PNG\r\n\x1a\n";
    for (int i = 0; i < 200000; ++i) png += static_cast<char>((i * 131) % 256);
    copy(png, "image/png");
    const auto saved = board_->content();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].mimeType, "image/png");
    EXPECT_TRUE(saved[0].data == png);
    EXPECT_FALSE(board_->text().has_value());  // an image is no text

    copy("something else");
    ASSERT_TRUE(board_->setContent(saved));
    const auto pasted = session_->paste("image/png");
    ASSERT_TRUE(pasted.has_value());
    EXPECT_TRUE(*pasted == png) << "restored image differs (" << pasted->size() << " bytes)";
}

TEST_F(X11Pasteboard, AHungOwnerCostsAboutOneSecondPerRead) {
    auto owner = session_->start({mvtest::hungOwnerPath()});
    ASSERT_TRUE(waitUntil([&] { return session_->log("hung_owner") == "owner\n"; }));
    // Without a time-out these calls would never return; the bound is generous on purpose.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(board_->text(), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Another owner takes over: reading works again.
    copy("fine again");
    EXPECT_EQ(board_->text(), "fine again");
}

TEST_F(X11Pasteboard, AWriteTheServerDoesNotTakeInTimeFailsAndIsNotCarriedOutLater) {
    copy("before");
    const int64_t before = board_->changeCount();
    // A server that answers nothing for a while (stopped, then continued).
    ASSERT_EQ(kill(session_->serverPid(), SIGSTOP), 0);
    auto write = std::async(std::launch::async, [&] { return board_->setText("too late"); });
    const bool finished = write.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    ASSERT_EQ(kill(session_->serverPid(), SIGCONT), 0);
    ASSERT_TRUE(finished);
    EXPECT_FALSE(write.get());
    // The next write goes through the same owner thread after it: when it is counted, whatever
    // became of the failed one has been counted too. Only the next write changed the owner.
    ASSERT_TRUE(board_->setText("after"));
    EXPECT_EQ(board_->changeCount(), before + 1);
    EXPECT_EQ(session_->paste(), "after");
}

TEST_F(X11Pasteboard, AnOwnerThatExitsIsAChangeToAnEmptyClipboard) {
    ASSERT_TRUE(board_->setText("ours"));
    auto owner = session_->start({mvtest::hungOwnerPath()});
    ASSERT_TRUE(waitUntil([&] { return session_->log("hung_owner") == "owner\n"; }));
    EXPECT_TRUE(waitUntil([&] { return !board_->ownedByThisProcess(); }));
    const int64_t before = board_->changeCount();
    owner.stop();
    ASSERT_TRUE(waitUntil([&] { return board_->changeCount() > before; }));
    EXPECT_EQ(board_->text(), std::nullopt);
    EXPECT_TRUE(board_->content().empty());
    EXPECT_FALSE(board_->ownedByThisProcess());
}

TEST_F(X11Pasteboard, SavesAndRestoresWhatAQtApplicationCopied) {
    mvtest::QtTarget target(*session_);
    ASSERT_TRUE(target.ok()) << session_->log("qt_target");
    ASSERT_TRUE(session_->type("copied in Qt"));
    ASSERT_TRUE(target.waitForText("copied in Qt"));
    const int64_t before = board_->changeCount();
    ASSERT_TRUE(session_->key("ctrl+a"));
    ASSERT_TRUE(session_->key("ctrl+c"));
    ASSERT_TRUE(waitUntil([&] { return board_->changeCount() > before; }));
    EXPECT_EQ(board_->text(), "copied in Qt");

    const auto saved = board_->content();
    ASSERT_FALSE(saved.empty());
    for (const auto& format : saved)
        EXPECT_TRUE(format.mimeType != "TARGETS" && format.mimeType != "TIMESTAMP" &&
                    format.mimeType != "MULTIPLE")
            << format.mimeType;

    ASSERT_TRUE(board_->setText("snippet"));
    ASSERT_TRUE(board_->setContent(saved));
    EXPECT_EQ(session_->paste(), "copied in Qt");
    EXPECT_EQ(board_->text(), "copied in Qt");
}

// PRIMARY (what xterm pastes) is a selection of its own: written and restored without touching
// CLIPBOARD, and read by other clients as such.
TEST_F(X11Pasteboard, PrimaryIsWrittenAndRestoredApartFromTheClipboard) {
    const auto primaryOut = [&]() -> std::optional<std::string> {
        auto result = session_->run({"xclip", "-selection", "primary", "-o"});
        if (result.exitCode != 0) return std::nullopt;
        return result.output;
    };
    copy("on the clipboard");
    const int64_t before = primary_->changeCount();
    ASSERT_EQ(session_->run({"xclip", "-selection", "primary", "-i"}, "selected before").exitCode,
              0);
    ASSERT_TRUE(waitUntil([&] { return primary_->changeCount() > before; }));
    EXPECT_FALSE(primary_->ownedByThisProcess());
    EXPECT_EQ(primary_->text(), "selected before");
    EXPECT_EQ(board_->text(), "on the clipboard");
    const auto saved = primary_->content();
    ASSERT_FALSE(saved.empty());

    ASSERT_TRUE(primary_->setText("snippet ✓"));
    EXPECT_TRUE(primary_->ownedByThisProcess());
    EXPECT_EQ(primaryOut(), "snippet ✓");
    EXPECT_FALSE(board_->ownedByThisProcess());
    EXPECT_EQ(session_->paste(), "on the clipboard");

    ASSERT_TRUE(primary_->setContent(saved));
    EXPECT_EQ(primaryOut(), "selected before");
    EXPECT_EQ(session_->paste(), "on the clipboard");

    // Nothing saved: nothing to paste afterwards.
    ASSERT_TRUE(primary_->setText("snippet"));
    ASSERT_TRUE(primary_->setContent({}));
    EXPECT_EQ(primaryOut(), std::nullopt);
    EXPECT_EQ(primary_->text(), std::nullopt);
}

}  // namespace
