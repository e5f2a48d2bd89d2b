// How the test targets hand their text to a test: files written beside their place and renamed
// over it, so a reader never sees half a text.
#ifndef MV_TARGET_OUTPUT_H
#define MV_TARGET_OUTPUT_H

#include <stddef.h>

// Writes `head`, then `length` bytes of `data`, to `path` (nothing when `path` is NULL).
void write_file(const char* path, const char* head, const char* data, size_t length);

// The text to `output`, and when `stamp` is not NULL, to `stamp` the time of the change
// (CLOCK_MONOTONIC, nanoseconds) on its first line and the text after it.
void write_text(const char* output, const char* stamp, const char* text, size_t length);

#endif
