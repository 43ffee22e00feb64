#!/usr/bin/python3
"""pawDesk as a screen reader finds it, over AT-SPI.

Usage (inside run.sh, which provides the X server and the accessibility bus): walk.py PROGRAM CONFIG

Starts PROGRAM --config CONFIG on a small knowledge base and walks the main window, the editor and
the search dialog with the keyboard alone, as a blind user would: every control that takes the focus
has the role and name given below, and Tab (Ctrl+Tab out of a grid that keeps Tab for itself) reaches
every control in the window's order and wraps, and Shift+Tab (Ctrl+Shift+Tab) goes the same way back.
The table is filled through the server's administrator socket (PAWDESK_TEST_ADMIN_SOCKET).
"""
import os
import re
import subprocess
import sys
import time

import pyatspi

# X key codes of the server's default keyboard.
TAB, SHIFT, CTRL, RETURN = 23, 50, 37, 36

BUTTON = "push button"

# Each window's focusable controls in tab order: (role, name, the grid keeps Tab for itself).
MAIN = [
    (BUTTON, "Přidat", False),
    (BUTTON, "Opravit", False),
    ("table", "Všechny položky; sloupce id, ZVIRE, Otázka / odpověď, ANO, NE, NEVIM, VOLATLEKARE", True),
]
EDITOR = [
    (BUTTON, "Vyhledat", False),
    ("table", "Seznam odpovědí; sloupce id, Odpověď", True),
    (BUTTON, "Uložit", False),
    (BUTTON, "Zpět", False),
    (BUTTON, "Historie", False),
    (BUTTON, "Ano", False),
    (BUTTON, "Ne", False),
    ("text", "Odkaz Ano", False),
    ("text", "Odkaz Ne", False),
    ("check box", "volat lékaře", False),
    ("text", "Text otázky", False),
    ("text", "Text položky v odkazu Ano", False),
    ("text", "Text položky v odkazu Ne", False),
]
SEARCH = [
    ("table", "Nalezené texty", False),
    ("text", "Vyhledat frázi v názvu", False),
    (BUTTON, "převzít", False),
    (BUTTON, "storno", False),
]

# Only a guard against a hang: every wait ends as soon as what it waits for is there.
PATIENCE = 30


class Failure(Exception):
    pass


def wait_for(what, probe, patience=PATIENCE):
    end = time.monotonic() + patience
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("waited in vain for " + what)
        time.sleep(0.05)


def fill_table(config):
    with open(config, encoding="utf-8") as f:
        database = re.search(r"^Database=(.*)$", f.read(), re.M).group(1).strip()
    sql = ("TRUNCATE TABLE hlavni;"
           "INSERT INTO hlavni (OTAZKA, ANO, NE) VALUES ('Kašle pes?', 2, 3), ('Jděte k veterináři.', NULL, NULL),"
           " ('Sledujte stav.', NULL, NULL);")
    subprocess.run(["mariadb", "--no-defaults", "--socket=" + os.environ["PAWDESK_TEST_ADMIN_SOCKET"], "-uroot",
                    database, "-e", sql], check=True)


def describe(acc):
    return (acc.getRoleName(), acc.name)


def children(acc):
    try:
        return [acc.getChildAtIndex(i) for i in range(acc.childCount)]
    except Exception:  # a window that closed meanwhile
        return []


def controls(window):
    """The window's showing controls, without the parts of a table or a text (cells, lines)."""
    out = []
    stack = list(reversed(children(window)))
    while stack:
        acc = stack.pop()
        if acc is None:
            continue
        out.append(acc)
        if acc.getRoleName() not in ("table", "text", "check box", BUTTON):
            stack.extend(reversed(children(acc)))
    return out


def focusable(window):
    found = []
    for acc in controls(window):
        states = acc.getState()
        if states.contains(pyatspi.STATE_FOCUSABLE) and states.contains(pyatspi.STATE_SHOWING):
            found.append(describe(acc))
    return found


def focused(window):
    for acc in controls(window):
        if acc.getState().contains(pyatspi.STATE_FOCUSED):
            return describe(acc)
    return None


