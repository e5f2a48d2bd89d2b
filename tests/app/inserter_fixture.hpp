// The fixture of the insertion tests: the in-memory platform in virtual time and a stand-in for
// the target window.
//
// The stand-in applies the synthetic keys to its text the way a line edit does (Backspace erases,
// the paste chord inserts what the clipboard offers) and reports every key press to the inserter
// in order, as the key tap does, one turn of the loop later. It pastes as it handles the chord (as
// Qt does) or, like xterm and GTK, only once the text arrived a moment later, and reports the
// text's arrival as the tap does.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/inserter.hpp"
#include "agent/virtual_scheduler.hpp"
#include "base/diag.hpp"
#include "kit/graphemes.hpp"
#include "platform/fake.hpp"

namespace mvapp::test {

using namespace std::chrono_literals;
using platform::Key;
using platform::KeyStroke;
using platform::fake::FakeApplication;

class Insertion : public ::testing::Test {
  protected:
    platform::fake::FakePlatform fp;
    VirtualScheduler scheduler;
    std::vector<std::string> lines;
    mv::ConsoleCapture capture{[this](std::string_view line, bool) { lines.emplace_back(line); }};
    std::shared_ptr<FakeApplication> target = std::make_shared<FakeApplication>("qt_target");
    // For each own-write mark, how many clipboard writes had been made before it.
    std::vector<int> writesAtMark;
    std::deque<Task> stalled;  // worker tasks held back by a test
    bool stallWorker = false;
    std::unique_ptr<Inserter> inserter;

    // The target's text and what it does with each key.
    std::string text;
    bool control = false, shift = false;
    // Runs once after the n-th synthetic key press (1-based), as a key the user typed then.
    std::map<int, std::string> userKeyAfter;
    int pressed = 0;
    std::optional<std::string> fetched;
    // The window asks for the text and goes on with its keys until it arrives 1 ms later.
    bool pastesWhenTheTextArrives = false;
    // The tap reports the text's arrival (and the modifiers of each key).
    bool tapTellsMore = true;

    void SetUp() override {
        fp.workspace->setFrontmost(target);
        fp.keySender->setObserver([this](const KeyStroke& s) { onStroke(s); });
        makeInserter(Inserter::Config{});
    }
    void TearDown() override {
        inserter.reset();
        fp.keySender->setObserver(nullptr);
    }

    void makeInserter(Inserter::Config config) {
        inserter = std::make_unique<Inserter>(
            scheduler, fp.platform(),
            [this] {
                writesAtMark.push_back(fp.pasteboard->setTextCalls() +
                                       fp.pasteboard->setContentCalls());
            },
            [this](Task task) {
                if (stallWorker) {
                    stalled.push_back(std::move(task));
                } else {
                    task();
                }
            },
            config);
    }

    // The tap reports a key one turn of the loop after the server handled it.
    void report(const std::string& characters,
                std::optional<platform::Modifiers> modifiers = std::nullopt) {
        scheduler.post(
            [this, key = platform::TappedKey{characters, modifiers}] { inserter->keyTyped(key); });
    }
    void reportTextArrived() {
        if (tapTellsMore) scheduler.post([this] { inserter->textDelivered(); });
    }
    std::optional<platform::Modifiers> held() const {
        if (!tapTellsMore) return std::nullopt;
        return platform::Modifiers{.control = control, .shift = shift};
    }
    void fetchAndPaste() {
        fetched = fp.pasteboard->externalFetch();
        if (fetched) text += *fetched;
    }
    void userTypes(const std::string& characters) {
        for (const auto& c : graphemes(characters)) {
            text += c;
            report(c, tapTellsMore ? std::optional<platform::Modifiers>(platform::Modifiers{})
                                   : std::nullopt);
        }
    }

    void onStroke(const KeyStroke& s) {
        if (s.key == Key::Control) control = s.down;
        if (s.key == Key::Shift) shift = s.down;
        if (!s.down) return;
        if (s.key == Key::Backspace) {
            auto chars = graphemes(text);
            if (!chars.empty()) text.resize(text.size() - chars.back().size());
            report("\b", held());
        } else if (s.key == Key::V && control) {
            if (!pastesWhenTheTextArrives) fetchAndPaste();
            report(shift ? "V" : "v", held());
            // A key typed now is handled before the text arrives.
            typeAfterPress();
            if (pastesWhenTheTextArrives) {
                scheduler.after(1ms, [this] {
                    fetchAndPaste();
                    reportTextArrived();
                });
            } else {
                reportTextArrived();
            }
            return;
        } else {
            return;
        }
        typeAfterPress();
    }
    void typeAfterPress() {
        if (auto it = userKeyAfter.find(++pressed); it != userKeyAfter.end()) userTypes(it->second);
    }

    // The trigger was typed in the target and matched.
    void typeTrigger(const std::string& before, const std::string& trigger) {
        text = before + trigger;
        inserter->triggerMatched();
    }

    int count(const std::string& line) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    // Advances 1 ms at a time until `done` holds; the virtual time then.
    long until(const std::function<bool()>& done, long limit = 5000) {
        for (long i = 0; i < limit && !done(); ++i) scheduler.advance(1ms);
        return static_cast<long>(scheduler.now().count());
    }
};

}  // namespace mvapp::test
