// Fuzzes the strict readers of the backend's answers: the JSON reader itself and the session and
// users-table records read with it.
//
// Besides crashes and sanitizer findings, it checks that every refusal of the reader carries a
// position, that every refusal is one line, that the records refuse only with RecordError, and
// that whatever reads writes back as JSON that reads as the same value or record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_checks.hpp"
#include "supabase_auth/auth_records.hpp"
#include "supabase_auth/strict_json.hpp"
#include "supabase_users/default_user.hpp"

namespace {

using namespace mv::backend;

using mv::fuzz::check;
using mv::fuzz::check_error;
using mv::fuzz::check_one_line;

// Reads the text as a record; what reads must write JSON that reads back as the same record.
template <typename Read, typename Write>
void check_record(const std::string& text, Read read, Write write, const char* what) {
    std::string json;
    try {
        json = write(read(text));
    } catch (const RecordError& e) {
        check_one_line(e.what());
        return;  // refused, as it may be
    }
    try {
        check(write(read(json)) == json, what);
    } catch (const RecordError&) {
        check(false, what);
    }
}

std::string rows_to_json(const std::vector<DefaultUser>& rows) {
    std::string out = "[";
    for (const DefaultUser& u : rows) {
        if (out.size() > 1) out += ",";
        out += to_json(u);
    }
    return out + "]";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::string error;
    if (const auto value = parse_strict(text, &error)) {
        // Strings are valid UTF-8, so the value writes without an exception and reads back.
        const std::string json = value->dump();
        const auto back = parse_strict(json, &error);
        check(back && *back == *value && back->dump() == json,
              "value does not survive a round trip");
    } else {
        check_error(error);
    }

    check_record(
        text, [](const std::string& s) { return read_user(s); },
        [](const User& u) { return to_json(u); }, "User does not survive a round trip");
    check_record(
        text, [](const std::string& s) { return read_auth_response(s); },
        [](const AuthResponse& r) { return to_json(r); },
        "AuthResponse does not survive a round trip");
    check_record(
        text, [](const std::string& s) { return read_default_user(s); },
        [](const DefaultUser& u) { return to_json(u); },
        "DefaultUser does not survive a round trip");
    check_record(
        text, [](const std::string& s) { return read_default_user_rows(s); }, rows_to_json,
        "users rows do not survive a round trip");
    return 0;
}
