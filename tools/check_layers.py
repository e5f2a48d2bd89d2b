#!/usr/bin/env python3
"""Checks the include order of the product's folders.

The folders, in order: base/, platform/, src/, app/bridge/, app/kit/, the features (app/overlay/,
app/clipboard/, app/editor/, app/account/), app/agent/, app/main.cpp. A file includes only from its
own folder and the folders before it. The features may include each other, but never in a loop
(a feature that reaches itself through the features it includes). Nothing includes app/main.cpp.
A source file under base/, platform/, src/ or app/ outside these folders is a fault too: a new
folder takes its place in this order first.

Each quoted include is resolved as the build does: beside the including file, then under the
include folders of the targets (the repository, src/include, src/, platform/include, app/).
Includes that resolve to no file of the repository (Qt, the system) are not the check's business.

Usage: check_layers.py [ROOT] [--list]   (ROOT: the repository, by default the one holding this
file; --list prints which features each feature includes)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCES = (".cpp", ".hpp", ".h")
CHECKED = ("base", "platform", "src", "app")
INCLUDE_ROOTS = (".", "src/include", "src", "platform/include", "app")
FEATURES = ("app/overlay", "app/clipboard", "app/editor", "app/account")
# Each entry is one step of the order; the features share a step.
ORDER = (("base",), ("platform",), ("src",), ("app/bridge",), ("app/kit",), FEATURES,
         ("app/agent",), ("app/main.cpp",))
RANK = {folder: rank for rank, step in enumerate(ORDER) for folder in step}


def sources(root):
    """Every source file under the checked folders, relative to root."""
    for top in CHECKED:
        for dirpath, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCES):
                    yield os.path.relpath(os.path.join(dirpath, name), root)


def folder_of(path):
    """The folder of the order that holds path (relative to the root), or None."""
    for folder in RANK:
        if path == folder or path.startswith(folder + "/"):
            return folder
    return None


def resolve(root, path, inc):
    """The repository file (relative to root) an include of path names, or None."""
    for base in (os.path.dirname(path),) + INCLUDE_ROOTS:
        candidate = os.path.normpath(os.path.join(base, inc))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def check(root):
    """(faults, uses): the faults as lines, and the features each feature includes."""
    faults, uses = [], {f: set() for f in FEATURES}
    for path in sources(root):
        own = folder_of(path)
        if own is None:
            faults.append(f"{path} is in no folder of the include order")
            continue
        with open(os.path.join(root, path), encoding="utf-8") as f:
            for line in f:
                m = INCLUDE.match(line)
                target = m and resolve(root, path, m.group(1))
                if not target:
                    continue
                theirs = folder_of(target)
                if theirs is None or theirs == own:
                    continue
                if RANK[theirs] > RANK[own]:
                    faults.append(f"{path} includes {m.group(1)} ({theirs} comes after {own})")
                elif RANK[theirs] == RANK[own]:
                    uses[own].add(theirs)

    for start in FEATURES:
        seen, todo = set(), list(uses[start])
        while todo:
            folder = todo.pop()
            if folder == start:
                faults.append(f"{start} includes itself through {sorted(uses[start])}")
                break
            if folder not in seen:
                seen.add(folder)
                todo.extend(uses[folder])
    return faults, uses


def main():
    args = [a for a in sys.argv[1:] if a != "--list"]
    root = args[0] if args else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults, uses = check(root)
    if "--list" in sys.argv:
        for feature in FEATURES:
            print(f"{feature:14} -> {', '.join(sorted(uses[feature])) or '(none)'}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
