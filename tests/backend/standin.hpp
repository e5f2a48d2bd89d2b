// Test harness of the backend stand-in: starts tools/backend_standin.py on a free loopback port,
// talks to its admin endpoints, and ends it by its pid.
#pragma once

#include <sys/types.h>

#include <string>

#include "supabase_auth/http_client.hpp"
#include "supabase_auth/strict_json.hpp"

namespace mv::testing {

using backend::ojson;

class Standin {
  public:
    static constexpr const char* kAnonKey = "test-anon-key";

    Standin();  // throws std::runtime_error when the server does not come up
    ~Standin();
    Standin(const Standin&) = delete;
    Standin& operator=(const Standin&) = delete;

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Admin endpoints.
    ojson log();
    void clear_log();
    // A fault: {"path": ..., "method"?, "status"?, "body"?, "delay"?, "drop"?, "times"?}.
    void fault(const ojson& spec);
    void add_rows(const std::string& table, const ojson& rows);
    ojson rows(const std::string& table);
    void expire_tokens();
    void config(const ojson& settings);

    // Confirms a signed-up address ("Confirm email" is on unless config turns it off).
    void confirm(const std::string& email);
    // A confirmed user made directly, with the given id when not empty.
    void create_user(const std::string& email, const std::string& password,
                     const std::string& id = "");

    // A user made through the stand-in's own sign-up, confirmed and signed in; returns the
    // session answer and clears the log.
    ojson sign_up(const std::string& email, const std::string& password);
    // A password sign-in; returns the session answer and clears the log.
    ojson sign_in(const std::string& email, const std::string& password);

  private:
    ojson admin(const std::string& method, const std::string& path, const ojson& body);

    pid_t pid_ = -1;
    int port_ = 0;
};

// A loopback port on which nothing listens (bound, never listened to, then closed).
int closed_port();

}  // namespace mv::testing
