/*
 * A two-thread pool, sized once on its first call, for reading clipboard pages.
 */
#include "kit/page_readers.hpp"

namespace mvapp {

QThreadPool& pageReaders() {
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(2);
        return true;
    }();
    (void)sized;
    return pool;
}

}  // namespace mvapp
