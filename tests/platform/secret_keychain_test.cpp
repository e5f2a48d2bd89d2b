// The Secret Service keychain against a real gnome-keyring in a private D-Bus session.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "keyring_session.hpp"
#include "platform/secret.hpp"
#include "process.hpp"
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

TEST_F(SecretKeychainTest, UnlockPromptNobodyAnswersEndsTheCallAtTheBound) {
    ASSERT_EQ(keychain_->store("access_token", "a"), KeychainStatus::ok);
    // The prompt goes up on a screen where nobody answers it.
    const std::string bus = getenv("DBUS_SESSION_BUS_ADDRESS");
    mvtest::XSession screen(mvtest::XSession::Options{.windowManager = false});
    ASSERT_TRUE(screen.ok()) << screen.error();
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    ASSERT_TRUE(mvtest::showUnlockPromptsOn(screen.display()));
    ASSERT_TRUE(mvtest::lockLoginCollection());

    auto bounded = platform::secret::makeKeychain(kService, std::chrono::seconds(2));
    EXPECT_EQ(bounded->read("access_token", true).status, KeychainStatus::timedOut);
    // Calls that ask nothing still answer while that prompt waits.
    EXPECT_EQ(bounded->read("access_token", false).status, KeychainStatus::locked);
    EXPECT_EQ(bounded->contains("access_token"), KeychainStatus::ok);
    EXPECT_EQ(bounded->contains("refresh_token"), KeychainStatus::notFound);
    // The item is untouched: once unlocked, it reads as before.
    ASSERT_TRUE(mvtest::unlockLoginCollection());
    const auto read = bounded->read("access_token", true);
    EXPECT_EQ(read.status, KeychainStatus::ok);
    EXPECT_EQ(read.value, "a");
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
