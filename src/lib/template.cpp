// Template JSON: the compact writer, the diagnostic dump and the strict readers.
//
// The readers run nlohmann's SAX parser over the text and build the record as the events come, so
// that a key given twice, a missing field, a value of the wrong type or nesting that is too deep is
// caught exactly where it occurs. nlohmann reports no position with its events, so the input is fed
// through an iterator that remembers how far the parser has read; line and column are computed from
// that byte offset.
#include "template.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "core_types.hpp"

namespace mv {

namespace {

// Fields are indexed 0 to 12 in kFieldNames order. The index is both the position of a value in an
// array-form record and the bit for that field in Frame::seen, so all 13 fields fit in one
// uint32_t mask.
constexpr int kFieldCount = 13;
// Indices 3, 10 and 11 are the only non-text fields. Every other index holds a string (see
// is_text_field).
constexpr int kIsUser = 3;
constexpr int kCreatedAt = 10;
constexpr int kShownTs = 11;
// start_container counts every open container against this limit, including skipped ones, so the
// 129th nested bracket fails.
constexpr int kMaxDepth = 128;

// to_json writes keys in this order. The reader takes object keys in any order, but an array-form
// record must give its 13 values in this order.
constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "id",          "user_id", "group_name", "is_user",    "placeholder", "prefix",  "name",
    "description", "body",    "doc",        "created_at", "shown_ts",    "metadata"};

// ---------------------------------------------------------------------------------------------
// Writing

void append_json_string(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    out.push_back('"');
    // Bytes that need no escape are copied in runs rather than one at a time. run is the first
    // byte not yet appended.
    size_t run = 0;  // start of the pending unescaped run
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Bytes 0x80 and above pass through unchanged, so UTF-8 is written as is. Only C0
        // controls, the quote and the backslash are escaped.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Flush the pending run before writing the escape, then restart the run after the escaped
        // byte.
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\t':
                out.append("\\t");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\f':
                out.append("\\f");
                break;
            case '\r':
                out.append("\\r");
                break;
            default:
                out.append("\\u00");
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0x0F]);
        }
    }
    // The tail after the last escaped byte, which is the whole string when nothing needed
    // escaping.
    out.append(s.data() + run, s.size() - run);
    out.push_back('"');
}

void append_int(std::string& out, int64_t v) {
    char buf[24];
    // 24 bytes hold the longest int64, "-9223372036854775808" (20 chars). to_chars cannot run out
    // of room, so res.ptr is used without checking res.ec.
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// The key is written without escaping; callers pass only fixed field names.
void append_key(std::string& out, std::string_view key) {
    out.push_back('"');
    out.append(key);
    out.append("\":");
}

// Writes "key":"value" followed by a comma. The caller writing the last field of an object writes
// its own closing instead.
void append_text_field(std::string& out, std::string_view key, std::string_view value) {
    append_key(out, key);
    append_json_string(out, value);
    out.push_back(',');
}

// The ten fields both record forms share, up to `description`, with a trailing comma.
template <typename R>
void append_head(std::string& out, const R& t) {
    // is_user is written as a bare true/false literal. Every other head field is a quoted string.
    out.push_back('{');
    append_text_field(out, "id", t.id);
    append_text_field(out, "user_id", t.user_id);
    append_text_field(out, "group_name", t.group_name);
    append_key(out, "is_user");
    out.append(t.is_user ? "true," : "false,");
    append_text_field(out, "placeholder", t.placeholder);
    append_text_field(out, "prefix", t.prefix);
    append_text_field(out, "name", t.name);
    append_text_field(out, "description", t.description);
}

// Numbers are unquoted, and no comma follows shown_ts, so the summary form can close its object
// right after it.
void append_times(std::string& out, int64_t created_at, int64_t shown_ts) {
    append_key(out, "created_at");
    append_int(out, created_at);
    out.push_back(',');
    append_key(out, "shown_ts");
    append_int(out, shown_ts);
}

// Full order is head, body, doc, times, metadata, the same as kFieldNames. metadata is written as
// a JSON string, not spliced in as raw JSON.
void append_record(std::string& out, const Template& t) {
    append_head(out, t);
    append_text_field(out, "body", t.body);
    append_text_field(out, "doc", t.doc);
    append_times(out, t.created_at, t.shown_ts);
    out.push_back(',');
    append_key(out, "metadata");
    append_json_string(out, t.metadata);
    out.push_back('}');
}

// The summary closes after shown_ts and has only 10 keys. read_template would reject it with
// "missing field `body`", the first absent field in index order.
void append_record(std::string& out, const TemplateSummary& t) {
    append_head(out, t);
    append_times(out, t.created_at, t.shown_ts);
    out.push_back('}');
}

template <typename R>
std::string list_to_json(const std::vector<R>& list) {
    std::string out;
    // The reservation is only an estimate of about 256 bytes per record; the string grows past it
    // when needed.
    out.reserve(64 + list.size() * 256);
    out.push_back('[');
    for (size_t i = 0; i < list.size(); ++i) {
        // Commas go only between records, so an empty list gives "[]".
        if (i > 0) out.push_back(',');
        append_record(out, list[i]);
    }
    out.push_back(']');
    return out;
}

// A text as a quoted literal for messages and the dump: quotes, backslashes and control
// characters escaped, everything else as it is.
std::string debug_quoted(std::string_view s) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back('"');
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        unsigned code = 0;
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
            code = static_cast<unsigned char>(s[i + 1]);  // C1 control
            ++i;
        } else if (c == '"') {
            out.append("\\\"");
            continue;
        } else if (c == '\\') {
            out.append("\\\\");
            continue;
        } else if (c == '\n') {
            out.append("\\n");
            continue;
        } else if (c == '\r') {
            out.append("\\r");
            continue;
        } else if (c == '\t') {
            out.append("\\t");
            continue;
        } else if (c == 0) {
            out.append("\\0");
            continue;
        } else if (c < 0x20 || c == 0x7F) {
            code = c;
        } else {
            out.push_back(static_cast<char>(c));
            continue;
        }
        out.append("\\u{");
        if (code >= 0x10) out.push_back(hex[code >> 4]);
        out.push_back(hex[code & 0x0F]);
        out.push_back('}');
    }
    out.push_back('"');
    return out;
}

