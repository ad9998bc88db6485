"""End-to-end scenarios of the pages' foundation: page start-up in the real
windows (sign-in guard, redirect from the palette, first launch), models
saved through the real SQL bridge, and a record saved to the account
service. Each takes a Run (harness/run_context.py).

The pages' modules are not on the page's global object. The scenarios reach
the page's own module instances the way the page itself does: a dynamic
import() of the page's entry script and of its preloaded chunks (already
evaluated, so the same instances the page runs), then pick the model class
by its `modelName` and the user store by its shape. Nothing is added to the
product for this."""

import json
import os
import re
import time

from harness import standin, xwindows
from harness.app import sqlite_rows
from harness.fresh_user import IDENTIFIER
from harness.pages import MAIN_PAGE, PALETTE_PAGE, ipc, switch_to_page
from harness.processes import wait_until
from harness.run_context import Skip

START_TIMEOUT = 60  # seconds; a bound on waiting, never a speed claim
MAIN_TITLE = "^Vormix$"
STANDIN = f"http://localhost:{standin.PORT}"
ISO_UTC_MS = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")

# The page's own module instances: the entry script and its preloaded chunks.
PAGE_MODULES = """
async function pageModules() {
  const urls = [...document.querySelectorAll('script[type="module"][src], link[rel="modulepreload"][href]')]
    .map((node) => node.src || node.href);
  const exported = [];
  for (const url of urls) exported.push(...Object.values(await import(url)));
  const model = (name) => exported.find((value) => typeof value === 'function' && value.modelName === name);
  const user = exported.find((value) => value && typeof value.get === 'function' &&
    typeof value.setKey === 'function' && value.get() && 'access_token' in value.get() &&
    'authentication_credentials' in value.get());
  return {model, user};
}
"""

# Signs the page in as the sign-in page does: the token in local storage and
# in the page's user store.
SIGN_IN_PAGE = PAGE_MODULES + """
const [token, email, done] = arguments;
pageModules().then(({user}) => {
  if (!user) return done('no user store among the page modules');
  localStorage.setItem('user_access_token', token);
  user.setKey('email', email);
  user.setKey('access_token', token);
  done('signed in');
}).catch((error) => done(String(error)));
"""


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def wait_for_page_start(driver, page, what):
    """Switches to the page and waits until its root is mounted (the
    account service's origin is set before every other start-up step)."""
    switch_to_page(driver, page, START_TIMEOUT, what)
    wait_until(lambda: driver.execute(
        "return window.ROOT_URL && document.querySelector('#app')?.childElementCount > 0 ? true : null;"
    ) is not None, START_TIMEOUT, f"{what} to finish its start-up")
    assert driver.execute("return window.ROOT_URL;") == STANDIN, driver.execute("return window.ROOT_URL;")


def shown_main_windows():
    return [w for w in xwindows.find_windows(MAIN_TITLE) if xwindows.is_viewable(w)]


# Locations of the main router whose routes need a signed-in user.
NEEDS_SIGN_IN = ("#/", "#/settings", "#/apps", "#/search", "#/shortcuts/create")


def route_declared(driver, location):
    """Whether the main page's own router has a route for `location`."""
    declared = driver.execute(
        "const router = document.querySelector('#app')?.__vue_app__?.config.globalProperties.$router;"
        "return router ? router.resolve(arguments[0]).matched.length > 0 : null;", [location[1:]])
    assert declared is not None, "the main page has no router"
    return declared


def assert_signed_out_landing(driver, asked):
    """Where a signed-out main page lands after asking for `asked`: a route
    that needs sign-in sends it to "#/sign_in" (the sign-in view itself, where
    there is one, shows no sidebar); a location that matches no route stays,
    with an empty content area beside the sidebar."""
    needs_sign_in = asked in NEEDS_SIGN_IN and route_declared(driver, asked)
    expected = "#/sign_in" if needs_sign_in else asked
    wait_until(lambda: driver.execute("return location.hash;") == expected, START_TIMEOUT,
               f"the signed-out main page to land on {expected} after {asked}")
    content = driver.execute("return document.querySelector('#app main')?.children.length ?? -1;")
    has_sidebar = driver.execute("return document.querySelector('#app aside') !== null;")
    if needs_sign_in or expected == "#/sign_in":
        if content > 0:
            assert not has_sidebar, "the sign-in page shows the sidebar"
        return expected
    assert content == 0, f"signed out, {asked} shows a view instead of the sign-in page"
    assert has_sidebar, f"{asked} (no route) lost the sidebar"
    return expected


