#!/usr/bin/env python3
"""Sorts the reports of a ThreadSanitizer run into the project's and the libraries'.

Every program of a -DMV_SANITIZE=thread build writes its reports to files in the build folder's
tsan-reports/ (log_path compiled in; TSAN_OPTIONS=log_path=... chooses another folder), and the
build's ctest run ends with
    tools/sanitizers/tsan_triage.py BUILD/tsan-reports
It prints every report in which one of the accesses is made by the project's own code (built
here, the inline code of the headers it includes too), and reports without accesses (leaks,
lock order); it counts the others, accesses made inside Qt, libxcb, libdbus or libc, which are
not built with the sanitizer and whose own locks it cannot see. Exits 1 when a report of the
project's own remains.
"""
import os
import re
import sys

ACCESS = re.compile(r"^  (Previous )?(Atomic )?(read|write|Read|Write) of size")
FRAME = re.compile(r"^\s+#(\d+) (.*)$")


def accesses(report):
    """The frame lists of the report's memory accesses."""
    stacks, current = [], None
    for line in report.splitlines():
        if ACCESS.match(line):
            current = []
            stacks.append(current)
        elif line.startswith("  ") and not line.startswith("    "):
            current = None
        elif current is not None:
            m = FRAME.match(line)
            if m:
                current.append(m.group(2))
    return stacks


def made_by_project(frames):
    """True when the access itself runs in code compiled here (its own sources and the inline
    code of the headers it includes). A sanitizer interceptor (malloc, memcpy, ...) counts for
    the code that called it; a library of the system (libQt6Core.so.6, libc.so.6) is not ours."""
    for frame in frames:
        module = re.search(r"\(([^()+]+)\+0x[0-9a-f]+\)", frame)
        system = bool(module and re.search(r"\.so\.\d", module.group(1)))
        if system:
            return False
        if " <null> (" in frame:
            continue  # an interceptor or a function without sources: look at its caller
        return True
    return False


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: tsan_triage.py LOG_DIR")
    ours, theirs = [], 0
    for name in sorted(os.listdir(sys.argv[1])):
        with open(os.path.join(sys.argv[1], name), errors="replace") as f:
            text = f.read()
        for report in text.split("==================\n"):
            if "WARNING: ThreadSanitizer" not in report:
                continue
            stacks = accesses(report)
            if stacks and not any(made_by_project(s) for s in stacks):
                theirs += 1
            else:
                ours.append((name, report))
    for name, report in ours:
        print(f"--- {name}\n{report}")
    print(f"{len(ours)} report(s) in the project's code, {theirs} inside uninstrumented libraries")
    sys.exit(1 if ours else 0)


if __name__ == "__main__":
    main()
