// A strict JSON reader for the backend's answers (on the shared base, lib/strict_sax.hpp): one
// value with optional surrounding whitespace (a byte order mark may lead), no key twice in an
// object, at most 128 levels of nesting, strings valid UTF-8, integers kept apart from numbers
// with a fraction or an exponent. Errors read "<message> at line L column C".
//
// Records are then taken from the value with the helpers below, which follow the same rules as
// the snippet reader: keys in any order, unknown keys skipped, every required field present, or
// the record's values as an array in declaration order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv::backend {

using ojson = nlohmann::ordered_json;

std::optional<ojson> parse_strict(std::string_view text, std::string* error);

// A failed reading of a record; what() is the reason.
class RecordError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct FieldSpec {
    const char* name;
    bool required;
};

// The values of the record's fields in declaration order (nullptr where an optional field is
// absent). Accepts the object form and the array form. Throws RecordError.
std::vector<const ojson*> record_fields(const ojson& value, const char* struct_name,
                                        std::initializer_list<FieldSpec> fields);

// Typed field readers. Throw RecordError naming the field.
std::string string_field(const ojson* v, const char* name);
std::optional<std::string> optional_string_field(const ojson* v, const char* name);
int64_t int64_field(const ojson* v, const char* name);
bool bool_field(const ojson* v, const char* name);

}  // namespace mv::backend
