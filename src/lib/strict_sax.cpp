/*
 * Reads a JSON text through nlohmann's SAX parser, handing it CountingIter so that each event
 * knows how many bytes have been taken. Each event stores in last_end_ where its token ended and
 * in last_ what kind of token it was. frames_ holds one entry per open container, with the keys
 * met so far; the derived reader's on_* hooks run only after this bookkeeping. When the parser
 * stops on a syntax error, diagnose turns the last event and the innermost container into an
 * Expect, and Rescan reads the text again from last_end_ to name the Fault. message and position
 * then turn the Refusal into text.
 */
#include "strict_sax.hpp"

#include <charconv>
#include <cmath>
#include <iterator>

#include "base/escape.hpp"
#include "base/utf8.hpp"

namespace mv::json {
namespace {

// An input iterator that counts how far the parser has read, so that every event and every
// refusal has a position.
struct CountingIter {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // count points at a counter outside the iterator, so every copy the parser makes advances the
    // same total.
    const char* p = nullptr;
    size_t* count = nullptr;

    reference operator*() const { return *p; }
    CountingIter& operator++() {
        ++p;
        ++*count;
        return *this;
    }
    CountingIter operator++(int) {
        CountingIter before = *this;
        ++*this;
        return before;
    }
    // Only the position is compared, so the end iterator matches whatever its count pointer.
    friend bool operator==(const CountingIter& a, const CountingIter& b) { return a.p == b.p; }
};

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool is_ws(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What the parser expected where it stopped, as the events so far tell it.
enum class Expect { value, first_key, colon, comma_or_brace, comma_or_bracket };

// The token the parser refused, read again by the rules of JSON to name its fault. Lexical faults
// in the token come first, whatever the grammar expected there; a well-formed token in the wrong
// place is the grammar's fault.
class Rescan {
  public:
    // Keeps only a view, so the text must outlive the scanner; n_ caches its length.
    explicit Rescan(std::string_view text) : t_(text), n_(text.size()) {}

    Fault after(size_t from, Expect expect) const {
        // from is where the last accepted token ended, so the refused token is the first one after
        // the whitespace. Example: in {"a":} the last event is a key, the colon is found, and
        // value() meets '}', a well-formed structural byte, so the fault is expected_value.
        const size_t i = skip_ws(from);
        switch (expect) {
            case Expect::value:
                return value(i, false);
            case Expect::first_key:
                return key(i, false);
            case Expect::colon:
                if (i < n_ && t_[i] == ':') return value(skip_ws(i + 1), false);
                return misplaced(i, Fault::eof_object, Fault::expected_colon);
            case Expect::comma_or_brace:
                if (i < n_ && t_[i] == ',') return key(skip_ws(i + 1), true);
                return misplaced(i, Fault::eof_object, Fault::expected_comma_or_brace);
            case Expect::comma_or_bracket:
                if (i < n_ && t_[i] == ',') return value(skip_ws(i + 1), true);
                return misplaced(i, Fault::eof_list, Fault::expected_comma_or_bracket);
        }
        return Fault::expected_value;
    }

    size_t skip_ws(size_t i) const {
        while (i < n_ && is_ws(t_[i])) ++i;
        return i;
    }

    // The end of the well-formed number starting at i.
    size_t number_end(size_t i) const {
        // i must index a '-' or a digit, because number() reads t_[i] before any bounds check.
        size_t end = i;
        number(end);
        return end;
    }

  private:
    bool closing(size_t i) const { return i < n_ && (t_[i] == ']' || t_[i] == '}'); }

    Fault value(size_t i, bool after_comma) const {
        // A comma followed straight by a closing bracket, as in [1,], is a trailing comma
        // whichever bracket it is.
        if (after_comma && closing(i)) return Fault::trailing_comma;
        if (i < n_ && (t_[i] == '-' || is_digit(t_[i]))) {
            // A well-formed number where a value belongs is refused only when it is too large.
            size_t end = i;
            const Fault f = number(end);
            return f == Fault::none ? Fault::number_out_of_range : f;
        }
        return misplaced(i, Fault::eof_value, Fault::expected_value);
    }

    Fault key(size_t i, bool after_comma) const {
        // Example: {"a":1,} gives trailing_comma, while {1:2} reaches misplaced with a well-formed
        // number and so gives key_must_be_string.
        if (after_comma && closing(i)) return Fault::trailing_comma;
        return misplaced(i, Fault::eof_object, Fault::key_must_be_string);
    }

    // The token at i: its own fault, or `wrong_place` when it is well formed.
    Fault misplaced(size_t i, Fault at_end, Fault wrong_place) const {
        // Example: [tru] is refused by literal() as expected_ident even though a value was
        // expected. Only a well-formed token, or a bracket, comma or colon, falls through to
        // wrong_place.
        if (i >= n_) return at_end;
        const char c = t_[i];
        Fault f = Fault::none;
        if (c == '"') {
            f = string(i + 1);
        } else if (c == '-' || is_digit(c)) {
            size_t end = i;
            f = number(end);
        } else if (c == 't' || c == 'f' || c == 'n') {
            f = literal(i);
        } else if (c != '{' && c != '[' && c != '}' && c != ']' && c != ',' && c != ':') {
            return Fault::expected_value;  // no token starts with this byte
        }
        return f == Fault::none ? wrong_place : f;
    }

    Fault literal(size_t i) const {
        // The first byte already matched, so the loop starts at the second one: "tr" at the end of
        // the text gives eof_value, and "trUe" gives expected_ident.
        const std::string_view word = t_[i] == 't' ? "true" : t_[i] == 'f' ? "false" : "null";
        for (size_t k = 1; k < word.size(); ++k) {
            if (i + k >= n_) return Fault::eof_value;
            if (t_[i + k] != word[k]) return Fault::expected_ident;
        }
        return Fault::none;
    }

    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?; i moves to the number's end.
    Fault number(size_t& i) const {
        // digits() gives eof_value when the text ends where a digit is required, as after "1." or
        // "-", and invalid_number for any other byte there, as in "1.x".
        auto digits = [&]() -> Fault {
            if (i >= n_) return Fault::eof_value;
            if (!is_digit(t_[i])) return Fault::invalid_number;
            while (i < n_ && is_digit(t_[i])) ++i;
            return Fault::none;
        };
        if (t_[i] == '-') ++i;
        // A leading zero ends the integer part, so in "01" the number is "0" and the "1" is left
        // for the caller to judge.
        if (i < n_ && t_[i] == '0') {
            ++i;
        } else if (const Fault f = digits(); f != Fault::none) {
            return f;
        }
        if (i < n_ && t_[i] == '.') {
            ++i;
            if (const Fault f = digits(); f != Fault::none) return f;
        }
        if (i < n_ && (t_[i] == 'e' || t_[i] == 'E')) {
            ++i;
            if (i < n_ && (t_[i] == '+' || t_[i] == '-')) ++i;
            if (const Fault f = digits(); f != Fault::none) return f;
        }
        return Fault::none;
    }

    // The string whose opening quote is just before i.
    Fault string(size_t i) const {
        // i stops at the first unescaped closing quote. A raw byte below 0x20 is refused, and a
        // byte from 0x80 up must start a sequence that utf8::first_character calls well formed.
        while (true) {
            if (i >= n_) return Fault::eof_string;
            const auto c = static_cast<unsigned char>(t_[i]);
            if (c == '"') return Fault::none;
            if (c == '\\') {
                if (const Fault f = escape(i); f != Fault::none) return f;
            } else if (c < 0x20) {
                return Fault::control_character;
            } else if (c < 0x80) {
                ++i;
            } else if (!utf8_sequence(i)) {
                return Fault::invalid_utf8;
            }
        }
    }

    // The escape at i (a backslash); i moves past it.
    Fault escape(size_t& i) const {
        // A backslash as the last byte of the text is an invalid escape.
        if (i + 1 >= n_) return Fault::invalid_escape;
        const char e = t_[i + 1];
        if (e != 'u') {
            if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                return Fault::invalid_escape;
            }
            i += 2;
            return Fault::none;
        }
        const int unit = hex4(i + 2);
        if (unit < 0) return Fault::invalid_escape;
        i += 6;
        // A trailing surrogate (DC00 to DFFF) with no leading one before it is refused as a code
        // point; a unit outside D800 to DBFF stands alone and is accepted.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return Fault::invalid_code_point;
        if (unit < 0xD800 || unit > 0xDBFF) return Fault::none;
        if (i + 1 >= n_ || t_[i] != '\\' || t_[i + 1] != 'u') return Fault::lone_leading_surrogate;
        const int low = hex4(i + 2);
        if (low < 0) return Fault::invalid_escape;
        if (low < 0xDC00 || low > 0xDFFF) return Fault::lone_leading_surrogate;
        i += 6;
        return Fault::none;
    }

    int hex4(size_t i) const {
        // Returns -1 when fewer than four bytes remain or one of them is not hex. OR-ing with 0x20
        // lowers an ASCII letter, so 'A' to 'F' count as 'a' to 'f': "1A2b" gives 1*4096 + 10*256
        // + 2*16 + 11 = 6699.
        if (i + 4 > n_) return -1;
        int v = 0;
        for (size_t k = i; k < i + 4; ++k) {
            if (!is_hex(t_[k])) return -1;
            v = v * 16 + (is_digit(t_[k]) ? t_[k] - '0' : (t_[k] | 0x20) - 'a' + 10);
        }
        return v;
    }

    // One well-formed UTF-8 sequence of two to four bytes at i; i moves past it.
    bool utf8_sequence(size_t& i) const {
        const utf8::Character c = utf8::first_character(t_.substr(i));
        if (!c.well_formed) return false;
        // c.size moves i past the whole sequence, so the loop in string() resumes at the next
        // character.
        i += c.size;
        return true;
    }

    std::string_view t_;
    size_t n_;
};

const char* fixed_text(Fault f) {
    switch (f) {
        case Fault::none:
            return "no error";
        case Fault::eof_value:
            return "EOF while parsing a value";
        case Fault::eof_string:
            return "EOF while parsing a string";
        case Fault::eof_object:
            return "EOF while parsing an object";
        case Fault::eof_list:
            return "EOF while parsing a list";
        case Fault::expected_value:
            return "expected value";
        case Fault::expected_ident:
            return "expected ident";
        case Fault::expected_colon:
            return "expected `:`";
        case Fault::expected_comma_or_brace:
            return "expected `,` or `}`";
        case Fault::expected_comma_or_bracket:
            return "expected `,` or `]`";
        case Fault::key_must_be_string:
            return "key must be a string";
        case Fault::trailing_comma:
            return "trailing comma";
        case Fault::trailing_characters:
            return "trailing characters";
        case Fault::invalid_number:
            return "invalid number";
        case Fault::number_out_of_range:
            return "number out of range";
        case Fault::invalid_escape:
            return "invalid escape";
        case Fault::lone_leading_surrogate:
            return "lone leading surrogate in hex escape";
        case Fault::invalid_code_point:
        case Fault::invalid_utf8:
            return "invalid unicode code point";
        case Fault::control_character:
            return "control character (\\u0000-\\u001F) found while parsing a string";
        case Fault::recursion_limit:
            return "recursion limit exceeded";
        // The five faults that carry a subject are worded by message() before it falls back here.
        default:
            return nullptr;
    }
}

// Shortest text that reads back as the same double, plain or with an exponent: "1.5", "1.0",
// "1e20", "1.2345e-7".
std::string format_float(double v) {
    // NaN is the only value unequal to itself, which is how "NaN" is told apart from the two
    // infinities.
    if (!std::isfinite(v)) return v != v ? "NaN" : (v < 0 ? "-inf" : "inf");
    std::string out;
    if (std::signbit(v)) {
        out.push_back('-');
        v = -v;
    }
    // The sign was taken off above, so negative zero gives "-0.0".
    if (v == 0) return out + "0.0";
    char buf[64];
    // With no precision given, to_chars writes the shortest digits that read back as v, in the
    // form d.ddde±XX; dropping the dot leaves the significant digits.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    const size_t e = sci.find('e');
    std::string digits;
    for (char ch : sci.substr(0, e))
        if (ch != '.') digits.push_back(ch);
    int exp10 = 0;
    // from_chars accepts no leading '+', so that byte is skipped.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exp10);
    const int len = static_cast<int>(digits.size());
    const int k = exp10 - len + 1;  // value = digits * 10^k
    const int kk = len + k;         // position of the decimal point
    // Worked cases: 1000 gives digits "1", exp10 3, k 3 and kk 4, so "1000.0". 1.5 gives "15", k
    // -1 and kk 1, so "1.5". 0.00012 gives "12", k -5 and kk -3, so "0.00012". 1e20 has kk 21 and
    // falls to the exponent form "1e20".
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
        out.push_back(digits[0]);
        if (len > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out.push_back('e');
        // kk - 1 is the exponent once the point sits after the first digit.
        out += std::to_string(kk - 1);
    }
    return out;
}

}  // namespace

std::string message(const Refusal& r) {
    switch (r.fault) {
        case Fault::duplicate_field:
            // The key as the text gave it, its control characters escaped as in a server's
            // text: the message stays one line.
            return "duplicate field `" + one_line(r.subject) + "`";
        case Fault::missing_field:
            return "missing field `" + r.subject + "`";
        case Fault::invalid_type:
            return "invalid type: " + r.subject + ", expected " + r.expected;
        case Fault::invalid_value:
            return "invalid value: " + r.subject + ", expected " + r.expected;
        case Fault::invalid_length:
            return "invalid length " + r.subject + ", expected " + r.expected;
        default:
            return fixed_text(r.fault);
    }
}

std::string position(std::string_view text, size_t offset) {
    if (offset > text.size()) offset = text.size();
    size_t line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

std::string describe_integer(int64_t v) {
    return "integer `" + std::to_string(v) + "`";
}

std::string describe_unsigned(uint64_t v) {
    return "integer `" + std::to_string(v) + "`";
}

std::string describe_float(double v) {
    return "floating point `" + format_float(v) + "`";
}

std::string describe_bool(bool v) {
    return v ? "boolean `true`" : "boolean `false`";
}

std::string describe_string(std::string_view s) {
    return "string " + quoted(s);
}

// ---------------------------------------------------------------------------------------------

bool StrictSax::read(std::string_view text, bool bom_allowed) {
    // All state is reset, so one reader can read several texts in turn. text_ keeps only a view,
    // so the text must stay alive while error() may still be called.
    text_ = text;
    consumed_ = 0;
    last_ = Last::nothing;
    frames_.clear();
    refusal_ = Refusal{};
    // The parser itself skips a byte order mark before the value.
    const bool bom = text.substr(0, kBom.size()) == kBom;
    if (bom && !bom_allowed) return refuse(Fault::expected_value, 1);
    // last_end_ starts after any byte order mark, so the later whitespace and rescan steps begin
    // at the value.
    last_end_ = bom ? kBom.size() : 0;
    CountingIter first{text.data(), &consumed_};
    CountingIter last{text.data() + text.size(), &consumed_};
    const bool ok =
        nlohmann::ordered_json::sax_parse(first, last, this, nlohmann::json::input_format_t::json,
                                          /*strict=*/true, /*ignore_comments=*/false);
    // A recorded refusal wins over the parser's own result. A false result with nothing recorded
    // is reported as an unexpected end at the bytes consumed.
    if (refusal_.fault != Fault::none) return false;
    if (!ok) return refuse(Fault::eof_value, consumed());
    // The parser takes a NUL byte for the end of the text; here it is a character like any other.
    if (Rescan(text_).skip_ws(last_end_) < text_.size()) return refuse_trailing(last_end_, false);
    return true;
}

bool StrictSax::refuse(Fault fault, size_t offset, std::string subject, std::string expected) {
    if (refusal_.fault != Fault::none) return false;
    refusal_.fault = fault;
    refusal_.subject = std::move(subject);
    refusal_.expected = std::move(expected);
    // Clamping keeps position() from counting past the end of the text.
    refusal_.offset = std::min(offset, text_.size());
    return false;
}

bool StrictSax::refuse_trailing(size_t from, bool skip_comma) {
    const Rescan scan(text_);
    size_t i = scan.skip_ws(from);
    if (skip_comma && i < text_.size() && text_[i] == ',') i = scan.skip_ws(i + 1);
    return refuse(Fault::trailing_characters, std::min(i + 1, text_.size()));
}

// The parser has read one character past a number (unless the text ended there), so the
// number's end is found from its start: the first token after the previous one.
size_t StrictSax::number_end() const {
    const Rescan scan(text_);
    // The number follows whitespace and at most one comma or colon after the previous token.
    // Example: in "[1, 23]" last_end_ is 2 after the 1, the comma at 2 and the space are skipped
    // to 4, and the number ends at 6.
    size_t i = scan.skip_ws(last_end_);
    if (i < text_.size() && (text_[i] == ',' || text_[i] == ':')) i = scan.skip_ws(i + 1);
    return scan.number_end(i);
}

void StrictSax::value_read(size_t end) {
    last_end_ = end;
    last_ = Last::value;
}

bool StrictSax::null() {
    value_read(consumed());
    return on_null();
}

bool StrictSax::boolean(bool v) {
    value_read(consumed());
    return on_boolean(v);
}

bool StrictSax::number_integer(number_integer_t v) {
    value_read(number_end());
    return on_integer(v);
}

bool StrictSax::number_unsigned(number_unsigned_t v) {
    value_read(number_end());
    return on_unsigned(v);
}

bool StrictSax::number_float(number_float_t v, const string_t&) {
    value_read(number_end());
    // A value that is not finite is refused as out of range, at the number's end.
    if (!std::isfinite(v)) return refuse(Fault::number_out_of_range, last_end_);
    return on_float(v);
}

bool StrictSax::string(string_t& v) {
    value_read(consumed());
    return on_string(v);
}

bool StrictSax::binary(binary_t&) {
    return refuse(Fault::expected_value, consumed());  // JSON text has no binary values
}

bool StrictSax::open(Container c) {
    // frames_ holds the open containers, so 128 nested opens pass and the 129th is refused.
    if (frames_.size() >= kMaxDepth) return refuse(Fault::recursion_limit, consumed());
    // last_end_ lands after the bracket, so a rescan starts inside the new container.
    last_end_ = consumed();
    last_ = Last::open;
    frames_.push_back(Frame{c, {}});
    return on_begin(c);
}

bool StrictSax::close(Container c) {
    // Popping before value_read makes the closed container count as a value of the enclosing one,
    // so a comma or that container's closing bracket is expected next.
    frames_.pop_back();
    value_read(consumed());
    return on_end(c);
}

bool StrictSax::start_object(std::size_t) {
    return open(Container::object);
}

bool StrictSax::start_array(std::size_t) {
    return open(Container::array);
}

bool StrictSax::end_object() {
    return close(Container::object);
}

bool StrictSax::end_array() {
    return close(Container::array);
}

bool StrictSax::key(string_t& k) {
    last_end_ = consumed();
    last_ = Last::key;
    // A hash set per object keeps the check linear in the size of the text.
    if (unique_key(k) && !frames_.back().keys.insert(k).second) {
        // A key that unique_key exempts is never stored, because of the short-circuit above. The
        // refusal names the key as read and points at its end.
        return refuse(Fault::duplicate_field, consumed(), k);
    }
    return on_key(k);
}

bool StrictSax::parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    if (refusal_.fault != Fault::none) return false;
    // With no container open and a value already read, the top-level value is complete, so
    // whatever stopped the parser after it, as in "1 2", is trailing.
    if (frames_.empty() && last_ == Last::value) return refuse_trailing(last_end_, false);
    return refuse(diagnose(), consumed());
}

Fault StrictSax::diagnose() const {
    // With no container open, only a value can be expected.
    Expect expect = Expect::value;
    if (!frames_.empty()) {
        const bool object = frames_.back().kind == Container::object;
        switch (last_) {
            case Last::open:
                expect = object ? Expect::first_key : Expect::value;
                break;
            case Last::key:
                expect = Expect::colon;
                break;
            case Last::value:
                // Example: [1 2] expects a comma or bracket after the 1; "2" is a well-formed
                // number, so the fault is expected_comma_or_bracket.
                expect = object ? Expect::comma_or_brace : Expect::comma_or_bracket;
                break;
            case Last::nothing:
                break;
        }
    }
    return Rescan(text_).after(last_end_, expect);
}

}  // namespace mv::json
