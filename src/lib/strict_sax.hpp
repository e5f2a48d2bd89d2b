// The common ground of the strict JSON readers (snippet records, the backend's answers).
//
// StrictSax runs nlohmann's SAX parser over one text and keeps, for every event, where its token
// ended; it refuses nesting deeper than 128 levels and keys given twice in one object, and when
// the parser stops on a syntax error it reads the refused token again itself to say what was wrong.
// Every refusal is a Fault (plus the texts its message names) and the byte offset where reading
// stopped; the message is built from those alone. A reader derives from StrictSax and builds its
// result in the on_* hooks, refusing with refuse().
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace mv::json {

enum class Fault {
    none,
    // Syntax
    eof_value,
    eof_string,
    eof_object,
    eof_list,
    expected_value,
    expected_ident,
    expected_colon,
    expected_comma_or_brace,
    expected_comma_or_bracket,
    key_must_be_string,
    trailing_comma,
    trailing_characters,
    invalid_number,
    number_out_of_range,
    invalid_escape,
    lone_leading_surrogate,
    invalid_code_point,
    invalid_utf8,
    control_character,
    // Limits of every strict reader
    recursion_limit,
    duplicate_field,  // subject: the key
    // Rules of a record
    missing_field,   // subject: the field
    invalid_type,    // subject: the value as described below; expected: what was wanted
    invalid_value,   // subject, expected: as for invalid_type
    invalid_length,  // subject: the number of values; expected: what was wanted
};

struct Refusal {
    Fault fault = Fault::none;
    std::string subject;
    std::string expected;
    size_t offset = 0;  // bytes of the text read when reading stopped
};

// The message of a refusal: "duplicate field `name`", "invalid type: null, expected a string".
std::string message(const Refusal& r);
// " at line L column C" for a byte offset: line 1-based, column the bytes read on that line.
std::string position(std::string_view text, size_t offset);

// How a value is named in a message.
std::string describe_integer(int64_t v);        // integer `-1`
std::string describe_unsigned(uint64_t v);      // integer `18446744073709551615`
std::string describe_float(double v);           // floating point `1000.0`
std::string describe_bool(bool v);              // boolean `true`
std::string describe_string(std::string_view);  // string "text" (escaped as in the dump)
inline constexpr const char* kDescribeNull = "null";
inline constexpr const char* kDescribeArray = "sequence";
inline constexpr const char* kDescribeObject = "map";

class StrictSax : public nlohmann::json_sax<nlohmann::ordered_json> {
  public:
    static constexpr size_t kMaxDepth = 128;

    // Reads the whole text: one value, optionally surrounded by whitespace, and a leading byte
    // order mark when bom_allowed. False when the text was refused.
    bool read(std::string_view text, bool bom_allowed);
    const Refusal& refusal() const { return refusal_; }
    // "<message> at line L column C".
    std::string error() const { return message(refusal_) + position(text_, refusal_.offset); }

    // The parser's events: bookkeeping first, then the hooks below.
    bool null() final;
    bool boolean(bool v) final;
    bool number_integer(number_integer_t v) final;
    bool number_unsigned(number_unsigned_t v) final;
    bool number_float(number_float_t v, const string_t&) final;
    bool string(string_t& v) final;
    bool binary(binary_t&) final;
    bool start_object(std::size_t) final;
    bool key(string_t& k) final;
    bool end_object() final;
    bool start_array(std::size_t) final;
    bool end_array() final;
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) final;

  protected:
    enum class Container { object, array };

    virtual bool on_null() = 0;
    virtual bool on_boolean(bool v) = 0;
    virtual bool on_integer(int64_t v) = 0;
    virtual bool on_unsigned(uint64_t v) = 0;  // a non-negative integer
    virtual bool on_float(double v) = 0;
    virtual bool on_string(std::string& v) = 0;
    virtual bool on_begin(Container c) = 0;
    virtual bool on_key(std::string& k) = 0;
    virtual bool on_end(Container c) = 0;
    // Whether this key, given twice in the object being read, refuses the text. Every key is
    // unique by default.
    virtual bool unique_key(std::string_view) const { return true; }

    std::string_view text() const { return text_; }
    // Where the token of the current event ends (for a container's start: after its bracket).
    size_t token_end() const { return last_end_; }

    // Records the refusal (the first one wins) and returns false, which stops the parser.
    bool refuse(Fault fault, size_t offset, std::string subject = {}, std::string expected = {});
    // Refuses what follows `from` as trailing characters, reported at the first of them (after
    // whitespace and, with skip_comma, one comma).
    bool refuse_trailing(size_t from, bool skip_comma);

  private:
    enum class Last { nothing, open, key, value };
    struct Frame {
        Container kind;
        std::unordered_set<std::string> keys;  // an object's keys met so far
    };

    size_t consumed() const { return consumed_; }
    size_t number_end() const;
    void value_read(size_t end);
    bool open(Container c);
    bool close(Container c);
    Fault diagnose() const;

    std::string_view text_;
    size_t consumed_ = 0;  // bytes the parser has taken from the text
    size_t last_end_ = 0;
    Last last_ = Last::nothing;
    std::vector<Frame> frames_;
    Refusal refusal_;
};

}  // namespace mv::json
