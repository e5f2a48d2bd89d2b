// ClipboardRecord: the application's form of one clipboard history entry, read from the core's
// JSON. The icon stays Base64 text here; the views decode it when they draw it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mvapp {

struct ClipboardRecord {
    std::string id;
    std::string userId;
    std::string text;
    std::string appName;
    std::string appIcon;  // PNG as padded standard Base64; empty when none is stored
    int64_t createdAt = 0;

    bool operator==(const ClipboardRecord&) const = default;
};

// All six keys ("id", "user_id", "text", "app_name", "app_icon", "created_at") are required with
// their JSON types; other keys are ignored. Throws DecodingError (bridge/records.hpp).
ClipboardRecord clipboardRecordFromJson(std::string_view json);
std::vector<ClipboardRecord> clipboardRecordListFromJson(std::string_view json);
// Compact, keys in the order above.
std::string toJson(const ClipboardRecord& record);

// Newest first by createdAt; records with equal times keep their order.
void sortNewestFirst(std::vector<ClipboardRecord>& records);

}  // namespace mvapp
