// Fuzzes the Template JSON readers and the C functions that take JSON.
//
// Besides crashes and sanitizer findings, it checks that whatever reads as a record writes back
// as JSON that reads as the same record, and that every refusal carries a position.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "fuzz_checks.hpp"
#include "lib/template.hpp"
#include "morvantellix_core.h"

namespace {

CoreHandle* g_store = nullptr;

using mv::fuzz::check;
using mv::fuzz::check_error;

void check_written(const std::string& json) {
    check(json.find('\0') == std::string::npos, "raw NUL in written JSON");
    check(mv::utf8::is_valid(json), "written JSON is not UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The C functions report every call on standard output; keep the fuzzer's own log readable.
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 1);
    g_store = create_app_state(":memory:");
    check(g_store != nullptr, "in-memory store did not open and seed");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::string error;
    if (const auto t = mv::read_template(text, &error)) {
        const std::string json = mv::to_json(*t);
        check_written(json);
        const auto back = mv::read_template(json, nullptr);
        check(back && mv::to_json(*back) == json, "record does not survive a round trip");
        (void)mv::dump(*t);
    } else {
        check_error(error);
    }

    if (const auto list = mv::read_template_list(text, &error)) {
        const std::string json = mv::to_json(*list);
        check_written(json);
        const auto back = mv::read_template_list(json, nullptr);
        check(back && mv::to_json(*back) == json, "list does not survive a round trip");
    } else {
        check_error(error);
    }

    // The C functions see the text up to its first NUL, as a caller would pass it.
    const char* arg = text.c_str();
    save_template_db(g_store, arg);
    update_template_db(g_store, arg);
    free_core_string(get_template_by_id_db(g_store, arg));
    free_core_string(get_templates_db(g_store, arg, size % 2 == 0));
    delete_template_db(g_store, arg);
    return 0;
}
