// The Template record's JSON: the compact writer, the dump and the strict readers.
#include <gtest/gtest.h>

#include <string>

#include "lib/template.hpp"

namespace {

using mv::read_template;
using mv::read_template_list;
using mv::Template;

// The compact form of sample(), with every key in the writer's order and 182 characters long.
// Error columns for texts built from it count from here: kRecord plus " }" fails at column 184,
// the brace after one space.
const std::string kRecord =
    R"({"id":"a","user_id":"u","group_name":"g","is_user":true,"placeholder":":p","prefix":"x",)"
    R"("name":"n","description":"d","body":"b","doc":"o","created_at":-1,"shown_ts":2,)"
    R"("metadata":"m"})";

// Holds the same values as kRecord, including a negative created_at.
Template sample() {
    Template t;
    t.id = "a";
    t.user_id = "u";
    t.group_name = "g";
    t.is_user = true;
    t.placeholder = ":p";
    t.prefix = "x";
    t.name = "n";
    t.description = "d";
    t.body = "b";
    t.doc = "o";
    t.created_at = -1;
    t.shown_ts = 2;
    t.metadata = "m";
    return t;
}

// Compares records by their written form, so every field counts.
bool same(const Template& a, const Template& b) {
    return mv::to_json(a) == mv::to_json(b);
}

TEST(TemplateJson, WritesEveryKeyInOrderEvenWhenEmpty) {
    // A default record still gets all thirteen keys in the fixed order with no spaces: its texts
    // are empty, is_user is false and the times are 0.
    EXPECT_EQ(mv::to_json(Template{}),
              R"({"id":"","user_id":"","group_name":"","is_user":false,"placeholder":"",)"
              R"("prefix":"","name":"","description":"","body":"","doc":"","created_at":0,)"
              R"("shown_ts":0,"metadata":""})");
    EXPECT_EQ(mv::to_json(sample()), kRecord);
    // A list is its elements' compact forms joined by commas inside brackets. An empty list is
    // just the brackets.
    EXPECT_EQ(mv::to_json(std::vector<Template>{}), "[]");
    EXPECT_EQ(mv::to_json(std::vector<Template>{sample(), Template{}}),
              "[" + kRecord + "," + mv::to_json(Template{}) + "]");

    mv::TemplateSummary s;
    s.id = "i";
    s.is_user = true;
    s.created_at = 9;
    s.shown_ts = -9;
    // A summary is written with the keys up to description followed by the two times. It carries
    // no body, doc or metadata.
    EXPECT_EQ(mv::to_json(std::vector<mv::TemplateSummary>{s}),
              R"([{"id":"i","user_id":"","group_name":"","is_user":true,"placeholder":"",)"
              R"("prefix":"","name":"","description":"","created_at":9,"shown_ts":-9}])");
}

TEST(TemplateJson, EscapesTextsTheStandardWay) {
    Template t;
    t.body = std::string("q\" b\\ t\t n\n r\r f\f bs\b nul", 25) + std::string(1, '\0') +
             " us\x1f del\x7f slash/ \xC3\xA9 \xF0\x9F\x98\x80";
    const std::string json = mv::to_json(t);
    // The named control characters take their short escapes, and the NUL and 0x1f take four-digit
    // escapes. DEL, the slash and the multibyte bytes are written unchanged.
    EXPECT_NE(json.find(R"("body":"q\" b\\ t\t n\n r\r f\f bs\b nul\u0000 us\u001f del)"
                        "\x7f slash/ \xC3\xA9 \xF0\x9F\x98\x80\""),
              std::string::npos)
        << json;
    // Any other control byte also takes the four-digit escape.
    EXPECT_EQ(mv::json_string("\x01"), "\"\\u0001\"");
    // What is written reads back as the same record.
    const auto back = read_template(json, nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->body, t.body);
}

// Texts are quoted and escaped; the body and the documentation, which can hold secrets, appear
// only as their lengths in characters.
TEST(TemplateJson, DumpListsFieldsOneALine) {
    Template t = sample();
    t.body = t.name = std::string("say \"hi\"\\\n\t\x01", 12) + std::string(1, '\0');
    EXPECT_EQ(mv::dump(t),
              "Template {\n"
              "    id: \"a\",\n"
              "    user_id: \"u\",\n"
              "    group_name: \"g\",\n"
              "    is_user: true,\n"
              "    placeholder: \":p\",\n"
              "    prefix: \"x\",\n"
              "    name: \"say \\\"hi\\\"\\\\\\n\\t\\u{1}\\0\",\n"
              "    description: \"d\",\n"
              "    body: <13 characters>,\n"
              "    doc: <1 characters>,\n"
              "    created_at: -1,\n"
              "    shown_ts: 2,\n"
              "    metadata: \"m\",\n"
              "}");
}

TEST(TemplateJson, ReadsEveryAcceptedForm) {
    // Keys may come in any order, with any whitespace around them.
    const std::string pretty = R"(
  {
    "metadata": "m",
    "shown_ts": 2,
    "created_at": -1,
    "doc": "o", "body": "b", "description": "d", "name": "n",
    "prefix": "x", "placeholder": ":p", "is_user": true,
    "group_name": "g", "user_id": "u", "id": "a"
  }
)";
    // Unknown keys are skipped whatever their value, including nested arrays, objects and null.
    // Key matching is case-sensitive, so ID is one of the unknown keys. substr(1, size - 2) strips
    // kRecord's braces so its fields can be spliced between the extra keys.
    const std::string extra_keys =
        R"({"zzz":[1,{"id":5,"deep":[[{}]]}],"ID":"upper case is another key",)" +
        kRecord.substr(1, kRecord.size() - 2) + R"(,"more":{"name":null}})";
    // A JSON array is also accepted, holding the thirteen values by position in the writer's key
    // order.
    const std::string array_form = R"(["a","u","g",true,":p","x","n","d","b","o",-1,2,"m"])";
    // substr(9) drops the leading {"id":"a", nine characters. The id key is then written with a
    // unicode escape, which is decoded before the key is matched.
    const std::string escaped_keys = R"({"\u0069d":"a")" + kRecord.substr(9);
    for (const std::string& text : {kRecord, pretty, extra_keys, array_form, escaped_keys}) {
        std::string error;
        const auto t = read_template(text, &error);
        ASSERT_TRUE(t) << text << "\n" << error;
        EXPECT_TRUE(same(*t, sample())) << mv::to_json(*t);
    }
    // Both ends of the signed 64-bit range are read exactly.
    const auto extremes = read_template(
        R"(["","","",false,"","","","","","",-9223372036854775808,9223372036854775807,""])",
        nullptr);
    ASSERT_TRUE(extremes);
    EXPECT_EQ(extremes->created_at, INT64_MIN);
    EXPECT_EQ(extremes->shown_ts, INT64_MAX);
}

