"""End-to-end scenario of the palette's extensions in the real palette page,
checked by what reached the desktop: a desktop entry of the run's XDG data
folder found through the real `mdfind` and the shell bridge, shown with its
themed icon and launched the way the desktop does; a web search opened by
the run's default browser (a recording stand-in registered in its HOME);
the calculator's value on the X clipboard, read by another X client; a
real window of another process tiled; the last focused process id passed
from the main window's page to the palette's.

The desktop entry is typed and chosen with real keys in the palette's
views; the other rows are written and chosen through the page's own stores
(the module instances the page runs, found by their shape among the page's
exported modules); nothing is added to the product for this. Screenshots of
the palette's rows are kept in the evidence folder."""

import os
import shutil
import struct
import subprocess
import urllib.parse

from harness import keyboard, xwindows
from harness.app import sqlite_rows
from harness.pages import MAIN_PAGE, PALETTE_PAGE, switch_to_page
from harness.processes import wait_until
from harness.run_context import Skip
from scenarios_palette import (keep_screenshot, select_row, start_signed_in, summon_palette,
                               wait_for_rows)

START_TIMEOUT = 60  # seconds; a bound on waiting, never a speed claim
PALETTE_TITLE = "^Vormix - Palette$"
FIXTURE_NAME = "Vormix Fixture Tool"
SEARCHED = "C++ & #1"  # URL syntax a search must carry as text
FIXTURE_ICON = "vormix-fixture-tool"
FIXTURE_SVG = ('<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48">'
               '<rect width="48" height="48" rx="10" fill="#d9480f"/>'
               '<circle cx="24" cy="24" r="12" fill="#ffd43b"/></svg>')

STORES = """
async function paletteStores() {
  const urls = [...document.querySelectorAll('script[type="module"][src], link[rel="modulepreload"][href]')]
    .map((node) => node.src || node.href);
  const exported = [];
  for (const url of urls) exported.push(...Object.values(await import(url)));
  const store = (shape) => exported.find((value) => value && typeof value.get === 'function' &&
    typeof value.setKey === 'function' && value.get() && shape(value.get()));
  return {
    palette: store((v) => 'lastFocusedPID' in v && 'commandHistory' in v),
    suggestions: store((v) => Array.isArray(v.items) && 'selectedIndex' in v),
  };
}
"""

FOUND_STORES = STORES + """
const done = arguments[arguments.length - 1];
paletteStores().then((s) => done(Boolean(s.palette && s.suggestions))).catch((e) => done(String(e)));
"""

TYPE = STORES + """
const [text, done] = arguments;
paletteStores().then((s) => { s.palette.setKey('input', text); done(true); }).catch((e) => done(String(e)));
"""

ROWS = STORES + """
const done = arguments[arguments.length - 1];
paletteStores().then((s) => done(s.suggestions.get().items.map((row) =>
  ({key: row.key, title: row.title, subtitle: row.subtitle ?? null, iconPath: row.iconPath ?? null}))))
  .catch((e) => done(String(e)));
"""

CHOOSE = STORES + """
const [key, done] = arguments;
paletteStores().then(async (s) => {
  const row = s.suggestions.get().items.find((item) => item.key === key);
  if (!row) return done('no row ' + key);
  await row.call();
  done(true);
}).catch((e) => done(String(e)));
"""

SET_PID = STORES + """
const [pid, done] = arguments;
paletteStores().then((s) => { s.palette.setKey('lastFocusedPID', pid); done(true); }).catch((e) => done(String(e)));
"""

PID = STORES + """
const done = arguments[arguments.length - 1];
paletteStores().then((s) => done(s.palette.get().lastFocusedPID)).catch((e) => done(String(e)));
"""

# The shown and the whole width of a row's title, in CSS pixels; null when
# no row has that title.
TITLE_WIDTHS = """
const title = [...document.querySelectorAll('.suggestion-title')].find((node) => node.textContent === arguments[0]);
return title ? {shown: title.clientWidth, whole: title.scrollWidth} : null;
"""

