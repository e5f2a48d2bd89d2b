/*
 * Runs the test program again inside a private D-Bus session with gnome-keyring, and drives that
 * keyring's Secret Service from inside it. enterKeyringSession() forks dbus-run-session with a
 * shell script that starts the daemon and then re-executes the program with the same arguments;
 * the marker variable tells the re-run copy that it is already inside. The other functions each
 * make one or more calls on the session bus through call(), and lock and unlock confirm their
 * effect by reading the collection's Locked property afterwards.
 */
#include "keyring_session.hpp"

#include <gio/gio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "process.hpp"
#include "x_session.hpp"

namespace mvtest {
namespace {

// Set in the child's environment, so the re-executed program returns at once instead of starting
// yet another session.
constexpr const char* kMarker = "MV_KEYRING_SESSION";

// Starts the daemon with the login keyring unlocked (it registers on the session bus and stays
// in the background), then runs the program.
constexpr const char* kScript =
    "printf %s \"$MV_KEYRING_PASSWORD\" | gnome-keyring-daemon --unlock --components=secrets "
    ">/dev/null || exit 97; exec \"$0\" \"$@\"";

constexpr const char* kSecrets = "org.freedesktop.secrets";
constexpr const char* kLoginCollection = "/org/freedesktop/secrets/collection/login";

struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Reply = std::unique_ptr<GVariant, VariantUnref>;

struct ObjectUnref {
    void operator()(GDBusConnection* object) const { g_object_unref(object); }
};

// One method call on the session bus; the reply, or null (with the error on standard error).
Reply call(const char* destination, const char* path, const char* interface, const char* method,
           GVariant* arguments) {
    // g_bus_get_sync hands out the process's shared session connection with a new reference,
    // dropped again after the call; the call waits at most 10000 ms.
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::fprintf(stderr, "session bus: %s\n", error->message);
        g_error_free(error);
        return nullptr;
    }
    GVariant* reply =
        g_dbus_connection_call_sync(bus, destination, path, interface, method, arguments, nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    g_object_unref(bus);
    if (reply == nullptr) {
        std::fprintf(stderr, "%s.%s: %s\n", interface, method, error->message);
        g_error_free(error);
    }
    return Reply(reply);
}

bool loginCollectionLocked() {
    Reply reply = call(kSecrets, kLoginCollection, "org.freedesktop.DBus.Properties", "Get",
                       g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"));
    // A failed query answers false, that is "not locked".
    if (!reply) return false;
    GVariant* boxed = nullptr;
    // The property comes boxed in a variant; "(v)" gives a new reference to it, released after its
    // boolean is read.
    g_variant_get(reply.get(), "(v)", &boxed);
    const bool locked = g_variant_get_boolean(boxed);
    g_variant_unref(boxed);
    return locked;
}

}  // namespace

bool lockLoginCollection() {
    const char* collections[] = {kLoginCollection};
    // Lock takes an array of collection paths; here the one-element array holds only the login
    // collection.
    Reply reply = call(kSecrets, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                       "Lock", g_variant_new("(@ao)", g_variant_new_objv(collections, 1)));
    return reply && loginCollectionLocked();
}

bool unlockLoginCollection() {
    // The secret's session lives as long as the connection that opened it: the shared bus is held
    // here until the password went through it (its last reference would close it between calls).
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // Releases the reference on every return path, so the session opened below stays valid until
    // the unlock call has been made.
    const std::unique_ptr<GDBusConnection, ObjectUnref> held(bus);
    // A plain session (the password travels unencrypted over the private bus) of this connection.
    Reply opened = call(kSecrets, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                        "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")));
    if (!opened) return false;
    GVariant* output = nullptr;
    const char* session = nullptr;
    // "&o" borrows the session path from the reply, so `opened` must outlive its use in the secret
    // below; the algorithm's output, empty for "plain", is dropped.
    g_variant_get(opened.get(), "(v&o)", &output, &session);
    g_variant_unref(output);
    // The secret is (session, parameters, value, content type): no parameters for the plain
    // algorithm, and the password's bytes, without a terminating zero, as the value.
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, kKeyringPassword,
                                  std::strlen(kKeyringPassword), 1),
        "text/plain");
    Reply reply =
        call(kSecrets, "/org/freedesktop/secrets",
             "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
             "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", kLoginCollection, secret));
    return reply && !loginCollectionLocked();
}

// The bus daemon passes DISPLAY to the services it starts from then on.
bool showUnlockPromptsOn(const std::string& display) {
    GVariantBuilder environment;
    g_variant_builder_init(&environment, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&environment, "{ss}", "DISPLAY", display.c_str());
    return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "UpdateActivationEnvironment", g_variant_new("(a{ss})", &environment)) != nullptr;
}

// xdotool search exits 0 only while a visible gcr-prompter window exists.
bool answerUnlockPrompt(XSession& screen) {
    const auto promptShown = [&] {
        return screen.run({"xdotool", "search", "--onlyvisible", "--class", "gcr-prompter"})
                   .exitCode == 0;
    };
    // Up to three tries: each waits for the prompt, focuses it, types the password 20 ms per key
    // and presses Return, then allows 10 s for the prompt to close; a try whose keys went astray
    // leaves the prompt up and leads to the next one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        screen.run({"xdotool", "search", "--sync", "--onlyvisible", "--class", "gcr-prompter",
                    "windowfocus", "--sync", "%1", "type", "--delay", "20", kKeyringPassword});
        screen.run({"xdotool", "key", "Return"});
        if (waitUntil([&] { return !promptShown(); }, std::chrono::seconds(10))) {
            return true;
        }
    }
    return false;
}

bool enterKeyringSession(int argc, char** argv) {
    if (getenv(kMarker) != nullptr) return true;
    char pattern[] = "/tmp/mvkeyring.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    const std::filesystem::path root(pattern);
    std::error_code ignored;
    for (const char* sub : {"home", "run", "data", "config"}) {
        std::filesystem::create_directories(root / sub, ignored);
    }
    // The runtime folder is made private to its owner.
    chmod((root / "run").c_str(), 0700);

    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        setenv(kMarker, "1", 1);
        setenv("MV_KEYRING_PASSWORD", kKeyringPassword, 1);
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        // Without these the child would reach the outer display and session bus instead of its
        // own.
        unsetenv("DISPLAY");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // With sh -c, the first word after the script becomes $0, so "$0" "$@" re-runs argv
        // exactly.
        std::vector<char*> args = {const_cast<char*>("dbus-run-session"), const_cast<char*>("--"),
                                   const_cast<char*>("sh"), const_cast<char*>("-c"),
                                   const_cast<char*>(kScript)};
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("dbus-run-session", args.data());
        std::perror("dbus-run-session");
        _exit(127);
    }
    int status = 0;
    // Retries until the child is reaped, so an interrupted wait cannot leave its folders behind.
    while (waitpid(child, &status, 0) < 0) {
    }
    std::filesystem::remove_all(root, ignored);
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 97) std::fputs("gnome-keyring-daemon did not start\n", stderr);
        std::exit(WEXITSTATUS(status));
    }
    // A child ended by a signal gives 128 plus its number, as a shell reports it: SIGKILL (9)
    // gives 137.
    std::exit(128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0));
}

}  // namespace mvtest
