// The strict readers of Template JSON: a record or a list of records, built as the parser's
// events come, so that a field given twice, a missing field, a value of the wrong type or a value
// too many is refused exactly where it occurs.
#include <array>
#include <limits>
#include <type_traits>
#include <utility>

#include "strict_sax.hpp"
#include "template.hpp"

namespace mv {
namespace {

using json::Fault;

// Must equal the number of fields for_each_field visits on a Template. fields() fills its table
// with at() and would throw past it, the seen bit mask holds at most 32 fields, and the length
// message in on_end spells out 13.
constexpr int kFieldCount = 13;

// The three JSON value types a record field can take; anything else in a field's place is refused.
enum class Kind { text, boolean, integer };

// Chosen by overload on a field's static type while the table is built; a field of any other type
// would not compile there.
constexpr Kind kind_of(const std::string&) {
    return Kind::text;
}
constexpr Kind kind_of(bool) {
    return Kind::boolean;
}
constexpr Kind kind_of(int64_t) {
    return Kind::integer;
}

struct FieldInfo {
    std::string_view name;
    Kind kind = Kind::text;
};

// The record's field names and kinds, by position, taken from its field list.
const std::array<FieldInfo, kFieldCount>& fields() {
    // Built once, on the first call, by visiting a default-constructed Template, so position i is
    // the i-th field in visiting order, the same order that assign_field counts.
    static const auto table = [] {
        std::array<FieldInfo, kFieldCount> out{};
        const Template sample;
        size_t i = 0;
        for_each_field(sample, [&](std::string_view name, const auto& field) {
            out.at(i++) = {name, kind_of(field)};
        });
        return out;
    }();
    return table;
}

// A linear search by exact name; an unknown key gives -1, which makes its value skipped.
int field_index(std::string_view key) {
    for (int i = 0; i < kFieldCount; ++i) {
        if (fields()[i].name == key) return i;
    }
    return -1;
}

// f must be a valid position, 0 to kFieldCount - 1.
Kind field_kind(int f) {
    return fields()[f].kind;
}

const char* expected_for_field(int f) {
    switch (field_kind(f)) {
        case Kind::boolean:
            return "a boolean";
        case Kind::integer:
            return "i64";
        case Kind::text:
            break;
    }
    return "a string";
}

// Stores value in the record's field at position f, whose kind the caller has checked.
template <typename V>
void assign_field(Template& rec, int f, V&& value) {
    // Every field is visited and counted, but only fields whose type equals V can be assigned, and
    // of those only position f is. If the field at f had another type nothing would be stored, so
    // callers check field_kind first.
    int i = 0;
    for_each_field(rec, [&](std::string_view, auto& field) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>,
                                     std::remove_cvref_t<V>>) {
            if (i == f) field = std::forward<V>(value);
        }
        ++i;
    });
}

// A strict SAX handler that keeps one Frame per open container on stack_. It fills rec_ as values
// arrive and, in list mode, moves each finished record into list_.
class TemplateReader final : public json::StrictSax {
  public:
    // With list true the top level must be an array of records; with false it must be a single
    // record.
    explicit TemplateReader(bool list) : list_mode_(list) {}

    Template take_record() { return std::move(rec_); }
    std::vector<Template> take_list() { return std::move(list_); }

  private:
    // What the next value must be, judged from the top frame: a record, the top-level list, a
    // value for a known field, nothing more (an array record already full), or anything at all,
    // skipped.
    enum class Want { Struct, Seq, Field, TooMany, Skip };

    struct Frame {
        enum K { RecordObj, RecordArr, List, Skip } kind;
        int field = -1;       // RecordObj: field of the pending value, -1 to skip it
        int count = 0;        // RecordArr: values read so far
        uint32_t seen = 0;    // RecordObj: fields met
        size_t last_end = 0;  // RecordArr: where the last value ended
    };

    // --- Events

