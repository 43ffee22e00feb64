#!/usr/bin/python3
"""pawDesk as a screen reader finds it, over AT-SPI.

Usage (inside run.sh, which provides the X server and the accessibility bus): walk.py PROGRAM CONFIG

Starts PROGRAM --config CONFIG on a small knowledge base and walks the main window, the editor and
the search dialog with the keyboard alone, as a blind user would: every control that takes the focus
has the role and name given below, and Tab (Ctrl+Tab out of a grid that keeps Tab for itself) reaches
every control in the window's order and wraps, and Shift+Tab (Ctrl+Shift+Tab) goes the same way back.
Then the windows of the menu "Strom": the walk-through taken step by step with the keyboard (the text
takes the focus after each step, the doctor's banner is raised as an alert, the focus stays off
"Zavřít" at an answer), and the tree, the link check and the diagram, whose controls all have names
and whose summaries are raised when they change.
Then the short-lived windows, each behind a fault the walk stages (staging.py): the conflict window,
after another client changed the entry being edited; the window shown while the database server does
not answer, in a run of its own; and the update's progress windows, in a run of a copy of the program
whose update server holds each download halfway.
The table is filled through the server's administrator socket (PAWDESK_TEST_ADMIN_SOCKET).
"""
import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

import staging

# X key codes of the server's default keyboard.
TAB, SHIFT, CTRL, RETURN = 23, 50, 37, 36
RIGHT = 114
END = 115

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


def pump():
    """Delivers the AT-SPI events that have arrived."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


class Shown:
    """The objects raised as showing, as (role, name): how alerts and notifications reach a reader."""

    def __init__(self):
        self.seen = []
        pyatspi.Registry.registerEventListener(self.on_event, "object:state-changed:showing")

    def on_event(self, event):
        try:
            if event.detail1 == 1:
                self.seen.append((event.source.getRoleName(), event.source.name))
        except Exception:  # an object gone meanwhile
            pass

    def clear(self):
        pump()
        self.seen = []

    def wait(self, role, name_start, after):
        try:
            return wait_for("%s %r raised" % (role, name_start), lambda: [
                seen for seen in self.seen if seen[0] == role and seen[1].startswith(name_start)], patience=10)
        except Failure:
            raise Failure("no %s %r raised after %s; raised: %r" % (role, name_start, after, self.seen))


def wait_for(what, probe, patience=PATIENCE):
    end = time.monotonic() + patience
    while True:
        pump()
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("waited in vain for " + what)
        time.sleep(0.05)


def admin_sql(config, sql):
    """Runs sql as the server's administrator and returns its output, a row a line, values as stored."""
    with open(config, encoding="utf-8") as f:
        database = re.search(r"^Database=(.*)$", f.read(), re.M).group(1).strip()
    return subprocess.run(["mariadb", "--no-defaults", "--socket=" + os.environ["PAWDESK_TEST_ADMIN_SOCKET"], "-uroot",
                           "--default-character-set=utf8mb4", "--batch", "--raw", "--skip-column-names", database,
                           "-e", sql], check=True, stdout=subprocess.PIPE).stdout.decode("utf-8")


def stored_text(config, id):
    return admin_sql(config, "SELECT OTAZKA FROM hlavni WHERE id = %d" % id)[:-1]


def fill_table(config):
    admin_sql(config, "TRUNCATE TABLE hlavni;"
              "INSERT INTO hlavni (OTAZKA, ANO, NE, VOLATLEKARE) VALUES ('Kašle pes?\\nDruhý řádek.', 2, 3, 'N'),"
              " ('Jděte k veterináři.', NULL, NULL, 'A'), ('Sledujte stav.', NULL, NULL, 'N');")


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
        if acc.getRoleName() not in ("table", "tree", "tree table", "text", "check box", BUTTON):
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
    # A container may report the focus of the control in it; only a control that takes the focus counts.
    for acc in controls(window):
        states = acc.getState()
        if states.contains(pyatspi.STATE_FOCUSED) and states.contains(pyatspi.STATE_FOCUSABLE):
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


