/*
 * Calls the auth service's HTTP endpoints, one request per method, and turns failures into
 * AuthError. endpoint builds the URL and fails when none is configured, send converts transport
 * errors to RequestFailed, and post_for_session is the shared path of sign-in and refresh: post
 * JSON, then decode an AuthResponse. Every request carries the API key; the user and logout calls
 * also carry the bearer token.
 */
#include "supabase_auth.hpp"

#include "strict_json.hpp"

namespace mv::backend {

bool is_auth_refusal(long status, const std::string& body) {
    // Example: 400 with {"error":"invalid_grant"} is a refusal; 429, 503, or a 401 whose body is
    // an HTML page is not. A body that fails strict parsing, or whose error text is empty, also
    // counts as no refusal.
    if (status < 400 || status > 499 || status == 408 || status == 429) return false;
    std::string error;
    const auto value = parse_strict(body, &error);
    if (!value || !value->is_object()) return false;
    for (const char* key : {"error_code", "error"}) {
        const auto it = value->find(key);
        if (it != value->end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
            return true;
        }
    }
    return false;
}

SupabaseAuth SupabaseAuth::from_config() {
    BackendConfig config = current_config();
    return SupabaseAuth(std::move(config.url), std::move(config.anon_key));
}

// The function try block catches an HttpError from building client_ and rethrows it as
// RequestFailed.
SupabaseAuth::SupabaseAuth(std::optional<std::string> url, std::string api_key) try
    : url_(std::move(url)), api_key_(std::move(api_key)), client_() {
} catch (const HttpError& e) {
    throw AuthError::request_failed(e.what());
}

std::string SupabaseAuth::endpoint(const char* path) const {
    if (!url_) throw AuthError::request_failed(kUrlNotSet);
    return *url_ + path;
}

HttpResponse SupabaseAuth::send(HttpRequest request) {
    try {
        return client_.send(request);
    } catch (const HttpError& e) {
        throw AuthError::request_failed(e.what());
    }
}

AuthResponse SupabaseAuth::post_for_session(const std::string& url, const ojson& body) {
    HttpResponse r = send(
        {"POST", url, {{"apikey", api_key_}, {"Content-Type", "application/json"}}, body.dump()});
    // Only sign-in and refresh pass the refusal flag; sign_up and logout leave it false.
    if (!r.success()) {
        throw AuthError::authentication_failed(r.body, is_auth_refusal(r.status, r.body));
    }
    try {
        // A success whose body does not read as an AuthResponse is a request failure, not an
        // authentication failure.
        return read_auth_response(r.body);
    } catch (const RecordError& e) {
        throw AuthError::request_failed(std::string("error decoding response body: ") + e.what());
    }
}

AuthResponse SupabaseAuth::sign_in_with_password(const std::string& email,
                                                 const std::string& password) {
    ojson body = ojson::object();
    body["email"] = email;
    body["password"] = password;
    return post_for_session(endpoint("/auth/v1/token?grant_type=password"), body);
}

void SupabaseAuth::sign_up(const std::string& email, const std::string& password,
                           const std::optional<ojson>& data) {
    ojson body = ojson::object();
    body["email"] = email;
    body["password"] = password;
    if (data) body["data"] = *data;
    HttpResponse r = send({"POST",
                           endpoint("/auth/v1/signup"),
                           {{"apikey", api_key_}, {"Content-Type", "application/json"}},
                           body.dump()});
    if (!r.success()) throw AuthError::authentication_failed(r.body);
}

User SupabaseAuth::get_user(const std::string& access_token) {
    HttpResponse r = send({"GET",
                           endpoint("/auth/v1/user"),
                           {{"apikey", api_key_}, {"Authorization", "Bearer " + access_token}},
                           std::nullopt});
    // Any non-success status, a server error included, is reported as an invalid token.
    if (!r.success()) throw AuthError::invalid_token();
    try {
        return read_user(r.body);
    } catch (const RecordError& e) {
        throw AuthError::request_failed(std::string("error decoding response body: ") + e.what());
    }
}

void SupabaseAuth::logout(const std::string& access_token) {
    HttpResponse r = send({"POST",
                           endpoint("/auth/v1/logout"),
                           {{"apikey", api_key_}, {"Authorization", "Bearer " + access_token}},
                           std::nullopt});
    if (!r.success()) throw AuthError::authentication_failed(r.body);
}

AuthResponse SupabaseAuth::refresh_session(const std::string& refresh_token) {
    ojson body = ojson::object();
    body["refresh_token"] = refresh_token;
    return post_for_session(endpoint("/auth/v1/token?grant_type=refresh_token"), body);
}

}  // namespace mv::backend
