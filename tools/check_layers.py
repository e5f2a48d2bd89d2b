#!/usr/bin/env python3
"""Checks that each floor includes only from the floors below it.

Fails when base/ includes anything of the project but itself, when platform/ includes src/ or
app/, or when two folders of app/ include each other, directly or through others. With --list,
prints which app/ folders each app/ folder includes."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCES = (".cpp", ".hpp", ".h")


def includes(folder):
    """(file, included path) for every quoted include under folder."""
    for dirpath, _, files in os.walk(folder):
        for name in sorted(files):
            if name.endswith(SOURCES):
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8") as f:
                    for line in f:
                        m = INCLUDE.match(line)
                        if m:
                            yield path, m.group(1)


def subfolders(folder):
    return {d for d in os.listdir(folder) if os.path.isdir(os.path.join(folder, d))}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    os.chdir(root)
    faults = []

    above_platform = {"src", "app"} | subfolders("src") | subfolders("app")
    for path, inc in includes("platform"):
        if inc.split("/")[0] in above_platform:
            faults.append(f"{path} includes {inc}")
    for path, inc in includes("base"):
        if "/" in inc and not inc.startswith("base/"):
            faults.append(f"{path} includes {inc}")

    features = sorted(f for f in subfolders("app") if any(includes(os.path.join("app", f))))
    uses = {f: set() for f in features}
    for feature in features:
        for _, inc in includes(os.path.join("app", feature)):
            head = inc.split("/")[0]
            if head in uses and head != feature:
                uses[feature].add(head)
    if "--list" in sys.argv:
        for feature in features:
            print(f"{feature:10} -> {', '.join(sorted(uses[feature])) or '(none)'}")

    # A folder that reaches itself through the folders it includes is in a loop.
    for start in features:
        seen, todo = set(), list(uses[start])
        while todo:
            folder = todo.pop()
            if folder == start:
                faults.append(f"app/{start} includes itself through {sorted(uses[start])}")
                break
            if folder not in seen:
                seen.add(folder)
                todo.extend(uses[folder])

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
