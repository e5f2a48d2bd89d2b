#include "strict_json.hpp"

#include <iterator>
#include <limits>
#include <unordered_set>

namespace mv::backend {
namespace {

constexpr size_t kMaxDepth = 128;

// Counts how far the parser has read, so that our own errors get a position.
struct CountingIter {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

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
    bool operator==(const CountingIter& other) const { return p == other.p; }
    bool operator!=(const CountingIter& other) const { return p != other.p; }
};

std::string position_of(std::string_view text, size_t offset) {
    if (offset > text.size()) offset = text.size();
    size_t line = 1;
    size_t column = 0;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

class DomBuilder : public nlohmann::json_sax<ojson> {
  public:
    explicit DomBuilder(const size_t* consumed) : consumed_(consumed) {}

    bool null() override { return put(ojson(nullptr)); }
    bool boolean(bool v) override { return put(ojson(v)); }
    bool number_integer(number_integer_t v) override { return put(ojson(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(ojson(v)); }
    bool number_float(number_float_t v, const string_t&) override { return put(ojson(v)); }
    bool string(string_t& v) override { return put(ojson(std::move(v))); }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) override {
        if (stack_.size() >= kMaxDepth) return fail("recursion limit exceeded");
        ojson* slot = place(ojson::object());
        if (slot == nullptr) return false;
        stack_.push_back(slot);
        keys_.emplace_back();
        return true;
    }
    bool key(string_t& k) override {
        // The object keeps its keys in order and finds them by a scan, so the keys seen are
        // also kept in a hash set: the duplicate check stays linear in the size of the input.
        if (!keys_.back().insert(k).second) return fail("duplicate field `" + k + "`");
        pending_key_ = std::move(k);
        return true;
    }
    bool end_object() override {
        stack_.pop_back();
        keys_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        if (stack_.size() >= kMaxDepth) return fail("recursion limit exceeded");
        ojson* slot = place(ojson::array());
        if (slot == nullptr) return false;
        stack_.push_back(slot);
        return true;
    }
    bool end_array() override {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        std::string what = ex.what();
        if (const auto close = what.find("] ");
            what.rfind("[json.exception", 0) == 0 && close != std::string::npos) {
            what = what.substr(close + 2);
        }
        error_ = what;
        error_has_position_ = true;
        return false;
    }

    ojson take() { return std::move(root_); }
    const std::string& error() const { return error_; }
    bool error_has_position() const { return error_has_position_; }
    size_t error_offset() const { return error_offset_; }

  private:
    bool put(ojson v) { return place(std::move(v)) != nullptr; }

    ojson* place(ojson v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        ojson& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(v));
            return &parent.back();
        }
        // Appended without a search: the key is known to be new.
        auto& members = static_cast<ObjectStorage&>(parent.get_ref<ojson::object_t&>());
        members.emplace_back(std::move(pending_key_), std::move(v));
        return &members.back().second;
    }

    bool fail(std::string message) {
        error_ = std::move(message);
        error_offset_ = *consumed_;
        return false;
    }

    const size_t* consumed_;
    size_t error_offset_ = 0;
    using ObjectStorage = std::vector<std::pair<const std::string, ojson>>;

    ojson root_;
    std::vector<ojson*> stack_;
    std::vector<std::unordered_set<std::string>> keys_;  // one set per open object
    std::string pending_key_;
    std::string error_;
    bool error_has_position_ = false;
};

std::string type_name(const ojson& v) {
    switch (v.type()) {
        case ojson::value_t::null:
            return "null";
        case ojson::value_t::boolean:
            return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case ojson::value_t::number_integer:
            return "integer `" + v.dump() + "`";
        case ojson::value_t::number_unsigned:
            return "integer `" + v.dump() + "`";
        case ojson::value_t::number_float:
            return "floating point `" + v.dump() + "`";
        case ojson::value_t::string:
            return "string " + v.dump();
        case ojson::value_t::array:
            return "sequence";
        case ojson::value_t::object:
            return "map";
        default:
            return "value";
    }
}

[[noreturn]] void wrong_type(const ojson& v, const char* name, const char* expected) {
    throw RecordError("invalid type: " + type_name(v) + ", expected " + expected + " for field `" +
                      name + "`");
}

}  // namespace

std::optional<ojson> parse_strict(std::string_view text, std::string* error) {
    size_t consumed = 0;
    DomBuilder builder(&consumed);
    CountingIter first{text.data(), &consumed};
    CountingIter last{text.data() + text.size(), &consumed};
    bool ok = false;
    try {
        ok = ojson::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true);
    } catch (const std::exception& ex) {
        if (error != nullptr) *error = ex.what();
        return std::nullopt;
    }
    if (!ok) {
        if (error != nullptr) {
            *error = builder.error_has_position()
                         ? builder.error()
                         : builder.error() + position_of(text, builder.error_offset());
        }
        return std::nullopt;
    }
    return builder.take();
}

std::vector<const ojson*> record_fields(const ojson& value, const char* struct_name,
                                        std::initializer_list<FieldSpec> fields) {
    std::vector<const ojson*> out;
    out.reserve(fields.size());
    if (value.is_object()) {
        for (const FieldSpec& f : fields) {
            auto it = value.find(f.name);
            out.push_back(it == value.end() ? nullptr : &*it);
        }
        size_t i = 0;
        for (const FieldSpec& f : fields) {
            if (f.required && out[i] == nullptr) {
                throw RecordError(std::string("missing field `") + f.name + "`");
            }
            ++i;
        }
        return out;
    }
    if (value.is_array()) {
        const std::string expected = std::string("struct ") + struct_name + " with " +
                                     std::to_string(fields.size()) + " elements";
        if (value.size() < fields.size()) {
            throw RecordError("invalid length " + std::to_string(value.size()) + ", expected " +
                              expected);
        }
        if (value.size() > fields.size()) throw RecordError("trailing characters");
        for (const ojson& v : value) out.push_back(&v);
        return out;
    }
    throw RecordError("invalid type: " + type_name(value) + ", expected struct " + struct_name);
}

std::string string_field(const ojson* v, const char* name) {
    if (v == nullptr) throw RecordError(std::string("missing field `") + name + "`");
    if (!v->is_string()) wrong_type(*v, name, "a string");
    return v->get<std::string>();
}

std::optional<std::string> optional_string_field(const ojson* v, const char* name) {
    if (v == nullptr || v->is_null()) return std::nullopt;
    if (!v->is_string()) wrong_type(*v, name, "a string");
    return v->get<std::string>();
}

int64_t int64_field(const ojson* v, const char* name) {
    if (v == nullptr) throw RecordError(std::string("missing field `") + name + "`");
    if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<int64_t>();
    if (v->is_number_unsigned()) {
        const auto u = v->get<uint64_t>();
        if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return static_cast<int64_t>(u);
        }
        throw RecordError("invalid value: integer `" + v->dump() + "`, expected i64 for field `" +
                          name + "`");
    }
    wrong_type(*v, name, "i64");
}

bool bool_field(const ojson* v, const char* name) {
    if (v == nullptr) throw RecordError(std::string("missing field `") + name + "`");
    if (!v->is_boolean()) wrong_type(*v, name, "a boolean");
    return v->get<bool>();
}

}  // namespace mv::backend