def assert_guarded_routes_send_to_sign_in(driver):
    """The main router's guard itself: a route that needs sign-in, added to
    the running page, sends a signed-out visit to "#/sign_in" whatever views
    exist yet; one that needs none is shown."""
    driver.execute(
        "const router = document.querySelector('#app').__vue_app__.config.globalProperties.$router;"
        "const empty = { render: () => null };"
        "router.addRoute({ path: '/guard-check-closed', name: 'guard-check-closed',"
        "                  meta: { authenticationRequired: true }, component: empty });"
        "router.addRoute({ path: '/guard-check-open', name: 'guard-check-open',"
        "                  meta: { authenticationRequired: false }, component: empty });")
    for asked, expected in (("#/guard-check-closed", "#/sign_in"), ("#/guard-check-open", "#/guard-check-open"),
                            ("#/guard-check-closed", "#/sign_in")):
        driver.execute("location.hash = arguments[0];", [asked])
        wait_until(lambda: driver.execute("return location.hash;") == expected, START_TIMEOUT,
                   f"{asked} to land on {expected}")


def redirect_from_palette(driver, url):
    switch_to_page(driver, PALETTE_PAGE, START_TIMEOUT, "the palette page")
    answer = ipc(driver, {"service": "event", "cmd": "emit",
                          "args": {"event": "vormix://window-redirect", "payload": {"url": url}}})
    assert answer.get("ok") is True, f"emit answered {answer}"


def redirect_until_shown(driver, url):
    """Shows the hidden main window at `url` from the palette. The main page
    subscribes to the palette's asks a moment after its root mounts, and an
    ask sent before that is not delivered to it, so the ask (which is safe to
    repeat) is sent again until the main window shows. Answers its windows."""
    deadline = time.monotonic() + START_TIMEOUT
    while True:
        redirect_from_palette(driver, url)
        try:
            return wait_until(shown_main_windows, 2, "the main window to be shown")
        except AssertionError:
            if time.monotonic() >= deadline:
                raise


def main_page_starts_signed_out_and_follows_redirects(run):
    """First start: main's page lands where a signed-out user belongs, stores
    "firstLaunchAt" and turns start at login on. A "vormix://window-redirect"
    from the palette shows and focuses the hidden main window and opens the
    location. A second start, after the user turned start at login off,
    keeps both as they are."""
    autostart_entry = os.path.join(run.app.config_home, "autostart", f"{IDENTIFIER}.desktop")
    driver = run.start_webdriver_session()
    wait_for_page_start(driver, MAIN_PAGE, "the main window's page")
    first = wait_until(lambda: driver.execute("return localStorage.getItem('firstLaunchAt');"), START_TIMEOUT,
                       "firstLaunchAt")
    assert ISO_UTC_MS.match(first), f"firstLaunchAt is {first!r}"
    assert os.path.isfile(autostart_entry), f"no start-at-login entry at {autostart_entry}"
    assert "Exec=" in read(autostart_entry), read(autostart_entry)
    assert_signed_out_landing(driver, driver.execute("return location.hash;") or "#/")
    assert not shown_main_windows(), "the main window is shown at start"

    main = redirect_until_shown(driver, "#/settings")
    wait_until(lambda: xwindows.active_window() in main, START_TIMEOUT, "the main window to have the focus")
    switch_to_page(driver, MAIN_PAGE, START_TIMEOUT, "the main window's page")
    assert_signed_out_landing(driver, "#/settings")
    assert driver.execute("return document.hasFocus();"), "the main page has no focus"
    assert_guarded_routes_send_to_sign_in(driver)
    console = "".join(read(path) for path in run.logs)  # the pages' console goes to the driver's log
    assert "CONSOLE STARTGROUP vormix://window-redirect" in console, "the redirect was not logged in its group"

    # Only locations of the main router are applied: of two redirects in a
    # row, the page's location takes only the second.
    driver.execute("window.seenHashes = []; window.addEventListener('hashchange', "
                   "() => window.seenHashes.push(location.hash));")
    redirect_from_palette(driver, "javascript:document.title='taken'")
    redirect_from_palette(driver, "#/splash")
    switch_to_page(driver, MAIN_PAGE, START_TIMEOUT, "the main window's page")
    wait_until(lambda: driver.execute("return location.hash;") == "#/splash", START_TIMEOUT, "#/splash")
    assert driver.execute("return window.seenHashes;") == ["#/splash"], driver.execute("return window.seenHashes;")
    assert driver.execute("return document.title;") == "Vormix", driver.execute("return document.title;")

    # The user turns start at login off; the next start leaves it off.
    assert ipc(driver, {"service": "autostart", "cmd": "disable"}).get("ok") is True
    assert not os.path.exists(autostart_entry), "start at login is still on"
    run.quit_program()

    driver = run.start_webdriver_session()
    wait_for_page_start(driver, MAIN_PAGE, "the main window's page after a restart")
    # The redirect receiver is registered just before the first-launch rule
    # runs; once a redirect acts, the rule has had its turn.
    redirect_until_shown(driver, "#/splash")
    switch_to_page(driver, MAIN_PAGE, START_TIMEOUT, "the main window's page")
    wait_until(lambda: driver.execute("return location.hash;") == "#/splash", START_TIMEOUT, "#/splash")
    again = driver.execute("return localStorage.getItem('firstLaunchAt');")
    assert again == first, f"firstLaunchAt changed from {first!r} to {again!r}"
    assert not os.path.exists(autostart_entry), "a second start turned start at login on again"


