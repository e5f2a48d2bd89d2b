#include "own_write_flag.hpp"

#include "base/diag.hpp"

namespace mv::clipboard {

// Returns one function-local static flag, shared by callers. Both set and active take its mutex.
// active clears an expired flag on the first read after it lapses, so each lapse prints once.
OwnWriteFlag& OwnWriteFlag::instance() {
    static OwnWriteFlag flag;
    return flag;
}

void OwnWriteFlag::set(Clock::time_point now) {
    std::lock_guard guard(mutex_);
    set_ = true;
    deadline_ = now + kHold;
}

bool OwnWriteFlag::active(Clock::time_point now) {
    std::lock_guard guard(mutex_);
    if (set_ && now >= deadline_) {
        set_ = false;
        mv::print_line("Set LockSave -> FALSE");
    }
    return set_;
}

}  // namespace mv::clipboard
