// A small blocking HTTP client on one libcurl easy handle.
//
// Every request sets its method, headers and body afresh, so a client can be reused for a row of
// requests. Each request opens its own connection, so that no request is ever sent twice (libcurl
// would resend one on a reused connection that the server had closed). The safety rules for the
// backend hold here: only https URLs are sent, plain http only to a loopback host (127.0.0.1, ::1,
// localhost); redirects are not followed; a connect time-out and a total time-out apply; header
// values with control bytes are refused before anything is sent; an answer's body is read up to
// kMaxAnswerBytes. A request that is refused, cannot connect, times out, loses its connection or
// gets a larger answer fails as "not sent" (HttpError).
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mv::backend {

struct HttpRequest {
    std::string method;  // "GET", "POST", "PATCH"
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
    std::optional<std::string> body;
};

// The largest answer body read (16 MB); a larger answer fails the request.
inline constexpr size_t kMaxAnswerBytes = size_t{16} << 20;

struct HttpResponse {
    long status = 0;
    std::string body;
    // The answer's header fields in order, names as sent.
    std::vector<std::pair<std::string, std::string>> headers;
    bool success() const { return status >= 200 && status <= 299; }
    // The value of the first header field with this name (compared without case), if any.
    std::optional<std::string> header(std::string_view name) const;
};

// A request that was not sent or got no complete answer; what() describes why.
class HttpError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Timeouts {
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds total{30000};
};

// Process-wide time-outs of every request (defaults 10 s to connect, 30 s in all). Tests shorten
// them.
void set_timeouts(Timeouts t);
Timeouts current_timeouts();

// The standard reason phrase of a status code, or "<unknown status code>".
const char* reason_phrase(long status);
// "404 Not Found": the three-digit code, a blank and its phrase.
std::string status_line(long status);

// A server's text made fit for one printed line: at most kErrorTextChars characters (an ellipsis
// marks a cut), control characters escaped as in JSON (\n, \t, \u001b ...), each ill-formed
// UTF-8 subpart shown as one U+FFFD.
inline constexpr size_t kErrorTextChars = 300;
std::string printable_error_text(std::string_view text);

// True when a header value holds a byte 0x00-0x08, 0x0A-0x1F or 0x7F.
bool has_forbidden_header_byte(std::string_view value);

// Checks that a URL may be requested; returns the reason when it may not.
std::optional<std::string> url_refusal(const std::string& url);

struct CurlCleanup {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct CurlSlistCleanup {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

class HttpClient {
  public:
    HttpClient();  // throws HttpError when libcurl cannot make a handle
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    HttpClient(HttpClient&&) = default;
    HttpClient& operator=(HttpClient&&) = default;

    // Sends the request and waits for the whole answer. Throws HttpError when the request was
    // refused before sending or no complete answer arrived; any status is a response.
    HttpResponse send(const HttpRequest& request);

  private:
    std::unique_ptr<CURL, CurlCleanup> handle_;
};

}  // namespace mv::backend
