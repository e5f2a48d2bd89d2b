#include "agent/trigger_matcher.hpp"

#include <algorithm>

#include "kit/graphemes.hpp"

namespace mvapp {
namespace {

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

void TriggerMatcher::setTriggers(std::vector<std::string> triggers) {
    triggers_ = std::move(triggers);
    nodes_.assign(1, Node{});
    longest_ = 0;
    for (size_t index = 0; index < triggers_.size(); ++index) {
        const auto chars = graphemes(triggers_[index]);
        longest_ = std::max(longest_, chars.size());
        if (chars.empty()) continue;  // an empty trigger would match every key
        int node = 0;
        for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
            auto found = nodes_[node].children.find(*it);
            if (found == nodes_[node].children.end()) {
                nodes_.push_back(Node{});
                const int child = static_cast<int>(nodes_.size() - 1);
                nodes_[node].children.emplace(*it, child);
                node = child;
            } else {
                node = found->second;
            }
        }
        nodes_[node].firstTrigger = std::min(nodes_[node].firstTrigger, index);
    }
    trim();
}

void TriggerMatcher::pushCharacters(std::string_view characters) {
    // Fast path: ASCII other than CR/LF never joins a neighbouring character.
    const bool lastJoins = !buffer_.empty() && (!isAscii(buffer_.back()) || buffer_.back() == "\r");
    if (isAscii(characters) && !lastJoins &&
        characters.find_first_of("\r\n") == std::string_view::npos) {
        for (char c : characters) buffer_.emplace_back(1, c);
        return;
    }
    // Otherwise segment the last character together with the new ones: a combining mark or a
    // modifier typed now belongs to the character before it.
    std::string tail;
    if (!buffer_.empty()) {
        tail = std::move(buffer_.back());
        buffer_.pop_back();
    }
    tail.append(characters);
    for (auto& g : graphemes(tail)) buffer_.push_back(std::move(g));
}

void TriggerMatcher::trim() {
    while (buffer_.size() > longest_) buffer_.pop_front();
}

std::optional<size_t> TriggerMatcher::append(std::string_view characters) {
    pushCharacters(characters);
    trim();
    return match();
}

std::optional<size_t> TriggerMatcher::match() const {
    size_t best = SIZE_MAX;
    int node = 0;
    for (auto it = buffer_.rbegin(); it != buffer_.rend(); ++it) {
        const auto& children = nodes_[node].children;
        auto found = children.find(*it);
        if (found == children.end()) break;
        node = found->second;
        best = std::min(best, nodes_[node].firstTrigger);
    }
    if (best == SIZE_MAX) return std::nullopt;
    return best;
}

std::string TriggerMatcher::buffer() const {
    std::string out;
    for (const auto& g : buffer_) out += g;
    return out;
}

}  // namespace mvapp
