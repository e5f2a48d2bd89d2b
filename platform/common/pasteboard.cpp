// The default change wait and change read, for clipboards that know no better.
#include "platform/pasteboard.hpp"

#include <condition_variable>
#include <mutex>

namespace platform {

// This default does not watch the clipboard. If the count already differs from `seen` it returns
// at once; otherwise the predicate never turns true and nothing notifies, so it sleeps for the
// whole timeout or until stop is requested. It then returns the count as it is, which may still
// equal `seen`.
int64_t Pasteboard::waitForChange(int64_t seen, std::chrono::milliseconds timeout,
                                  std::stop_token stop) {
    if (changeCount() != seen) return changeCount();
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, stop, timeout, [] { return false; });
    return changeCount();
}

// The count is checked both before and after reading the text and its owner, so text read across a
// change is reported as Overtaken rather than credited to `count`. With no text and an unchanged
// count, the outcome stays at its default. TooLarge reports the size and drops the text.
ChangeText Pasteboard::textOfChange(int64_t count, const TextLimits& limits) {
    ChangeText result;
    if (changeCount() != count) {
        result.outcome = ChangeText::Outcome::Overtaken;
        return result;
    }
    std::optional<std::string> current = text();
    const bool owned = ownedByThisProcess();
    if (changeCount() != count) {
        result.outcome = ChangeText::Outcome::Overtaken;
    } else if (current && current->size() > limits.maxBytes) {
        result.outcome = ChangeText::Outcome::TooLarge;
        result.bytes = current->size();
    } else if (current) {
        result.outcome = ChangeText::Outcome::Text;
        result.text = std::move(*current);
        result.ownedByThisProcess = owned;
    }
    return result;
}

}  // namespace platform
