#!/usr/bin/python3
"""Reads and drives a running application over the AT-SPI bus of the current D-Bus session, the
way a screen reader, an on-screen keyboard or voice control does: no pointer, no keys.

  atspi_act.py APP tree                       "role<TAB>name<TAB>states" of each object on screen
  atspi_act.py APP act ROLE NAME [ACTION]     runs the object's ACTION (by default its first)
  atspi_act.py APP set-text ROLE NAME TEXT    replaces its text (EditableText.SetTextContents)
  atspi_act.py APP insert-text ROLE NAME TEXT inserts TEXT after its text (EditableText.InsertText)

The object is the first one on screen, in tree order, with that role and name. The states
printed are those a test looks at: selected, checked, enabled, focused, expanded.
Exit status: 0 done; 1 the application or the object is not on screen; 2 it has no such action
or takes no text; 3 the call failed."""
import sys

import pyatspi

STATES = [
    ("selected", pyatspi.STATE_SELECTED),
    ("checked", pyatspi.STATE_CHECKED),
    ("enabled", pyatspi.STATE_ENABLED),
    ("focused", pyatspi.STATE_FOCUSED),
    ("expanded", pyatspi.STATE_EXPANDED),
]


def showing(node):
    """(role, name, state names) of an object on screen; None when hidden or gone."""
    try:
        states = node.getState()
        if not states.contains(pyatspi.STATE_SHOWING):
            return None
        return (node.getRoleName(), node.name or "",
                [word for word, state in STATES if states.contains(state)])
    except Exception:  # an object that went away while it was read
        return None


def walk(node, depth=0):
    """The objects on screen under node, depth first; hidden ones are not entered."""
    if node is None or depth > 60:
        return
    seen = showing(node)
    if seen is None:
        return
    yield node, seen
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def objects(app):
    """What walk() gives for each top-level window (the application object is not on screen)."""
    for i in range(app.childCount):
        try:
            window = app.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(window)


def find(app, role, name):
    for node, (r, n, _) in objects(app):
        if r == role and n == name:
            return node
    return None


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 3
    app = application(argv[1])
    if app is None:
        print(f"no application {argv[1]} on the bus", file=sys.stderr)
        return 1
    command = argv[2]
    if command == "tree":
        for _, (role, name, states) in objects(app):
            print(f"{role}\t{name}\t{' '.join(states)}")
        return 0
    if len(argv) < 5:
        print(__doc__, file=sys.stderr)
        return 3
    role, name = argv[3], argv[4]
    node = find(app, role, name)
    if node is None:
        print(f"no {role} named {name!r} on screen", file=sys.stderr)
        return 1
    try:
        if command == "act":
            action = node.queryAction()
            names = [action.getName(i) for i in range(action.nActions)]
            wanted = argv[5] if len(argv) > 5 else (names[0] if names else None)
            if wanted not in names:
                print(f"{role} {name!r} has the actions {names}, not {wanted}", file=sys.stderr)
                return 2
            return 0 if action.doAction(names.index(wanted)) else 3
        if command in ("set-text", "insert-text") and len(argv) > 5:
            text = argv[5]
            editable = node.queryEditableText()
            if command == "set-text":
                done = editable.setTextContents(text)
            else:
                end = node.queryText().characterCount
                done = editable.insertText(end, text, len(text))
            return 0 if done else 3
    except NotImplementedError as error:
        print(f"{role} {name!r}: {error}", file=sys.stderr)
        return 2
    except Exception as error:
        print(f"{role} {name!r}: {error}", file=sys.stderr)
        return 3
    print(__doc__, file=sys.stderr)
    return 3


sys.exit(main(sys.argv))
