// The shared library is the static core linked whole; this unit only gives it a source file.
#include "morvantellix_core.h"
