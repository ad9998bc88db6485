"""Palette view latencies in the real program, run by tests/e2e/run as its
only scenario (bench/bench_palette_views.sh): signed in against the
stand-in, with the bundle's palette shortcut bound; XTest presses from this
process and the X server read from a connection of its own.

- summon: from the press of Ctrl+Shift+Space over another program's window
  to the palette mapped, holding the X input focus, and its input field
  focused in the page (document.hasFocus() and document.activeElement is
  the field). The page writes down the wall-clock time at which that first
  holds, from its own focus events; it is read through WebDriver only after
  the X server showed the palette, so the reading takes no part in the
  timing. rofi's launch-to-mapped time (`rofi -dmenu`, a fresh process each
  time, as rofi has no resident mode) is measured in the same rounds, one
  rofi launch after each summon, as the peer's figure.
- keystroke to painted rows: with "2+" typed and its rows settled, from the
  press of "2" to the first image of the screen, read with XGetImage, whose
  pixels at the answer row's place are those of the row "4 — Calculator"
  once the palette settled on "2+2".

Prints medians and ranges with the load average; asserts nothing about
speed."""

import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(REPO, "tests"), os.path.join(REPO, "tests", "e2e")]

from harness import xwindows  # noqa: E402
from harness.desktop import activate, start_client_window, type_text  # noqa: E402
from harness.pages import PALETTE_PAGE, switch_to_page  # noqa: E402
from harness.xwd_png import Pixels  # noqa: E402
from harness.processes import wait_until  # noqa: E402
from scenarios_pages import START_TIMEOUT, sign_in_main_page, signed_up_user  # noqa: E402
from scenarios_shortcuts import PALETTE_TITLE, is_bound  # noqa: E402
from harness.xlib import Connection, x11, xtst  # noqa: E402
from shortcut_latency import POLL  # noqa: E402

ROUNDS = int(os.environ.get("VORMIX_BENCH_ROUNDS", "30"))
PALETTE_KEYS = ("Control_L", "Shift_L", "space")
SETTLE = 0.3  # seconds without a change that make a state settled
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


def screen_image(x, region):
    """The bytes that the screen shows in `region` (x, y, width, height)."""
    left, top, width, height = region
    image = x11().XGetImage(x.display, x.root, left, top, width, height, ALL_PLANES, Z_PIXMAP)
    if not image:
        raise AssertionError(f"XGetImage of {region} failed")
    try:
        return ctypes.string_at(image.contents.data, image.contents.bytes_per_line * height)
    finally:
        x11().XFree(image.contents.data)
        x11().XFree(image)


def keep_region(run, name, image, region):
    """An image of screen_image() (32-bit BGRX lines) as a PNG among the evidence."""
    width, height = region[2], region[3]
    stride = len(image) // height
    rgb = bytearray()
    for y in range(height):
        for i in range(y * stride, y * stride + width * 4, 4):
            rgb += bytes((image[i + 2], image[i + 1], image[i]))
    with open(os.path.join(run.evidence, name), "wb") as out:
        out.write(Pixels(width, height, rgb).png())


def top_level_windows(x):
    tree = x.children(x.root)
    return set(tree[1]) if tree else set()


def key(x, name, down):
    xtst().XTestFakeKeyEvent(x.display, x.keycode(name), 1 if down else 0, 0)
    x11().XFlush(x.display)


# The page writes down (Date.now()) the first moment at which its window has
# the focus and the input field is the focused element, from its focus
# events (the palette's own focus handler runs before this one).
WATCH_FIELD_FOCUS = """
const field = document.querySelector('.command-input input');
if (!field) return 'no input field';
window.__fieldFocusedAt = null;
if (!window.__fieldFocusWatch) {
  window.__fieldFocusWatch = () => {
    const input = document.querySelector('.command-input input');
    if (window.__fieldFocusedAt === null && document.hasFocus() && document.activeElement === input)
      window.__fieldFocusedAt = Date.now();
  };
  window.addEventListener('focus', window.__fieldFocusWatch, true);
  document.addEventListener('focusin', window.__fieldFocusWatch, true);
}
return document.hasFocus() ? 'the page has the focus already' : 'watching';
"""


def summon_ms(x, driver, palette, client):
    """One summon over the client's window: milliseconds until the palette
    is mapped and focused (X) and until its field is focused too (page)."""
    activate(client, START_TIMEOUT)
    wait_until(lambda: driver.execute(WATCH_FIELD_FOCUS) == "watching", START_TIMEOUT,
               "the palette page to lose the focus")
    start = time.time()
    x.press(*PALETTE_KEYS)
    deadline = time.perf_counter() + START_TIMEOUT
    while not (x.viewable(palette) and x.focus_in(palette)):
        if time.perf_counter() > deadline:
            raise AssertionError("the palette was not shown and focused")
        time.sleep(POLL)
    shown = time.time()
    focused = wait_until(lambda: driver.execute("return window.__fieldFocusedAt;"), START_TIMEOUT,
                         "the page to see its input field focused") / 1000
    return (shown - start) * 1000, (max(shown, focused) - start) * 1000


