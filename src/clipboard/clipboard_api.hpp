// C++ entries behind the clipboard functions of the C interface, for callers inside the core
// and for tests that need to pick the clipboard or stop the watcher.
#pragma once

#include <stop_token>

#include "platform/pasteboard.hpp"
#include "watcher.hpp"

struct CoreHandle;

namespace mv::clipboard {

// clipboard_set_content on a given clipboard (nullptr: no clipboard in this session).
bool set_content(CoreHandle* handle, const char* id, platform::Pasteboard* pasteboard);

// clipboard_start_observing with a stop token: returns once stop is requested.
void start_observing(CoreHandle* handle, const char* user_id, ChangeCallback callback,
                     void* context, std::stop_token stop);

}  // namespace mv::clipboard