def app_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def window_named(app, name):
    for window in children(app):
        if window is not None and window.name.strip() == name and window.getState().contains(pyatspi.STATE_SHOWING):
            return window
    return None


def press(*codes):
    for code in codes:
        pyatspi.Registry.generateKeyboardEvent(code, None, pyatspi.KEY_PRESS)
    for code in reversed(codes):
        pyatspi.Registry.generateKeyboardEvent(code, None, pyatspi.KEY_RELEASE)


def activate(window):
    """Clicks the window's bottom right corner, on the bare panel there. The private X server has no
    window manager to make a new window active, and a screen reader reports the focus of the active
    window only; a modal window is made active by the program itself."""
    box = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(box.x + box.width - 10, box.y + box.height - 10, "b1c")
    wait_for("the window to become active", lambda: window.getState().contains(pyatspi.STATE_ACTIVE))


def wait_focus(window, expected, after):
    try:
        return wait_for("the focus on %s %r after %s" % (expected[0], expected[1], after),
                        lambda: focused(window) == expected, patience=10)
    except Failure as e:
        raise Failure("%s; it is on %r" % (e, focused(window)))


def walk(window, order, start):
    """Tab round the window from order[start] and back again."""
    title = window.name.strip()
    found = focusable(window)
    expected = [(role, name) for role, name, _ in order]
    if sorted(found) != sorted(expected):
        raise Failure("%s: the focusable controls are\n  %s\nnot\n  %s" % (title, found, expected))
    n = len(order)
    wait_focus(window, expected[start], "the window opened")
    for step in range(1, n + 1):
        role, name, keeps_tab = order[(start + step - 1) % n]
        press(*([CTRL, TAB] if keeps_tab else [TAB]))
        wait_focus(window, expected[(start + step) % n], "Tab from %r" % name)
    for step in range(n, 0, -1):
        role, name, _ = order[(start + step) % n]
        keeps_tab = order[(start + step) % n][2]
        press(*([CTRL, SHIFT, TAB] if keeps_tab else [SHIFT, TAB]))
        wait_focus(window, expected[(start + step - 1) % n], "Shift+Tab from %r" % name)
    print("ok: %s, %d controls round and back" % (title, n))


def tab_to(window, order, name):
    """Tabs on from the focused control to the one named."""
    for _ in range(len(order)):
        now = focused(window)
        if now and now[1] == name:
            return
        index = [o[1] for o in order].index(now[1])
        press(*([CTRL, TAB] if order[index][2] else [TAB]))
        wait_for("the focus to move on from %r" % now[1], lambda: focused(window) != now, patience=10)
    raise Failure("no Tab reaches %r" % name)


def main():
    program, config = sys.argv[1], sys.argv[2]
    fill_table(config)
    process = subprocess.Popen([program, "--config", config])
    try:
        app = wait_for("pawDesk on the accessibility bus", lambda: app_of(process.pid))
        main_window = wait_for("the main window", lambda: window_named(app, "pawDesk"))
        activate(main_window)
        walk(main_window, MAIN, 0)

        tab_to(main_window, MAIN, "Opravit")
        press(RETURN)
        editor = wait_for("the editor", lambda: window_named(app, "Otázka / odpověď"))
        walk(editor, EDITOR, 0)

        press(RETURN)  # "Vyhledat"
        search = wait_for("the search dialog", lambda: window_named(app, "vyhledat v odpovědích"))
        walk(search, SEARCH, 1)
        tab_to(search, SEARCH, "storno")
        press(RETURN)
        wait_for("the search dialog to close", lambda: window_named(app, "vyhledat v odpovědích") is None)

        wait_focus(editor, EDITOR[0][:2], "the search dialog closed")
        tab_to(editor, EDITOR, "Zpět")
        press(RETURN)
        wait_for("the editor to close", lambda: window_named(app, "Otázka / odpověď") is None)
        # With no window manager nothing makes the main window active again; the click does, and
        # the focus is where it was when the editor opened.
        activate(main_window)
        wait_focus(main_window, MAIN[1][:2], "the editor closed")
    except Failure as e:
        print("FAIL: %s" % e, file=sys.stderr)
        return 1
    finally:
        process.terminate()
        process.wait(timeout=PATIENCE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
