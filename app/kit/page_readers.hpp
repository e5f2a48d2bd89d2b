// The pool that reads pages of the clipboard history off the main thread. A read waiting on a
// locked database (up to the busy time-out) holds one of its threads, never one of Qt's global
// pool, which Qt's painting also uses.
#pragma once

#include <QThreadPool>

namespace mvapp {

QThreadPool& pageReaders();

}  // namespace mvapp