def signed_up_user(run, name):
    """A new user of the stand-in: (email, token, bundle)."""
    if not run.standin_ok:
        raise Skip("the account-service stand-in is not running")
    email = f"{name}-{os.getpid()}@vormix.test"
    credentials = {"user": {"email": email, "password": f"{name} password"}}
    standin.call("POST", "/api/v1/auth/sign_up", credentials)
    _, _, headers = standin.call("POST", "/api/v1/auth/sign_in", credentials)
    token = headers.get("access-token") or headers.get("Access-Token")
    assert token, f"sign-in gave no token: {headers}"
    req_headers = {"Authorization": f"Bearer {token}"}
    import urllib.request
    req = urllib.request.Request(standin.BASE + "/api/v1/users/bundle", headers=req_headers)
    with urllib.request.urlopen(req, timeout=10) as res:
        bundle = json.loads(res.read())
    return email, token, bundle


def sign_in_main_page(driver, email, token):
    """Signs the main page in and shows its start page, with the sidebar."""
    wait_for_page_start(driver, MAIN_PAGE, "the main window's page")
    # The sign-in page first has its turn (no stored token: nothing to do), so
    # that it does not sign in a second time with the token given here.
    wait_until(lambda: driver.execute("return !!document.querySelector('#email-address');"), START_TIMEOUT,
               "the sign-in page")
    answer = driver.execute_async(SIGN_IN_PAGE, [token, email])
    assert answer == "signed in", answer
    driver.execute("location.hash = '#/';")
    wait_until(lambda: driver.execute("return location.hash === '#/' && !!document.querySelector('#app aside');"),
               START_TIMEOUT, "the signed-in start page with the sidebar")


def sql_bridge_available(driver):
    probe = ipc(driver, {"service": "sql", "cmd": "load", "args": {"db": "sqlite::memory:"}})
    if probe == {"ok": False, "value": "Command sql.load not found"}:
        raise Skip("the SQL bridge is not registered with the program yet")