IMAGE_WIDTH = """
const [url, done] = arguments;
const image = new Image();
image.onload = () => done(image.naturalWidth);
image.onerror = () => done('not shown: ' + url);
image.src = url;
"""


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    os.chmod(path, mode)


def recorder(path, marker):
    """A program that writes the arguments it was given, one a line, to `marker`."""
    write(path, f"#!/bin/sh\nprintf '%s\\n' \"$@\" > '{marker}.part' && mv '{marker}.part' '{marker}'\n", 0o755)


def install_desktop_fixtures(app):
    """A desktop entry with a themed icon, and a default browser that records
    what it opens, in the run's own XDG folders."""
    apps = os.path.join(app.data_home, "applications")
    fixture = {
        "entry": os.path.join(apps, "vormix-fixture-tool.desktop"),
        "launched": os.path.join(app.root, "fixture-tool-launched"),
        "browsed": os.path.join(app.root, "browser-opened"),
    }
    recorder(os.path.join(app.root, "fixture-tool"), fixture["launched"])
    recorder(os.path.join(app.root, "fake-browser"), fixture["browsed"])
    write(fixture["entry"], "[Desktop Entry]\nType=Application\n"
          f"Name={FIXTURE_NAME}\nIcon={FIXTURE_ICON}\nTerminal=false\n"
          f"Exec={os.path.join(app.root, 'fixture-tool')} --from-desktop %U\n")
    write(os.path.join(app.data_home, "icons", "hicolor", "scalable", "apps", f"{FIXTURE_ICON}.svg"), FIXTURE_SVG)
    write(os.path.join(apps, "vormix-fake-browser.desktop"), "[Desktop Entry]\nType=Application\n"
          "Name=Recording Browser\nNoDisplay=true\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n"
          f"Exec={os.path.join(app.root, 'fake-browser')} %u\n")
    write(os.path.join(app.config_home, "mimeapps.list"), "[Default Applications]\n"
          "x-scheme-handler/https=vormix-fake-browser.desktop\nx-scheme-handler/http=vormix-fake-browser.desktop\n")
    return fixture


def read_lines(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().splitlines()
    except OSError:
        return None


def png_width(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    return struct.unpack(">I", head[16:20])[0]


def typed(driver, text):
    assert driver.execute_async(TYPE, [text]) is True


def wait_for_row(driver, key, what):
    def row():
        rows = driver.execute_async(ROWS)
        assert isinstance(rows, list), rows
        return next((r for r in rows if r["key"] == key), None)
    return wait_until(row, START_TIMEOUT, what)


def choose(driver, key):
    answer = driver.execute_async(CHOOSE, [key])
    assert answer is True, answer


def clipboard_text(run):
    out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True, timeout=10,
                         env=dict(run.app.env))
    return out.stdout if out.returncode == 0 else None


def screen_size():
    out = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True, timeout=10).stdout.split()
    return int(out[0]), int(out[1])


