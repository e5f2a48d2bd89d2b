// The in-memory clipboard.
#include <algorithm>
#include <array>

#include "platform/fake.hpp"

namespace platform::fake {

namespace {

// Formats read as text, in order of preference.
constexpr std::array<const char*, 5> kTextFormats = {FakePasteboard::kTextFormat, "UTF8_STRING",
                                                     "text/plain", "STRING", "TEXT"};

}  // namespace

std::optional<std::string> FakePasteboard::textLocked() const {
    // The order of kTextFormats decides, not the order of content_: with "STRING" holding "a" and
    // "text/plain" holding "b", the result is "b". Unavailable or hung gives nothing.
    if (!available_ || hung_) return std::nullopt;
    for (const char* format : kTextFormats)
        for (const auto& f : content_)
            if (f.mimeType == format) return f.data;
    return std::nullopt;
}

void FakePasteboard::changedLocked() {
    // Called with mutex_ held; notify_all wakes every waitForChange.
    ++changeCount_;
    changed_.notify_all();
}

int64_t FakePasteboard::changeCount() {
    std::lock_guard lock(mutex_);
    return changeCount_;
}

std::optional<std::string> FakePasteboard::text() {
    std::lock_guard lock(mutex_);
    return textLocked();
}

ClipboardContent FakePasteboard::content() {
    std::lock_guard lock(mutex_);
    if (!available_ || hung_) return {};
    return content_;
}

bool FakePasteboard::setText(const std::string& text) {
    std::lock_guard lock(mutex_);
    // Counted before the availability check, so failed calls count too; a write replaces every
    // format with one text format, takes ownership and ends a hang.
    ++setTextCalls_;
    if (!available_) return false;
    content_ = {{kTextFormat, text}};
    owned_ = true;
    hung_ = false;
    changedLocked();
    written_.push_back(text);
    return true;
}

bool FakePasteboard::setContent(const ClipboardContent& content) {
    std::lock_guard lock(mutex_);
    ++setContentCalls_;
    if (!available_) return false;
    content_ = content;
    owned_ = true;
    hung_ = false;
    changedLocked();
    // Only content with a readable text format adds to writtenTexts.
    if (auto t = textLocked()) written_.push_back(*t);
    return true;
}

bool FakePasteboard::ownedByThisProcess() {
    std::lock_guard lock(mutex_);
    return available_ && owned_;
}

int64_t FakePasteboard::waitForChange(int64_t seen, std::chrono::milliseconds timeout,
                                      std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // Returns on a change, a stop request or the time-out; the caller tells which by comparing the
    // returned count with seen.
    changed_.wait_for(lock, stop, timeout, [&] { return changeCount_ != seen; });
    return changeCount_;
}

ChangeText FakePasteboard::textOfChange(int64_t count, const TextLimits& limits) {
    std::lock_guard lock(mutex_);
    ChangeText result;
    const auto secret = [&] {
        return std::any_of(content_.begin(), content_.end(), [](const ClipboardFormat& f) {
            return f.mimeType == kPasswordManagerHint && f.data == kPasswordManagerSecret;
        });
    };
    // A stale count wins over every other case, and the secret marker is checked before the size,
    // so a secret is reported without its length.
    if (count != changeCount_) {
        result.outcome = ChangeText::Outcome::Overtaken;
    } else if (!available_ || hung_) {
        return result;
    } else if (secret()) {
        result.outcome = ChangeText::Outcome::Secret;
    } else if (auto text = textLocked(); text && text->size() > limits.maxBytes) {
        result.outcome = ChangeText::Outcome::TooLarge;
        result.bytes = text->size();
    } else if (text) {
        result.outcome = ChangeText::Outcome::Text;
        result.text = std::move(*text);
        result.ownedByThisProcess = available_ && owned_;
    }
    return result;
}

int64_t FakePasteboard::textFetchCount() {
    std::lock_guard lock(mutex_);
    return fetchCount_;
}

std::optional<std::string> FakePasteboard::externalFetch() {
    std::lock_guard lock(mutex_);
    auto text = textLocked();
    // Fetches count only while this process owns the clipboard; after externalCopy the text is
    // still given but not counted.
    if (text && owned_) ++fetchCount_;
    return text;
}

void FakePasteboard::externalCopy(const std::string& text) {
    externalSetContent({{kTextFormat, text}});
}

void FakePasteboard::externalSetContent(const ClipboardContent& content) {
    std::lock_guard lock(mutex_);
    content_ = content;
    // Another application's write gives up ownership; hung and available are left as they were.
    owned_ = false;
    changedLocked();
}

void FakePasteboard::externalClear() {
    externalSetContent({});
}

void FakePasteboard::setHung(bool hung) {
    std::lock_guard lock(mutex_);
    hung_ = hung;
}

void FakePasteboard::setAvailable(bool available) {
    std::lock_guard lock(mutex_);
    available_ = available;
}

int FakePasteboard::setTextCalls() const {
    std::lock_guard lock(mutex_);
    return setTextCalls_;
}

int FakePasteboard::setContentCalls() const {
    std::lock_guard lock(mutex_);
    return setContentCalls_;
}

std::vector<std::string> FakePasteboard::writtenTexts() const {
    std::lock_guard lock(mutex_);
    return written_;
}

}  // namespace platform::fake
