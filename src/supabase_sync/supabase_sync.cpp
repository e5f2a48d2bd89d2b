/*
 * Talks to the backend's REST table of templates and runs the two-way synchronisation with the
 * local database. The constructor checks the settings and header values once; headers and
 * table_url then give every request the same key, token and address. sync_all reads the local
 * rows, reads every remote row through fetch_templates, uploads the local rows in batches through
 * upsert_templates, and then inserts the remote rows missing locally. A failure at any step ends
 * the run as a SyncError.
 */
#include "supabase_sync.hpp"

#include "base/diag.hpp"
#include "base/escape.hpp"
#include "lib/db.hpp"
#include "lib/store.hpp"
#include "supabase_auth/backend_config.hpp"

namespace mv::backend {
namespace {

// Turns a failure to build the client into a SyncError.
HttpClient make_client() {
    try {
        return HttpClient();
    } catch (const HttpError&) {
        throw SyncError("Failed to build HTTP client");
    }
}

// Only status 401 marks the error unauthorized; the body passes through printable_error_text
// before it is shown.
[[noreturn]] void status_error(const HttpResponse& r) {
    throw SyncError("Supabase error " + status_line(r.status) + ": " + printable_error_text(r.body),
                    r.status == 401);
}

// The total of a Content-Range answer header ("0-999/2500"), when the backend gave one.
std::optional<size_t> range_total(const HttpResponse& r) {
    const auto range = r.header("Content-Range");
    if (!range) return std::nullopt;
    const size_t slash = range->rfind('/');
    if (slash == std::string::npos || slash + 1 >= range->size()) return std::nullopt;
    size_t total = 0;
    for (size_t i = slash + 1; i < range->size(); ++i) {
        const char c = (*range)[i];
        // A digit is refused once total exceeds (SIZE_MAX - 9) / 10, so total * 10 + 9 cannot
        // overflow.
        if (c < '0' || c > '9' || total > (SIZE_MAX - 9) / 10) return std::nullopt;
        total = total * 10 + static_cast<size_t>(c - '0');
    }
    return total;
}

// The reader's own error text is dropped; the caller's fixed message is thrown instead.
std::vector<Template> read_rows(const std::string& body, const char* parse_failed) {
    std::string error;
    auto rows = read_template_list(body, &error);
    if (!rows) throw SyncError(parse_failed);
    return std::move(*rows);
}

}  // namespace

std::string one_line_dump(const Template& t) {
    // The multi-line dump holds one field per line, its texts escaped, so no value spans lines.
    const std::string full = dump(t);
    std::string out = "Template {";
    // Scanning starts after the first line and takes each line up to the next newline, so the text
    // after the last newline is left out; "    id: \"a\"," becomes "id: \"a\"". A dump with no
    // newline yields "Template { }".
    size_t start = full.find('\n');
    bool first = true;
    while (start != std::string::npos) {
        const size_t end = full.find('\n', start + 1);
        if (end == std::string::npos) break;  // the closing brace
        std::string field = full.substr(start + 1, end - start - 1);
        if (field.rfind("    ", 0) == 0) field.erase(0, 4);
        if (!field.empty() && field.back() == ',') field.pop_back();
        out += first ? " " : ", ";
        out += field;
        first = false;
        start = end;
    }
    out += " }";
    return out;
}

SupabaseSync SupabaseSync::from_config(const std::string& access_token) {
    BackendConfig config = current_config();
    return SupabaseSync(std::move(config.url), std::move(config.anon_key), access_token);
}

// client_ is built in the initialiser list, so a client failure is reported before a missing URL;
// url_ is assigned in the body only after the check.
SupabaseSync::SupabaseSync(std::optional<std::string> url, std::string api_key,
                           std::string access_token, std::optional<std::string> table)
    : api_key_(std::move(api_key)),
      authorization_("Bearer " + access_token),
      table_(table ? *table : "templates"),
      client_(make_client()) {
    if (!url) throw SyncError("Backend URL is not set");
    url_ = std::move(*url);
    if (has_forbidden_header_byte(api_key_)) throw SyncError("Invalid Supabase API key");
    if (has_forbidden_header_byte(access_token)) throw SyncError("Invalid access token");
}

std::vector<std::pair<std::string, std::string>> SupabaseSync::headers() const {
    return {
        {"apikey", api_key_},
        {"Authorization", authorization_},
        {"Content-Type", "application/json"},
    };
}

std::string SupabaseSync::table_url() const {
    return url_ + "/rest/v1/" + table_;
}

std::vector<Template> SupabaseSync::fetch_templates(const std::string& user_id) {
    std::vector<Template> all;
    auto h = headers();
    h.emplace_back("Prefer", "count=exact");  // the answer's Content-Range then holds the total
    // Each pass asks for the next page at offset all.size(); ordering by id keeps an offset
    // pointing at the same rows from one request to the next.
    for (;;) {
        const std::string url = table_url() + "?user_id=eq." + query_escape(user_id) +
                                "&select=*&order=id.asc&offset=" + std::to_string(all.size()) +
                                "&limit=" + std::to_string(kPageRows);
        HttpResponse r;
        try {
            r = client_.send({"GET", url, h, std::nullopt});
        } catch (const HttpError&) {
            throw SyncError("Failed to fetch templates");
        }
        if (!r.success()) status_error(r);
        std::vector<Template> page = read_rows(r.body, "Failed to parse templates");
        const size_t got = page.size();
        all.insert(all.end(), std::make_move_iterator(page.begin()),
                   std::make_move_iterator(page.end()));
        // An empty page ends the loop even when a total said more rows exist.
        if (got == 0) break;
        // The backend may answer fewer rows than asked for (its own cap): the total tells
        // whether more follow; without one, a short page is the last.
        if (const auto total = range_total(r)) {
            // Example: a total of 2500 with pages of 1000 stops after pages of 1000, 1000 and 500,
            // when all holds 2500.
            if (all.size() >= *total) break;
        } else if (got < kPageRows) {
            break;
        }
    }
    return all;
}

// The body is a JSON array of each row's to_json text. on_conflict on (user_id, id) with
// merge-duplicates makes the insert update a row that has the same key, and return=representation
// makes the answer list the written rows.
std::vector<Template> SupabaseSync::upsert_templates(const std::vector<const Template*>& rows) {
    std::string body = "[";
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) body += ",";
        body += to_json(*rows[i]);
    }
    body += "]";
    auto h = headers();
    h.emplace_back("Prefer", "resolution=merge-duplicates,return=representation");
    HttpResponse r;
    try {
        r = client_.send({"POST", table_url() + "?on_conflict=user_id,id", h, std::move(body)});
    } catch (const HttpError&) {
        throw SyncError("Failed to upsert templates");
    }
    if (!r.success()) status_error(r);
    std::vector<Template> written = read_rows(r.body, "Failed to parse upserted templates");
    // An answer with more rows than were sent is accepted.
    if (written.size() < rows.size()) throw SyncError("No template returned");
    return written;
}