def palette_extensions_reach_the_desktop(run):
    """Every extension's row does its work on the real desktop; one program
    start serves them all."""
    fixture = install_desktop_fixtures(run.app)
    driver, _ = start_signed_in(run, "extensions")
    found = driver.execute_async(FOUND_STORES)
    if found is not True:
        raise Skip(f"the palette's stores are not among the page's exported modules yet ({found})")

    # The cache job, run once after the page started, lists the entry (and
    # not the browser, which is not shown in menus).
    def cached():
        return sqlite_rows(run.app.cache_database, "SELECT path, title FROM desktop_apps")
    rows = wait_until(lambda: (lambda r: r if any(x["title"] == FIXTURE_NAME for x in r) else None)(cached()),
                      START_TIMEOUT, "the desktop entry in desktop_apps")
    assert {"path": fixture["entry"], "title": FIXTURE_NAME} in rows, rows
    assert not any(x["title"] == "Recording Browser" for x in rows), rows

    # The Finder offers the entry, typed with real keys, with its themed icon
    # cached as a 64 px PNG.
    keep_screenshot(run, "palette-before-typing")
    keyboard.type_text("fixture tool")
    row = wait_for_row(driver, "native--finder-vormix-fixture-tool", "the Finder's row of the desktop entry")
    assert row["title"] == FIXTURE_NAME and row["subtitle"] == fixture["entry"], row
    icon = os.path.join(run.app.cache_home, "Vormix", "local-app-icons", "vormix-fixture-tool.png")
    assert row["iconPath"] == "asset://localhost/" + urllib.parse.quote(icon, safe=""), row
    assert png_width(icon) == 64
    shutil.copy(icon, os.path.join(run.evidence, "fixture-entry-icon.png"))
    assert driver.execute_async(IMAGE_WIDTH, [row["iconPath"]]) == 64, "the page cannot show the entry's icon"

    wait_for_rows(driver, lambda shown: any(r["title"] == FIXTURE_NAME for r in shown), "the entry's row shown")
    keep_screenshot(run, "finder-row")
    # A title narrower than the title's 256 px is shown whole; the long path
    # beside it is the one cut with an ellipsis.
    widths = driver.execute(TITLE_WIDTHS, [FIXTURE_NAME])
    assert widths and widths["shown"] >= widths["whole"] and widths["whole"] <= 256, widths

    # Choosing it starts the entry's program (field codes handled) and hides the palette.
    palette = wait_until(lambda: xwindows.find_windows(PALETTE_TITLE), START_TIMEOUT, "the palette window")[0]
    select_row(driver, FIXTURE_NAME)
    keyboard.press("Return")
    launched = wait_until(lambda: read_lines(fixture["launched"]), START_TIMEOUT, "the entry's program to start")
    assert launched == ["--from-desktop"], launched
    wait_until(lambda: not xwindows.is_viewable(palette), START_TIMEOUT, "the palette to hide")

    # The web search goes to the default browser with the typed text, URL
    # syntax included, as one query value.
    summon_palette(driver)
    keyboard.type_text(SEARCHED)
    select_row(driver, SEARCHED)
    keyboard.press("Return")
    opened = wait_until(lambda: read_lines(fixture["browsed"]), START_TIMEOUT, "the browser to be started")
    assert opened == ["https://duckduckgo.com/?q=C%2B%2B%20%26%20%231"], opened
    query = urllib.parse.urlsplit(opened[0]).query
    assert urllib.parse.parse_qs(query) == {"q": [SEARCHED]}, query

    # The calculator's value is on the clipboard for other programs.
    typed(driver, "6*7")
    row = wait_for_row(driver, "native--calculator", "the calculator row")
    assert row["title"] == "42", row
    keep_screenshot(run, "calculator-row")
    choose(driver, row["key"])
    wait_until(lambda: clipboard_text(run) == "42", START_TIMEOUT, "42 on the X clipboard")

    # The main window's page passes a process id to the palette's page.
    target, _ = run.start("tiling-target", ["xterm", "-T", "vormix-tiling-target", "-geometry", "60x15+400+300",
                                            "-e", "sleep", "600"])
    window = wait_until(lambda: xwindows.find_windows("^vormix-tiling-target$", True), START_TIMEOUT,
                        "the other program's window")[0]
    switch_to_page(driver, MAIN_PAGE, START_TIMEOUT, "the main window's page")
    assert driver.execute_async(SET_PID, [target.pid]) is True
    switch_to_page(driver, PALETTE_PAGE, START_TIMEOUT, "the palette page")
    wait_until(lambda: driver.execute_async(PID) == target.pid, START_TIMEOUT, "the process id in the palette")

    # The tiler row moves that program's window to the left half.
    typed(driver, "left")
    row = wait_for_row(driver, "native--tiler_left_half", "the tiler's left-half row")
    keep_screenshot(run, "tiler-rows")
    choose(driver, row["key"])
    width, height = screen_size()

    def tiled():
        info = xwindows.window_info(window)
        return info if info.get("x", 999) < 20 and abs(info.get("width", 0) - width / 2) < 40 and \
            info.get("height", 0) > height / 2 else None
    wait_until(tiled, START_TIMEOUT, "the window to fill the left half of the screen")
    xwindows.screenshot(os.path.join(run.evidence, "tiled-left.png"))


EXTENSION_SCENARIOS = [palette_extensions_reach_the_desktop]
