// The typed-character buffer and the trigger list. The buffer counts user-perceived characters
// (grapheme clusters) and never holds more of them than the longest trigger. A key is matched by
// walking the buffer backwards through a trie of the reversed triggers, so the cost per key
// depends on the longest trigger, not on how many there are; among the triggers the buffer ends
// with, the earliest in the list wins.
#pragma once

#include <climits>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mvapp {

class TriggerMatcher {
  public:
    // Replaces the list (tested in this order) and trims the buffer to the new longest trigger.
    // An empty trigger stays in the list but never matches.
    void setTriggers(std::vector<std::string> triggers);
    const std::vector<std::string>& triggers() const { return triggers_; }

    // Appends typed characters, trims the buffer, and returns the index of the first trigger in
    // list order that the buffer now ends with. The buffer is left as it is.
    std::optional<size_t> append(std::string_view characters);

    void clear() { buffer_.clear(); }
    std::string buffer() const;
    size_t bufferLength() const { return buffer_.size(); }
    // The longest trigger's length in user-perceived characters.
    size_t longest() const { return longest_; }

  private:
    struct Node {
        std::unordered_map<std::string, int> children;
        size_t firstTrigger = SIZE_MAX;  // lowest list index of a trigger ending here
    };
    void pushCharacters(std::string_view characters);
    void trim();
    std::optional<size_t> match() const;

    std::vector<std::string> triggers_;
    std::vector<Node> nodes_{1};  // nodes_[0] is the root
    size_t longest_ = 0;
    std::deque<std::string> buffer_;
};

}  // namespace mvapp