// Returns kRecord with one key's value replaced. A quoted value ends at the next quote, which
// works because kRecord's texts contain none; any other value ends at the next comma or brace. For
// example, with("created_at", "1.5") swaps -1 for 1.5.
std::string with(const std::string& key, const std::string& value) {
    const std::string needle = "\"" + key + "\":";
    const size_t start = kRecord.find(needle) + needle.size();
    size_t end = start;
    if (kRecord[start] == '"') {
        end = kRecord.find('"', start + 1) + 1;
    } else {
        end = kRecord.find_first_of(",}", start);
    }
    return kRecord.substr(0, start) + value + kRecord.substr(end);
}

// Returns kRecord without one key and its value, along with one comma. A value followed by a comma
// takes that comma; for the last key, start - 1 drops the comma before it. Removing metadata drops
// 15 characters and leaves 167, so its error points at the closing brace in column 167.
std::string without(const std::string& key) {
    const std::string needle = "\"" + key + "\":";
    const size_t start = kRecord.find(needle);
    size_t end = kRecord.find_first_of(",}", kRecord.find(':', start));
    if (kRecord[kRecord.find(':', start) + 1] == '"') {
        end = kRecord.find('"', kRecord.find(':', start) + 2) + 1;
    }
    if (kRecord[end] == ',') return kRecord.substr(0, start) + kRecord.substr(end + 1);
    return kRecord.substr(0, start - 1) + kRecord.substr(end);
}

// Puts a skipped value of levels - 1 nested empty arrays in front of kRecord's fields, so the text
// nests levels deep counting the record; levels must be at least 1. In nested(129) the 128th
// bracket sits at column 136, after the eight characters of {"skip":, and that bracket exceeds the
// limit.
std::string nested(int levels) {
    return R"({"skip":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "," +
           kRecord.substr(1);
}

