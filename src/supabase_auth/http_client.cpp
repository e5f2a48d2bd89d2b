/*
 * Sends one request on a libcurl easy handle after two checks: url_refusal on the URL and
 * has_forbidden_header_byte on each header value. Each send builds a header list, resets the
 * handle, copies the process-wide time-outs, sets every option afresh and performs the transfer.
 * append_body and append_header collect the answer through libcurl's callbacks, into a BodySink
 * and into the response's header list. The time-outs live in one mutex-guarded static that
 * set_timeouts writes and each send reads once. libcurl's global set-up runs once, before the
 * first handle is made.
 */
#include "http_client.hpp"

#include <cctype>
#include <mutex>

#include "base/escape.hpp"
#include "base/utf8.hpp"

namespace mv::backend {
namespace {

std::mutex& timeouts_mutex() {
    static std::mutex m;
    return m;
}
Timeouts& timeouts_slot() {
    static Timeouts t;
    return t;
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Collects the answer body; too_large records that the size limit stopped the transfer.
struct BodySink {
    std::string data;
    bool too_large = false;
};

size_t append_body(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<BodySink*>(user);
    const size_t n = size * count;
    // Compared by subtraction, which cannot wrap because data never grows past kMaxAnswerBytes.
    if (n > kMaxAnswerBytes - body->data.size()) {
        body->too_large = true;
        return 0;  // libcurl ends the transfer
    }
    body->data.append(data, n);
    return n;
}

// One header line of the answer: "Name: value\r\n"; the status line and the blank line are
// skipped. A new status line (an interim 1xx answer) starts the list afresh.
size_t append_header(char* data, size_t size, size_t count, void* user) {
    auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // Every status line clears the list, the final one included, so only the final answer's
    // headers remain.
    if (line.starts_with("HTTP/")) {
        headers->clear();
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        // At most 200 header fields are kept; further ones are dropped, not refused.
        if (headers->size() < 200) headers->emplace_back(line.substr(0, colon), value);
    }
    return size * count;
}

// Compared exactly, with and without brackets for ::1; any other spelling counts as not loopback.
bool is_loopback_host(std::string_view host) {
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

// Sets one option and turns a refusal into an HttpError.
template <typename T>
void set_option(CURL* h, CURLoption option, T value) {
    const CURLcode rc = curl_easy_setopt(h, option, value);
    if (rc != CURLE_OK) throw HttpError(curl_easy_strerror(rc));
}

}  // namespace

void set_timeouts(Timeouts t) {
    std::lock_guard guard(timeouts_mutex());
    timeouts_slot() = t;
}

Timeouts current_timeouts() {
    std::lock_guard guard(timeouts_mutex());
    return timeouts_slot();
}

std::string status_line(long status) {
    std::string code = std::to_string(status);
    return code + " " + reason_phrase(status);
}

// Names are compared byte by byte through std::tolower; names of different lengths never match.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
        if (n.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < n.size() && same; ++i) {
            same = std::tolower(static_cast<unsigned char>(n[i])) ==
                   std::tolower(static_cast<unsigned char>(name[i]));
        }
        if (same) return v;
    }
    return std::nullopt;
}

std::string printable_error_text(std::string_view text) {
    std::string out;
    size_t chars = 0;
    size_t i = 0;
    while (i < text.size()) {
        // Checked before each character, so a text of exactly 300 characters gets no ellipsis,
        // while one of 301 keeps 300 and gains it.
        if (chars == kErrorTextChars) {
            out += "\u2026";  // …
            break;
        }
        const utf8::Character character = utf8::first_character(text.substr(i));
        if (character.well_formed) {
            append_escaped(out, text.substr(i, character.size), kServerTextEscapes);
        } else {
            // An ill-formed sequence is passed over by the size that first_character reports and
            // counts as one character.
            utf8::append(out, utf8::kReplacementCharacter);
        }
        i += character.size;
        ++chars;
    }
    return out;
}

bool has_forbidden_header_byte(std::string_view value) {
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        // Tab (0x09) is allowed, and bytes 0x80 and above pass.
        if ((c <= 0x08) || (c >= 0x0A && c <= 0x1F) || c == 0x7F) return true;
    }
    return false;
}

std::optional<std::string> url_refusal(const std::string& url) {
    for (const char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        // Checked on the raw text before libcurl parses it.
        if (c <= 0x20 || c == 0x7F) return "the URL holds a blank or a control character";
    }
    // The parsed URL handle is freed on every return.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    if (!parsed) return "out of memory";
    if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return "the URL does not parse";
    }
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        curl_free(scheme);
        curl_free(host);
        return "the URL does not parse";
    }
    const std::string s(scheme);
    const std::string h(host);
    curl_free(scheme);
    curl_free(host);
    // Only the scheme and the host decide; port and path are not looked at.
    if (s == "https") return std::nullopt;
    if (s == "http" && is_loopback_host(h)) return std::nullopt;
    return "only https URLs are allowed (plain http only to a loopback host)";
}