def main_window_of(app):
    """The main window, titled "pawDesk – database @ server"."""
    for window in children(app):
        if (window is not None and window.name.startswith("pawDesk – ")
                and window.getState().contains(pyatspi.STATE_SHOWING)):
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


def find(root, predicate, depth=12):
    """The first object below root, depth first, for which predicate holds."""
    if depth == 0:
        return None
    for child in children(root):
        if child is None:
            continue
        try:
            if predicate(child):
                return child
        except Exception:
            continue
        found = find(child, predicate, depth - 1)
        if found is not None:
            return found
    return None


def click(acc):
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(box.x + box.width // 2, box.y + box.height // 2, "b1c")


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def menu_command(app, main_window, menu, item):
    """Opens the main window's menu and clicks its item, as a sighted helper would for the user."""
    activate(main_window)
    bar = wait_for("the menu bar", lambda: find(main_window, lambda a: a.getRoleName() == "menu bar"))
    title = wait_for("the menu %r" % menu, lambda: find(bar, lambda a: a.name == menu, depth=1))
    click(title)
    entry = wait_for("the menu item %r" % item, lambda: find(app, lambda a: a.getRoleName() == "menu item"
                                                             and a.name == item and showing(a)))
    click(entry)


def press_button(window, name):
    button = find(window, lambda a: a.getRoleName() == BUTTON and a.name == name)
    if button is None:
        raise Failure("%s: no button %r" % (window.name, name))
    button.queryAction().doAction(0)


def all_named(window):
    """Every focusable control of the window has a name."""
    unnamed = []
    for acc in controls(window):
        states = acc.getState()
        if states.contains(pyatspi.STATE_FOCUSABLE) and states.contains(pyatspi.STATE_SHOWING) and not acc.name.strip():
            unnamed.append("%s in %s %r" % (acc.getRoleName(), acc.parent.getRoleName(), acc.parent.name))
    if unnamed:
        raise Failure("%s: focusable controls without a name: %s" % (window.name, unnamed))


def text_of(acc):
    text = acc.queryText()
    return text.getText(0, text.characterCount)


def walk_through(app, main_window, shown):
    """The walk-through from entry 1, with the keyboard alone."""
    menu_command(app, main_window, "Strom", "Vyzkoušet")
    window = wait_for("the walk-through", lambda: window_named(app, "Vyzkoušet"))
    text = ("text", "Text položky")
    wait_focus(window, text, "the walk-through opened")
    all_named(window)
    focused_text = lambda: find(window, lambda a: describe(a) == text)
    if text_of(focused_text()) != "Kašle pes?\nDruhý řádek.":
        raise Failure("the walk-through shows %r" % text_of(focused_text()))
    shown.clear()
    press(TAB)
    wait_focus(window, (BUTTON, "Ano"), "Tab from the text")
    press(RETURN)
    # Entry 2: an answer that calls the doctor. The text has the focus again, and the banner is an alert.
    wait_for("the answer's text", lambda: text_of(focused_text()) == "Jděte k veterináři.")
    wait_focus(window, text, "a step")
    shown.wait("alert", "Zavolejte veterinárního lékaře!", "a step to a doctor entry")
    # The buttons that lead on are disabled; Enter on the text closes nothing, Tab goes to "Zpět".
    press(RETURN)
    time.sleep(0.2)
    if window_named(app, "Vyzkoušet") is None:
        raise Failure("Enter at an answer closed the walk-through")
    press(TAB)
    wait_focus(window, (BUTTON, "Zpět"), "Tab from the text at an answer")
    press(RETURN)
    wait_focus(window, text, "a step back")
    press_button(window, "Zavřít")
    wait_for("the walk-through to close", lambda: window_named(app, "Vyzkoušet") is None)
    print("ok: Vyzkoušet, the text after each step, the alert, the focus off Zavřít")


def tree_windows(app, main_window, shown):
    """The tree, the link check and the diagram: names, a row's whole text, the summaries raised."""
    menu_command(app, main_window, "Strom", "Strom od aktuální položky")
    window = wait_for("the tree", lambda: window_named(app, "Strom"))
    all_named(window)
    tree = wait_for("the tree view", lambda: find(window, lambda a: a.name.startswith("Strom položek")))
    row = wait_for("a row with the whole text", lambda: find(tree, lambda a: a.description ==
                                                            "Kašle pes?\nDruhý řádek."))
    role = row.getRoleName()
    # The tree's two dialogs: entry 1's "Ano" link changed, and an entry added on its empty "Nevím".
    # A click on a row selects it and makes the window active.
    click(row)
    wait_for("the tree window to become active", lambda: window.getState().contains(pyatspi.STATE_ACTIVE))
    press(RIGHT)
    targets = (("Změnit odkaz", lambda a: "Jděte k veterináři." in a.name),
               ("Nová položka", lambda a: "prázdný odkaz" in a.name))
    for button, target in targets:
        link = wait_for("the row for %r" % button, lambda: find(tree, lambda a: target(a) and showing(a)))
        click(link)
        # The command is ready once the link it needs is selected.
        wait_for("%r to be enabled" % button,
                 lambda: find(window, lambda a: a.getRoleName() == BUTTON and a.name == button
                              and a.getState().contains(pyatspi.STATE_SENSITIVE)))
        press_button(window, button)
        dialog = wait_for("the dialog %r" % button, lambda: window_named(app, button))
        all_named(dialog)
        press_button(dialog, "Zpět")
        wait_for("the dialog %r to close" % button, lambda: window_named(app, button) is None)
    press_button(window, "Zavřít")
    wait_for("the tree to close", lambda: window_named(app, "Strom") is None)
    print("ok: Strom, named, a row's %s describes it with the whole text; its dialogs named" % role)

    shown.clear()
    menu_command(app, main_window, "Strom", "Kontrola odkazů")
    window = wait_for("the link check", lambda: window_named(app, "Kontrola odkazů"))
    shown.wait("notification", "Položek: 3", "the link check")
    all_named(window)
    for name in ("Průběh kontroly odkazů", "Nálezy"):
        if find(window, lambda a: a.name.startswith(name)) is None:
            raise Failure("Kontrola odkazů: nothing named %r" % name)
    press_button(window, "Zavřít")
    wait_for("the link check to close", lambda: window_named(app, "Kontrola odkazů") is None)
    print("ok: Kontrola odkazů, named, the counts raised")

    shown.clear()
    menu_command(app, main_window, "Strom", "Diagram")
    window = wait_for("the diagram", lambda: window_named(app, "Diagram od položky 1"))
    shown.wait("notification", "Položek: 3", "the diagram")
    all_named(window)
    if find(window, lambda a: a.name == "Diagram" and a.getState().contains(pyatspi.STATE_FOCUSABLE)) is None:
        raise Failure("Diagram: no focusable view named 'Diagram'")
    press_button(window, "Zavřít")
    wait_for("the diagram to close", lambda: window_named(app, "Diagram od položky 1") is None)
    print("ok: Diagram, named, the summary raised")


def history_windows(app, main_window, config):
    """"Historie" and "Smazané položky" on a table versioned for the while: every control named."""
    admin_sql(config, "ALTER TABLE hlavni ADD SYSTEM VERSIONING;"
              "UPDATE hlavni SET VOLATLEKARE = 'A' WHERE id = 1; DELETE FROM hlavni WHERE id = 3;")
    try:
        for item, title in (("Historie", "Historie položky"), ("Smazané položky", "Smazané položky")):
            menu_command(app, main_window, "Hlavní nabídka", item)
            window = wait_for("the window %r" % title, lambda: next(
                (w for w in children(app) if w is not None and w.name.startswith(title) and showing(w)), None))
            name = window.name
            all_named(window)
            press_button(window, "Zavřít")
            wait_for("the window %r to close" % name, lambda: window_named(app, name) is None)
            print("ok: %s, named" % name)
    finally:
        # The other tests empty the table with TRUNCATE, which a versioned table refuses.
        admin_sql(config, "ALTER TABLE hlavni DROP SYSTEM VERSIONING")


def type_text(memo, text):
    """Types text at the end of memo, a character at a time, each as the X key symbol of the character.
    A symbol missing from the keyboard is put on a spare key for its press; each character is waited for,
    so that the next one's key does not change under it."""
    for character in text:
        before = text_of(memo)
        code = ord(character)
        pyatspi.Registry.generateKeyboardEvent(code if code < 0x100 else 0x1000000 + code, None, pyatspi.KEY_SYM)
        try:
            wait_for("%r typed" % character, lambda: text_of(memo) != before)
        except Failure:
            raise Failure("typing %r into %r changed nothing" % (character, before))
        if text_of(memo) != before + character:
            raise Failure("typing %r into %r gave %r" % (character, before, text_of(memo)))


def tab_until(window, name):
    """Tabs on in a window whose order the walk does not fix, until the control named has the focus."""
    for _ in range(20):
        now = focused(window)
        if now and now[1] == name:
            return
        press(TAB)
        wait_for("the focus to move on from %r" % (now,), lambda: focused(window) != now, patience=10)
    raise Failure("%s: no Tab reaches %r" % (window.name, name))


def conflict_windows(app, main_window, config):
    """Another client changes entry 1's text between "Opravit" and "Uložit": the conflict window quotes
    the value read, the other user's and the user's own, every control named, and each way out leaves
    on the server what it says."""
    read = "Kašle pes?\nDruhý řádek."
    theirs = "Kočka\u00a0🐈 kašle"
    # The program stores only what its code page holds; the other client is not held to it.
    added = "\u00a0– ověřeno"
    mine = read + added
    memo_name = ("text", "Text otázky")
    for choice in ("Přepsat", "Převzít"):
        admin_sql(config, "UPDATE hlavni SET OTAZKA = 'Kašle pes?\\nDruhý řádek.' WHERE id = 1")
        activate(main_window)
        tab_to(main_window, MAIN, "Opravit")
        press(RETURN)
        editor = wait_for("the editor", lambda: window_named(app, "Otázka / odpověď"))
        if editor.description != "Otázka / odpověď – 1":
            raise Failure("the editor for the conflict opened as %r" % editor.description)
        wait_focus(editor, memo_name, "the editor opened")
        memo = find(editor, lambda a: describe(a) == memo_name)
        press(CTRL, END)
        type_text(memo, added)
        admin_sql(config, "UPDATE hlavni SET OTAZKA = '%s' WHERE id = 1" % theirs)
        tab_to(editor, EDITOR, "Uložit")
        press(RETURN)

        box = wait_for("the conflict window", lambda: window_named(app, "Změna jiného uživatele"))
        all_named(box)
        message = find(box, lambda a: a.name.startswith("Položku 1 mezitím změnil jiný uživatel."))
        if message is None:
            raise Failure("the conflict window says nothing of entry 1: %r" % [describe(a) for a in controls(box)])
        # The window marks a no-break space (⍽); the details keep the values exact.
        marked = lambda text: text.replace("\u00a0", "\u237d")
        for quoted in ("načteno: „%s“" % marked(read), "jiný uživatel: „%s“" % marked(theirs),
                       "vaše: „%s“" % marked(mine)):
            if quoted not in message.name:
                raise Failure("the conflict window's text lacks %r: %r" % (quoted, message.name))
        # Enter straight away must not overwrite the other user's change.
        if focused(box) != (BUTTON, "Zrušit"):
            raise Failure("the conflict window opened with the focus on %r" % (focused(box),))
        # The values whole, behind the details, which Tab reaches.
        press_button(box, "Podrobnosti…")
        wait_for("the details", lambda: find(box, lambda a: describe(a) == ("text", "Podrobnosti") and showing(a)))
        all_named(box)
        tab_until(box, "Podrobnosti")
        details = find(box, lambda a: describe(a) == ("text", "Podrobnosti"))
        if "jiný uživatel: „%s“" % theirs not in text_of(details) or "vaše: „%s“" % mine not in text_of(details):
            raise Failure("the conflict's details are %r" % text_of(details))
        tab_until(box, choice)
        press(RETURN)
        wait_for("the conflict window to close", lambda: window_named(app, "Změna jiného uživatele") is None)

        if choice == "Přepsat":
            wait_for("the editor to close once the entry is written",
                     lambda: window_named(app, "Otázka / odpověď") is None)
            if stored_text(config, 1) != mine:
                raise Failure("after %r the server holds %r" % (choice, stored_text(config, 1)))
        else:
            # The other user's values are taken; the user's own stay where they can be copied.
            info = wait_for("the box with the user's own text", lambda: window_named(app, "Information"))
            all_named(info)
            if find(info, lambda a: mine in a.name) is None:
                raise Failure("the box after %r does not quote the user's text" % choice)
            tab_until(info, "OK")
            press(RETURN)
            wait_for("the box to close", lambda: window_named(app, "Information") is None)
            wait_for("the editor to show the other user's text", lambda: text_of(memo) == theirs)
            tab_to(editor, EDITOR, "Zpět")
            press(RETURN)
            wait_for("the editor to close", lambda: window_named(app, "Otázka / odpověď") is None)
            if stored_text(config, 1) != theirs:
                raise Failure("after %r the server holds %r" % (choice, stored_text(config, 1)))
        print("ok: Změna jiného uživatele, named, the three values read, %s leaves the server right" % choice)


def connecting_window(program, config, shown, work):
    """Two servers, as the nodes of a cluster, that take the connection and never answer: the window
    shown while the program waits names the server tried and raises its text to the reader, again when
    the next one is tried, and its "Zrušit" ends the start."""
    relays = [a.strip() for a in os.environ.get("PAWDESK_TEST_RELAY_ADDRESSES", "127.0.0.21,127.0.0.22").split(",")]
    first = staging.SilentServer(relays[0])
    second = staging.SilentServer(relays[1 % len(relays)])
    try:
        settings = os.path.join(work, "silent.ini")
        # Waits that outlast the walk: the window must be up while it is read.
        staging.write_config(config, settings, server="%s,%s" % (first.address, second.address),
                             connection=["ConnectTimeout=3600", "ReadTimeout=3600"])
        shown.clear()
        process = subprocess.Popen([program, "--config", settings])
        try:
            app = wait_for("the program waiting on the accessibility bus", lambda: app_of(process.pid))
            window = wait_for("the connecting window", lambda: window_named(app, "pawDesk"))
            text = "Připojuji k serveru %s …" % first.address
            label = wait_for("the text %r" % text, lambda: find(window, lambda a: a.name == text))
            shown.wait("notification", text, "the connecting window opened")
            all_named(window)
            click(label)
            wait_for("the connecting window to become active",
                     lambda: window.getState().contains(pyatspi.STATE_ACTIVE))
            wait_focus(window, (BUTTON, "Zrušit"), "the connecting window became active")
            # The first server breaks off: the next one is tried, and said.
            shown.clear()
            first.close()
            shown.wait("notification", "Připojuji k serveru %s …" % second.address, "the first server broke off")
            wait_focus(window, (BUTTON, "Zrušit"), "the next server was tried")
            press(RETURN)
            status = process.wait(timeout=PATIENCE)
        finally:
            if process.poll() is None:
                process.terminate()
                process.wait(timeout=PATIENCE)
        if status != 1:
            raise Failure("the program ended with %r after Zrušit" % status)
    finally:
        first.close()
        second.close()
    print("ok: the connecting window, named, each server's text raised, Zrušit ends the start")


def download_windows(program, config, work):
    """An update server that holds each download halfway: both progress windows, their text, the bar's
    name and value and "Zrušit"; the installer's download cancelled leaves nothing to start."""
    folder, copy = staging.program_copy(program, work)
    server = staging.UpdateServer(work, folder)
    try:
        settings = os.path.join(work, "update.ini")
        staging.write_config(config, settings, update=[
            "UpdateHost=" + server.host, "UpdatePublicKey=" + server.public_key,
            # Limits that outlast the walk: a held download must not end by itself while it is read.
            "VersionTimeout=86400", "InstallerTimeout=86400", "LowSpeedTime=86400"])
        process = subprocess.Popen([copy, "--config", settings])
        try:
            app = wait_for("the copied program on the accessibility bus", lambda: app_of(process.pid))
            main_window = wait_for("the main window", lambda: main_window_of(app))
            menu_command(app, main_window, "Servis", "Kontrola nové verze")
            steps = (("Zjišťování nové verze programu pawDesk", "ver", len(server.version)),
                     ("Stahování nové verze programu pawDesk", "exe", len(server.installer)))
            for title, which, total in steps:
                window = wait_for("the window %r" % title, lambda: window_named(app, title))
                all_named(window)
                if find(window, lambda a: a.name == title and a.getRoleName() == "label") is None:
                    raise Failure("%s: the window does not say what it fetches" % title)
                half = total // 2
                figures = "Staženo %d z %d bajtů" % (half, total)
                wait_for("%r in %r" % (figures, title), lambda: find(window, lambda a: a.name == figures))
                bar = find(window, lambda a: a.getRoleName() == "progress bar")
                if bar is None or bar.name != "Průběh stahování":
                    raise Failure("%s: the progress bar is %r" % (title, bar and describe(bar)))
                value = bar.queryValue()
                if (value.minimumValue, value.currentValue, value.maximumValue) != (0, half * 1000 // total, 1000):
                    raise Failure("%s: the bar's value is %r of %r..%r" % (
                        title, value.currentValue, value.minimumValue, value.maximumValue))
                wait_focus(window, (BUTTON, "Zrušit"), "the window %r opened" % title)
                if which == "ver":
                    server.release("ver")
                    wait_for("the window %r to close" % title, lambda: window_named(app, title) is None)
            press(RETURN)
            wait_for("the download's window to close", lambda: window_named(app, title) is None)
            # A box after the cancel would be modal and take the keys: the main window takes them.
            activate(main_window)
            before = focused(main_window)
            press(TAB)
            wait_for("the main window to take a key", lambda: focused(main_window) not in (None, before))
            others = [w.name for w in children(app) if w is not None and showing(w) and not w.name.startswith("pawDesk – ")]
            if others:
                raise Failure("after the download was cancelled the program shows %r" % others)
            fetched = [line.split()[1] for line in server.requests()]
            if fetched != ["/soubory/setuppawd.ver", "/soubory/setuppawd.exe"]:
                raise Failure("the update server was asked for %r" % fetched)
            left = sorted(os.listdir(folder))
            if left != sorted([os.path.basename(copy), "setuppawd.ver", "verze.log"]):
                raise Failure("the cancelled download left in the program folder %r" % left)
        finally:
            process.terminate()
            process.wait(timeout=PATIENCE)
    finally:
        server.close()
    print("ok: the update's progress windows, named, their figures and bar, Zrušit leaves nothing to start")


def main():
    program, config = sys.argv[1], sys.argv[2]
    fill_table(config)
    shown = Shown()
    process = subprocess.Popen([program, "--config", config])
    try:
        app = wait_for("pawDesk on the accessibility bus", lambda: app_of(process.pid))
        main_window = wait_for("the main window", lambda: main_window_of(app))
        activate(main_window)
        walk(main_window, MAIN, 0)

        tab_to(main_window, MAIN, "Opravit")
        press(RETURN)
        editor = wait_for("the editor", lambda: window_named(app, "Otázka / odpověď"))
        # The editor opens on the entry's text, and says which entry it is.
        if editor.description != "Otázka / odpověď – 1":
            raise Failure("the editor's description is %r" % editor.description)
        walk(editor, EDITOR, [c[1] for c in EDITOR].index("Text otázky"))

        tab_to(editor, EDITOR, "Vyhledat")
        press(RETURN)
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

        walk_through(app, main_window, shown)
        tree_windows(app, main_window, shown)
        history_windows(app, main_window, config)
        conflict_windows(app, main_window, config)
    except Failure as e:
        print("FAIL: %s" % e, file=sys.stderr)
        return 1
    finally:
        process.terminate()
        process.wait(timeout=PATIENCE)

    # The windows that need a fault staged, each in a run of its own.
    try:
        with staging.temporary_folder() as work:
            connecting_window(program, config, shown, work)
            download_windows(program, config, work)
    except Failure as e:
        print("FAIL: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
