// AlertEvent: every event gets its own random version-4 id.
#include "kit/alert_event.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

using mvapp::AlertEvent;

TEST(AlertEvent, IdsAreDistinctVersion4Uuids) {
    const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> ids;
    std::vector<std::set<char>> seenAt(36);
    for (int i = 0; i < 2000; ++i) {
        const auto event = AlertEvent::make("Saved", AlertEvent::AlertType::success, 4);
        ASSERT_TRUE(std::regex_match(event.id, shape)) << event.id;
        ids.insert(event.id);
        for (size_t k = 0; k < event.id.size(); ++k) seenAt[k].insert(event.id[k]);
    }
    EXPECT_EQ(ids.size(), 2000u);
    // Every random digit varies: no byte of the source is left constant. (Position 14 is the
    // version digit, position 19 takes the four variant values.)
    for (size_t k = 0; k < seenAt.size(); ++k) {
        if (k == 8 || k == 13 || k == 18 || k == 23 || k == 14) continue;
        EXPECT_GE(seenAt[k].size(), k == 19 ? 4u : 16u) << "position " << k;
    }
}

TEST(AlertEvent, IdentifiedByIdNotText) {
    const auto a = AlertEvent::make("Snippet saved", AlertEvent::AlertType::success, 3);
    const auto b = AlertEvent::make("Snippet saved", AlertEvent::AlertType::success, 3);
    EXPECT_FALSE(a == b);
    AlertEvent edited = a;
    edited.message = "Other text";
    EXPECT_TRUE(edited == a);
    EXPECT_EQ(a.message, "Snippet saved");
    EXPECT_EQ(a.type, AlertEvent::AlertType::success);
    EXPECT_EQ(a.duration, 3);
}
