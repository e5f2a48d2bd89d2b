// The two settings that reach the backend: the project URL and the anonymous API key. The
// application sets them once at start-up through set_backend_config; every call reads a copy.
#pragma once

#include <optional>
#include <string>

namespace mv::backend {

struct BackendConfig {
    std::optional<std::string> url;  // scheme and host, no trailing slash; nullopt when unset
    std::string anon_key;
};

BackendConfig current_config();

// Message used when a call is made before the URL was set.
inline constexpr const char* kUrlNotSet = "the backend URL is not set";

}  // namespace mv::backend
