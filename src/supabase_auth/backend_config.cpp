/*
 * Keeps the one process-wide BackendConfig behind a mutex: set_backend_config replaces it whole
 * and current_config returns a copy taken under the lock.
 */
#include "backend_config.hpp"

#include <mutex>

#include "lib/core_types.hpp"
#include "morvantellix_account.h"

namespace mv::backend {
namespace {

std::mutex& config_mutex() {
    static std::mutex m;
    return m;
}

BackendConfig& config_slot() {
    static BackendConfig c;
    return c;
}

}  // namespace

BackendConfig current_config() {
    std::lock_guard guard(config_mutex());
    return config_slot();
}

}  // namespace mv::backend

extern "C" bool set_backend_config(const char* url, const char* anon_key) {
    try {
        if ((url != nullptr && !mv::valid_text_arg(url)) ||
            (anon_key != nullptr && !mv::valid_text_arg(anon_key))) {
            return false;
        }
        mv::backend::BackendConfig next;
        if (url != nullptr && url[0] != '\0') {
            std::string u(url);
            while (!u.empty() && u.back() == '/') u.pop_back();
            next.url = std::move(u);
        }
        if (anon_key != nullptr) next.anon_key = anon_key;
        std::lock_guard guard(mv::backend::config_mutex());
        mv::backend::config_slot() = std::move(next);
        return true;
    } catch (...) {
        return false;
    }
}
