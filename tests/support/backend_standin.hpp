// The backend stand-in (tools/backend_standin.py) for tests of the application and of the built
// agent: started on a free loopback port, steered through its /__admin/ endpoints with plain
// HTTP, and ended by its pid. It uses nothing of the core, so it can sit beside the core's shared
// library in one program.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "process.hpp"

namespace mvtest {

class BackendStandin {
  public:
    static constexpr const char* kAnonKey = "test-anon-key";

    // `logFolder` keeps the server's output; ok() is false when it did not come up.
    explicit BackendStandin(const std::filesystem::path& logFolder);
    BackendStandin(const BackendStandin&) = delete;
    BackendStandin& operator=(const BackendStandin&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // One admin request; the answer's JSON (null when the request failed).
    nlohmann::json admin(const std::string& method, const std::string& path,
                         const nlohmann::json& body = nullptr);
    nlohmann::json rows(const std::string& table);
    nlohmann::json log() { return admin("GET", "/__admin/log"); }
    void clearLog() { admin("POST", "/__admin/clear_log", nlohmann::json::object()); }
    void fault(const nlohmann::json& spec) { admin("POST", "/__admin/fault", spec); }
    void config(const nlohmann::json& settings) { admin("POST", "/__admin/config", settings); }
    // The requests of the log whose path starts with `prefix`.
    nlohmann::json requestsTo(const std::string& prefix);

  private:
    Process process_;
    int port_ = 0;
};

// A loopback port on which nothing listens.
int closedLoopbackPort();

}  // namespace mvtest
