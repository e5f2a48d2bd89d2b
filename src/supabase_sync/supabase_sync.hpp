// The client of the backend's templates table and the synchronisation of the user's snippets.
//
// Every request of one synchronisation goes through one HTTP client, one after another, and
// authorises with the signed-in user's access token so that the backend keeps each user's rows to
// that user.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/template.hpp"
#include "supabase_auth/http_client.hpp"

namespace mv::backend {

// A failed step; what() is the message shown after "Sync result fail ".
class SyncError : public std::runtime_error {
  public:
    explicit SyncError(const std::string& message, bool unauthorized = false)
        : std::runtime_error(message), unauthorized_(unauthorized) {}
    // True when the backend answered 401: the access token was refused.
    bool unauthorized() const { return unauthorized_; }

  private:
    bool unauthorized_;
};

class SupabaseSync {
  public:
    // From the process's backend settings. Throws SyncError: "Backend URL is not set",
    // "Invalid Supabase API key", "Invalid access token" (a control byte in the token) or
    // "Failed to build HTTP client".
    static SupabaseSync from_config(const std::string& access_token);
    SupabaseSync(std::optional<std::string> url, std::string api_key, std::string access_token,
                 std::optional<std::string> table = std::nullopt);

    // Each throws SyncError.
    std::vector<Template> fetch_templates(const std::string& user_id);
    Template create_template(const Template& t);
    Template update_template(const Template& t);

    // The whole synchronisation of the database file at db_path for user_id. Throws SyncError (a
    // database failure carries the database's message).
    void sync_all(const std::string& db_path, const std::string& user_id);

  private:
    std::vector<std::pair<std::string, std::string>> headers(bool representation) const;
    std::string table_url() const;
    Template written_row(const HttpResponse& r, const char* parse_failed);

    std::string url_;
    std::string api_key_;
    std::string authorization_;
    std::string table_;
    HttpClient client_;
};

// "Template { id: \"..\", user_id: \"..\", ... metadata: \"..\" }": the dump on one line.
std::string one_line_dump(const Template& t);

}  // namespace mv::backend
