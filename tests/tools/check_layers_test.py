#!/usr/bin/env python3
"""tools/check_layers.py on small trees: a tree that keeps the include order passes, and each case
adds one include (or file) to it that the check must report, naming the file.

Usage: check_layers_test.py CHECK_LAYERS_PY
"""
import os
import subprocess
import sys
import tempfile

# A tree in the include order: each folder includes from folders before it, the way the product
# does (src/ includes platform/, app/kit/ app/bridge/, app/agent/ a feature, main.cpp them all).
# "clipboard/..." names src/clipboard or app/clipboard, whichever holds the file.
TREE = {
    "base/utf8.hpp": [],
    "platform/include/platform/pasteboard.hpp": ["base/utf8.hpp"],
    "platform/x11/keys.cpp": ["platform/pasteboard.hpp", "keys.hpp"],
    "platform/x11/keys.hpp": [],
    "src/include/morvantellix_core.h": [],
    "src/lib/db.hpp": ["base/utf8.hpp"],
    "src/clipboard/history.hpp": ["lib/db.hpp"],
    "src/clipboard/watcher.cpp": ["platform/pasteboard.hpp", "history.hpp"],
    "app/bridge/records.hpp": ["morvantellix_core.h"],
    "app/kit/scheduler.hpp": ["bridge/records.hpp"],
    "app/overlay/overlay_model.hpp": ["kit/scheduler.hpp", "bridge/records.hpp"],
    "app/clipboard/clipboard_state.hpp": ["kit/scheduler.hpp", "clipboard/history.hpp"],
    "app/editor/editor_window.hpp": ["kit/scheduler.hpp"],
    "app/account/user_service.hpp": ["platform/pasteboard.hpp", "kit/scheduler.hpp"],
    "app/agent/inserter.hpp": ["clipboard/clipboard_state.hpp", "kit/scheduler.hpp"],
    "app/main.cpp": ["agent/inserter.hpp", "overlay/overlay_model.hpp", "editor/editor_window.hpp"],
    "tests/core/db_test.cpp": ["app/main.cpp", "agent/inserter.hpp"],
}

# (what goes wrong, files added or extended with includes, the file the report must name)
CASES = [
    ("base includes platform", {"base/utf8.hpp": ["platform/pasteboard.hpp"]}, "base/utf8.hpp"),
    ("platform includes src", {"platform/x11/keys.hpp": ["lib/db.hpp"]}, "platform/x11/keys.hpp"),
    ("src includes a feature (the clipboard of app/, not of src/)",
     {"src/lib/db.hpp": ["clipboard/clipboard_state.hpp"]}, "src/lib/db.hpp"),
    ("bridge includes kit", {"app/bridge/records.hpp": ["kit/scheduler.hpp"]},
     "app/bridge/records.hpp"),
    ("kit includes a feature", {"app/kit/scheduler.hpp": ["overlay/overlay_model.hpp"]},
     "app/kit/scheduler.hpp"),
    ("a feature includes the agent", {"app/editor/editor_window.hpp": ["agent/inserter.hpp"]},
     "app/editor/editor_window.hpp"),
    ("two features include each other",
     {"app/overlay/overlay_model.hpp": ["editor/editor_window.hpp"],
      "app/editor/editor_window.hpp": ["overlay/overlay_model.hpp"]}, "app/overlay"),
    ("the agent includes main.cpp", {"app/agent/inserter.hpp": ["../main.cpp"]},
     "app/agent/inserter.hpp"),
    ("a folder of app/ outside the order", {"app/extra/tool.cpp": ["kit/scheduler.hpp"]},
     "app/extra/tool.cpp"),
]


def write_tree(root, tree):
    for path, includes in tree.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.writelines(f'#include "{inc}"\n' for inc in includes)
            f.write("#include <vector>\n")


def run_check(script, tree):
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, tree)
        done = subprocess.run([sys.executable, script, root], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=60)
        return done.returncode, done.stdout


def main():
    script = sys.argv[1]
    failures = []

    code, output = run_check(script, TREE)
    if code != 0 or output.strip():
        failures.append(f"a tree in order: exit {code}, reported:\n{output}")

    # A feature may include another one while no loop closes.
    one_way = dict(TREE)
    one_way["app/overlay/overlay_model.hpp"] = TREE["app/overlay/overlay_model.hpp"] + [
        "editor/editor_window.hpp"]
    code, output = run_check(script, one_way)
    if code != 0 or output.strip():
        failures.append(f"a feature including another one: exit {code}, reported:\n{output}")

    for what, added, culprit in CASES:
        tree = dict(TREE)
        for path, includes in added.items():
            tree[path] = tree.get(path, []) + includes
        code, output = run_check(script, tree)
        if code == 0 or culprit not in output:
            failures.append(f"{what}: exit {code}, not reported as {culprit}:\n{output}")

    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
