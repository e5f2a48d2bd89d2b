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
    // The body is shown cut and escaped (printable_error_text).
    static AuthError authentication_failed(const std::string& body) {
        return AuthError(Kind::AuthenticationFailed,
                         "Authentication failed: " + printable_error_text(body));
    }
    static AuthError invalid_token() { return AuthError(Kind::InvalidToken, "Invalid token"); }

    Kind kind() const { return kind_; }

  private:
    AuthError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind_;
};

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
