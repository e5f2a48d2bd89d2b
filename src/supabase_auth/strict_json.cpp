/*
 * Turns response text into an ordered nlohmann value through the strict event reader, then pulls
 * record fields out of that value with typed checks. parse_strict drives a DomBuilder over the
 * text and reports the reader's refusal with its position. record_fields maps a record's declared
 * fields to pointers into the parsed value, and the *_field readers convert each pointer, throwing
 * RecordError with a message built by json::message. The pointers from record_fields point into
 * the value passed in, so that value must outlive them.
 */
#include "strict_json.hpp"

#include <limits>

#include "lib/strict_sax.hpp"

namespace mv::backend {
namespace {

using json::Fault;

// Builds the value as the events come. Keys are known to be new when they arrive (the base
// refuses a key given twice), so members are appended without a search.
class DomBuilder final : public json::StrictSax {
  public:
    // Call once after a successful read: it moves the root out and leaves the builder's root
    // moved-from.
    ojson take() { return std::move(root_); }

  private:
    bool on_null() override { return put(ojson(nullptr)); }
    bool on_boolean(bool v) override { return put(ojson(v)); }
    bool on_integer(int64_t v) override { return put(ojson(v)); }
    bool on_unsigned(uint64_t v) override { return put(ojson(v)); }
    bool on_float(double v) override { return put(ojson(v)); }
    bool on_string(std::string& v) override { return put(ojson(std::move(v))); }
    // The container is placed first and its slot pushed, so its children are appended into it.
    // Only the innermost open container is ever appended to, so the pointers to outer ones held on
    // stack_ stay valid while a child's storage grows.
    bool on_begin(Container c) override {
        ojson* slot = place(c == Container::object ? ojson::object() : ojson::array());
        stack_.push_back(slot);
        return true;
    }
    bool on_key(std::string& k) override {
        pending_key_ = std::move(k);
        return true;
    }
    // Closing a container makes its parent the target of the next value again.
    bool on_end(Container) override {
        stack_.pop_back();
        return true;
    }

    bool put(ojson v) {
        place(std::move(v));
        return true;
    }

    // Puts the value at the root when no container is open, else appends it to the innermost one,
    // and returns where it now lives so on_begin can push that address.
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
        // The object's storage is viewed as its underlying vector of pairs, so the member is
        // appended without the keyed insert's search; pending_key_ holds the key the preceding
        // on_key gave.
        auto& members = static_cast<ObjectStorage&>(parent.get_ref<ojson::object_t&>());
        members.emplace_back(std::move(pending_key_), std::move(v));
        return &members.back().second;
    }

    using ObjectStorage = std::vector<std::pair<const std::string, ojson>>;

    ojson root_;
    std::vector<ojson*> stack_;
    // Set by on_key and moved out by the next value placed into an object.
    std::string pending_key_;
};

std::string refused(const Fault fault, std::string subject = {}, std::string expected = {}) {
    return json::message({fault, std::move(subject), std::move(expected)});
}

// Describes the offending value for messages: scalars with their value, containers by kind; any
// other type falls to "value".
std::string type_name(const ojson& v) {
    switch (v.type()) {
        case ojson::value_t::null:
            return json::kDescribeNull;
        case ojson::value_t::boolean:
            return json::describe_bool(v.get<bool>());
        case ojson::value_t::number_integer:
            return json::describe_integer(v.get<int64_t>());
        case ojson::value_t::number_unsigned:
            return json::describe_unsigned(v.get<uint64_t>());
        case ojson::value_t::number_float:
            return json::describe_float(v.get<double>());
        case ojson::value_t::string:
            return json::describe_string(v.get_ref<const std::string&>());
        case ojson::value_t::array:
            return json::kDescribeArray;
        case ojson::value_t::object:
            return json::kDescribeObject;
        default:
            return "value";
    }
}

[[noreturn]] void missing(const char* name) {
    throw RecordError(refused(Fault::missing_field, name));
}

// The message from refused gets the field name appended, as in "... for field `email`".
[[noreturn]] void wrong_type(const ojson& v, const char* name, const char* expected) {
    throw RecordError(refused(Fault::invalid_type, type_name(v), expected) + " for field `" + name +
                      "`");
}

}  // namespace

// error may be null. An exception thrown inside the reader is reported through its what() text
// with no position; a refusal is reported as the reader's message followed by the line and column
// of its offset.
std::optional<ojson> parse_strict(std::string_view text, std::string* error) {
    DomBuilder builder;
    bool ok = false;
    try {
        ok = builder.read(text, /*bom_allowed=*/true);
    } catch (const std::exception& ex) {
        if (error != nullptr) *error = ex.what();
        return std::nullopt;
    }
    if (!ok) {
        if (error != nullptr) {
            const json::Refusal& r = builder.refusal();
            // Answers arrive as raw bytes: say plainly when they were not UTF-8.
            const std::string what =
                r.fault == Fault::invalid_utf8 ? "invalid UTF-8 in a string" : json::message(r);
            *error = what + json::position(text, r.offset);
        }
        return std::nullopt;
    }
    return builder.take();
}

// In the object form each field is looked up by name, unknown keys are ignored, and the first
// required field that is absent, in declaration order, is reported. In the array form the length
// must equal the field count: with 3 fields, [1,2] fails with invalid_length ("2", "struct X with
// 3 elements") and [1,2,3,4] with trailing_characters. No required check is made there, so each
// element stands for its field even when it is null.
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
                missing(f.name);
            }
            ++i;
        }
        return out;
    }
    if (value.is_array()) {
        const std::string expected = std::string("struct ") + struct_name + " with " +
                                     std::to_string(fields.size()) + " elements";
        if (value.size() < fields.size()) {
            throw RecordError(
                refused(Fault::invalid_length, std::to_string(value.size()), expected));
        }
        if (value.size() > fields.size()) throw RecordError(refused(Fault::trailing_characters));
        for (const ojson& v : value) out.push_back(&v);
        return out;
    }
    throw RecordError(
        refused(Fault::invalid_type, type_name(value), std::string("struct ") + struct_name));
}

std::string string_field(const ojson* v, const char* name) {
    if (v == nullptr) missing(name);
    if (!v->is_string()) wrong_type(*v, name, "a string");
    return v->get<std::string>();
}

std::optional<std::string> optional_string_field(const ojson* v, const char* name) {
    // Only here is null the same as absent; string_field refuses null as a wrong type.
    if (v == nullptr || v->is_null()) return std::nullopt;
    if (!v->is_string()) wrong_type(*v, name, "a string");
    return v->get<std::string>();
}

int64_t int64_field(const ojson* v, const char* name) {
    if (v == nullptr) missing(name);
    // The library counts unsigned numbers as integers too, hence the second test.
    if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<int64_t>();
    if (v->is_number_unsigned()) {
        const auto u = v->get<uint64_t>();
        // Values up to 9223372036854775807 convert; 9223372036854775808 is refused as an invalid
        // value.
        if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return static_cast<int64_t>(u);
        }
        throw RecordError(refused(Fault::invalid_value, json::describe_unsigned(u), "i64") +
                          " for field `" + name + "`");
    }
    // Floats, strings and every other type land here; wrong_type does not return.
    wrong_type(*v, name, "i64");
}

bool bool_field(const ojson* v, const char* name) {
    if (v == nullptr) missing(name);
    if (!v->is_boolean()) wrong_type(*v, name, "a boolean");
    return v->get<bool>();
}

}  // namespace mv::backend
