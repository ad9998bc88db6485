"""End-to-end scenario of the main window's pages, signed in against the
stand-in with its demo bundle: the apps list and one app, the sidebar's
search, the settings (what the database file, the desktop's autostart
folder and, after a restart, the default browser saw), the aliases page and
the developer page's leaving. Screenshots of every page stay in the
scenario's evidence folder."""

import os
import subprocess

from harness import keyboard, xwindows
from harness.app import sqlite_rows
from harness.fresh_user import IDENTIFIER
from harness.desktop import FakeBrowser, activate, press, type_text
from harness.pages import PALETTE_PAGE, switch_to_page
from harness.processes import wait_until
from scenarios_pages import STANDIN, START_TIMEOUT, sign_in_main_page, signed_up_user
from scenarios_palette import bar_drawn, keep_screenshot, select_row, summon_palette, wait_for_hash
from scenarios_shortcuts import Library

SWITCH = """
const track = document.querySelector('[role=switch]');
const knob = track.querySelector('[data-test=autostart-knob]');
const box = track.getBoundingClientRect();
return {checked: track.getAttribute('aria-checked'),
        moving: track.getAnimations().length + knob.getAnimations().length,
        track: getComputedStyle(track).backgroundColor,
        knob: new DOMMatrixReadOnly(getComputedStyle(knob).transform).m41,
        box: [box.left, box.top, box.width, box.height]};
"""

# The switch at rest, by its aria-checked: the track's colour, how far the
# knob has moved, and what the screen shows 6 px inside its left and right
# ends (the knob is white, the track blue when on and light grey when off).
SWITCH_AT_REST = {
    "true": ("rgb(37, 99, 235)", 20, ("blue", "white")),
    "false": ("rgb(228, 228, 231)", 0, ("white", "grey")),
}

QUERY = "Vormix engine check"  # capitals: the search text is not lower-cased


def texts(pages, css):
    return pages.driver.execute(
        f"return [...document.querySelectorAll('{css}')].map((n) => n.textContent.trim());")


def image_state(pages):
    """Whether the app page's image loaded, and which of it and the box
    shows. (An image that failed has finished with no width.)"""
    return pages.driver.execute(
        "const img = document.querySelector('[data-test=app-image]');"
        "const box = document.querySelector('[data-test=app-box]');"
        "const shown = (node) => !!node && getComputedStyle(node).display !== 'none';"
        "if (img && !img.complete) return 'loading';"
        "return {loaded: !!img && img.naturalWidth > 0, image: shown(img), box: shown(box)};")


def go(pages, location, css):
    pages.driver.execute("location.hash = arguments[0];", [location])
    pages.wait_for(css, f"{css} on {location}")


def colour_name(pixel):
    r, g, b = pixel
    if min(pixel) >= 245:
        return "white"
    if b - r > 100:
        return "blue"
    if max(pixel) - min(pixel) < 12 and 200 <= min(pixel):
        return "grey"
    return str(pixel)


def switch_at_rest(pages, checked):
    """Waits for the autostart switch to end its transitions in the state
    `checked`, then checks its look: in its computed style and on the
    screen."""
    def settled():
        shown = pages.driver.execute(SWITCH)
        return shown if shown["checked"] == checked and not shown["moving"] else None
    shown = wait_until(settled, START_TIMEOUT, f"the switch to come to rest with aria-checked={checked}")
    track, moved, ends = SWITCH_AT_REST[checked]
    assert (shown["track"], round(shown["knob"])) == (track, moved), f"aria-checked={checked} looks like {shown}"
    left, top, width, height = shown["box"]
    seen = []

    def screen_shows_it():
        pixels = xwindows.window_pixels(pages.main_window)
        y = round(top + height / 2)
        seen[:] = [colour_name(pixels.pixel(round(x), y)) for x in (left + 6, left + width - 6)]
        return tuple(seen) == ends  # the X server's copy may lag a frame behind
    try:
        wait_until(screen_shows_it, START_TIMEOUT, "")
    except AssertionError:
        raise AssertionError(f"aria-checked={checked}: the screen shows {seen} at the switch's ends, "
                             f"not {list(ends)}") from None


