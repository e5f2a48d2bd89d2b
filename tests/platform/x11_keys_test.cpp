// The X11 key tap and key sender in a private X session.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dispatch_queue.hpp"
#include "platform/x11.hpp"
#include "x_session.hpp"

namespace {

using namespace std::chrono_literals;
using mvtest::waitUntil;

class X11Keys : public ::testing::Test {
  protected:
    void SetUp() override {
        session_.emplace();
        ASSERT_TRUE(session_->ok()) << session_->error();
        auto made = platform::x11::makePlatform();
        ASSERT_TRUE(made.has_value());
        platform_ = *made;
    }
    void TearDown() override {
        platform_ = {};  // every connection closes before the server goes
        session_.reset();
    }

    // Starts the tap, collecting what it delivers through `queue_`.
    void startTap() {
        ASSERT_TRUE(platform_.keyTap->start(
            queue_.dispatcher(), [this](const std::string& k) { keys_.push_back(k); },
            [this] { ++clicks_; }));
    }
    std::string typed() {
        std::string all;
        for (const auto& k : keys_) all += k;
        return all;
    }
    bool waitForTyped(const std::string& expected) {
        return waitUntil([&] {
            queue_.pump();
            return typed() == expected;
        });
    }

    std::optional<mvtest::XSession> session_;
    platform::Platform platform_;
    mvtest::DispatchQueue queue_;
    std::vector<std::string> keys_;
    int clicks_ = 0;
};

TEST_F(X11Keys, TapSeesTypedTextWithShiftedCharactersControlAndBackspace) {
    startTap();
    ASSERT_TRUE(session_->type("Say :git \"Hi\"!"));
    ASSERT_TRUE(waitForTyped("Say :git \"Hi\"!")) << typed();
    // One delivery per key press; Shift on its own delivers nothing.
    EXPECT_EQ(keys_.size(), std::string("Say :git \"Hi\"!").size());

    keys_.clear();
    ASSERT_TRUE(session_->key("ctrl+c"));
    ASSERT_TRUE(session_->key("BackSpace"));
    ASSERT_TRUE(session_->key("Return"));
    ASSERT_TRUE(session_->key("Left"));
    ASSERT_TRUE(waitForTyped("c\b\r\xEF\x9C\x82")) << typed();
    EXPECT_EQ(keys_, (std::vector<std::string>{"c", "\b", "\r", "\xEF\x9C\x82"}));

    ASSERT_TRUE(session_->run({"xdotool", "click", "1"}).exitCode == 0);
    EXPECT_TRUE(waitUntil([&] {
        queue_.pump();
        return clicks_ == 1;
    }));
}

// The modifiers held with each key, and a selection's text reaching a program that asked for it,
// in order with the keys. A request for the list of formats, or one the owner refuses, is no text.
TEST_F(X11Keys, TapTellsTheModifiersAndWhenASelectionsTextArrives) {
    std::vector<platform::TappedKey> tapped;
    platform_.keyTap->setTextDeliveryHandler([&] { tapped.push_back({"[text]", std::nullopt}); });
    ASSERT_TRUE(platform_.keyTap->start(
        queue_.dispatcher(), [&](const platform::TappedKey& k) { tapped.push_back(k); }, [] {}));
    const auto seen = [&](size_t n) {
        return waitUntil([&] {
            queue_.pump();
            return tapped.size() >= n;
        });
    };
    ASSERT_TRUE(session_->key("v"));
    ASSERT_TRUE(session_->key("ctrl+v"));
    ASSERT_TRUE(session_->key("ctrl+shift+v"));
    ASSERT_TRUE(session_->key("shift+Insert"));
    ASSERT_TRUE(seen(4));
    using M = platform::Modifiers;
    const std::vector<std::pair<std::string, M>> expected = {
        {"v", M{}},
        {"v", M{.control = true}},
        {"V", M{.control = true, .shift = true}},
        {"\xEF\x9C\xA7", M{.shift = true}}};
    ASSERT_EQ(tapped.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(tapped[i].characters, expected[i].first) << i;
        EXPECT_EQ(tapped[i].modifiers, std::optional<M>(expected[i].second)) << i;
    }

    // xclip returns once it has forked its owner, which takes the selection a moment later;
    // asking for the list of formats tells when it is there without a text arriving anywhere.
    const auto owned = [&](const std::string& selection) {
        return waitUntil([&] {
            return session_->run({"xclip", "-selection", selection, "-o", "-t", "TARGETS"})
                       .exitCode == 0;
        });
    };
    tapped.clear();
    ASSERT_TRUE(session_->copy("copied"));
    ASSERT_TRUE(owned("clipboard"));
    ASSERT_TRUE(session_->type("a"));
    ASSERT_TRUE(session_->paste("TARGETS"));
    session_->paste("image/png");  // not offered: refused
    ASSERT_TRUE(session_->type("b"));
    ASSERT_EQ(session_->paste(), "copied");
    ASSERT_EQ(session_->run({"xclip", "-selection", "primary", "-i"}, "selected").exitCode, 0);
    ASSERT_TRUE(owned("primary"));
    ASSERT_EQ(session_->run({"xclip", "-selection", "primary", "-o"}).output, "selected");
    ASSERT_TRUE(session_->type("c"));
    // This process's own read is no paste.
    ASSERT_EQ(platform_.pasteboard->text(), "copied");
    ASSERT_TRUE(session_->type("d"));
    ASSERT_TRUE(seen(6));
    std::vector<std::string> order;
    for (const auto& k : tapped) order.push_back(k.characters);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "[text]", "[text]", "c", "d"}));
}