HttpClient::HttpClient() {
    global_init();
    handle_.reset(curl_easy_init());
    if (!handle_) throw HttpError("libcurl could not make a handle");
}

// The URL and every header value are checked before the handle is touched.
HttpResponse HttpClient::send(const HttpRequest& request) {
    if (auto why = url_refusal(request.url)) throw HttpError("builder error: " + *why);
    std::unique_ptr<curl_slist, CurlSlistCleanup> list;
    for (const auto& [name, value] : request.headers) {
        if (has_forbidden_header_byte(value)) {
            throw HttpError("builder error: invalid header value for " + name);
        }
        const std::string line = name + ": " + value;
        curl_slist* next = curl_slist_append(list.get(), line.c_str());
        if (next == nullptr) throw HttpError("out of memory");
        // curl_slist_append returns the head of the whole list, old nodes included, so the old
        // pointer is released rather than freed before the new head is owned.
        list.release();
        list.reset(next);
    }
    // libcurl would add these on its own for a body: a form Content-Type and Expect.
    bool has_content_type = false;
    for (const auto& h : request.headers) {
        if (h.first == "Content-Type") has_content_type = true;
    }
    // A bare "Name:" line makes libcurl drop its own header of that name; Content-Type is dropped
    // only when the request gave none.
    for (const char* suppress : {"Expect:", "Content-Type:"}) {
        if (std::string_view(suppress) == "Content-Type:" && has_content_type) continue;
        curl_slist* next = curl_slist_append(list.get(), suppress);
        if (next == nullptr) throw HttpError("out of memory");
        list.release();
        list.reset(next);
    }

    CURL* h = handle_.get();
    curl_easy_reset(h);  // nothing of the previous request is kept, the connection is
    // Read once, so a set_timeouts call during the transfer does not change it.
    const Timeouts timeouts = current_timeouts();
    // libcurl fills this on failure; it must stay alive until curl_easy_perform returns.
    char error_text[CURL_ERROR_SIZE] = {0};
    BodySink body;
    set_option(h, CURLOPT_ERRORBUFFER, error_text);
    set_option(h, CURLOPT_URL, request.url.c_str());
    set_option(h, CURLOPT_PROTOCOLS_STR, "http,https");
    set_option(h, CURLOPT_FOLLOWLOCATION, 0L);
    set_option(h, CURLOPT_NOSIGNAL, 1L);
    // libcurl sends a request again on its own when a reused connection turns out to be closed
    // before any answer; a write must never be repeated, so every request gets its own connection.
    set_option(h, CURLOPT_FRESH_CONNECT, 1L);
    set_option(h, CURLOPT_FORBID_REUSE, 1L);
    set_option(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
    set_option(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.total.count()));
    set_option(h, CURLOPT_HTTPHEADER, list.get());
    set_option(h, CURLOPT_WRITEFUNCTION, &append_body);
    set_option(h, CURLOPT_WRITEDATA, &body);
    HttpResponse response;
    set_option(h, CURLOPT_HEADERFUNCTION, &append_header);
    // The header callback writes straight into the response that send returns.
    set_option(h, CURLOPT_HEADERDATA, &response.headers);
    if (request.method == "GET") {
        set_option(h, CURLOPT_HTTPGET, 1L);
    } else {
        // Any method but GET is sent as a POST with a body, empty when none is given;
        // COPYPOSTFIELDS copies it, so the payload need not outlive this block.
        const std::string& payload = request.body ? *request.body : std::string();
        set_option(h, CURLOPT_POST, 1L);
        set_option(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
        set_option(h, CURLOPT_COPYPOSTFIELDS, payload.c_str());
        // Other methods, such as PATCH, keep POST's body handling and replace only the method
        // name.
        if (request.method != "POST") set_option(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    const CURLcode rc = curl_easy_perform(h);
    // Checked before rc, because stopping on the size limit also makes curl_easy_perform fail.
    if (body.too_large) {
        throw HttpError("error reading answer: larger than " +
                        std::to_string(kMaxAnswerBytes >> 20) + " MB");
    }
    if (rc != CURLE_OK) {
        // libcurl's own text may quote the server (a certificate's subject name).
        std::string message = "error sending request: ";
        message +=
            error_text[0] != '\0' ? printable_error_text(error_text) : curl_easy_strerror(rc);
        throw HttpError(message);
    }
    // Any status, 4xx and 5xx included, is returned as a response; only the status code is taken
    // from libcurl here.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(body.data);
    return response;
}

}  // namespace mv::backend
