// The strict reader of the backend's answers and the session records read with it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "supabase_auth/auth_records.hpp"
#include "supabase_auth/strict_json.hpp"
#include "supabase_users/default_user.hpp"

namespace mv::backend {
namespace {

using ::testing::HasSubstr;

// name labels the generated test and is all that PrintTo shows; text is the exact input.
struct BadJson {
    const char* name;
    std::string text;
    const char* error;  // part of the message
};
// Printing only the name keeps the raw input out of test names and failure output, for example
// TooDeep's 258 bracket characters.
void PrintTo(const BadJson& b, std::ostream* os) {
    *os << b.name;
}

class StrictJsonRefuses : public ::testing::TestWithParam<BadJson> {};

// The lambda makes each row's name the suffix of its test, so a failure reads as
// Table/StrictJsonRefuses.TooDeep.
INSTANTIATE_TEST_SUITE_P(
    Table, StrictJsonRefuses,
    ::testing::Values(BadJson{"DuplicateKeyDeepInside", "{\"a\":[{\"k\":1,\n\"k\":2}]}",
                              "duplicate field `k` at line 2"},
                      BadJson{"TooDeep", std::string(129, '[') + std::string(129, ']'),
                              "recursion limit"},
                      BadJson{"TrailingText", "{} x", "line 1"},
                      BadJson{"InvalidUtf8InString", "[\"\xff\"]", "UTF-8"},
                      BadJson{"Empty", "", "line 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing value alone does not pass: the message must also contain the row's fragment.
TEST_P(StrictJsonRefuses, WithAPositionedMessage) {
    std::string error;
    EXPECT_FALSE(parse_strict(GetParam().text, &error).has_value());
    EXPECT_THAT(error, HasSubstr(GetParam().error));
}

TEST(StrictJson, KeepsIntegersApartFromNumbersWithAFraction) {
    // 18446744073709551615 is 2^64−1, beyond int64's range. 1.0 has a fraction and 1e2 an
    // exponent. So only -1 reads through int64_field, and each of the others throws RecordError.
    const auto v = parse_strict(R"( {"i":-1,"u":18446744073709551615,"f":1.0,"e":1e2} )", nullptr);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(int64_field(&(*v)["i"], "i"), -1);
    EXPECT_THROW(int64_field(&(*v)["u"], "u"), RecordError);
    EXPECT_THROW(int64_field(&(*v)["f"], "f"), RecordError);
    EXPECT_THROW(int64_field(&(*v)["e"], "e"), RecordError);
    // 128 nested arrays still parse, one level fewer than TooDeep's 129, which is refused.
    EXPECT_TRUE(parse_strict(std::string(128, '[') + std::string(128, ']'), nullptr).has_value());
}

// An object with very many keys reads in time linear in its size (the duplicate-key check once
// scanned every earlier key: 80,000 keys took 10 s). bench/backend measures it.
TEST(StrictJson, AnObjectWithManyKeysReadsAndItsDuplicateIsFound) {
    std::string text = "{";
    // Builds {"k0":0,...,"k99999":99999}, so each key's value equals its index.
    for (int i = 0; i < 100000; ++i) {
        if (i > 0) text += ",";
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
    }
    const auto v = parse_strict(text + "}", nullptr);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->size(), 100000u);
    EXPECT_EQ((*v)["k99999"], 99999);
    EXPECT_EQ(v->begin().key(), "k0") << "keys keep their order";
    std::string error;
    // The text has no closing brace yet, so appending ,"k5":1} adds a 100,001st key that repeats
    // the name used at index 5.
    EXPECT_FALSE(parse_strict(text + ",\"k5\":1}", &error).has_value());
    EXPECT_THAT(error, HasSubstr("duplicate field `k5`"));
}

// Syntax faults are named as the snippet reader names them, each with its position: a number
// too large for a double and a NUL byte after the value too. A byte order mark may lead.
TEST(StrictJson, NamesEachSyntaxFaultWithItsPosition) {
    // Each expected message is compared whole, position included. The last case passes its length
    // of 5 so that the NUL byte and the second {} stay in the string, which the const char*
    // constructor would cut at the NUL.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"a":1,})", "trailing comma at line 1 column 8"},
        {R"({"a" 1})", "expected `:` at line 1 column 7"},
        {"[1 2]", "expected `,` or `]` at line 1 column 5"},
        {"{1:2}", "key must be a string at line 1 column 3"},
        {"[1e400]", "number out of range at line 1 column 7"},
        {"{\"a\":\n\"control character", "EOF while parsing a string at line 2 column 18"},
        {std::string("{}\0{}", 5), "trailing characters at line 1 column 3"},
    };
    for (const auto& [text, expected] : cases) {
        std::string error;
        EXPECT_FALSE(parse_strict(text, &error).has_value()) << text;
        EXPECT_EQ(error, expected) << text;
    }
    EXPECT_TRUE(parse_strict("\xEF\xBB\xBF{\"a\":[]}", nullptr).has_value());
}

TEST(AuthRecords, ArrayFormAndItsLength) {
    // In the array form position 2 is expires_in and position 4 the user, whose own array maps in
    // the key order that to_json writes: id, email, email_confirmed_at, created_at, user_metadata.
    const AuthResponse r =
        read_auth_response(R"(["a","bearer",7,"r",["u","e@x",null,"c",{"k":[1]}]])");
    EXPECT_EQ(r.expires_in, 7);
    EXPECT_EQ(r.user.id, "u");
    EXPECT_EQ(to_json(r.user), R"({"id":"u","email":"e@x","email_confirmed_at":null,)"
                               R"("created_at":"c","user_metadata":{"k":[1]}})");
    try {
        read_auth_response(R"(["a","bearer",7,"r"])");
        FAIL() << "a short array must not read";
    } catch (const RecordError& e) {
        EXPECT_STREQ(e.what(), "invalid length 4, expected struct AuthResponse with 5 elements");
    }
    // A bare JSON string is not a user record. A number in email_confirmed_at is refused, while
    // the null above is read.
    EXPECT_THROW(read_user("\"u\""), RecordError);
    EXPECT_THROW(read_user(R"({"id":"u","email":"e","created_at":"c","email_confirmed_at":5})"),
                 RecordError);
}

TEST(AuthRecords, MissingFieldsAreNamedInDeclarationOrder) {
    try {
        // Only one missing field is reported: access_token, the first declared, even though user
        // is present.
        read_auth_response(R"({"user":{}})");
        FAIL();
    } catch (const RecordError& e) {
        EXPECT_STREQ(e.what(), "missing field `access_token`");
    }
}

TEST(DefaultUserJson, WritesItsKeysInOrderAndReadsThemInAnyOrder) {
    // The unknown key extra does not appear in the output. to_json writes the four known keys in a
    // fixed order whatever the input order, and re-escapes the quote in a\"b.
    const DefaultUser u = read_default_user(
        R"({"is_login":true,"extra":{"x":[1,2]},"email":"a\"b","device_uuid":"d","user_id":"u"})");
    EXPECT_EQ(to_json(u), R"({"user_id":"u","device_uuid":"d","email":"a\"b","is_login":true})");
}

}  // namespace
}  // namespace mv::backend