void SupabaseSync::sync_all(const std::string& db_path, const std::string& user_id) {
    try {
        Connection conn = open_connection(db_path);
        sqlite3* db = conn.get();
        set_templates_user_id(db, user_id);
        const std::vector<Template> local = get_user_templates(db);

        std::string listed = "Only user LocalDb Templates: [";
        for (size_t i = 0; i < local.size(); ++i) {
            if (i > 0) listed += ", ";
            listed += one_line_dump(local[i]);
        }
        listed += "]";
        print_line(listed);

        const std::vector<Template> remote = fetch_templates(user_id);
        // The user id is the backend's text.
        print_line("All remote templates by userId:" + printable_error_text(user_id) +
                   " Size:" + std::to_string(remote.size()));

        // With no local rows nothing is uploaded: every remote row is inserted and the run ends
        // without the synced count line.
        if (local.empty()) {
            std::vector<const Template*> all;
            all.reserve(remote.size());
            for (const Template& t : remote) all.push_back(&t);
            insert_templates(db, all);
            return;
        }

        size_t synced = 0;
        // Batches of kBatchRows: 1200 local rows go up as 500, 500 and 200.
        for (size_t first = 0; first < local.size(); first += kBatchRows) {
            std::vector<const Template*> batch;
            for (size_t i = first; i < local.size() && i < first + kBatchRows; ++i) {
                batch.push_back(&local[i]);
            }
            synced += upsert_templates(batch).size();
        }
        print_line("All remote SYNCED templates by userId: Size:" + std::to_string(synced));

        // remote was read before the upload, so it is compared as it stood then.
        const std::vector<const Template*> missing = templates_missing_locally(local, remote);
        print_line("Missing on local Db remote templates by userId: " +
                   std::to_string(missing.size()));
        if (!missing.empty()) insert_templates(db, missing);
    } catch (const DbError& e) {
        throw SyncError(e.what());
    }
}

}  // namespace mv::backend