// ---------------------------------------------------------------------------------------------
// Reading

// Shortest text that reads back as the same double, in the plain-or-exponent style of the
// messages ("1.5", "1.0", "1e20", "1.2345e-7").
std::string format_float(double v) {
    // v != v holds only for NaN.
    if (!std::isfinite(v)) return v != v ? "NaN" : (v < 0 ? "-inf" : "inf");
    std::string out;
    // signbit is also true for -0.0, which therefore prints as "-0.0".
    if (std::signbit(v)) {
        out.push_back('-');
        v = -v;
    }
    if (v == 0) return out + "0.0";
    char buf[64];
    // Scientific form without a precision gives the shortest digits that round-trip, e.g. 1234.5
    // becomes "1.2345e+03".
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    const size_t e = sci.find('e');
    std::string digits;
    // Collect the significant digits without the point: "1.2345e+03" gives "12345".
    for (char ch : sci.substr(0, e))
        if (ch != '.') digits.push_back(ch);
    int exp10 = 0;
    // The '+' of the exponent is skipped because from_chars for integers accepts a leading '-' but
    // not '+'.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exp10);
    const int len = static_cast<int>(digits.size());
    // For 1234.5: len 5 and exp10 3 give k = -1 and kk = 4, so kk always equals exp10 + 1.
    const int k = exp10 - len + 1;  // value = digits * 10^k
    const int kk = len + k;         // position of the decimal point
    // Integers with up to 16 digits before the point: 1e15 gives digits "1", k 15, kk 16, so "1"
    // plus 15 zeros plus ".0". 1e20 has kk 21 and takes the exponent branch, giving "1e20".
    if (k >= 0 && kk <= 16) {
        out += digits;
        out.append(static_cast<size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        out += digits.substr(0, kk);
        out.push_back('.');
        out += digits.substr(kk);
    } else if (kk > -5 && kk <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-kk), '0');
        out += digits;
    } else {
        // Exponent form, where kk - 1 is exp10 again: 1.2345e-7 gives digits "12345", kk -6, so
        // "1.2345e-7".
        out.push_back(digits[0]);
        if (len > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out.push_back('e');
        out += std::to_string(kk - 1);
    }
    return out;
}

// An input iterator that publishes how far the parser has read.
struct TrackingIter {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // Current position of the parser in the input.
    const char* p = nullptr;
    // Points at the reader's read_to_. Every increment stores the new position there, so the SAX
    // callbacks learn through consumed() how far the parser's iterator has advanced.
    const char** read_to = nullptr;

