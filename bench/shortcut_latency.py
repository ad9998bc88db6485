"""Global shortcut latency in the real program, run by tests/e2e/run as its
only scenario (bench/bench_shortcuts.sh): signed in against the stand-in,
with the bundle's palette shortcut and a tiling shortcut recorded in the
shortcut form, XTest presses from this process and the X server polled from
a connection of its own:

- palette: from the press of Ctrl+Shift+Space over another program to the
  palette mapped and holding the input focus;
- tiling: from the press of Ctrl+Shift+L over that program to the last
  change of its window's geometry that the press caused (the window manager
  may apply the size and the position apart); presses cycle the half's size.

Prints the median and the 95th percentile of each."""

import os
import statistics
import sys
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(REPO, "tests"), os.path.join(REPO, "tests", "e2e")]

from harness import xwindows  # noqa: E402
from harness.desktop import activate, start_client_window  # noqa: E402
from harness.processes import wait_until  # noqa: E402
from harness.xlib import Connection  # noqa: E402
from scenarios_pages import START_TIMEOUT, sign_in_main_page, signed_up_user  # noqa: E402
from scenarios_shortcuts import PALETTE_TITLE, Library, is_bound  # noqa: E402

ROUNDS = int(os.environ.get("VORMIX_BENCH_ROUNDS", "40"))
POLL = 0.0002  # seconds between two looks at the X server

def timed(x, keys, settled):
    """Milliseconds from the press of `keys` until `settled()` holds."""
    start = time.perf_counter()
    x.press(*keys)
    deadline = start + START_TIMEOUT
    while not settled():
        if time.perf_counter() > deadline:
            raise AssertionError(f"{keys} did not settle (focus 0x{x.focus():x}, "
                                 f"active {xwindows.active_window()})")
        time.sleep(POLL)
    return (time.perf_counter() - start) * 1000


QUIET = 0.15  # seconds without a further change that end a move


def timed_move(x, keys, window):
    """Milliseconds from the press of `keys` to the last change of the
    window's geometry that it caused (the size and the position may land
    apart); the move counts as ended once the geometry stays put for QUIET."""
    before = last = x.geometry(window)
    start = time.perf_counter()
    x.press(*keys)
    changed_at = None
    while True:
        now = time.perf_counter()
        current = x.geometry(window)
        if current != last:
            last, changed_at = current, now
        if changed_at is not None and now - changed_at > QUIET and last != before:
            return (changed_at - start) * 1000
        if now - start > START_TIMEOUT:
            raise AssertionError(f"{keys} moved nothing")
        time.sleep(POLL)


def report(name, samples, target):
    samples = sorted(samples)
    p95 = samples[min(len(samples) - 1, int(round(len(samples) * 0.95)) - 1)]
    print(f"{name:<34} median {statistics.median(samples):7.1f} ms  p95 {p95:7.1f} ms  "
          f"(target median {target} ms, {len(samples)} presses)", flush=True)


def shortcut_latency(run):
    email, token, _ = signed_up_user(run, "bench")
    driver = run.start_webdriver_session()
    sign_in_main_page(driver, email, token)
    driver.execute("document.querySelector('aside button[title=\"Reload\"]').click();")
    wait_until(lambda: is_bound(driver, "CommandOrControl+Shift+Space"), START_TIMEOUT, "the palette shortcut")
    pages = Library(run, driver)
    pages.show()
    pages.click("[data-test=add-new]")
    pages.record("ctrl+shift+l")
    pages.click_text("[data-test=kind-choice] label", "Window")
    pages.click_text("[data-test=tiling-choice] label", "Left half")
    pages.submit()
    wait_until(lambda: is_bound(driver, "CommandOrControl+Shift+L"), START_TIMEOUT, "the tiling shortcut")

    x = Connection()
    palette = xwindows.find_windows(PALETTE_TITLE)[0]
    client = start_client_window(run, "Bench Client", START_TIMEOUT)
    palette_keys = ("Control_L", "Shift_L", "space")

    shown = []
    for _ in range(ROUNDS):
        activate(client, START_TIMEOUT)
        shown.append(timed(x, palette_keys, lambda: x.viewable(palette) and x.focus_in(palette)))
        timed(x, palette_keys, lambda: not x.viewable(palette))

    tiled = []
    activate(client, START_TIMEOUT)
    for _ in range(ROUNDS):
        tiled.append(timed_move(x, ("Control_L", "Shift_L", "l"), client))

    report("palette shortcut: shown + focused", shown, 50)
    report("tiling shortcut: new geometry", tiled, 30)


SCENARIOS = [shortcut_latency]
