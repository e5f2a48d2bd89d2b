// The client of the backend's users table: one request per operation, made anew by every call.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "default_user.hpp"
#include "supabase_auth/http_client.hpp"

namespace mv::backend {

// A failed operation; what() is the message the C functions print.
class UsersError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class SupabaseUsers {
  public:
    // From the process's backend settings. Throws UsersError when no HTTP client can be made.
    static SupabaseUsers from_config();
    SupabaseUsers(std::optional<std::string> url, std::string api_key);

    // Every operation throws UsersError. The reads give no row for an empty answer.
    std::optional<DefaultUser> get_user_row_by_user_id(const std::string& user_id);
    std::optional<DefaultUser> get_user_row_by_device_uuid(const std::string& device_uuid);
    // Authorises with the signed-in user's access token: the backend lets no one else change a
    // device row, so without a token it fails before sending ("No access token: ...").
    DefaultUser update_user_row_by_device_uuid(const DefaultUser& row,
                                               const std::string& access_token);
    DefaultUser create_user_row(const DefaultUser& row);

    struct Names;  // the error texts of one kind of operation

  private:
    std::vector<DefaultUser> exchange(const Names& names, HttpRequest request);
    std::optional<DefaultUser> get_by(const char* column, const std::string& value);
    std::string base_url(const Names& names) const;

    std::optional<std::string> base_url_;
    std::string api_key_;
    HttpClient client_;
};

}  // namespace mv::backend