def keep_palette_at_rest(run, name):
    """The palette's screenshot once the screen below its input bar (where
    the caret does not blink) has stayed the same for half a second: the X
    server's copy of the window follows the page's keys a little later."""
    below_bar = 70 * 720 * 3
    grabs = []

    def at_rest(pixels):
        grabs.append(bytes(pixels.rgb[below_bar:]))
        return bar_drawn(pixels) and len(grabs) >= 5 and len(set(grabs[-5:])) == 1
    keep_screenshot(run, name, at_rest)


def web_search_after_a_restart(run, browser):
    """After a restart the palette page reads the stored engine: the web
    search row, chosen with the keys, opens that engine's search."""
    run.quit_program()
    driver = run.start_webdriver_session()
    switch_to_page(driver, PALETTE_PAGE, START_TIMEOUT, "the palette page")
    wait_for_hash(driver, ("", "#/"), "the palette's suggestion view")
    wait_until(lambda: driver.execute("return !!document.querySelector('.command-input input');"),
               START_TIMEOUT, "the palette's input bar (the user still signed in)")
    summon_palette(driver)
    keyboard.type_text(QUERY)
    select_row(driver, QUERY)
    keep_palette_at_rest(run, "palette-web-search")
    keyboard.press("Return")
    url = "https://www.google.com/search?q=" + QUERY.replace(" ", "%20")
    wait_until(lambda: browser.opened() == [url], START_TIMEOUT, f"the browser to get {url}")


