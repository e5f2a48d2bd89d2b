/*
 * Sets up the backend tests: each test gets a fresh Standin server, the core's backend settings
 * aimed at its URL with time-outs of 10 and 20 seconds, and optional capture of standard output
 * and standard error. SetUp must run before session() or requests(). TearDown ends any running
 * capture before it resets the settings and drops the server.
 */
#include "backend_fixture.hpp"

#include "supabase_auth/http_client.hpp"

namespace mv::testing {

std::string take(char* core_string) {
    // A NULL core string yields the marker text, and nothing is freed in that case.
    if (core_string == nullptr) return "<NULL>";
    std::string text(core_string);
    // The text is copied out first because the buffer goes back to the core here.
    free_core_string(core_string);
    return text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Empty text gives no lines. "a\nb\n" gives {"a","b"} because the loop stops at the size,
    // while "a\n\nb" keeps its empty middle line.
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void BackendTest::SetUp() {
    standin_ = std::make_unique<Standin>();
    // A fatal assertion in SetUp skips the test body when the core refuses the settings.
    ASSERT_TRUE(set_backend_config(standin_->url().c_str(), Standin::kAnonKey));
    backend::set_timeouts({std::chrono::seconds(10), std::chrono::seconds(20)});
}

void BackendTest::TearDown() {
    stop_capture();
    set_backend_config(nullptr, nullptr);
    // The server is dropped last, after the core's settings have been reset.
    standin_.reset();
}

void BackendTest::capture() {
    // A capture that is still running is ended first, so each stream has at most one gtest
    // capture.
    stop_capture();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    capturing_ = true;
}

void BackendTest::stop_capture() {
    // With no capture running, out_ and err_ keep the text of the last capture.
    if (!capturing_) return;
    out_ = ::testing::internal::GetCapturedStdout();
    err_ = ::testing::internal::GetCapturedStderr();
    capturing_ = false;
}

std::vector<std::string> BackendTest::out_lines() {
    // Reading the lines ends the capture, so anything printed later is not collected.
    stop_capture();
    return lines_of(out_);
}

std::vector<std::string> BackendTest::err_lines() {
    stop_capture();
    return lines_of(err_);
}

ojson BackendTest::session(const std::string& email, const std::string& password) {
    return standin_->sign_up(email, password);
}

ojson BackendTest::requests() {
    ojson entries = standin_->log();
    for (auto& e : entries) {
        ojson names = ojson::array();
        for (const auto& n : e["headers"]) {
            const auto name = n.get<std::string>();
            // These four names are removed from every entry, and the remaining header names keep
            // their logged order.
            if (name == "Host" || name == "Accept" || name == "Content-Length" ||
                name == "User-Agent") {
                continue;
            }
            names.push_back(name);
        }
        e["headers"] = names;
    }
    return entries;
}

}  // namespace mv::testing
