"""What a screen reader (Orca) reads of the player, for the desktop suite: the tree of its windows
on the accessibility bus (AT-SPI), read by atspi_tree.py with Debian's own Python, where
python3-pyatspi is installed."""

import json
import os

from desk import run

HERE = os.path.dirname(os.path.abspath(__file__))
# Debian's own Python, where python3-pyatspi is installed.
ATSPI = ["/usr/bin/python3", os.path.join(HERE, "atspi_tree.py")]


def switch_accessibility_on():
    """What a desktop does when the user turns the screen reader on: programs started from then
    on put their controls on the accessibility bus."""
    run("dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
        "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
        "variant:boolean:true")


def tree(player):
    return json.loads(run(*ATSPI, str(player.proc.pid)))


def walk(node):
    yield node
    for child in node["children"]:
        yield from walk(child)


def window(player, role, name):
    t = tree(player)
    if not t:
        return None
    for w in t["children"]:
        if w["role"] == role and w["name"] == name and "showing" in w["states"]:
            return w
    return None


def focus_in(player, role, name):
    """What has the keyboard focus in the window of that role and name, as (role, what the reader
    says it is): its name, or for a combo box, its description. An item of a list is left out:
    the list it belongs to is the control."""
    found = json.loads(run(*ATSPI, str(player.proc.pid), "focused"))
    return [(o["role"], o["description"] if o["role"] == "combo box" else o["name"])
            for o in found if o["path"][1] == [role, name] and o["role"] != "list item"]




def texts(player):
    """Every text a reader finds in the player's showing windows other than the main window:
    the labels of its message boxes and dialogs."""
    t = tree(player)
    found = []
    for w in (t or {}).get("children", []):
        if "showing" in w["states"] and w["role"] != "frame":
            found += [n["name"] for n in walk(w) if n["role"] == "label" and n["name"]]
    return found