TEST_F(X11Keys, StopEndsDeliveryAndTheTapCanStartAgain) {
    startTap();
    ASSERT_TRUE(session_->type("ab"));
    ASSERT_TRUE(waitForTyped("ab"));

    // A second tap witnesses that later keys reached the server. Its queue and text are declared
    // first so that they outlive the tap, whose thread may still deliver into them.
    mvtest::DispatchQueue witnessQueue;
    std::string witnessed;
    auto witnessSet = platform::x11::makePlatform();
    ASSERT_TRUE(witnessSet.has_value());
    ASSERT_TRUE(witnessSet->keyTap->start(
        witnessQueue.dispatcher(), [&](const std::string& k) { witnessed += k; }, [] {}));

    ASSERT_TRUE(session_->type("c"));
    platform_.keyTap->stop();  // "c" may be posted already: it must not be delivered
    platform_.keyTap->stop();
    ASSERT_TRUE(session_->type("d"));
    ASSERT_TRUE(waitUntil([&] {
        witnessQueue.pump();
        return witnessed == "cd";
    })) << witnessed;
    queue_.pump();
    EXPECT_EQ(typed(), "ab");

    keys_.clear();
    startTap();
    ASSERT_TRUE(session_->type("e"));
    EXPECT_TRUE(waitForTyped("e")) << typed();
}

TEST_F(X11Keys, SenderErasesAndPastesIntoTheTargetWhileTheUserHoldsShift) {
    mvtest::QtTarget target(*session_);
    ASSERT_TRUE(target.ok()) << session_->log("qt_target");
    ASSERT_TRUE(session_->type("say :git"));
    ASSERT_TRUE(target.waitForText("say :git")) << target.text();

    auto app = platform_.workspace->frontmostApplication();
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(platform_.pasteboard->setText("git status && echo \"done\""));

    ASSERT_TRUE(session_->keyDown("shift"));  // the user still holds Shift
    auto& sender = *platform_.keySender;
    sender.beginSequence();
    for (int i = 0; i < 4; ++i) {
        sender.send({platform::Key::Backspace, true});
        sender.send({platform::Key::Backspace, false});
    }
    for (const auto& stroke : platform::pasteStrokes(app->pasteChord())) sender.send(stroke);
    sender.endSequence();
    EXPECT_TRUE(target.waitForText("say git status && echo \"done\"")) << target.text();
    ASSERT_TRUE(session_->keyUp("shift"));
}

}  // namespace
