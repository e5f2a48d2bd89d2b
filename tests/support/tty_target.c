// A terminal test target: run inside a terminal (xterm -e tty_target ...), it reads what arrives
// on its terminal byte by byte (raw mode), applies Backspace (DEL or BS, one UTF-8 character)
// and Ctrl+U (the whole line) itself, and writes the line to a file after every read (beside it
// and renamed over it). When asked for, a second file receives the time of each read
// (CLOCK_MONOTONIC, nanoseconds) on its first line and the line after it.
//
//   tty_target --output FILE [--ready FILE] [--stamp FILE]
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "target_output.h"

int main(int argc, char** argv) {
    const char* output = NULL;
    const char* ready = NULL;
    const char* stamp = NULL;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--output") == 0) {
            output = argv[i + 1];
        } else if (strcmp(argv[i], "--ready") == 0) {
            ready = argv[i + 1];
        } else if (strcmp(argv[i], "--stamp") == 0) {
            stamp = argv[i + 1];
        } else {
            fprintf(stderr, "unknown option: %s\n", argv[i]);
            return 2;
        }
    }
    struct termios saved, raw;
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        perror("tcgetattr");
        return 1;
    }
    raw = saved;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        perror("tcsetattr");
        return 1;
    }
    static char line[1 << 20];
    size_t length = 0;
    write_file(output, "", "", 0);
    write_file(ready, "", "ready", 5);
    for (;;) {
        char buffer[4096];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            const unsigned char c = (unsigned char)buffer[i];
            if (c == 0x7F || c == 0x08) {
                // One character: continuation bytes first, then its lead byte.
                while (length > 0 && ((unsigned char)line[length - 1] & 0xC0) == 0x80) --length;
                if (length > 0) --length;
            } else if (c == 0x15) {
                length = 0;
            } else if (c >= 0x20 && length < sizeof line) {
                line[length++] = (char)c;
            }
        }
        write_text(output, stamp, line, length);
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return 0;
}
