// The default snippet document compiled into the library.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>

#include "core_test_support.hpp"
#include "lib/default_templates.hpp"
#include "lib/template.hpp"

namespace {

TEST(DefaultDocument, IsTheSourceFileInItsFixedForm) {
    const std::string_view embedded = mv::default_templates();
    EXPECT_EQ(embedded, coretest::read_file(MV_DEFAULT_TEMPLATES_JSON));
    EXPECT_EQ(embedded.size(), 15296u);
    EXPECT_EQ(embedded.back(), ']');  // no line break after the closing bracket

    // Pretty-printed with two spaces, every object with all 13 keys in declaration order.
    const auto doc = nlohmann::ordered_json::parse(embedded);
    EXPECT_EQ(doc.dump(2), embedded);
    ASSERT_EQ(doc.size(), 39u);
    const std::vector<std::string> keys{
        "id",          "user_id", "group_name", "is_user",    "placeholder", "prefix",  "name",
        "description", "body",    "doc",        "created_at", "shown_ts",    "metadata"};
    const std::regex upper_uuid(
        "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> ids;
    for (size_t i = 0; i < doc.size(); ++i) {
        const auto& t = doc[i];
        std::vector<std::string> got;
        for (const auto& item : t.items()) got.push_back(item.key());
        EXPECT_EQ(got, keys) << i;
        EXPECT_TRUE(std::regex_match(t["id"].get<std::string>(), upper_uuid)) << i;
        ids.insert(t["id"].get<std::string>());
        EXPECT_EQ(t["user_id"], "");
        EXPECT_EQ(t["prefix"], "");
        EXPECT_EQ(t["metadata"], "");
        EXPECT_EQ(t["is_user"], false);
        EXPECT_TRUE(t["created_at"].is_number_integer());
        EXPECT_TRUE(t["shown_ts"].is_number_integer());
        const bool git = i < 17;
        EXPECT_EQ(t["group_name"], git ? "Git" : "Docker") << i;
        EXPECT_EQ(t["placeholder"], git ? ":git" : ":docker") << i;
        // Only "Git add", "Git short status" and "Git diff" carry documentation.
        EXPECT_EQ(t["doc"] != "", i >= 3 && i <= 5) << i;
    }
    EXPECT_EQ(ids.size(), 39u);
    EXPECT_EQ(doc[17]["name"], "Docker container list");
    EXPECT_EQ(doc[37]["name"], "Docker container list");

    // And the strict reader takes it.
    std::string error;
    const auto list = mv::read_template_list(embedded, &error);
    ASSERT_TRUE(list) << error;
    EXPECT_EQ(list->size(), 39u);
}

}  // namespace
