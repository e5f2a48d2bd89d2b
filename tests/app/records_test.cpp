// The application's snippet records: which JSON they accept and what they write.
#include "bridge/records.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>
#include <utility>

using namespace mvapp;

namespace {

// Holds one full record, with "user_id" and all twelve keys that are written back. The helpers
// below derive each broken or partial variant from it, so every case differs from a known-good
// record in one key only.
const char* kTemplate =
    R"({"id":"a","user_id":"u","group_name":"Git","is_user":false,"placeholder":":git",)"
    R"("prefix":"p","name":"Commit","description":"d","body":"git commit","doc":"# Doc",)"
    R"("created_at":1700000000,"shown_ts":1700000100,"metadata":"m"})";

// Parses as ordered_json so that dump() keeps the source's key order. Erasing a key that is absent
// removes nothing and leaves the text unchanged.
std::string without(const char* json, const char* key) {
    auto j = nlohmann::ordered_json::parse(json);
    j.erase(key);
    return j.dump();
}

// An existing key keeps its place and takes the new value; a new key goes to the end. The value
// keeps its JSON type, so with(..., "is_user", "true") stores a string and with(..., "created_at",
// 1.5) stores a float, which is how the bad cases get a wrong type.
std::string with(const char* json, const char* key, nlohmann::ordered_json value) {
    auto j = nlohmann::ordered_json::parse(json);
    j[key] = std::move(value);
    return j.dump();
}

}  // namespace

TEST(Template, ReadsEveryFieldAndDropsTheOwner) {
    const Template t = templateFromJson(kTemplate);
    EXPECT_EQ(t.id, "a");
    EXPECT_EQ(t.placeholder, ":git");
    EXPECT_EQ(t.body, "git commit");
    EXPECT_EQ(t.created_at, 1700000000);
    EXPECT_EQ(t.shown_ts, 1700000100);
    EXPECT_EQ(t.metadata, "m");
    // Written back: the twelve keys in order, no "user_id".
    EXPECT_EQ(toJson(t),
              R"({"id":"a","group_name":"Git","is_user":false,"placeholder":":git","prefix":"p",)"
              R"("name":"Commit","description":"d","body":"git commit","doc":"# Doc",)"
              R"("created_at":1700000000,"shown_ts":1700000100,"metadata":"m"})");
}

