/*
 * Each text goes first to a sibling file ending in .partial, which is then renamed over the path,
 * so a reader sees the old contents or the whole new ones.
 */
#include "target_output.h"

#include <stdio.h>
#include <time.h>

void write_file(const char* path, const char* head, const char* data, size_t length) {
    if (path == NULL) return;
    char partial[4096];
    /* A path too long for the buffer writes nothing at all, rather than writing to a truncated
       name. */
    if (snprintf(partial, sizeof partial, "%s.partial", path) >= (int)sizeof partial) return;
    FILE* file = fopen(partial, "wb");
    if (file == NULL) return;
    const int failed = fputs(head, file) < 0 || fwrite(data, 1, length, file) != length;
    if (fclose(file) != 0 || failed) return;
    rename(partial, path);
}

void write_text(const char* output, const char* stamp, const char* text, size_t length) {
    if (stamp != NULL) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        char head[32];
        snprintf(head, sizeof head, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
        write_file(stamp, head, text, length);
    }
    write_file(output, "", text, length);
}
