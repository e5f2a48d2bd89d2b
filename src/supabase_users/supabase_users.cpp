/*
 * Reads and writes rows of the backend's REST users table, one HTTP request per call. Each public
 * operation builds its request and hands it, with its own Names record of error texts, to
 * exchange. exchange sends the request through the shared client and turns a transport failure, a
 * non-success status or an unreadable body into UsersError, then decodes the answer as a list of
 * rows. The reads go through get_by, which filters one column for equality and keeps the first
 * row. Update and create ask the backend to echo the changed row and return it. When no URL is
 * set, every operation throws its "not sent" text before anything is sent.
 */
#include "supabase_users.hpp"

#include "base/escape.hpp"
#include "supabase_auth/backend_config.hpp"

namespace mv::backend {

// The error texts for one kind of operation. exchange picks the message for each failure stage
// (sending, status, parsing, empty answer) from this record.
struct SupabaseUsers::Names {
    const char* not_sent;
    const char* status_failed;  // "Get", "Update", "Create"
    const char* parse_failed;
    const char* empty;  // nullptr: an empty answer is no row
};

// Moves the URL and key out of a copy of the current settings. An unset URL stays unset here, so
// operations fail later with their not-sent text instead of failing at construction.
SupabaseUsers SupabaseUsers::from_config() {
    BackendConfig config = current_config();
    return SupabaseUsers(std::move(config.url), std::move(config.anon_key));
}

// The function-try-block also covers building client_. An HttpError raised there is rethrown as
// UsersError with the same what() text, so callers only ever see UsersError.
SupabaseUsers::SupabaseUsers(std::optional<std::string> url, std::string api_key) try
    : api_key_(std::move(api_key)), client_() {
    // The table path is appended once, so a URL u becomes u + "/rest/v1/users". Each call then
    // adds its own query string.
    if (url) base_url_ = *url + "/rest/v1/users";
} catch (const HttpError& e) {
    throw UsersError(e.what());
}

namespace {

// kGet is the only record with a null empty text. A read whose answer holds zero rows therefore
// returns no row, while update and create treat zero rows as an error.
constexpr SupabaseUsers::Names kGet{"Failed to send get request", "Get",
                                    "Failed to parse get response", nullptr};
constexpr SupabaseUsers::Names kUpdate{"Failed to send update request", "Update",
                                       "Failed to parse update response",
                                       "No user returned from update"};
constexpr SupabaseUsers::Names kCreate{"Failed to send create request", "Create",
                                       "Failed to parse create response",
                                       "No user returned from create"};

// Thrown only by update, and only after its URL check has passed.
constexpr const char* kNoAccessToken =
    "No access token: only a signed-in user may update a device row";

}  // namespace

// Throws the operation's not-sent text when no URL is configured, so no request is ever built or
// sent.
std::string SupabaseUsers::base_url(const Names& names) const {
    // Without a URL nothing can be sent.
    if (!base_url_) throw UsersError(names.not_sent);
    return *base_url_;
}

// Checks run in a fixed order: the transport failure, then the HTTP status, then the JSON body,
// then emptiness. The first failing stage decides which Names text the caller sees.
std::vector<DefaultUser> SupabaseUsers::exchange(const Names& names, HttpRequest request) {
    HttpResponse r;
    try {
        r = client_.send(request);
    } catch (const HttpError&) {
        throw UsersError(names.not_sent);
    }
    // The message joins the operation word, the status line and the printable form of the body,
    // for example "Update failed with status ..." followed by the backend's error text.
    if (!r.success()) {
        throw UsersError(std::string(names.status_failed) + " failed with status " +
                         status_line(r.status) + ": " + printable_error_text(r.body));
    }
    std::vector<DefaultUser> rows;
    try {
        rows = read_default_user_rows(r.body);
    } catch (const RecordError&) {
        throw UsersError(names.parse_failed);
    }
    // Zero rows throws only when names.empty is set. This is what lets update and create call
    // front() without checking the size.
    if (rows.empty() && names.empty != nullptr) throw UsersError(names.empty);
    return rows;
}

// For column user_id and value v, this builds "?user_id=eq.<escaped v>&select=*". Only the value
// is escaped; the column is inserted as given, and both callers pass a fixed name. The anon key
// serves as both apikey and bearer.
std::optional<DefaultUser> SupabaseUsers::get_by(const char* column, const std::string& value) {
    const std::string url =
        base_url(kGet) + "?" + column + "=eq." + query_escape(value) + "&select=*";
    auto rows = exchange(kGet, {"GET",
                                url,
                                {{"apikey", api_key_}, {"Authorization", "Bearer " + api_key_}},
                                std::nullopt});
    // When several rows match, only the first one in the answer is returned.
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

std::optional<DefaultUser> SupabaseUsers::get_user_row_by_user_id(const std::string& user_id) {
    return get_by("user_id", user_id);
}

std::optional<DefaultUser> SupabaseUsers::get_user_row_by_device_uuid(
    const std::string& device_uuid) {
    return get_by("device_uuid", device_uuid);
}

DefaultUser SupabaseUsers::update_user_row_by_device_uuid(const DefaultUser& row,
                                                          const std::string& access_token) {
    // The URL is built before the token check, so with no URL configured the not-sent text wins
    // over the missing-token text.
    const std::string url = base_url(kUpdate) + "?device_uuid=eq." + query_escape(row.device_uuid);
    if (access_token.empty()) throw UsersError(kNoAccessToken);
    // Unlike the other calls, the bearer here is the user's access token. Prefer
    // return=representation asks the backend to answer with the updated rows.
    auto rows = exchange(kUpdate, {"PATCH",
                                   url,
                                   {{"apikey", api_key_},
                                    {"Authorization", "Bearer " + access_token},
                                    {"Content-Type", "application/json"},
                                    {"Prefer", "return=representation"}},
                                   to_json(row)});
    // Safe because kUpdate has an empty text: exchange has already thrown if no row matched the
    // device uuid.
    return std::move(rows.front());
}

DefaultUser SupabaseUsers::create_user_row(const DefaultUser& row) {
    // Creation authorises with the anon key. base_url(kCreate) is evaluated while the request is
    // built, so a missing URL throws before exchange runs.
    auto rows = exchange(kCreate, {"POST",
                                   base_url(kCreate),
                                   {{"apikey", api_key_},
                                    {"Authorization", "Bearer " + api_key_},
                                    {"Content-Type", "application/json"},
                                    {"Prefer", "return=representation"}},
                                   to_json(row)});
    // Zero rows was rejected in exchange by kCreate's empty text, so front() exists.
    return std::move(rows.front());
}

}  // namespace mv::backend
