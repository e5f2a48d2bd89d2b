/*
 * Runs a Python test server as a child process and drives it over HTTP. The constructor spawns
 * python3 with the script, the anon key and port 0, then takes the first line the child writes to
 * standard output as its port. The destructor sends SIGTERM and reaps the child. Each admin helper
 * sends one request to an /__admin path and throws unless the status is 200. sign_up goes through
 * the auth endpoints, confirms the address through admin and signs in, and the sign-in clears the
 * request log.
 */
#include "standin.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

// Passing environ lets the child inherit this process's environment.
extern char** environ;

namespace mv::testing {
namespace {

// Reads the first line the server prints, waiting at most timeout.
std::string read_first_line(int fd, std::chrono::milliseconds timeout) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The loop runs until a line break has arrived; any bytes after the first line are dropped.
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The time left is recomputed on each pass, so several partial reads together still wait
        // no longer than timeout.
        if (left.count() <= 0) throw std::runtime_error("stand-in did not print its port");
        pollfd p{fd, POLLIN, 0};
        // A poll that times out loops back, and the deadline check then throws.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[64];
        const ssize_t n = read(fd, buf, sizeof buf);
        // A read of 0 bytes means the child closed its output before sending a full line.
        if (n <= 0) throw std::runtime_error("stand-in ended before printing its port");
        line.append(buf, static_cast<size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

}  // namespace

Standin::Standin() {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, and both original descriptors are
    // closed in the child so that only the duplicate stays open there.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string script = MV_STANDIN_SCRIPT;
    std::string key = kAnonKey;
    // argv needs mutable char*, hence the local copies of the script and key and the const_casts
    // on the literals.
    char* argv[] = {const_cast<char*>("python3"),
                    script.data(),
                    const_cast<char*>("--anon-key"),
                    key.data(),
                    const_cast<char*>("--port"),
                    const_cast<char*>("0"),
                    nullptr};
    const int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so that read sees end of file when the child exits, instead
    // of waiting out the 30 s deadline.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("could not start python3");
    }
    try {
        // std::stoi throws on a line without a leading number. That case, like a timeout, kills
        // and reaps the child before rethrowing, since a constructor that throws gets no
        // destructor call.
        port_ = std::stoi(read_first_line(out[0], std::chrono::seconds(30)));
    } catch (...) {
        close(out[0]);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw;
    }
    close(out[0]);
}

Standin::~Standin() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // waitpid blocks until the child has exited, so it is reaped before the object is gone.
        waitpid(pid_, nullptr, 0);
    }
}

ojson Standin::admin(const std::string& method, const std::string& path, const ojson& body) {
    backend::HttpClient client;
    // Admin calls send no headers, and a GET sends no body, so the body argument is ignored for
    // GET.
    backend::HttpRequest request{method, url() + path, {}, std::nullopt};
    if (method != "GET") request.body = body.dump();
    const auto response = client.send(request);
    if (response.status != 200) throw std::runtime_error("admin call failed: " + path);
    // ojson::parse throws on a reply that is not JSON, even when the status is 200.
    return ojson::parse(response.body);
}

ojson Standin::log() {
    return admin("GET", "/__admin/log", nullptr);
}
void Standin::clear_log() {
    admin("POST", "/__admin/clear_log", ojson::object());
}
void Standin::fault(const ojson& spec) {
    admin("POST", "/__admin/fault", spec);
}
void Standin::add_rows(const std::string& table, const ojson& rows) {
    admin("POST", "/__admin/rows", {{"table", table}, {"rows", rows}});
}
ojson Standin::rows(const std::string& table) {
    return admin("GET", "/__admin/rows?table=" + table, nullptr);
}
void Standin::config(const ojson& settings) {
    admin("POST", "/__admin/config", settings);
}
void Standin::expire_tokens() {
    admin("POST", "/__admin/expire_tokens", ojson::object());
}

void Standin::confirm(const std::string& email) {
    admin("POST", "/__admin/confirm", {{"email", email}});
}
void Standin::create_user(const std::string& email, const std::string& password,
                          const std::string& id) {
    ojson body = {{"email", email}, {"password", password}};
    // An empty id leaves the id field out of the body.
    if (!id.empty()) body["id"] = id;
    admin("POST", "/__admin/users", body);
}

namespace {

backend::HttpResponse post_auth(const std::string& url, const ojson& body) {
    backend::HttpClient client;
    // Unlike admin calls, auth calls carry the anon key as apikey and a JSON content type.
    return client.send({"POST",
                        url,
                        {{"apikey", Standin::kAnonKey}, {"Content-Type", "application/json"}},
                        body.dump()});
}

}  // namespace

ojson Standin::sign_up(const std::string& email, const std::string& password) {
    const auto response =
        post_auth(url() + "/auth/v1/signup", {{"email", email}, {"password", password}});
    if (response.status != 200) throw std::runtime_error("sign-up failed: " + response.body);
    confirm(email);
    return sign_in(email, password);
}

ojson Standin::sign_in(const std::string& email, const std::string& password) {
    const auto response = post_auth(url() + "/auth/v1/token?grant_type=password",
                                    {{"email", email}, {"password", password}});
    if (response.status != 200) throw std::runtime_error("sign-in failed: " + response.body);
    // Clearing here removes the sign-up, confirm and sign-in calls from the log, so a test's own
    // requests start a fresh log.
    clear_log();
    return ojson::parse(response.body);
}

// Binds a loopback socket to port 0, reads back the port the kernel chose with getsockname, then
// closes it, leaving nothing listening on the returned port.
int closed_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace mv::testing
