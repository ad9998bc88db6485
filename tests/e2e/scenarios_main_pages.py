"""End-to-end scenario of the main window's pages, signed in against the
stand-in with its demo bundle: the apps list and one app, the sidebar's
search, the settings (what the database file and the desktop's autostart
folder saw), the aliases page and the developer page's leaving. Screenshots
of every page stay in the scenario's evidence folder."""

import os

from harness.app import IDENTIFIER, sqlite_rows
from harness.desktop import activate, press, type_text
from harness.processes import wait_until
from scenarios_pages import START_TIMEOUT, sign_in_main_page, signed_up_user
from scenarios_shortcuts import Library


def texts(pages, css):
    return pages.driver.execute(
        f"return [...document.querySelectorAll('{css}')].map((n) => n.textContent.trim());")


def go(pages, location, css):
    pages.driver.execute("location.hash = arguments[0];", [location])
    pages.wait_for(css, f"{css} on {location}")


def main_window_pages(run):
    """The apps page lists the bundle's apps by directive and opens one with
    its actions; the sidebar's search box finds an app by directive and a
    shortcut by title, and says so for nonsense; choosing Google is stored in
    database.sqlite; the autostart switch writes and removes the desktop's
    autostart entry; "#/aliases" lists the aliases; "#/sandbox" ends on "#/"."""
    email, token, bundle = signed_up_user(run, "mainpages")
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
    pages.screenshot("app.png")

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
        wait_until(lambda: pages.hash() == "#/search" and sorted(texts(pages, "main [data-test=app-directive]")) == apps
                   and texts(pages, "main [data-test=shortcut-text]") == shortcuts, START_TIMEOUT,
                   f"the search results for {query!r}")
        found_nothing = 'We couldn\'t find "qqxyz"' in pages.text()
        assert found_nothing == nothing, pages.text()
        pages.screenshot(f"search-{query}.png")

    # Settings: the engine stored in the database file, start at login on the desktop.
    go(pages, "#/settings", "[role=switch]")
    pages.driver.execute("const s = document.querySelector('#defaultSearchEngine');"
                         "s.value = 'google'; s.dispatchEvent(new Event('change'));")
    wait_until(lambda: [r["search_engine"] for r in sqlite_rows(run.app.database,
                                                                  "SELECT search_engine FROM settings WHERE id = 1")]
               == ["google"], START_TIMEOUT, "search_engine = google in database.sqlite")
    entry = os.path.join(run.app.config_home, "autostart", f"{IDENTIFIER}.desktop")
    for _ in range(2):
        was_on = os.path.exists(entry)
        pages.click("[role=switch]")
        wait_until(lambda: os.path.exists(entry) != was_on, START_TIMEOUT, "the autostart entry to follow the switch")
        wait_until(lambda: pages.driver.execute("return document.querySelector('[role=switch]').ariaChecked;")
                   == ("false" if was_on else "true"), START_TIMEOUT, "the switch's state")
        pages.screenshot(f"settings-{'off' if was_on else 'on'}.png")

    go(pages, "#/aliases", "[data-test=alias-row]")
    wait_until(lambda: sorted(texts(pages, "[data-test=alias-handle]")) == sorted(a["handle"] for a in bundle["aliases"]),
               START_TIMEOUT, "the aliases")
    pages.screenshot("aliases.png")

    pages.driver.execute("location.hash = '#/sandbox';")
    wait_until(lambda: pages.hash() == "#/", START_TIMEOUT, "the developer page to leave for #/")


MAIN_PAGE_SCENARIOS = [main_window_pages]
