"""What a screen reader (Orca) reads of a program over AT-SPI, printed as JSON: the tree of its
windows, each object with its role, name, description, states and, for text, its text.

Run with Debian's own Python, where python3-pyatspi is installed:
    /usr/bin/python3 atspi_tree.py PID          the tree of the program with that process id
    /usr/bin/python3 atspi_tree.py PID focused  the objects that say they have the focus
"""

import json
import sys

import pyatspi

STATES = {
    pyatspi.STATE_CHECKED: "checked",
    pyatspi.STATE_FOCUSABLE: "focusable",
    pyatspi.STATE_FOCUSED: "focused",
    pyatspi.STATE_SHOWING: "showing",
    pyatspi.STATE_SELECTED: "selected",
    pyatspi.STATE_ACTIVE: "active",
}
MAX_DEPTH = 14
MAX_CHILDREN = 200  # a list of thousands of files is not walked entry by entry


def node(acc, depth=0):
    states = acc.getState()
    out = {
        "role": acc.getRoleName(),
        "name": acc.name or "",
        "description": acc.description or "",
        "states": [name for state, name in STATES.items() if states.contains(state)],
        "children": [],
    }
    if depth < MAX_DEPTH:
        for i in range(min(acc.childCount, MAX_CHILDREN)):
            child = acc.getChildAtIndex(i)
            if child is not None:
                out["children"].append(node(child, depth + 1))
    return out


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def focused(acc, path=()):
    """Every showing object that says it has the focus, with the names of the objects above it."""
    found = []
    here = path + ((acc.getRoleName(), acc.name or ""),)
    if acc.getState().contains(pyatspi.STATE_FOCUSED):
        found.append((acc, here))
    for i in range(min(acc.childCount, MAX_CHILDREN)):
        child = acc.getChildAtIndex(i)
        if child is not None and child.getState().contains(pyatspi.STATE_SHOWING):
            found += focused(child, here)
    return found


def main():
    pid = int(sys.argv[1])
    app = application(pid)
    if app is None:
        print("null")
        return
    if sys.argv[2:] == ["focused"]:
        print(json.dumps([{"role": acc.getRoleName(), "name": acc.name or "",
                           "description": acc.description or "", "path": path}
                          for acc, path in focused(app)], ensure_ascii=False))
    else:
        print(json.dumps(node(app), ensure_ascii=False))


if __name__ == "__main__":
    main()