TEST(TemplateJson, RefusesWhatIsNotARecordWithItsMessageAndPosition) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Columns mark where the reader stopped. The id case keeps only the brace of without("id")
    // and, through substr(10), drops {"id":"a", from without("metadata"). Both keys are then
    // missing, yet only id is reported, at the closing brace: 167 minus 9 is 158. 1e3 is reported
    // as the float 1000.0.
    const Case cases[] = {
        {without("metadata"), "missing field `metadata` at line 1 column 167"},
        {without("id").substr(0, 1) + without("metadata").substr(10),
         "missing field `id` at line 1 column 158"},
        {R"({"name":"x","name":"y"})", "duplicate field `name` at line 1 column 18"},
        {with("created_at", "1.5"),
         "invalid type: floating point `1.5`, expected i64 at line 1 "
         "column 154"},
        {with("created_at", "1e3"),
         "invalid type: floating point `1000.0`, expected i64 at "
         "line 1 column 154"},
        {with("shown_ts", "9223372036854775808"),
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 184"},
        {with("is_user", "\"true\""),
         "invalid type: string \"true\", expected a boolean at line 1 column 57"},
        {with("is_user", "1"), "invalid type: integer `1`, expected a boolean at line 1 column 52"},
        {with("body", "null"), "invalid type: null, expected a string at line 1 column 128"},
        {with("name", "[\"n\"]"), "invalid type: sequence, expected a string at line 1 column 95"},
        {with("name", "{}"), "invalid type: map, expected a string at line 1 column 95"},
        {with("doc", "false"),
         "invalid type: boolean `false`, expected a string at line 1 column 139"},
        {R"(["a","u","g",true,":p","x","n","d","b","o",-1,2])",
         "invalid length 12, expected struct Template with 13 elements at line 1 column 48"},
        {R"(["a","u","g",true,":p","x","n","d","b","o",-1,2,"m", "extra"])",
         "trailing characters at line 1 column 54"},
        {"\"a\"", "invalid type: string \"a\", expected struct Template at line 1 column 3"},
        {"42", "invalid type: integer `42`, expected struct Template at line 1 column 2"},
        {"null", "invalid type: null, expected struct Template at line 1 column 4"},
        {kRecord + " }", "trailing characters at line 1 column 184"},
        {kRecord + "\n\n  x", "trailing characters at line 3 column 3"},
        {"{\n  \"id\": \"a\",\n  \"id\": \"b\"\n}", "duplicate field `id` at line 3 column 6"},
        {nested(129), "recursion limit exceeded at line 1 column 136"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\xEF\xBB\xBF" + kRecord, "expected value at line 1 column 1"},
        {"{\"id\":\"a\"", "EOF while parsing an object at line 1 column 9"},
        {"{\"id\":\"a", "EOF while parsing a string at line 1 column 8"},
        {"{\"id\":\"\xFF\"}", "invalid unicode code point at line 1 column 8"},
        {"{\"id\":\"a\nb\"}",
         "control character (\\u0000-\\u001F) found while parsing a string "
         "at line 2 column 0"},
    };
    for (const Case& c : cases) {
        // Starting from a non-empty value shows that each refusal writes its own message over
        // whatever the string held.
        std::string error = "untouched";
        EXPECT_FALSE(read_template(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // The deepest nesting allowed: the record and 127 levels inside it.
    EXPECT_TRUE(read_template(nested(128), nullptr));
}

// A fault is named from the text itself: words of the JSON library's own messages inside a
// refused token change nothing, a number ends where its digits end, and a NUL byte after the
// record is a character like any other, not the end of the text.
TEST(TemplateJson, NamesEachFaultFromTheTextItself) {
    struct Case {
        std::string text;
        std::string error;
    };
    // 00 is read as the number 0 and refused as a record at column 1. 1.5.0 is refused as the
    // float 1.5. A NUL after kRecord counts as a trailing character at column 183, one past the
    // record's 182.
    const Case cases[] = {
        {"[\"number overflow\xFF\"]", "invalid unicode code point at line 1 column 18"},
        {"{\"id\":\"control character", "EOF while parsing a string at line 1 column 24"},
        {"{\"missing closing quote\x01\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 24"},
        {R"({"id":"surrogate U+D800..U+DBFF \uDC00"})",
         "invalid unicode code point at line 1 column 38"},
        {"00", "invalid type: integer `0`, expected struct Template at line 1 column 1"},
        {with("created_at", "1.5.0"),
         "invalid type: floating point `1.5`, expected i64 at line 1 column 154"},
        {kRecord + std::string("\0x", 2),
         "trailing characters at line 1 column " + std::to_string(kRecord.size() + 1)},
    };
    for (const Case& c : cases) {
        std::string error = "untouched";
        EXPECT_FALSE(read_template(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(TemplateJson, ReadsListsElementByElement) {
    std::string error;
    // Whitespace and newlines between elements are allowed.
    const auto two = read_template_list("[" + kRecord + ",\n" + kRecord + "]", &error);
    ASSERT_TRUE(two) << error;
    ASSERT_EQ(two->size(), 2u);
    EXPECT_TRUE(same((*two)[1], sample()));

    const auto empty = read_template_list(" [ ] ", &error);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    struct Case {
        std::string text;
        std::string error;
    };
    // An object is refused at column 0, before any of it is read. Other columns run across the
    // whole text: "[" plus kRecord ends at 183, so a missing doc in the second element is reported
    // at 356. The list adds one nesting level, so nested(128) inside it exceeds the limit at
    // column 136, like nested(129) alone.
    const Case cases[] = {
        {kRecord, "invalid type: map, expected a sequence at line 1 column 0"},
        {"[" + kRecord + ",\"x\"]",
         "invalid type: string \"x\", expected struct Template at line "
         "1 column 187"},
        {"[" + kRecord + "," + without("doc") + "]", "missing field `doc` at line 1 column 356"},
        {"[" + kRecord + "] x", "trailing characters at line 1 column 186"},
        {"[" + kRecord, "EOF while parsing a list at line 1 column 183"},
        {"[" + nested(128) + "]", "recursion limit exceeded at line 1 column 136"},
    };
    for (const Case& c : cases) {
        std::string error = "untouched";
        EXPECT_FALSE(read_template_list(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

}  // namespace