    reference operator*() const { return *p; }
    TrackingIter& operator++() {
        ++p;
        *read_to = p;
        return *this;
    }
    TrackingIter operator++(int) {
        TrackingIter old = *this;
        ++*this;
        return old;
    }
    // Equality compares positions only. The parser compares its iterator with last to find the end
    // of the text.
    friend bool operator==(const TrackingIter& a, const TrackingIter& b) { return a.p == b.p; }
};

// The four whitespace characters JSON allows.
bool is_ws(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Characters that can occur in a JSON number token. They tell whether the last character read
// still belongs to a number.
bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

using json = nlohmann::json;

// Fills rec_ straight from the parser's events, with one Frame per open container on stack_. The
// first fail() records error_ and returns false, which stops sax_parse. Use: construct, run(),
// then take_record() or take_list().
class TemplateReader final : public nlohmann::json_sax<json> {
  public:
    TemplateReader(std::string_view input, bool list) : input_(input), list_mode_(list) {
        read_to_ = input_.data();
    }

    bool run() {
        // nlohmann skips a leading byte order mark; a JSON text here starts with its value.
        if (input_.substr(0, 3) == "\xEF\xBB\xBF") return fail("expected value", 1);
        TrackingIter first{input_.data(), &read_to_};
        TrackingIter last{input_.data() + input_.size(), &read_to_};
        // strict=true makes the parser reject text after the first complete value, and
        // ignore_comments=false makes comments a syntax error.
        const bool ok = json::sax_parse(first, last, this, nlohmann::json::input_format_t::json,
                                        /*strict=*/true, /*ignore_comments=*/false);
        // Success needs three things: the parser's result, no message of our own, and done_, which
        // value_done sets only when the top-level value closes.
        if (ok && error_.empty() && done_) return true;
        // If parsing stopped without any message recorded, the text is reported as ending inside a
        // value at the current read position.
        if (error_.empty()) fail("EOF while parsing a value", consumed());
        return false;
    }

    // Moves the record out; meaningful once, after run() succeeded.
    Template take_record() { return std::move(rec_); }
    std::vector<Template> take_list() { return std::move(list_); }
    const std::string& error() const { return error_; }

    // --- SAX events

    bool null() override { return scalar("null", Kind::Null); }
    bool boolean(bool v) override {
        // is_user is the only boolean field. A boolean anywhere else goes through scalar, where it
        // is skipped under an unknown key or reported as a type error.
        if (auto f = field_slot(); f == kIsUser) {
            rec_.is_user = v;
            // For booleans, strings and closing brackets, consumed() already ends at the value's
            // last character; only numbers need number_end().
            return value_done(consumed());
        }
        return scalar(v ? "boolean `true`" : "boolean `false`", Kind::Bool);
    }
    bool number_integer(number_integer_t v) override { return integer(v); }
    bool number_unsigned(number_unsigned_t v) override {
        // Values above the int64 maximum arrive only through this unsigned callback. The timestamp
        // fields reject them with an i64 message, and anywhere else they are described as an
        // integer.
        if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            if (const int f = field_slot(); f == kCreatedAt || f == kShownTs) {
                return fail("invalid value: integer `" + std::to_string(v) + "`, expected i64",
                            number_end());
            }
            return scalar([v] { return "integer `" + std::to_string(v) + "`"; }, Kind::Number);
        }
        // In-range values take the same path as signed ones.
        return integer(static_cast<int64_t>(v));
    }
    bool number_float(number_float_t v, const string_t&) override {
        if (!std::isfinite(v)) return fail("number out of range", number_end());
        // A float is never accepted for any field, not even the timestamps. The description lambda
        // runs only if an error is reported.
        return scalar([v] { return "floating point `" + format_float(v) + "`"; }, Kind::Number);
    }
    bool string(string_t& v) override {
        const int f = field_slot();
        if (f >= 0 && is_text_field(f)) {
            // The parser's buffer is moved into the field instead of copied.
            text_field(f) = std::move(v);
            return value_done(consumed());
        }
        return scalar([&v] { return "string " + debug_quoted(v); }, Kind::String);
    }
    bool binary(binary_t&) override { return scalar("bytes", Kind::Other); }  // not in JSON

    // Both go through start_container, which decides from want() whether the container is a
    // record, the outer list or skipped.
    bool start_object(std::size_t) override { return start_container(true); }
    bool start_array(std::size_t) override { return start_container(false); }

    bool key(string_t& k) override {
        Frame& top = stack_.back();
        // Keys matter only directly inside a record object; keys of skipped objects are ignored.
        if (top.kind != Frame::RecordObj) return true;
        // An unknown key leaves field at -1, so its value, however deeply nested, is skipped.
        top.field = -1;
        for (int i = 0; i < kFieldCount; ++i) {
            if (kFieldNames[i] == k) {
                // Bit i is set the first time a field is seen. A second occurrence fails at the
                // point where the parser finished reading the repeated key.
                if (top.seen & (1u << i)) {
                    return fail("duplicate field `" + std::string(kFieldNames[i]) + "`",
                                consumed());
                }
                top.seen |= 1u << i;
                top.field = i;
                break;
            }
        }
        return true;
    }

    bool end_object() override {
        // depth_ counts every open container, so it is decremented on every close.
        --depth_;
        // The frame is copied before popping because deliver_record and value_done then act on the
        // enclosing frame.
        const Frame top = stack_.back();
        stack_.pop_back();
        if (top.kind == Frame::RecordObj) {
            // The first absent field in index order is reported: an object lacking both body and
            // doc reports body.
            for (int i = 0; i < kFieldCount; ++i) {
                if (!(top.seen & (1u << i))) {
                    return fail("missing field `" + std::string(kFieldNames[i]) + "`", consumed());
                }
            }
            // The record goes into list_ only inside the outer list. At top level it stays in rec_
            // for take_record.
            deliver_record();
        }
        // The closed object then counts as one value of its parent, such as a skipped field or a
        // list element.
        return value_done(consumed());
    }

    bool end_array() override {
        --depth_;
        const Frame top = stack_.back();
        stack_.pop_back();
        if (top.kind == Frame::RecordArr) {
            // Fewer than 13 values fail at the closing bracket, e.g. "invalid length 12, ...".
            // Extra values are caught earlier, as TooMany, when the 14th begins.
            if (top.count < kFieldCount) {
                return fail("invalid length " + std::to_string(top.count) +
                                ", expected struct Template with 13 elements",
                            consumed());
            }
            deliver_record();
        }
        return value_done(consumed());
    }

    // The parser calls this for lexer and syntax errors. Its messages are translated into this
    // reader's wording by matching substrings of ex.what().
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        // A message of our own is already recorded, so it is kept.
        if (!error_.empty()) return false;
        // Once the top-level value is complete, anything the parser objects to is extra text after
        // it.
        if (done_) return trailing(end_pos_);
        const std::string_view what = ex.what();
        const size_t pos = consumed();
        const bool at_eof = pos >= input_.size();
        auto has = [&](std::string_view part) { return what.find(part) != std::string_view::npos; };
        std::string msg;
        if (has("number overflow")) {
            msg = "number out of range";
        } else if (has("last read:")) {  // the lexer refused the token
            const std::string word = word_before(pos);
            if (has("missing closing quote")) {
                msg = "EOF while parsing a string";
            } else if (has("control character")) {
                msg = "control character (\\u0000-\\u001F) found while parsing a string";
            } else if (has("surrogate U+D800..U+DBFF")) {
                msg = "lone leading surrogate in hex escape";
            } else if (has("surrogate U+DC00..U+DFFF") || has("ill-formed UTF-8")) {
                msg = "invalid unicode code point";
            } else if (has("after backslash") || has("4 hex digits")) {
                msg = "invalid escape";
            } else if (at_eof && ends_in_word(pos) && cut_short(word)) {
                msg = "EOF while parsing a value";
            } else if (has("invalid number")) {
                msg = "invalid number";
            } else if (!word.empty() && (word[0] == 't' || word[0] == 'f' || word[0] == 'n')) {
                msg = "expected ident";
            } else {
                msg = "expected value";
            }
        } else if (has("unexpected end of input")) {
            if (has("while parsing object")) {
                msg = "EOF while parsing an object";
            } else if (has("while parsing array")) {
                msg = "EOF while parsing a list";
            } else {
                msg = "EOF while parsing a value";
            }
        } else if (has("while parsing object key")) {
            // A key was expected but a closing brace came, right after a comma: {"id":"a",} gives
            // "trailing comma".
            msg = after_comma(pos) ? "trailing comma" : "key must be a string";
        } else if (has("while parsing object separator")) {
            msg = "expected `:`";
        } else if (has("while parsing object")) {
            msg = "expected `,` or `}`";
        } else if (has("while parsing array")) {
            msg = "expected `,` or `]`";
        } else {
            // The same check for arrays, as in [1,].
            msg = after_comma(pos) ? "trailing comma" : "expected value";
        }
        return fail(msg, pos);
    }

  private:
    // What the next value must be: Struct is a record, Seq is the outer array of
    // read_template_list, Field is a typed value for a known field, TooMany is a 14th array
    // element, and Skip accepts anything.
    enum class Want { Struct, Seq, Field, TooMany, Skip };
    // Only Number changes behaviour, by selecting number_end() for the error position.
    enum class Kind { Null, Bool, Number, String, Other };

    struct Frame {
        enum K { RecordObj, RecordArr, List, Skip } kind;
        int field = -1;       // RecordObj: field of the pending value, -1 to skip it
        int count = 0;        // RecordArr: values read so far
        uint32_t seen = 0;    // RecordObj: fields met
        size_t last_end = 0;  // RecordArr: where the last value ended
    };

    // Number of bytes the parser has advanced past, counted from the start of the input.
    size_t consumed() const { return static_cast<size_t>(read_to_ - input_.data()); }

    // After a number the parser has read one character past it (unless the text ended).
    size_t number_end() const {
        // To see that a number has ended, the parser reads one character past it, e.g. the comma
        // in "12,". Stepping back one gives the number's end. When the text ends right after the
        // number, the last character is a digit and nothing is stepped back.
        size_t pos = consumed();
        if (pos > 0 && !is_number_char(input_[pos - 1])) --pos;
        return pos;
    }

    Want want() const {
        if (stack_.empty()) return list_mode_ ? Want::Seq : Want::Struct;
        const Frame& top = stack_.back();
        switch (top.kind) {
            // Each element of the outer list must be a record.
            case Frame::List:
                return Want::Struct;
            case Frame::RecordObj:
                return top.field >= 0 ? Want::Field : Want::Skip;
            case Frame::RecordArr:
                // In an array record, the count of values read so far is the index of the next
                // field.
                return top.count < kFieldCount ? Want::Field : Want::TooMany;
            default:
                return Want::Skip;
        }
    }

    // The field the next value fills, or -1.
    int field_slot() const {
        // Mirrors want() but yields the field index. It is -1 at top level, in List and Skip
        // frames, under unknown keys and past the 13th array value.
        if (stack_.empty()) return -1;
        const Frame& top = stack_.back();
        if (top.kind == Frame::RecordObj) return top.field;
        if (top.kind == Frame::RecordArr && top.count < kFieldCount) return top.count;
        return -1;
    }

    static bool is_text_field(int f) { return f != kIsUser && f != kCreatedAt && f != kShownTs; }

    static const char* expected_for_field(int f) {
        if (f == kIsUser) return "a boolean";
        if (f == kCreatedAt || f == kShownTs) return "i64";
        return "a string";
    }

    // Only text-field indices may be passed; 3, 10 and 11 have no case, and the default is
    // metadata (index 12).
    std::string& text_field(int f) {
        switch (f) {
            case 0:
                return rec_.id;
            case 1:
                return rec_.user_id;
            case 2:
                return rec_.group_name;
            case 4:
                return rec_.placeholder;
            case 5:
                return rec_.prefix;
            case 6:
                return rec_.name;
            case 7:
                return rec_.description;
            case 8:
                return rec_.body;
            case 9:
                return rec_.doc;
            default:
                return rec_.metadata;
        }
    }

    bool integer(int64_t v) {
        const int f = field_slot();
        // Only the two timestamp fields accept an integer.
        if (f == kCreatedAt || f == kShownTs) {
            (f == kCreatedAt ? rec_.created_at : rec_.shown_ts) = v;
            return value_done(number_end());
        }
        return scalar([v] { return "integer `" + std::to_string(v) + "`"; }, Kind::Number);
    }

    // A scalar that no field takes here: skipped, or the error for what was expected. The
    // description of the value is only made for an error.
    bool scalar(const char* unexpected, Kind kind) {
        // Wraps the fixed text in a lambda so both overloads share one path.
        return scalar([unexpected] { return std::string(unexpected); }, kind);
    }
    template <typename Describe>
    bool scalar(Describe&& describe, Kind kind) {
        const size_t end = kind == Kind::Number ? number_end() : consumed();
        switch (want()) {
            case Want::Skip:
                return value_done(end);
            case Want::Struct:
                return invalid_type(describe(), "struct Template", end);
            case Want::Seq:
                return invalid_type(describe(), "a sequence", end);
            case Want::TooMany:
                // TooMany does not use the description; its error is "trailing characters".
                return trailing_value();
            case Want::Field:
                // For example, the integer 5 under "name" gives "invalid type: integer `5`,
                // expected a string".
                return invalid_type(describe(), expected_for_field(field_slot()), end);
        }
        return false;
    }

    bool start_container(bool object) {
        // depth_ is incremented before the check and decremented in end_object/end_array.
        if (++depth_ > kMaxDepth) return fail("recursion limit exceeded", consumed());
        // An unexpected container is reported where it starts, before its bracket.
        const size_t before = consumed() - 1;
        const char* what = object ? "map" : "sequence";
        switch (want()) {
            case Want::Skip:
                stack_.push_back({Frame::Skip});
                return true;
            case Want::Struct:
                // Each record starts from a default Template, so fields of the previous list
                // element do not carry over.
                rec_ = Template{};
                // A record may be an object with keys, or an array of 13 values in field order.
                stack_.push_back({object ? Frame::RecordObj : Frame::RecordArr});
                return true;
            case Want::Seq:
                // read_template_list accepts only an array at top level.
                if (object) return invalid_type(what, "a sequence", before);
                stack_.push_back({Frame::List});
                return true;
            case Want::Field:
                return invalid_type(what, expected_for_field(field_slot()), before);
            case Want::TooMany:
                return trailing_value();
        }
        return false;
    }

    // Marks a value complete in its parent. At top level it sets done_ and keeps the end for
    // trailing-text reports. In an object it clears the pending field, and in an array it advances
    // to the next index.
    bool value_done(size_t end) {
        if (stack_.empty()) {
            done_ = true;
            end_pos_ = end;
            return true;
        }
        Frame& top = stack_.back();
        if (top.kind == Frame::RecordObj) {
            top.field = -1;
        } else if (top.kind == Frame::RecordArr) {
            ++top.count;
            top.last_end = end;
        }
        return true;
    }

    void deliver_record() {
        if (!stack_.empty() && stack_.back().kind == Frame::List) list_.push_back(std::move(rec_));
    }

    bool invalid_type(const std::string& unexpected, const char* expected, size_t pos) {
        // For example, "invalid type: map, expected a sequence".
        return fail("invalid type: " + unexpected + ", expected " + expected, pos);
    }

    // A value after the 13th of an array record: reported at the value's first character.
    bool trailing_value() { return trailing(stack_.back().last_end); }

    bool trailing(size_t from) {
        // Skips whitespace and, inside an array record only (not after the finished top-level
        // value), one comma and the whitespace after it. The position reported is one past the
        // first extra character, clamped to the end of the input.
        size_t i = from;
        while (i < input_.size() && is_ws(input_[i])) ++i;
        if (i < input_.size() && input_[i] == ',' && !done_) {
            ++i;
            while (i < input_.size() && is_ws(input_[i])) ++i;
        }
        return fail("trailing characters", std::min(i + 1, input_.size()));
    }

    // Whether a refused literal or number was only cut short by the end of the text.
    static bool cut_short(const std::string& token) {
        // An empty token counts as cut short.
        if (token.empty()) return true;
        for (std::string_view lit : {"true", "false", "null"}) {
            // A proper prefix of a literal, such as "fal", was cut short.
            if (token.size() < lit.size() && lit.substr(0, token.size()) == token) return true;
        }
        const char last = token.back();
        // A number ending in a sign, a point or an exponent marker still lacked its digits, as in
        // "1." or "2e-".
        return last == '-' || last == '+' || last == '.' || last == 'e' || last == 'E';
    }

    // Whether the refused closing bracket just read follows a comma.
    bool after_comma(size_t pos) const {
        // pos - 1 is the refused character, and only a closing bracket qualifies. The walk then
        // steps back over whitespace looking for a comma.
        if (pos == 0 || (input_[pos - 1] != ']' && input_[pos - 1] != '}')) return false;
        size_t i = pos - 1;
        while (i > 0 && is_ws(input_[i - 1])) --i;
        return i > 0 && input_[i - 1] == ',';
    }

    static bool word_char(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_number_char(c);
    }
    bool ends_in_word(size_t pos) const { return pos > 0 && word_char(input_[pos - 1]); }

    // The literal or number the lexer was reading when it stopped at pos.
    std::string word_before(size_t pos) const {
        size_t end = std::min(pos, input_.size());
        // The character where the lexer stopped is dropped if it is not a word character, then
        // letters and number characters are collected backwards. So if pos is just past a ']' that
        // follows tru, the word is "tru".
        if (end > 0 && !word_char(input_[end - 1])) --end;
        size_t start = end;
        while (start > 0 && word_char(input_[start - 1])) --start;
        return std::string(input_.substr(start, end - start));
    }

    bool fail(const std::string& message, size_t pos) {
        // Only the first error is kept; later calls return false without overwriting it.
        if (!error_.empty()) return false;
        pos = std::min(pos, input_.size());
        size_t line = 1;
        size_t line_start = 0;
        for (size_t i = 0; i < pos; ++i) {
            if (input_[i] == '\n') {
                ++line;
                line_start = i + 1;
            }
        }
        error_ = message + " at line " + std::to_string(line) + " column " +
                 std::to_string(pos - line_start);
        return false;
    }

    // A view of the caller's text, which must outlive the reader.
    std::string_view input_;
    bool list_mode_;
    // Written by TrackingIter on every increment.
    const char* read_to_;
    std::vector<Frame> stack_;
    int depth_ = 0;
    bool done_ = false;
    // End of the top-level value, used to locate trailing text.
    size_t end_pos_ = 0;
    // The record being filled; reset when each record starts.
    Template rec_;
    std::vector<Template> list_;
    std::string error_;
};

}  // namespace

