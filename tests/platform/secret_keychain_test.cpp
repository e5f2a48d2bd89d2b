// The Secret Service keychain against a real gnome-keyring in a private D-Bus session.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "keyring_session.hpp"
#include "platform/secret.hpp"
#include "process.hpp"
#include "thread_count.hpp"
#include "x_session.hpp"

namespace {

using platform::KeychainStatus;

constexpr const char* kService = "com.quobrant.morvantellix.auth";

// secret-tool's view of the items of the service (its own client, not ours).
std::string lookupWithSecretTool(const std::string& account) {
    return mvtest::runCommand({"secret-tool", "lookup", "service", kService, "account", account})
        .output;
}
std::string searchWithSecretTool() {
    // It prints each item's object path on standard error.
    return mvtest::runCommand(
               {"sh", "-c", std::string("secret-tool search --all service ") + kService + " 2>&1"})
        .output;
}

// Waits (at most a minute) until `condition` holds.
template <typename Condition>
bool eventually(Condition condition) {
    return mvtest::waitUntil(condition, std::chrono::minutes(1));
}

class SecretKeychainTest : public ::testing::Test {
  protected:
    void TearDown() override {
        keychain_->remove("access_token");
        keychain_->remove("refresh_token");
        keychain_->remove("other");
    }
    std::shared_ptr<platform::Keychain> keychain_ = platform::secret::makeKeychain(kService);
};

TEST_F(SecretKeychainTest, StoredItemsCarryServiceAndAccountInTheDefaultCollection) {
    ASSERT_EQ(keychain_->store("access_token", "header.payload.sig"), KeychainStatus::ok);
    ASSERT_EQ(keychain_->store("refresh_token", "r-1"), KeychainStatus::ok);

    EXPECT_EQ(lookupWithSecretTool("access_token"), "header.payload.sig");
    EXPECT_EQ(lookupWithSecretTool("refresh_token"), "r-1");
    // Both are items of the default collection (the keyring is new: nothing else is in it).
    const std::string items =
        mvtest::runCommand(
            {"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
             "/org/freedesktop/secrets/aliases/default", "org.freedesktop.DBus.Properties.Get",
             "string:org.freedesktop.Secret.Collection", "string:Items"})
            .output;
    int count = 0;
    for (size_t at = items.find("object path"); at != std::string::npos;
         at = items.find("object path", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 2) << items;
    const std::string listing = searchWithSecretTool();
    EXPECT_NE(listing.find("attribute.account = access_token"), std::string::npos) << listing;
    EXPECT_NE(listing.find("attribute.service = com.quobrant.morvantellix.auth"), std::string::npos)
        << listing;
}

TEST_F(SecretKeychainTest, StoreReplacesReadRemoveAndMissingItems) {
    EXPECT_EQ(keychain_->read("access_token", true).status, KeychainStatus::notFound);
    EXPECT_EQ(keychain_->contains("access_token"), KeychainStatus::notFound);
    EXPECT_EQ(keychain_->remove("access_token"), KeychainStatus::notFound);

    ASSERT_EQ(keychain_->store("access_token", "first"), KeychainStatus::ok);
    ASSERT_EQ(keychain_->store("access_token", "second"), KeychainStatus::ok);
    const auto read = keychain_->read("access_token", true);
    EXPECT_EQ(read.status, KeychainStatus::ok);
    EXPECT_EQ(read.value, "second");
    // One item, not two.
    const std::string listing = searchWithSecretTool();
    EXPECT_EQ(listing.find("account = access_token"), listing.rfind("account = access_token"));

    // Another account of the same service is its own item.
    EXPECT_EQ(keychain_->contains("other"), KeychainStatus::notFound);
    EXPECT_EQ(keychain_->remove("access_token"), KeychainStatus::ok);
    EXPECT_EQ(keychain_->contains("access_token"), KeychainStatus::notFound);
    EXPECT_EQ(lookupWithSecretTool("access_token"), "");
}

TEST_F(SecretKeychainTest, ValuesKeepTheirBytes) {
    for (const std::string& value :
         {std::string(), std::string("🔑 ключ"), std::string(5000, 'x')}) {
        ASSERT_EQ(keychain_->store("other", value), KeychainStatus::ok);
        const auto read = keychain_->read("other", true);
        EXPECT_EQ(read.status, KeychainStatus::ok);
        EXPECT_EQ(read.value, value);
        EXPECT_EQ(keychain_->read("other", false).value, value);
        EXPECT_EQ(keychain_->contains("other"), KeychainStatus::ok);
    }
}

TEST_F(SecretKeychainTest, LockedCollectionRefusesWritesAndReadsButShowsItsItems) {
    ASSERT_EQ(keychain_->store("access_token", "a"), KeychainStatus::ok);
    ASSERT_TRUE(mvtest::lockLoginCollection());
    // No display: the unlock prompt cannot be shown, so it counts as dismissed and the calls are
    // refused, not blocked. A read tells the locked item from a missing one.
    EXPECT_EQ(keychain_->store("refresh_token", "r"), KeychainStatus::locked);
    EXPECT_EQ(keychain_->read("access_token", true).status, KeychainStatus::locked);
    EXPECT_EQ(keychain_->read("access_token", false).status, KeychainStatus::locked);
    EXPECT_EQ(keychain_->read("refresh_token", true).status, KeychainStatus::notFound);
    EXPECT_EQ(keychain_->contains("access_token"), KeychainStatus::ok);
    ASSERT_TRUE(mvtest::unlockLoginCollection());
    EXPECT_EQ(keychain_->read("access_token", false).value, "a");
}

// An unlock prompt nobody answers holds the keychain's writes, removals and reads that may ask:
// each call behind it ends at the bound, retries leave no thread behind, and once the prompt is
// answered the calls made after the stuck one run in their order (a removal after the stuck write
// is what the keychain then holds). Look-ups pass it and answer from the keyring as it is.
TEST_F(SecretKeychainTest, UnlockPromptNobodyAnswersHoldsTheCallsBehindItButNotLookUps) {
    ASSERT_EQ(keychain_->store("refresh_token", "r"), KeychainStatus::ok);
    // The prompt goes up on a screen where nobody answers it.
    const std::string bus = getenv("DBUS_SESSION_BUS_ADDRESS");
    mvtest::XSession::Options bare;
    bare.windowManager = false;
    mvtest::XSession screen(bare);
    ASSERT_TRUE(screen.ok()) << screen.error();
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    ASSERT_TRUE(mvtest::showUnlockPromptsOn(screen.display()));
    ASSERT_TRUE(mvtest::lockLoginCollection());

    constexpr auto kBound = std::chrono::seconds(2);
    auto bounded = platform::secret::makeKeychain(kService, kBound);
    const auto timed = [&](auto call) {
        const auto start = std::chrono::steady_clock::now();
        const KeychainStatus status = call();
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, kBound);
        EXPECT_LT(waited, kBound + std::chrono::seconds(5));
        return status;
    };
    // Within the bound, with the locked keyring's answer (timedOut would be the bound's).
    const auto lookUps = [&] {
        EXPECT_EQ(bounded->contains("refresh_token"), KeychainStatus::ok);
        EXPECT_EQ(bounded->contains("access_token"), KeychainStatus::notFound);
        EXPECT_EQ(bounded->read("refresh_token", false).status, KeychainStatus::locked);
    };
    EXPECT_EQ(timed([&] { return bounded->store("access_token", "late"); }),
              KeychainStatus::timedOut);
    lookUps();
    EXPECT_EQ(timed([&] { return bounded->remove("access_token"); }), KeychainStatus::timedOut);
    EXPECT_EQ(timed([&] { return bounded->read("refresh_token", true).status; }),
              KeychainStatus::timedOut);
    // Retries wait their turn behind the prompt; look-ups still do not.
    const long threads = mvtest::threadCount();
    for (int retry = 0; retry < 4; ++retry) {
        EXPECT_EQ(timed([&] { return bounded->store("access_token", "retry"); }),
                  KeychainStatus::timedOut);
        lookUps();
    }
    EXPECT_LE(mvtest::threadCount(), threads + 1);

    // Answered: the stuck write lands, then the removal made after it; the retries whose callers
    // were told they had failed do not land.
    ASSERT_TRUE(mvtest::answerUnlockPrompt(screen));
    // A read behind the stuck calls: once it is done, they are.
    EXPECT_TRUE(eventually([&] { return bounded->read("refresh_token", true).value == "r"; }));
    EXPECT_EQ(bounded->contains("access_token"), KeychainStatus::notFound);
    EXPECT_EQ(lookupWithSecretTool("access_token"), "");
}

TEST(SecretKeychainAbsent, WithoutASecretServiceEveryCallIsUnavailable) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a fresh process whose session bus cannot be reached.
    const auto run = [](auto call) {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        auto keychain = platform::secret::makeKeychain(kService);
        _exit(static_cast<int>(call(*keychain)));
    };
    const int unavailable = static_cast<int>(KeychainStatus::unavailable);
    EXPECT_EXIT(run([](platform::Keychain& k) { return k.store("access_token", "a"); }),
                ::testing::ExitedWithCode(unavailable), "");
    EXPECT_EXIT(run([](platform::Keychain& k) { return k.read("access_token", true).status; }),
                ::testing::ExitedWithCode(unavailable), "");
    EXPECT_EXIT(run([](platform::Keychain& k) { return k.contains("access_token"); }),
                ::testing::ExitedWithCode(unavailable), "");
    EXPECT_EXIT(run([](platform::Keychain& k) { return k.remove("access_token"); }),
                ::testing::ExitedWithCode(unavailable), "");
}

}  // namespace

int main(int argc, char** argv) {
    // Listing the tests needs no keyring.
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing |= std::string(argv[i]) == "--gtest_list_tests";
    if (!listing && !mvtest::enterKeyringSession(argc, argv)) return 2;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