def rofi_ms(x, rofi, env):
    """From the start of `rofi -dmenu` to its window mapped."""
    before = {w for w in top_level_windows(x) if x.viewable(w)}
    start = time.perf_counter()
    proc = subprocess.Popen([rofi, "-dmenu", "-p", "run"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, env=env)
    proc.stdin.write(b"alpha\nbeta\ngamma\n")
    proc.stdin.close()
    try:
        while True:
            if any(x.viewable(w) for w in top_level_windows(x) - before):
                return (time.perf_counter() - start) * 1000
            if proc.poll() is not None:
                raise AssertionError(f"rofi ended before it showed a window: {proc.stderr.read().decode()[-300:]}")
            if time.perf_counter() - start > START_TIMEOUT:
                raise AssertionError("rofi showed no window")
            time.sleep(POLL)
    finally:
        proc.terminate()
        proc.wait(timeout=20)
        proc.stderr.close()


ANSWER_ROW = """
const row = [...document.querySelectorAll('.suggestion-row')].find((r) =>
  r.querySelector('.suggestion-title')?.textContent === '4' &&
  r.querySelector('.suggestion-subtitle')?.textContent === 'Calculator');
if (!row) return null;
const r = row.getBoundingClientRect();
return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];
"""
ROW_TITLES = "return [...document.querySelectorAll('.suggestion-row .suggestion-title')].map((t) => t.textContent);"
FIELD_TEXT = "return document.querySelector('.command-input input')?.value ?? null;"


def settled(read, what):
    """The value of `read()` once it stayed the same for SETTLE seconds."""
    last, since = read(), time.perf_counter()
    deadline = since + START_TIMEOUT
    while time.perf_counter() - since < SETTLE:
        if time.perf_counter() > deadline:
            raise AssertionError(f"{what} never settled")
        time.sleep(0.02)
        value = read()
        if value != last:
            last, since = value, time.perf_counter()
    return last


def typed(driver, text):
    """`text` typed into the emptied field, its rows settled."""
    type_text(text)
    wait_until(lambda: driver.execute(FIELD_TEXT) == text, START_TIMEOUT, f"{text!r} in the field")
    settled(lambda: driver.execute(ROW_TITLES), f"the rows for {text!r}")


def cleared(x, driver):
    key(x, "Escape", True)
    key(x, "Escape", False)
    wait_until(lambda: driver.execute(FIELD_TEXT) == "", START_TIMEOUT, "Escape to empty the field")


# Where the time of a keystroke goes, written down by the page (Date.now()):
# the key's arrival and the answer row's entry into the document.
WATCH_KEYSTROKE = """
const list = document.querySelector('.suggestion-list');
if (!list) return 'no list';
window.__keystroke = {key: null, row: null};
window.__keystrokeKey?.disconnect?.();
const onKey = (event) => { if (event.key === '2' && window.__keystroke.key === null) window.__keystroke.key = Date.now(); };
window.removeEventListener('keydown', window.__keystrokeOnKey, true);
window.__keystrokeOnKey = onKey;
window.addEventListener('keydown', onKey, true);
const observer = new MutationObserver(() => {
  const found = [...list.querySelectorAll('.suggestion-title')].some((t) => t.textContent === '4');
  if (found && window.__keystroke.row === null) { window.__keystroke.row = Date.now(); observer.disconnect(); }
});
observer.observe(list, {childList: true, subtree: true, characterData: true});
window.__keystrokeKey = observer;
return 'watching';
"""


def keystroke_rounds(run, x, driver, palette):
    """Milliseconds from the press of the last "2" of "2+2" to the screen
    showing the answer row at its place; and the parts of it that the page
    saw: to the key's arrival, to the row in the document, to the screen."""
    px, py, _, _ = x.geometry(palette)
    xtst().XTestFakeMotionEvent(x.display, -1, 0, 0, 0)  # the pointer away from the rows: no hover look
    x11().XFlush(x.display)
    typed(driver, "2+2")
    left, top, width, height = wait_until(lambda: driver.execute(ANSWER_ROW), START_TIMEOUT, "the row 4")
    region = (px + left, py + top, width, height)
    answer = settled(lambda: screen_image(x, region), "the answer row's pixels")
    keep_region(run, "answer-row.png", answer, region)
    samples, arrived, in_document, on_screen = [], [], [], []
    for _ in range(ROUNDS):
        cleared(x, driver)
        typed(driver, "2+")
        before = settled(lambda: screen_image(x, region), "the rows of '2+'")
        if before == answer:
            raise AssertionError("the rows of '2+' already look like the answer row")
        assert driver.execute(WATCH_KEYSTROKE) == "watching"
        start, wall = time.perf_counter(), time.time()
        key(x, "2", True)
        key(x, "2", False)
        while screen_image(x, region) != answer:
            if time.perf_counter() - start > START_TIMEOUT:
                raise AssertionError(f"the answer row was not drawn as before (rows {driver.execute(ROW_TITLES)})")
            time.sleep(POLL)
        took = time.perf_counter() - start
        samples.append(took * 1000)
        seen = wait_until(lambda: (lambda k: k if k["key"] and k["row"] else None)(
            driver.execute("return window.__keystroke;")), START_TIMEOUT, "the row 4 in the page")
        arrived.append(seen["key"] - wall * 1000)
        in_document.append(seen["row"] - seen["key"])
        on_screen.append((wall + took) * 1000 - seen["row"])
    cleared(x, driver)
    return samples, (arrived, in_document, on_screen)


def figures(samples):
    return statistics.median(samples), min(samples), max(samples)


def report(name, samples, target=None):
    median, low, high = figures(samples)
    goal = f"target median < {target} ms, " if target else ""
    print(f"{name:<44} median {median:7.1f} ms  range {low:6.1f} - {high:6.1f} ms  ({goal}{len(samples)} rounds)",
          flush=True)


def load():
    return "load average %.2f %.2f %.2f on %d cores" % (*os.getloadavg(), os.cpu_count())


def palette_view_latency(run):
    print(f"palette views, at the start: {load()}", flush=True)
    email, token, _ = signed_up_user(run, "bench-views")
    driver = run.start_webdriver_session()
    sign_in_main_page(driver, email, token)
    driver.execute("document.querySelector('aside button[title=\"Reload\"]').click();")
    wait_until(lambda: is_bound(driver, "CommandOrControl+Shift+Space"), START_TIMEOUT, "the palette shortcut")
    switch_to_page(driver, PALETTE_PAGE, START_TIMEOUT, "the palette page")
    wait_until(lambda: driver.execute("return !!document.querySelector('.command-input input');"), START_TIMEOUT,
               "the palette's input bar")

    x = Connection()
    palette = xwindows.find_windows(PALETTE_TITLE)[0]
    client = start_client_window(run, "Bench Views Client", START_TIMEOUT)
    rofi = shutil.which("rofi")
    # Shown at start: the shortcut focuses it first, then hides it.
    for _ in range(2):
        if x.viewable(palette):
            x.press(*PALETTE_KEYS)
            wait_until(lambda: not x.viewable(palette) or x.focus_in(palette), START_TIMEOUT,
                       "the palette shortcut to answer")
            time.sleep(SETTLE)
    wait_until(lambda: not x.viewable(palette), START_TIMEOUT, "the palette to hide")

    shown, summoned, peer = [], [], []
    for _ in range(ROUNDS):
        mapped_ms, field_ms = summon_ms(x, driver, palette, client)
        shown.append(mapped_ms)
        summoned.append(field_ms)
        x.press(*PALETTE_KEYS)
        wait_until(lambda: not x.viewable(palette), START_TIMEOUT, "the palette to hide")
        if rofi:
            peer.append(rofi_ms(x, rofi, dict(run.app.env)))

    activate(client, START_TIMEOUT)
    x.press(*PALETTE_KEYS)
    wait_until(lambda: x.viewable(palette) and x.focus_in(palette), START_TIMEOUT, "the palette for typing")
    wait_until(lambda: driver.execute("return document.hasFocus();"), START_TIMEOUT, "the palette page's focus")
    painted, parts = keystroke_rounds(run, x, driver, palette)

    print(f"palette views, at the end: {load()}", flush=True)
    report("summon: mapped + X focus", shown)
    report("summon: mapped + X focus + field focused", summoned, 50)
    if rofi:
        report("rofi -dmenu: launch to mapped", peer)
        print(f"{'summon / rofi (medians)':<44} {figures(summoned)[0] / figures(peer)[0]:.2f}", flush=True)
    else:
        print("rofi: not installed, no peer figure and no ratio", flush=True)
    report("keystroke '2' of '2+2' to the row 4 painted", painted, 33)
    for name, part in zip(("  of which: press to the page's keydown", "  keydown to the row in the document",
                           "  the row in the document to the screen"), parts):
        report(name, part)


SCENARIOS = [palette_view_latency]
