// The client of the backend's templates table and the synchronisation of the user's snippets.
//
// Every request of one synchronisation goes through one HTTP client, one after another, and
// authorises with the signed-in user's access token so that the backend keeps each user's rows to
// that user. The backend's table is keyed (user_id, id), so each account holds its own copy of a
// snippet. Its rows are read page by page (the backend answers at most 1,000 rows a request) and
// written in batches of up to kBatchRows rows, each batch one bulk upsert (an insert that replaces
// the row with the same key): a row ends as an update of the held row or the creation of a new
// one would leave it.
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

// Rows asked for per page and sent per batch.
inline constexpr size_t kPageRows = 1000;
inline constexpr size_t kBatchRows = 500;

class SupabaseSync {
  public:
    // From the process's backend settings. Throws SyncError: "Backend URL is not set",
    // "Invalid Supabase API key", "Invalid access token" (a control byte in the token) or
    // "Failed to build HTTP client".
    static SupabaseSync from_config(const std::string& access_token);
    SupabaseSync(std::optional<std::string> url, std::string api_key, std::string access_token,
                 std::optional<std::string> table = std::nullopt);

    // Each throws SyncError.
    // Every row of the user, in the order of their ids, read page by page until the last.
    std::vector<Template> fetch_templates(const std::string& user_id);
    // Writes the rows (at most kBatchRows) in one request; returns the rows the backend wrote.
    // An answer with fewer rows than were sent fails with "No template returned".
    std::vector<Template> upsert_templates(const std::vector<const Template*>& rows);

    // The whole synchronisation of the database file at db_path for user_id. Throws SyncError (a
    // database failure carries the database's message).
    void sync_all(const std::string& db_path, const std::string& user_id);

  private:
    std::vector<std::pair<std::string, std::string>> headers() const;
    std::string table_url() const;

    std::string url_;
    std::string api_key_;
    std::string authorization_;
    std::string table_;
    HttpClient client_;
};

// "Template { id: \"..\", user_id: \"..\", ... metadata: \"..\" }": the dump on one line.
std::string one_line_dump(const Template& t);

}  // namespace mv::backend