def reload_saves_the_bundle_models_through_the_sql_bridge(run):
    """A signed-in main page reloads the user from the sidebar: the bundle's
    shortcuts, aliases and apps are saved as models through the real SQL
    bridge and are in database.sqlite as the account service gave them."""
    email, token, bundle = signed_up_user(run, "loader")
    assert bundle["shortcuts"] and bundle["aliases"], "the stand-in's bundle has no shortcuts or aliases"
    driver = run.start_webdriver_session()
    sign_in_main_page(driver, email, token)
    sql_bridge_available(driver)
    clicked = driver.execute("const b = document.querySelector('aside button[title=\"Reload\"]');"
                             "if (!b) return false; b.click(); return true;")
    assert clicked, "no Reload button in the sidebar"

    def rows(table, columns):
        return sorted(tuple(row[c] for c in columns) for row in
                      sqlite_rows(run.app.database, f"SELECT {', '.join(columns)} FROM {table}"))

    def bundle_rows(key, columns):
        return sorted(tuple(record.get(c) for c in columns) for record in bundle[key])

    shortcut_columns = ("id", "public_id", "title", "kind", "keys", "target")
    alias_columns = ("id", "public_id", "handle", "command")
    wait_until(lambda: rows("shortcuts", shortcut_columns) == bundle_rows("shortcuts", shortcut_columns)
               and rows("aliases", alias_columns) == bundle_rows("aliases", alias_columns),
               START_TIMEOUT, "the bundle's shortcuts and aliases in database.sqlite")
    wait_until(lambda: rows("apps", ("directive",)) == bundle_rows("apps", ("directive",)), START_TIMEOUT,
               "the bundle's apps in database.sqlite")
    # Columns a model does not carry get the copy's defaults, not the service's values.
    flags = sqlite_rows(run.app.database, "SELECT accepted, live, global, featured, created_at FROM apps")
    assert all(row["accepted"] == row["live"] == row["global"] == row["featured"] == 0 for row in flags), flags
    assert all(row["created_at"] for row in flags), flags
    log = "".join(read(path) for path in run.logs)
    assert "Error from sqlite proxy server" not in log, "the data layer logged a bridge error"


SAVE_GLOBALLY = PAGE_MODULES + """
const [record, done] = arguments;
pageModules().then(async ({model}) => {
  const Action = model('Action');
  if (!Action) return done({error: 'no Action model among the page modules'});
  const action = new Action(record);
  const answer = await action.save({performGlobally: true});
  const stored = await Action.find(action.id);
  done({answer, id: action.id, stored});
}).catch((error) => done({error: String(error)}));
"""


def record_saved_globally_reaches_the_stand_in(run):
    """A signed-in page saves a model to the account service and locally:
    the stand-in receives it with the user's token, and the local row in
    database.sqlite carries the id the service gave, the copy's defaults and
    none of the fields that are not columns."""
    email, token, bundle = signed_up_user(run, "global")
    app_id = bundle["apps"][0]["id"]
    driver = run.start_webdriver_session()
    sign_in_main_page(driver, email, token)
    sql_bridge_available(driver)
    standin.clear_requests()

    record = {"app_id": app_id, "vector": "global", "base_url": f"{STANDIN}/mock/echo", "position": 7,
              "format": "auto", "parameters": [{"key": "q"}]}
    result = driver.execute_async(SAVE_GLOBALLY, [record])
    assert "error" not in result, result["error"]
    answer = result["answer"]
    assert answer["globally"] and answer["locally"], f"save answered {answer}"
    assert answer["completely"] is False, answer  # the state store was not asked
    service_id = answer["globally"]["id"]
    assert result["id"] == service_id, f"the model holds id {result['id']}, the service gave {service_id}"

    posts = [r for r in standin.requests() if r["method"] == "POST"]
    assert [r["path"] for r in posts] == ["/api/v1/actions/"], posts
    headers = posts[0]["headers"]
    assert headers.get("authorization") == f"Bearer {token}", headers
    assert headers.get("x-token-auth") == f"Bearer {token}", headers
    assert headers.get("content-type") == "application/json", headers
    sent = json.loads(posts[0]["body"])
    assert {k: sent.get(k) for k in record} == record, sent

    rows = sqlite_rows(run.app.database, f"SELECT * FROM actions WHERE id = {int(service_id)}")
    assert len(rows) == 1, rows
    assert (rows[0]["app_id"], rows[0]["vector"], rows[0]["position"]) == (app_id, "global", 7), rows
    assert (rows[0]["kind"], rows[0]["is_primary"]) == ("get", 0), rows  # the copy's defaults
    stored = result["stored"]
    assert isinstance(stored, list) and len(stored) == 1, stored
    assert stored[0]["is_primary"] is False and "parameters" not in stored[0], stored


PAGE_SCENARIOS = [
    main_page_starts_signed_out_and_follows_redirects,
    reload_saves_the_bundle_models_through_the_sql_bridge,
    record_saved_globally_reaches_the_stand_in,
]
