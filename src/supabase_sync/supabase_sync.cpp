#include "supabase_sync.hpp"

#include "lib/db.hpp"
#include "lib/store.hpp"
#include "supabase_auth/backend_config.hpp"
#include "supabase_auth/console.hpp"

namespace mv::backend {
namespace {

HttpClient make_client() {
    try {
        return HttpClient();
    } catch (const HttpError&) {
        throw SyncError("Failed to build HTTP client");
    }
}

[[noreturn]] void status_error(const HttpResponse& r) {
    throw SyncError("Supabase error " + status_line(r.status) + ": " + r.body, r.status == 401);
}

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

std::vector<std::pair<std::string, std::string>> SupabaseSync::headers(bool representation) const {
    std::vector<std::pair<std::string, std::string>> h = {
        {"apikey", api_key_},
        {"Authorization", authorization_},
        {"Content-Type", "application/json"},
    };
    if (representation) h.emplace_back("Prefer", "return=representation");
    return h;
}

std::string SupabaseSync::table_url() const {
    return url_ + "/rest/v1/" + table_;
}

std::vector<Template> SupabaseSync::fetch_templates(const std::string& user_id) {
    HttpResponse r;
    try {
        r = client_.send({"GET", table_url() + "?user_id=eq." + query_escape(user_id) + "&select=*",
                          headers(false), std::nullopt});
    } catch (const HttpError&) {
        throw SyncError("Failed to fetch templates");
    }
    if (!r.success()) status_error(r);
    return read_rows(r.body, "Failed to parse templates");
}

Template SupabaseSync::written_row(const HttpResponse& r, const char* parse_failed) {
    if (!r.success()) status_error(r);
    auto rows = read_rows(r.body, parse_failed);
    if (rows.empty()) throw SyncError("No template returned");
    return std::move(rows.back());
}

Template SupabaseSync::create_template(const Template& t) {
    HttpResponse r;
    try {
        r = client_.send({"POST", table_url(), headers(true), to_json(t)});
    } catch (const HttpError&) {
        throw SyncError("Failed to create template");
    }
    return written_row(r, "Failed to parse created template");
}

Template SupabaseSync::update_template(const Template& t) {
    HttpResponse r;
    try {
        r = client_.send({"PATCH",
                          table_url() + "?user_id=eq." + query_escape(t.user_id) + "&id=eq." +
                              query_escape(t.id),
                          headers(true), to_json(t)});
    } catch (const HttpError&) {
        throw SyncError("Failed to update template");
    }
    return written_row(r, "Failed to parse updated template");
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
        print_line("All remote templates by userId:" + user_id +
                   " Size:" + std::to_string(remote.size()));

        if (local.empty()) {
            std::vector<const Template*> all;
            all.reserve(remote.size());
            for (const Template& t : remote) all.push_back(&t);
            insert_templates(db, all);
            return;
        }

        const std::vector<Template> remote2 = fetch_templates(local.front().user_id);
        std::vector<Template> synced;
        for (const Template& t : local) {
            bool held = false;
            for (const Template& r : remote2) {
                if (r.id == t.id) {
                    held = true;
                    break;
                }
            }
            synced.push_back(held ? update_template(t) : create_template(t));
        }
        print_line("All remote SYNCED templates by userId: Size:" + std::to_string(synced.size()));

        const std::vector<const Template*> missing = templates_missing_locally(local, remote);
        print_line("Missing on local Db remote templates by userId: " +
                   std::to_string(missing.size()));
        if (!missing.empty()) insert_templates(db, missing);
    } catch (const DbError& e) {
        throw SyncError(e.what());
    }
}

}  // namespace mv::backend