std::string to_json(const Template& t) {
    std::string out;
    // Reserved from the sizes of body and doc, the fields most likely to be long.
    out.reserve(256 + t.body.size() + t.doc.size());
    append_record(out, t);
    return out;
}

std::string to_json(const std::vector<Template>& list) {
    return list_to_json(list);
}

std::string to_json(const TemplateSummary& t) {
    std::string out;
    append_record(out, t);
    return out;
}

std::string to_json(const std::vector<TemplateSummary>& list) {
    return list_to_json(list);
}

std::string json_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_json_string(out, text);
    return out;
}

std::string dump(const Template& t) {
    std::string out = "Template {\n";
    // Text fields go through debug_quoted so control characters stay visible; booleans and numbers
    // are written bare.
    auto text = [&](std::string_view name, std::string_view value) {
        out += "    ";
        out += name;
        out += ": ";
        out += debug_quoted(value);
        out += ",\n";
    };
    auto plain = [&](std::string_view name, const std::string& value) {
        out += "    ";
        out += name;
        out += ": ";
        out += value;
        out += ",\n";
    };
    text("id", t.id);
    text("user_id", t.user_id);
    text("group_name", t.group_name);
    plain("is_user", t.is_user ? "true" : "false");
    text("placeholder", t.placeholder);
    text("prefix", t.prefix);
    text("name", t.name);
    text("description", t.description);
    plain("body", length_tag(t.body));  // snippets can hold secrets: lengths only
    plain("doc", length_tag(t.doc));
    plain("created_at", std::to_string(t.created_at));
    plain("shown_ts", std::to_string(t.shown_ts));
    text("metadata", t.metadata);
    out += "}";
    return out;
}

// error may be null, in which case the message is dropped. An array-form record is accepted as
// well as an object.
std::optional<Template> read_template(std::string_view json_text, std::string* error) {
    TemplateReader reader(json_text, /*list=*/false);
    if (!reader.run()) {
        if (error != nullptr) *error = reader.error();
        return std::nullopt;
    }
    return reader.take_record();
}

std::optional<std::vector<Template>> read_template_list(std::string_view json_text,
                                                        std::string* error) {
    // Only a top-level array of records is accepted, each in object or array form. An empty array
    // gives an empty vector.
    TemplateReader reader(json_text, /*list=*/true);
    if (!reader.run()) {
        if (error != nullptr) *error = reader.error();
        return std::nullopt;
    }
    return reader.take_list();
}

}  // namespace mv
