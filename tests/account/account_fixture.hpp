// What the account tests share: a clean settings store, the in-memory keychain in place of the
// Secret Service, captured lines, and a table of core functions that counts every string the
// core hands out and every release.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "account/account_core.hpp"
#include "account/session_store.hpp"
#include "base/diag.hpp"
#include "kit/settings_file.hpp"
#include "platform/fake_keychain.hpp"

namespace mvtest {

// Core strings handed out and released, by address.
class CoreStringLedger {
  public:
    // One ledger for the process. The core wrappers below are captureless lambdas, and they reach
    // it only through this accessor.
    static CoreStringLedger& shared() {
        static CoreStringLedger ledger;
        return ledger;
    }
    // Null results are not counted, so only strings actually handed out must be released.
    void issued(char* text) {
        if (text == nullptr) return;
        std::lock_guard lock(mutex_);
        ++outstanding_[text];
        ++issued_;
    }
    // There is no null check and no check that the address was issued. An unknown or doubly
    // released address drops its count below zero, and balanced() then reports false.
    void released(char* text) {
        std::lock_guard lock(mutex_);
        --outstanding_[text];
        ++released_;
    }
    // True when every string issued so far was released exactly once.
    bool balanced() const {
        std::lock_guard lock(mutex_);
        // Each address must net to zero. An address reused for a later string still balances if
        // every issue was matched by one release.
        for (const auto& [text, count] : outstanding_) {
            if (count != 0) return false;
        }
        return true;
    }
    int issuedCount() const {
        std::lock_guard lock(mutex_);
        return issued_;
    }
    // Called in SetUp, so one test's leftovers never count against the next test.
    void reset() {
        std::lock_guard lock(mutex_);
        outstanding_.clear();
        issued_ = released_ = 0;
    }

  private:
    mutable std::mutex mutex_;
    std::map<char*, int> outstanding_;
    int issued_ = 0;
    int released_ = 0;
};

// The core's own functions, with every returned string entered in the ledger.
inline mvapp::AccountCore countingCore() {
    // The real core is fetched once and kept. The wrappers call through it, not through whatever
    // core is installed, so wrappers never wrap other wrappers.
    static const mvapp::AccountCore real = mvapp::realAccountCore();
    mvapp::AccountCore core = real;
    // Only the four string-returning functions and the release function are wrapped; every other
    // member is copied unchanged from the real core.
    core.createDefaultUser = [] {
        char* s = real.createDefaultUser();
        CoreStringLedger::shared().issued(s);
        return s;
    };
    core.getUserData = [](const char* id, const char* uuid) {
        char* s = real.getUserData(id, uuid);
        CoreStringLedger::shared().issued(s);
        return s;
    };
    core.loginUser = [](const char* e, const char* p) {
        char* s = real.loginUser(e, p);
        CoreStringLedger::shared().issued(s);
        return s;
    };
    core.refreshSession = [](const char* r, bool* refused) {
        char* s = real.refreshSession(r, refused);
        CoreStringLedger::shared().issued(s);
        return s;
    };
    core.freeCoreString = [](char* s) {
        CoreStringLedger::shared().released(s);
        real.freeCoreString(s);
    };
    return core;
}

class AccountTest : public ::testing::Test {
  protected:
    // The settings store is cleared and synced first. Then the in-memory keychain is installed,
    // and the ledger is reset before the counting core goes in, so only this test's strings are
    // counted.
    void SetUp() override {
        mvapp::settingsFile().clear();
        mvapp::settingsFile().sync();
        mvapp::AuthKeychainManager::shared().useKeychain(keychain_);
        CoreStringLedger::shared().reset();
        previousCore_ = mvapp::setAccountCore(countingCore());
        // Lines may arrive from worker threads, so the capture appends under linesMutex_.
        capture_ = std::make_unique<mv::ConsoleCapture>([this](std::string_view line, bool) {
            std::lock_guard lock(linesMutex_);
            lines_.emplace_back(line);
        });
    }
    // Capture stops first. The balance is checked while the counting core is still installed, and
    // only then is the core the test found restored.
    void TearDown() override {
        capture_.reset();
        EXPECT_TRUE(CoreStringLedger::shared().balanced())
            << "a core string was not released exactly once";
        mvapp::setAccountCore(previousCore_);
    }

    std::vector<std::string> lines() {
        std::lock_guard lock(linesMutex_);
        return lines_;
    }
    // Matches a prefix: rfind at position 0 finds only lines that begin with prefix.
    bool printed(const std::string& prefix) {
        for (const auto& line : lines()) {
            if (line.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }
    // No line of the run holds `secret`.
    bool neverPrinted(const std::string& secret) {
        for (const auto& line : lines()) {
            if (line.find(secret) != std::string::npos) return false;
        }
        return true;
    }
    void clearLines() {
        std::lock_guard lock(linesMutex_);
        lines_.clear();
    }

    // Runs the main thread's events until `condition` holds (generous time-out).
    template <typename Condition>
    bool processUntil(Condition condition, int timeoutMs = 30000) {
        QElapsedTimer timer;
        timer.start();
        // The condition is tested before each round, so one that already holds returns true
        // without processing events. Each round processes events for at most 5 ms.
        while (!condition()) {
            if (timer.elapsed() > timeoutMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    QVariant setting(const char* key) { return mvapp::settingsFile().value(key); }
    bool hasSetting(const char* key) { return mvapp::settingsFile().contains(key); }

    // Shared with AuthKeychainManager in SetUp, so tests can peek at, seed or break the store the
    // code under test uses.
    std::shared_ptr<platform::fake::FakeKeychain> keychain_ =
        std::make_shared<platform::fake::FakeKeychain>();

  private:
    mvapp::AccountCore previousCore_{};
    std::unique_ptr<mv::ConsoleCapture> capture_;
    std::mutex linesMutex_;
    std::vector<std::string> lines_;
};

}  // namespace mvtest
