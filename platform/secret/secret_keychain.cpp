// The keychain on the Secret Service, through libsecret's synchronous calls. libsecret keeps one
// connection to the service per process and is safe to call from any thread.
#include <libsecret/secret.h>

#include <memory>

#include "platform/secret.hpp"

namespace platform::secret {
namespace {

const SecretSchema kSchema = {"com.quobrant.morvantellix.Token",
                              SECRET_SCHEMA_NONE,
                              {
                                  {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                              },
                              0,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};

struct ErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
struct TableDeleter {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct ValueDeleter {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct ListDeleter {
    void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
using Error = std::unique_ptr<GError, ErrorDeleter>;

// What went wrong, in the keychain's terms.
KeychainStatus statusOf(const GError* error) {
    if (error == nullptr) return KeychainStatus::failed;
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        return KeychainStatus::locked;
    }
    // No bus, or nobody owns the Secret Service's name and nothing can be started for it.
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
        error->domain == G_SPAWN_ERROR) {
        return KeychainStatus::unavailable;
    }
    return KeychainStatus::failed;
}

class SecretKeychain final : public Keychain {
  public:
    explicit SecretKeychain(std::string service) : service_(std::move(service)) {}

    KeychainStatus store(const std::string& account, const std::string& value) override {
        auto attributes = attributesFor(account);
        std::unique_ptr<SecretValue, ValueDeleter> secret(
            secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
        const std::string label = service_ + " " + account;
        GError* raw = nullptr;
        const gboolean stored = secret_password_storev_binary_sync(
            &kSchema, attributes.get(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.get(),
            nullptr, &raw);
        Error error(raw);
        if (stored) return KeychainStatus::ok;
        return statusOf(error.get());
    }

    KeychainRead read(const std::string& account, bool mayAskUser) override {
        if (!mayAskUser) return readWithoutPrompt(account);
        auto attributes = attributesFor(account);
        GError* raw = nullptr;
        std::unique_ptr<SecretValue, ValueDeleter> secret(
            secret_password_lookupv_binary_sync(&kSchema, attributes.get(), nullptr, &raw));
        Error error(raw);
        if (error) return {statusOf(error.get()), {}};
        if (!secret) return {KeychainStatus::notFound, {}};
        gsize length = 0;
        const gchar* bytes = secret_value_get(secret.get(), &length);
        return {KeychainStatus::ok, std::string(bytes, length)};
    }

    KeychainStatus contains(const std::string& account) override {
        auto attributes = attributesFor(account);
        GError* raw = nullptr;
        // No unlocking and no secrets loaded: this never brings up a prompt.
        std::unique_ptr<GList, ListDeleter> found(secret_password_searchv_sync(
            &kSchema, attributes.get(), SECRET_SEARCH_NONE, nullptr, &raw));
        Error error(raw);
        if (error) return statusOf(error.get());
        return found ? KeychainStatus::ok : KeychainStatus::notFound;
    }

    KeychainStatus remove(const std::string& account) override {
        auto attributes = attributesFor(account);
        GError* raw = nullptr;
        const gboolean removed =
            secret_password_clearv_sync(&kSchema, attributes.get(), nullptr, &raw);
        Error error(raw);
        if (error) return statusOf(error.get());
        return removed ? KeychainStatus::ok : KeychainStatus::notFound;
    }

  private:
    // Searches without unlocking and loads the secret of an unlocked item only.
    KeychainRead readWithoutPrompt(const std::string& account) {
        auto attributes = attributesFor(account);
        GError* raw = nullptr;
        std::unique_ptr<GList, ListDeleter> found(secret_password_searchv_sync(
            &kSchema, attributes.get(), SECRET_SEARCH_NONE, nullptr, &raw));
        Error error(raw);
        if (error) return {statusOf(error.get()), {}};
        if (!found) return {KeychainStatus::notFound, {}};
        auto* item = SECRET_RETRIEVABLE(found->data);
        if (SECRET_IS_ITEM(item) && secret_item_get_locked(SECRET_ITEM(item))) {
            return {KeychainStatus::locked, {}};
        }
        std::unique_ptr<SecretValue, ValueDeleter> secret(
            secret_retrievable_retrieve_secret_sync(item, nullptr, &raw));
        error.reset(raw);
        if (error) return {statusOf(error.get()), {}};
        if (!secret) return {KeychainStatus::locked, {}};
        gsize length = 0;
        const gchar* bytes = secret_value_get(secret.get(), &length);
        return {KeychainStatus::ok, std::string(bytes, length)};
    }

    std::unique_ptr<GHashTable, TableDeleter> attributesFor(const std::string& account) const {
        // The table borrows the texts: they outlive every call that uses it.
        std::unique_ptr<GHashTable, TableDeleter> table(g_hash_table_new(g_str_hash, g_str_equal));
        g_hash_table_insert(table.get(), const_cast<char*>("service"),
                            const_cast<char*>(service_.c_str()));
        g_hash_table_insert(table.get(), const_cast<char*>("account"),
                            const_cast<char*>(account.c_str()));
        return table;
    }

    const std::string service_;
};

}  // namespace

std::shared_ptr<Keychain> makeKeychain(std::string service) {
    return std::make_shared<SecretKeychain>(std::move(service));
}

}  // namespace platform::secret
