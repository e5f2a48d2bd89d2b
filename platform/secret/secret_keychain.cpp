// The keychain on the Secret Service, through libsecret's synchronous calls. libsecret keeps one
// connection to the service per process and is safe to call from any thread.
//
// The calls of one keychain that change it, or may ask the user, run on one worker thread in the
// order they were made, and each caller waits for its call at most the keychain's bound.
// libsecret's synchronous calls wait for an unlock prompt without limit, and cancelling one while
// its prompt is up does not end it (libsecret 0.20 loses the cancellation and the call never
// returns), so a call still running at the bound holds that worker until the prompt is answered:
// the calls behind it end as `timedOut` in turn, and none of them overtakes it.
//
// Look-ups (`contains`, and a read that may not ask the user) change nothing and cannot bring up
// a prompt, so they run on a second worker of their own and answer from the keyring's state as
// it is, instead of waiting behind a prompt. A Secret Service that answers nothing at all holds
// them too: each still ends at the bound, on that worker; no thread is added per call either way.
//
// Every call owns copies of everything it uses. An unlock prompt left on screen still unlocks
// the collection when the user answers it.
#include <libsecret/secret.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/detail/serial_worker.hpp"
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
using Secret = std::unique_ptr<SecretValue, ValueDeleter>;
using ItemList = std::unique_ptr<GList, ListDeleter>;

// What went wrong, in the keychain's terms.
KeychainStatus statusOf(const GError* error) {
    if (error == nullptr) return KeychainStatus::failed;
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        return KeychainStatus::locked;
    }
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return KeychainStatus::timedOut;
    // No bus, or nobody owns the Secret Service's name and nothing can be started for it.
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
        error->domain == G_SPAWN_ERROR) {
        return KeychainStatus::unavailable;
    }
    return KeychainStatus::failed;
}

// The item's attributes; the table borrows the texts, which outlive every call that uses it.
std::unique_ptr<GHashTable, TableDeleter> attributesFor(const std::string& service,
                                                        const std::string& account) {
    std::unique_ptr<GHashTable, TableDeleter> table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("service"),
                        const_cast<char*>(service.c_str()));
    g_hash_table_insert(table.get(), const_cast<char*>("account"),
                        const_cast<char*>(account.c_str()));
    return table;
}

KeychainRead readOf(const Secret& secret) {
    gsize length = 0;
    const gchar* bytes = secret_value_get(secret.get(), &length);
    return {KeychainStatus::ok, std::string(bytes, length)};
}

// ---- the calls, each on its caller's copies ----

KeychainStatus storeItem(const std::string& service, const std::string& account,
                         const std::string& value) {
    auto attributes = attributesFor(service, account);
    Secret secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
    const std::string label = service + " " + account;
    GError* raw = nullptr;
    const gboolean stored =
        secret_password_storev_binary_sync(&kSchema, attributes.get(), SECRET_COLLECTION_DEFAULT,
                                           label.c_str(), secret.get(), nullptr, &raw);
    Error error(raw);
    if (stored) return KeychainStatus::ok;
    return statusOf(error.get());
}

// First a search that unlocks nothing, so that a missing item is told apart from one that cannot
// be read: libsecret's lookup answers both with "no value". Only a locked item, and only when
// the user may be asked, goes on to the lookup that puts up the unlock prompt.
KeychainRead readItem(const std::string& service, const std::string& account, bool mayAskUser) {
    auto attributes = attributesFor(service, account);
    GError* raw = nullptr;
    ItemList found(secret_password_searchv_sync(&kSchema, attributes.get(), SECRET_SEARCH_NONE,
                                                nullptr, &raw));
    Error error(raw);
    if (error) return {statusOf(error.get()), {}};
    if (!found) return {KeychainStatus::notFound, {}};
    auto* item = SECRET_RETRIEVABLE(found->data);
    const bool locked = SECRET_IS_ITEM(item) && secret_item_get_locked(SECRET_ITEM(item));
    if (!locked) {
        Secret secret(secret_retrievable_retrieve_secret_sync(item, nullptr, &raw));
        error.reset(raw);
        if (error) return {statusOf(error.get()), {}};
        if (!secret) return {KeychainStatus::locked, {}};
        return readOf(secret);
    }
    if (!mayAskUser) return {KeychainStatus::locked, {}};
    Secret secret(secret_password_lookupv_binary_sync(&kSchema, attributes.get(), nullptr, &raw));
    error.reset(raw);
    if (error) return {statusOf(error.get()), {}};
    // The item exists: no value means the unlock prompt was dismissed or could not be shown.
    if (!secret) return {KeychainStatus::locked, {}};
    return readOf(secret);
}

