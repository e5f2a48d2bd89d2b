/*
 * Keeps one process-wide AccountCore table, first filled with the core's own functions.
 * accountCore copies the table under a mutex, and setAccountCore swaps it and returns the old one.
 * takeCoreString copies a core string and then releases it through the table in use.
 */
#include "account/account_core.hpp"

#include <mutex>

#include "base/utf8.hpp"
#include "morvantellix_account.h"
#include "morvantellix_core.h"

namespace mvapp {
namespace {

// Function-local statics are made on first use, so the mutex and the table exist before any caller
// reaches them.
std::mutex& coreMutex() {
    static std::mutex m;
    return m;
}
AccountCore& installed() {
    static AccountCore core = realAccountCore();
    return core;
}

}  // namespace

AccountCore realAccountCore() {
    return AccountCore{create_default_user, get_user_data, update_user_by_device,   sign_up_user,
                       login_user,          logout_user,   refresh_session_checked, sync_templates,
                       free_core_string};
}

AccountCore accountCore() {
    std::lock_guard lock(coreMutex());
    return installed();
}

AccountCore setAccountCore(const AccountCore& core) {
    std::lock_guard lock(coreMutex());
    AccountCore previous = installed();
    installed() = core;
    return previous;
}

std::optional<std::string> takeCoreString(char* text) {
    if (text == nullptr) return std::nullopt;
    // The copy is made first, because the pointer must not be read after freeCoreString.
    std::string copy(text);
    accountCore().freeCoreString(text);
    return copy;
}

bool isUtf8(const std::string& text) {
    return mv::utf8::is_valid(text);
}

bool isCText(const std::string& text) {
    return text.find('\0') == std::string::npos && isUtf8(text);
}

}  // namespace mvapp