// Each bad record comes second, after a good one, so a DecodingError shows that the reader does
// not return the records it read before the bad one. The two good ones together yield both
// records.
TEST(Template, OneBadRecordFailsTheWholeList) {
    const std::string good = kTemplate;
    const struct {
        const char* what;
        std::string bad;
    } cases[] = {
        {"missing metadata", without(kTemplate, "metadata")},
        {"is_user as text", with(kTemplate, "is_user", "true")},
        {"created_at as float", with(kTemplate, "created_at", 1.5)},
        {"body as number", with(kTemplate, "body", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(templateListFromJson("[" + good + "," + c.bad + "]"), DecodingError) << c.what;
    }
    EXPECT_EQ(templateListFromJson("[" + good + "," + good + "]").size(), 2u);
    // Text that is not JSON and an empty string must both raise DecodingError rather than another
    // exception type.
    EXPECT_THROW(templateListFromJson("null state"), DecodingError);
    EXPECT_THROW(templateListFromJson(""), DecodingError);
}

// The response is written with toJson, read back and compared with Template's operator==. An empty
// object, with no templates in it, must fail.
TEST(TemplatesResponse, RoundTrips) {
    TemplatesResponse r{{templateFromJson(kTemplate)}};
    const TemplatesResponse back = templatesResponseFromJson(toJson(r));
    ASSERT_EQ(back.templates.size(), 1u);
    EXPECT_EQ(back.templates[0], r.templates[0]);
    EXPECT_THROW(templatesResponseFromJson("{}"), DecodingError);
}

// The row carries "body", "created_at" and "shown_ts", yet the edit reader leaves templateText,
// createdAt and shownTs at their defaults. That shows it reads only the list columns, while
// "is_user" must be present and a boolean.
TEST(TemplateEdit, ReadsListRowsAndIgnoresTheRest) {
    const char* row =
        R"({"id":"x","user_id":"","group_name":"","name":"n","placeholder":":p",)"
        R"("description":"d","is_user":true,"prefix":"","created_at":5,"shown_ts":6,"body":"b"})";
    const TemplateEdit t = templateEditFromJson(row);
    EXPECT_EQ(t.name, "n");
    EXPECT_TRUE(t.isUser);
    EXPECT_EQ(t.templateText, "");
    EXPECT_EQ(t.templateDocument, "");
    EXPECT_EQ(t.createdAt, 0);
    EXPECT_EQ(t.shownTs, 0);

    EXPECT_THROW(templateEditListFromJson(std::string("[") + without(row, "is_user") + "]"),
                 DecodingError);
    EXPECT_THROW(templateEditListFromJson(std::string("[") + with(row, "is_user", "true") + "]"),
                 DecodingError);
}

// The list reader reads rows as the single-row reader does, whatever else the text holds.
TEST(TemplateEdit, ListReaderAgreesWithTheRowReader) {
    // The seven keys the row reader needs. Cases build variants by dropping the closing brace and
    // appending a key, so the appended key comes after the row's own.
    const std::string row =
        R"({"id":"x","user_id":"u","group_name":"g","name":"n","placeholder":":p",)"
        R"("description":"d","is_user":false})";
    const struct {
        const char* label;
        std::string text;
        bool fails;
    } cases[] = {
        {"empty list", "[]", false},
        {"two rows", "[" + row + "," + row + "]", false},
        {"extra keys of every kind",
         R"([{"extra":{"id":5,"is_user":"no","deep":[[{"name":1}]]},"more":[1,null,2.5],)"
         R"("id":"x","user_id":"u","group_name":"g","name":"n","placeholder":":p",)"
         R"("description":"d","is_user":false,"n":null}])",
         false},
        {"repeated key: the last one", R"([{"name":"first",)" + row.substr(1) + "]", false},
        {"escapes and non-ASCII",
         R"([{"id":"x","user_id":"","group_name":"G\u00e9","name":"a\"b\\c\n👍",)"
         R"("placeholder":":p","description":"","is_user":true}])",
         false},
        {"missing key",
         R"([{"id":"x","user_id":"u","group_name":"g","name":"n",)"
         R"("placeholder":":p","is_user":false}])",
         true},
        {"number for a text",
         R"([{"id":1,"user_id":"u","group_name":"g","name":"n",)"
         R"("placeholder":":p","description":"d","is_user":false}])",
         true},
        {"object for a text", "[" + row.substr(0, row.size() - 1) + R"(,"name":{}})" + "]", true},
        {"array for the flag", "[" + row.substr(0, row.size() - 1) + R"(,"is_user":[]})" + "]",
         true},
        {"null for the flag", "[" + row.substr(0, row.size() - 1) + R"(,"is_user":null})" + "]",
         true},
        {"not an array", row, true},
        {"a row that is no object", "[" + row + ",1]", true},
        {"a nested list as a row", "[[" + row + "]]", true},
        {"truncated", "[" + row, true},
        {"trailing text", "[" + row + "] x", true},
        {"ill-formed UTF-8", "[{\"id\":\"\xff\"}]", true},
    };
    // Failing cases only check the exception. For the others, the reference re-serializes each
    // element with dump(), so the row reader sees that element alone.
    for (const auto& c : cases) {
        if (c.fails) {
            EXPECT_THROW(templateEditListFromJson(c.text), DecodingError) << c.label;
            continue;
        }
        // The reference: the document parsed whole, each element read by the row reader.
        const auto document = nlohmann::json::parse(c.text);
        std::vector<TemplateEdit> expected;
        for (const auto& item : document) expected.push_back(templateEditFromJson(item.dump()));
        std::vector<TemplateEdit> got;
        ASSERT_NO_THROW(got = templateEditListFromJson(c.text)) << c.label;
        ASSERT_EQ(got.size(), expected.size()) << c.label;
        for (size_t i = 0; i < got.size(); ++i) {
            // Records compare equal by id only (see IdentityIsTheId), so == would miss a wrong
            // name. The hash and the name are compared instead.
            EXPECT_EQ(hashValue(got[i]), hashValue(expected[i])) << c.label;
            EXPECT_EQ(got[i].name, expected[i].name) << c.label;
        }
    }
}

// Records a and b share an id but differ in name and still compare equal. In the set, b is dropped
// as a duplicate of a, leaving 2 elements.
TEST(TemplateEdit, IdentityIsTheId) {
    const auto record = [](std::string id, std::string name) {
        TemplateEdit t;
        t.id = std::move(id);
        t.name = std::move(name);
        return t;
    };
    const TemplateEdit a = record("1", "one");
    const TemplateEdit b = record("1", "other");
    const TemplateEdit c = record("2", "one");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Equal records hash alike, so a set keeps one of them.
    std::unordered_set<TemplateEdit> set{a, b, c};
    EXPECT_EQ(set.size(), 2u);
}

// A default record writes all thirteen keys in a fixed order, with "" for texts, false for the
// flag and 0 for times.
TEST(TemplateEditFull, WritesThirteenKeysInOrder) {
    const auto j = nlohmann::ordered_json::parse(toJson(TemplateEditFull{}));
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "user_id", "group_name", "name", "placeholder",
                                              "prefix", "description", "body", "doc", "is_user",
                                              "created_at", "shown_ts", "metadata"}));
    EXPECT_EQ(j["body"], "");
    EXPECT_EQ(j["is_user"], false);
    EXPECT_EQ(j["created_at"], 0);
}

// The full reader maps "body" to templateText and "doc" to templateDocument. It leaves createdAt,
// shownTs and metadata at their defaults even when kTemplate has them, and accepts their absence.
// The five keys in the loop below are required.
TEST(TemplateEditFull, ReadsTextsButNeverTimesOrMetadata) {
    const TemplateEditFull full = templateEditFullFromJson(kTemplate);
    EXPECT_EQ(full.templateText, "git commit");
    EXPECT_EQ(full.templateDocument, "# Doc");
    EXPECT_EQ(full.prefix, "p");
    EXPECT_EQ(full.createdAt, 0);
    EXPECT_EQ(full.shownTs, 0);
    EXPECT_EQ(full.metadata, "");
    for (const char* optional : {"created_at", "shown_ts", "metadata"}) {
        EXPECT_NO_THROW(templateEditFullFromJson(without(kTemplate, optional))) << optional;
    }
    for (const char* required : {"prefix", "body", "doc", "is_user", "user_id"}) {
        EXPECT_THROW(templateEditFullFromJson(without(kTemplate, required)), DecodingError)
            << required;
    }
    // The conversion carries both texts over, and createdAt stays 0.
    const TemplateEdit edit = toTemplateEdit(full);
    EXPECT_EQ(edit.templateText, "git commit");
    EXPECT_EQ(edit.templateDocument, "# Doc");
    EXPECT_EQ(edit.createdAt, 0);
}
