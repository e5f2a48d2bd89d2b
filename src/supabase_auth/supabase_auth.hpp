// The authentication client: sign-in, sign-up, current user, logout and the exchange of a refresh
// token, one request each. Made anew by every call of the C functions and dropped at its end.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "auth_records.hpp"
#include "backend_config.hpp"
#include "http_client.hpp"

namespace mv::backend {

class AuthError : public std::runtime_error {
  public:
    enum class Kind { RequestFailed, AuthenticationFailed, InvalidToken, SessionExpired };

    static AuthError request_failed(const std::string& cause) {
        return AuthError(Kind::RequestFailed, "HTTP request failed: " + cause);
    }
    // The body is shown cut and escaped (printable_error_text). `refused`: the answer is the
    // auth service's refusal of what was sent (is_auth_refusal).
    static AuthError authentication_failed(const std::string& body, bool refused = false) {
        return AuthError(Kind::AuthenticationFailed,
                         "Authentication failed: " + printable_error_text(body), refused);
    }
    static AuthError invalid_token() { return AuthError(Kind::InvalidToken, "Invalid token"); }

    Kind kind() const { return kind_; }
    // True when the backend itself turned the credentials down; false for every failure on the
    // way (no connection, time-out, a server error, an answer that cannot be read).
    bool refused() const { return refused_; }

  private:
    AuthError(Kind kind, const std::string& message, bool refused = false)
        : std::runtime_error(message), kind_(kind), refused_(refused) {}
    Kind kind_;
    bool refused_;
};

// True when an answer is the auth service's refusal: a 4xx status other than 408 (Request
// Timeout) and 429 (Too Many Requests), which only say "not now", carrying the service's error
// object ({"error_code": ...}, or {"error": ...} in its older form). A 4xx with any other body
// comes from something on the way (a proxy, a captive portal) and refuses nothing.
bool is_auth_refusal(long status, const std::string& body);

class SupabaseAuth {
  public:
    // From the process's backend settings. Throws AuthError (RequestFailed) when no HTTP client
    // can be made.
    static SupabaseAuth from_config();
    SupabaseAuth(std::optional<std::string> url, std::string api_key);

    // Each throws AuthError.
    AuthResponse sign_in_with_password(const std::string& email, const std::string& password);
    void sign_up(const std::string& email, const std::string& password,
                 const std::optional<ojson>& data = std::nullopt);
    User get_user(const std::string& access_token);
    void logout(const std::string& access_token);
    AuthResponse refresh_session(const std::string& refresh_token);

  private:
    std::string endpoint(const char* path) const;  // throws when the URL is unset
    HttpResponse send(HttpRequest request);        // HttpError -> RequestFailed
    AuthResponse post_for_session(const std::string& url, const ojson& body);

    std::optional<std::string> url_;
    std::string api_key_;
    HttpClient client_;
};

}  // namespace mv::backend