KeychainStatus containsItem(const std::string& service, const std::string& account) {
    auto attributes = attributesFor(service, account);
    GError* raw = nullptr;
    // No unlocking and no secrets loaded: this never brings up a prompt.
    ItemList found(secret_password_searchv_sync(&kSchema, attributes.get(), SECRET_SEARCH_NONE,
                                                nullptr, &raw));
    Error error(raw);
    if (error) return statusOf(error.get());
    return found ? KeychainStatus::ok : KeychainStatus::notFound;
}

KeychainStatus removeItem(const std::string& service, const std::string& account) {
    auto attributes = attributesFor(service, account);
    GError* raw = nullptr;
    const gboolean removed = secret_password_clearv_sync(&kSchema, attributes.get(), nullptr, &raw);
    Error error(raw);
    if (error) return statusOf(error.get());
    return removed ? KeychainStatus::ok : KeychainStatus::notFound;
}

// ---- the keychain ----

using platform::detail::SerialWorker;

// A call whose caller stopped waiting before the worker reached it is dropped, except a removal.
// A write the caller was told had timed out must not land later: the caller may already have
// acted on the failure (removed the rest of a half-written session, or kept the value
// elsewhere). A removal still runs in its turn: it only takes away what its caller wanted gone,
// and whatever is written after it runs after it; so a removal made after a write that is stuck
// on a prompt is what the keychain holds once that write ends. A read nobody waits for would
// only put up a prompt for nothing, and a look-up's answer would go nowhere.
class SecretKeychain final : public Keychain {
  public:
    SecretKeychain(std::string service, std::chrono::milliseconds callBound)
        : service_(std::move(service)), worker_(callBound), lookups_(callBound) {}

    KeychainStatus store(const std::string& account, const std::string& value) override {
        return status(
            worker_,
            [service = service_, account, value] { return storeItem(service, account, value); },
            SerialWorker::Abandoned::skip);
    }

    KeychainRead read(const std::string& account, bool mayAskUser) override {
        SerialWorker& worker = mayAskUser ? worker_ : lookups_;
        return worker.call<KeychainRead>(
            [service = service_, account, mayAskUser] {
                return readItem(service, account, mayAskUser);
            },
            SerialWorker::Abandoned::skip, {KeychainStatus::timedOut, {}},
            {KeychainStatus::failed, {}});
    }

    KeychainStatus contains(const std::string& account) override {
        return status(
            lookups_, [service = service_, account] { return containsItem(service, account); },
            SerialWorker::Abandoned::skip);
    }

    KeychainStatus remove(const std::string& account) override {
        return status(
            worker_, [service = service_, account] { return removeItem(service, account); },
            SerialWorker::Abandoned::run);
    }

  private:
    static KeychainStatus status(SerialWorker& worker, std::function<KeychainStatus()> call,
                                 SerialWorker::Abandoned abandoned) {
        return worker.call<KeychainStatus>(std::move(call), abandoned, KeychainStatus::timedOut,
                                           KeychainStatus::failed);
    }

    const std::string service_;
    // Their destructors wait for nothing: the keychain lives in a function-level static,
    // destroyed at exit, possibly while a call is stuck in libsecret.
    SerialWorker worker_;   // writes, removals and reads that may ask the user, in their order
    SerialWorker lookups_;  // calls that change nothing and never ask the user
};

}  // namespace

std::shared_ptr<Keychain> makeKeychain(std::string service, std::chrono::milliseconds callBound) {
    return std::make_shared<SecretKeychain>(std::move(service), callBound);
}

}  // namespace platform::secret