def main_window_pages(run):
    """The apps page lists the bundle's apps by directive and opens one with
    its actions; the sidebar's search box finds an app by directive and a
    shortcut by title, and says so for nonsense; choosing Google is stored in
    database.sqlite, and after a restart the palette's web search opens a
    Google search; the autostart switch writes and removes the desktop's
    autostart entry and looks on or off once it comes to rest; "#/aliases"
    lists the aliases; "#/sandbox" ends on "#/"."""
    email, token, bundle = signed_up_user(run, "mainpages")
    browser = FakeBrowser(run.app)
    driver = run.start_webdriver_session()
    sign_in_main_page(driver, email, token)
    driver.execute("document.querySelector('aside button[title=\"Reload\"]').click();")
    directives = sorted(app["directive"] for app in bundle["apps"])
    wait_until(lambda: sorted(r["directive"] for r in sqlite_rows(run.app.database, "SELECT directive FROM apps"))
               == directives and sqlite_rows(run.app.database, "SELECT id FROM actions"),
               START_TIMEOUT, "the bundle's apps and actions in database.sqlite")
    pages = Library(run, driver)
    pages.show()

    # Apps by directive; a click opens the app with its actions in stored order.
    go(pages, "#/apps", "[data-test=app-row]")
    wait_until(lambda: texts(pages, "[data-test=app-directive]") == directives, START_TIMEOUT, "the apps")
    pages.screenshot("apps.png")
    app = next(a for a in bundle["apps"] if a["directive"] == directives[0])
    pages.click(f"[data-directive='{app['directive']}']")
    wait_until(lambda: pages.hash() == f"#/apps/{app['directive']}", START_TIMEOUT, "the app page")
    stored = [r["vector"] for r in sqlite_rows(
        run.app.database, f"SELECT vector FROM actions WHERE app_id = {int(app['id'])} ORDER BY id")]
    assert stored, "the demo app has no stored actions"
    wait_until(lambda: sorted(texts(pages, "[data-test=action-vector]")) == sorted(stored), START_TIMEOUT,
               "the app's actions")
    assert texts(pages, "[data-test=app-title]") == [app["title"]]
    # Its own image replaces the box once loaded; an image that fails to load
    # leaves the box, never a broken image.
    wait_until(lambda: image_state(pages) == {"loaded": True, "image": True, "box": False}, START_TIMEOUT,
               f"the app's own image shown ({image_state(pages)})")
    pages.screenshot("app.png")
    missing = f"{STANDIN}/mock/no-such-image.png"
    subprocess.run(["sqlite3", "-cmd", ".timeout 10000", run.app.database,
                    f"UPDATE apps SET direct_image_url = '{missing}' WHERE id = {int(app['id'])}"], check=True, timeout=20)
    go(pages, "#/apps", "[data-test=app-row]")
    go(pages, f"#/apps/{app['directive']}", "[data-test=app-image]")
    wait_until(lambda: pages.driver.execute("return document.querySelector('[data-test=app-image]').src;") == missing,
               START_TIMEOUT, "the app page with the missing image")
    wait_until(lambda: image_state(pages) == {"loaded": False, "image": False, "box": True}, START_TIMEOUT,
               f"the box in place of the missing image ({image_state(pages)})")
    pages.screenshot("app-image-missing.png")

    # The sidebar's search box, typed into as the user would.
    activate(pages.main_window, START_TIMEOUT)
    shortcut_title = next(s["title"] for s in bundle["shortcuts"] if s["kind"] == "open_palette")
    assert any("stale" in d for d in directives), directives
    for query, apps, shortcuts, nothing in (
            ("stale", sorted(d for d in directives if "stale" in d), [], False),
            ("palette", [], [shortcut_title], False),
            ("qqxyz", [], [], True)):
        pages.click("aside [data-test=search]")
        pages.driver.execute("document.querySelector('aside [data-test=search]').select();")
        press("BackSpace")
        type_text(query)
        # Every key changes the results: the whole query first, then what it finds.
        wait_until(lambda: pages.driver.execute("return document.querySelector('aside [data-test=search]').value;")
                   == query and pages.hash() == "#/search"
                   and sorted(texts(pages, "main [data-test=app-directive]")) == apps
                   and texts(pages, "main [data-test=shortcut-text]") == shortcuts
                   and (f'We couldn\'t find "{query}"' in pages.text()) == nothing, START_TIMEOUT,
                   f"the search results for {query!r}")
        pages.screenshot(f"search-{query}.png")

    # Settings: the engine stored in the database file, start at login on the desktop.
    # The switch shows what the desktop has (the first start turned it on).
    entry = os.path.join(run.app.config_home, "autostart", f"{IDENTIFIER}.desktop")
    on_at_start = os.path.exists(entry)
    go(pages, "#/settings", "[role=switch]")
    switch_at_rest(pages, "true" if on_at_start else "false")
    pages.click("#defaultSearchEngine option[value=google]")
    wait_until(lambda: [r["search_engine"] for r in sqlite_rows(run.app.database,
                                                                  "SELECT search_engine FROM settings WHERE id = 1")]
               == ["google"], START_TIMEOUT, "search_engine = google in database.sqlite")
    for turned_on in (not on_at_start, on_at_start):
        pages.click("[role=switch]")
        wait_until(lambda: os.path.exists(entry) == turned_on, START_TIMEOUT, "the autostart entry to follow the switch")
        switch_at_rest(pages, "true" if turned_on else "false")
        pages.screenshot(f"settings-{'on' if turned_on else 'off'}.png")

    go(pages, "#/aliases", "[data-test=alias-row]")
    wait_until(lambda: sorted(texts(pages, "[data-test=alias-handle]")) == sorted(a["handle"] for a in bundle["aliases"]),
               START_TIMEOUT, "the aliases")
    pages.screenshot("aliases.png")

    pages.driver.execute("location.hash = '#/sandbox';")
    wait_until(lambda: pages.hash() == "#/", START_TIMEOUT, "the developer page to leave for #/")

    web_search_after_a_restart(run, browser)


MAIN_PAGE_SCENARIOS = [main_window_pages]