    bool on_null() override { return scalar(json::kDescribeNull); }
    // Stored only when the pending field is a boolean; otherwise scalar() skips or refuses it.
    bool on_boolean(bool v) override {
        if (const int f = field_slot(); f >= 0 && field_kind(f) == Kind::boolean) {
            assign_field(rec_, f, v);
            return value_done();
        }
        return scalar(json::describe_bool(v));
    }
    bool on_integer(int64_t v) override {
        if (const int f = field_slot(); f >= 0 && field_kind(f) == Kind::integer) {
            assign_field(rec_, f, v);
            return value_done();
        }
        return scalar(json::describe_integer(v));
    }
    // Values up to INT64_MAX are handled as integers. A larger one for an integer field, such as
    // 9223372036854775808, is refused as an invalid value, not as a wrong type.
    bool on_unsigned(uint64_t v) override {
        if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return on_integer(static_cast<int64_t>(v));
        }
        if (const int f = field_slot(); f >= 0 && field_kind(f) == Kind::integer) {
            return refuse(Fault::invalid_value, token_end(), json::describe_unsigned(v), "i64");
        }
        return scalar(json::describe_unsigned(v));
    }
    // No field takes a float, so even 1.0 for an integer field is refused as a wrong type.
    bool on_float(double v) override { return scalar(json::describe_float(v)); }
    bool on_string(std::string& v) override {
        if (const int f = field_slot(); f >= 0 && field_kind(f) == Kind::text) {
            assign_field(rec_, f, std::move(v));
            return value_done();
        }
        return scalar(json::describe_string(v));
    }

    // want() decides what a starting object or array becomes; every accepted container pushes a
    // frame, which on_end later pops.
    bool on_begin(Container c) override {
        const bool object = c == Container::object;
        // An unexpected container is reported where it starts, before its bracket.
        const size_t before = token_end() - 1;
        const char* what = object ? json::kDescribeObject : json::kDescribeArray;
        switch (want()) {
            case Want::Skip:
                stack_.push_back({Frame::Skip});
                return true;
            case Want::Struct:
                // Each record starts from defaults; in list mode the previous one has already been
                // moved into list_.
                rec_ = Template{};
                stack_.push_back({object ? Frame::RecordObj : Frame::RecordArr});
                return true;
            case Want::Seq:
                if (object) return refuse(Fault::invalid_type, before, what, "a sequence");
                stack_.push_back({Frame::List});
                return true;
            case Want::Field:
                // No field of the record takes a container.
                return refuse(Fault::invalid_type, before, what, expected_for_field(field_slot()));
            case Want::TooMany:
                // An array record that already holds kFieldCount values; the refusal points at
                // where its last value ended.
                return refuse_trailing(stack_.back().last_end, true);
        }
        return false;
    }

    // Only the record's own fields must be unique: other keys are skipped, each time.
    bool unique_key(std::string_view k) const override {
        return !stack_.empty() && stack_.back().kind == Frame::RecordObj && field_index(k) >= 0;
    }

    // Inside a record object, remembers which field the coming value fills and marks that field as
    // met; for example, the field at position 3 sets bit 8. Keys anywhere else are ignored.
    bool on_key(std::string& k) override {
        Frame& top = stack_.back();
        if (top.kind != Frame::RecordObj) return true;
        top.field = field_index(k);
        if (top.field >= 0) top.seen |= 1u << top.field;
        return true;
    }

    bool on_end(Container) override {
        // Copied because pop_back would end the life of a reference to it.
        const Frame top = stack_.back();
        stack_.pop_back();
        if (top.kind == Frame::RecordObj) {
            // Fields are checked in position order, so the first missing one in declaration order
            // is the one named.
            for (int i = 0; i < kFieldCount; ++i) {
                if (!(top.seen & (1u << i))) {
                    return refuse(Fault::missing_field, token_end(), std::string(fields()[i].name));
                }
            }
            deliver_record();
        } else if (top.kind == Frame::RecordArr) {
            // The TooMany case stops count from passing kFieldCount, so only a short array is left
            // to refuse here.
            if (top.count < kFieldCount) {
                return refuse(Fault::invalid_length, token_end(), std::to_string(top.count),
                              "struct Template with 13 elements");
            }
            deliver_record();
        }
        // The closed container counts as one value of its parent.
        return value_done();
    }

    // --- State

    Want want() const {
        if (stack_.empty()) return list_mode_ ? Want::Seq : Want::Struct;
        const Frame& top = stack_.back();
        switch (top.kind) {
            case Frame::List:
                return Want::Struct;
            case Frame::RecordObj:
                // A value after an unknown key is skipped whole, containers included.
                return top.field >= 0 ? Want::Field : Want::Skip;
            case Frame::RecordArr:
                return top.count < kFieldCount ? Want::Field : Want::TooMany;
            // Inside a skipped container everything is skipped.
            default:
                return Want::Skip;
        }
    }

    // The field the next value fills, or -1.
    int field_slot() const {
        if (stack_.empty()) return -1;
        const Frame& top = stack_.back();
        if (top.kind == Frame::RecordObj) return top.field;
        // An array record fills fields by position: its count-th value goes to field count.
        if (top.kind == Frame::RecordArr && top.count < kFieldCount) return top.count;
        return -1;
    }

    // A scalar that no field takes here: skipped, or refused as not what was expected.
    bool scalar(const std::string& described) {
        switch (want()) {
            case Want::Skip:
                return value_done();
            case Want::Struct:
                return refuse(Fault::invalid_type, token_end(), described, "struct Template");
            case Want::Seq:
                return refuse(Fault::invalid_type, token_end(), described, "a sequence");
            case Want::TooMany:
                return refuse_trailing(stack_.back().last_end, true);
            case Want::Field:
                return refuse(Fault::invalid_type, token_end(), described,
                              expected_for_field(field_slot()));
        }
        return false;
    }

    // Called after each complete value. An object record then needs a new key before its next
    // value, while an array record moves on one position and remembers where this value ended, the
    // place where a surplus value is reported.
    bool value_done() {
        if (stack_.empty()) return true;
        Frame& top = stack_.back();
        if (top.kind == Frame::RecordObj) {
            top.field = -1;
        } else if (top.kind == Frame::RecordArr) {
            ++top.count;
            top.last_end = token_end();
        }
        return true;
    }

    void deliver_record() {
        // Only a record whose parent is the List frame is collected; a single top-level record
        // stays in rec_ for take_record.
        if (!stack_.empty() && stack_.back().kind == Frame::List) list_.push_back(std::move(rec_));
    }

    bool list_mode_;
    std::vector<Frame> stack_;
    Template rec_;
    std::vector<Template> list_;
};

}  // namespace

// A byte order mark is refused. On any failure, error (when given) receives the reader's message
// and nothing is returned.
std::optional<Template> read_template(std::string_view json_text, std::string* error) {
    TemplateReader reader(/*list=*/false);
    if (!reader.read(json_text, /*bom_allowed=*/false)) {
        if (error != nullptr) *error = reader.error();
        return std::nullopt;
    }
    return reader.take_record();
}

// An empty top-level array gives an empty vector.
std::optional<std::vector<Template>> read_template_list(std::string_view json_text,
                                                        std::string* error) {
    TemplateReader reader(/*list=*/true);
    if (!reader.read(json_text, /*bom_allowed=*/false)) {
        if (error != nullptr) *error = reader.error();
        return std::nullopt;
    }
    return reader.take_list();
}

}  // namespace mv
