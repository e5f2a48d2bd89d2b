#!/usr/bin/python3
"""Prints the accessible objects of the running agent as "role<TAB>name" lines, read over the
AT-SPI bus of the current D-Bus session. Exit code 1 when the application is not on the bus."""
import sys

import pyatspi


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    try:
        role = node.getRoleName()
        name = node.name or ""
        states = node.getState()
        showing = states.contains(pyatspi.STATE_SHOWING)
    except Exception:  # an object that went away while it was read
        return
    if showing:
        print(f"{role}\t{name}")
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        walk(child, depth + 1)


def main():
    wanted = sys.argv[1] if len(sys.argv) > 1 else "morvantellix"
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == wanted:
            walk(app)
            return 0
    return 1


sys.exit(main())
