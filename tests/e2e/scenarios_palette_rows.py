"""End-to-end scenarios of the palette's rows while answers are still on
their way, driven with real keys through the X server (XTest): rows of an
input no longer shown never keep the palette from hiding, and the row the
user selected is the one Enter starts, whatever arrives later. Checked by
what the X server saw: the palette window's map state, and which program's
window appeared."""

import os
import signal
import subprocess

from harness import keyboard, xwindows
from harness.app import sqlite_rows
from harness.processes import wait_until
from scenarios_extensions import write
from scenarios_palette import (START_TIMEOUT, keep_screenshot, palette_window, rows, selection_drawn,
                               start_signed_in, summon_palette)

ESCAPE_ROUNDS = 20


def stale_rows_never_keep_the_palette_shown(run):
    """"zz" typed, then Escape twice at once, 20 times: the first Escape
    clears the palette while the finders still search for "zz"; their late
    answers must not land in the cleared list, so the second Escape hides
    the palette every time."""
    # An application whose name holds "zz", so that the finder has rows to
    # answer "zz" with.
    write(os.path.join(run.app.data_home, "applications", "vormix-puzzle-fixture.desktop"),
          "[Desktop Entry]\nType=Application\nName=Vormix Puzzle Fixture\nExec=true\n")
    driver, _ = start_signed_in(run, "stale-rows")
    window = palette_window()
    for round_ in range(1, ESCAPE_ROUNDS + 1):
        if round_ > 1:
            summon_palette(driver)
        keyboard.type_text("zz")
        keyboard.press("Escape", "Escape")
        try:
            wait_until(lambda: not xwindows.is_viewable(window), START_TIMEOUT,
                       f"the second Escape to hide the palette (round {round_})")
        except AssertionError:
            raise AssertionError(f"round {round_} of {ESCAPE_ROUNDS}: the palette stayed shown with the rows "
                                 f"{[r['title'] for r in rows(driver)]}") from None


TERMINALS = ("UXTerm", "XTerm")  # the xterm package's two desktop entries
ORDER_ROUNDS = 6


def windows_of_class(name):
    out = subprocess.run(["xdotool", "search", "--class", f"^{name}$"], capture_output=True, text=True,
                         timeout=10).stdout
    return {int(line) for line in out.split() if line.strip().isdigit()}


def close_window_program(window):
    """Ends the program of an X window: by its pid where the window names one
    yet, else by closing its X connection (which ends an xterm as well)."""
    out = subprocess.run(["xdotool", "getwindowpid", str(window)], capture_output=True, text=True,
                         timeout=10).stdout.strip()
    if out.isdigit():
        os.kill(int(out), signal.SIGTERM)
    else:
        subprocess.run(["xdotool", "windowkill", str(window)], capture_output=True, timeout=10)


def selected_title(driver):
    return next((row["title"] for row in rows(driver) if row["selected"]), None)


def application_rows_keep_their_order_and_selection(run):
    """"xte" lists UXTerm before XTerm whichever of the finder's sources
    answers first; ArrowDown pressed as soon as the first of them shows
    selects a row that keeps the selection when the other arrives, and
    Enter starts that one: a window of its class appears, none of the
    other's."""
    for name in TERMINALS:
        entry = f"/usr/share/applications/debian-{name.lower()}.desktop"
        assert os.path.exists(entry), f"{entry} is missing (the xterm package, scripts/install-deps)"
    driver, _ = start_signed_in(run, "app-order")
    # The cache job lists both; with XTerm taken out of the cache, UXTerm
    # comes first (from the cache) and XTerm later (from the search), which
    # a merge by arrival would put ahead of it, into the place of the row
    # under a quick ArrowDown.
    cached = lambda: {r["title"] for r in sqlite_rows(run.app.cache_database, "SELECT title FROM desktop_apps")}  # noqa: E731
    wait_until(lambda: set(TERMINALS) <= cached(), START_TIMEOUT, "the terminals in desktop_apps")
    subprocess.run(["sqlite3", "-cmd", ".timeout 10000", run.app.cache_database,
                    "DELETE FROM desktop_apps WHERE title = 'XTerm'"], check=True, timeout=20)
    chosen = []
    for round_ in range(1, ORDER_ROUNDS + 1):
        if round_ > 1:
            summon_palette(driver)
        before = {name: windows_of_class(name) for name in TERMINALS}
        keyboard.type_text("xte")
        wait_until(lambda: any(row["title"] in TERMINALS for row in rows(driver)), START_TIMEOUT,
                   "the first terminal row", interval=0.02)
        keyboard.press("Down")
        listed = wait_until(lambda: (lambda r: r if any(row["selected"] for row in r) else None)(rows(driver)),
                            START_TIMEOUT, "ArrowDown to select a row")
        selected = selected_title(driver)
        assert selected in TERMINALS, f"ArrowDown selected {selected!r}: {listed}"
        before_the_other = len([row for row in listed if row["title"] in TERMINALS]) == 1

        seen = []

        def settled():
            titles = [row["title"] for row in rows(driver)]
            seen.append(titles)
            return titles if all(t in titles for t in TERMINALS) and seen[-3:] == [titles] * 3 else None
        titles = wait_until(settled, START_TIMEOUT, "both terminal rows, the list settled")
        terminals = [t for t in titles if t in TERMINALS]
        assert terminals == list(TERMINALS), f"round {round_}: the terminals stand as {terminals}"
        assert selected_title(driver) == selected, \
            f"round {round_}: {selected} was selected, now {selected_title(driver)} is"
        if round_ == 1:
            keep_screenshot(run, "terminal-rows", selection_drawn(driver))

        keyboard.press("Return")
        other = TERMINALS[1 - TERMINALS.index(selected)]
        started = wait_until(lambda: windows_of_class(selected) - before[selected], START_TIMEOUT,
                             f"a window of {selected}, the selected row")
        assert not windows_of_class(other) - before[other], f"round {round_}: Enter started {other} too"
        chosen.append(f"{selected} ({'alone' if before_the_other else 'with the other'} when selected)")
        for window in started:
            close_window_program(window)
        wait_until(lambda: not windows_of_class(selected) - before[selected], START_TIMEOUT,
                   f"the {selected} window to close")
    print(f"selected and started: {chosen}")


PALETTE_ROW_SCENARIOS = [
    stale_rows_never_keep_the_palette_shown,
    application_rows_keep_their_order_and_selection,
]
