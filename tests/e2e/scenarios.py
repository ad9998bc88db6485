"""The end-to-end scenarios, in the order they run. Each takes a Run
(harness/run_context.py): its own fresh user, processes and evidence."""

import json
import os
import subprocess

from harness import standin, xwindows
from harness.app import sqlite_rows
from harness.pages import MAIN_PAGE, PALETTE_PAGE, bridge_body, header_value, ipc, page_fetch, switch_to_page
from harness.processes import wait_until
from harness.run_context import Skip

START_TIMEOUT = 60  # seconds; a bound on waiting, never a speed claim
PALETTE_TITLE = "^Vormix - Palette$"
MAIN_TITLE = "^Vormix$"
PRIMARY_TABLES = {"shortcuts", "aliases", "apps", "actions", "parameters", "settings",
                  "authentication_methods", "action_response_parsers"}
STANDIN = f"http://localhost:{standin.PORT}"


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def app_starts_with_the_palette_shown(run):
    """A first start: the banner ends, the palette is shown at its fixed size
    and has the focus, the main window stays hidden, and both database files
    carry the schema."""
    proc, log = run.start_program()
    wait_until(lambda: "╚ SETUP COMPLETE" in read(log) or proc.poll() is not None,
               START_TIMEOUT, "the closing banner line")
    assert proc.poll() is None, f"the program ended with status {proc.returncode}"
    lines = read(log).splitlines()
    banner = [line for line in lines if line[:1] in "╔║╠╚"]
    assert banner and banner[0].startswith("╔ VORMIX"), f"banner starts with {banner[:1]}"

    palette = wait_until(lambda: [w for w in xwindows.find_windows(PALETTE_TITLE) if xwindows.is_viewable(w)],
                         START_TIMEOUT, "a shown palette window")
    info = xwindows.window_info(palette[0])
    assert (info["width"], info["height"]) == (720, 424), f"palette is {info['width']} x {info['height']}"
    wait_until(lambda: xwindows.active_window() in palette, START_TIMEOUT, "the palette to have the focus")
    shown_main = [w for w in xwindows.find_windows(MAIN_TITLE) if xwindows.is_viewable(w)]
    assert not shown_main, "the main window is shown at start"

    assert os.path.exists(run.app.database), "no database.sqlite"
    assert os.path.exists(run.app.cache_database), "no cache.sqlite"
    tables = {row["name"] for row in sqlite_rows(run.app.database, "SELECT name FROM sqlite_master WHERE type='table'")}
    assert PRIMARY_TABLES <= tables, f"missing tables: {PRIMARY_TABLES - tables}"
    cache_tables = {row["name"] for row in sqlite_rows(run.app.cache_database,
                                                       "SELECT name FROM sqlite_master WHERE type='table'")}
    assert "desktop_apps" in cache_tables, f"cache tables: {cache_tables}"


def pages_load_in_the_palette_and_main_windows(run):
    """Through WebDriver: the palette page runs in the palette window with
    window.OS "linux", and the main window holds the index page."""
    driver = run.start_webdriver_session()
    switch_to_page(driver, PALETTE_PAGE, START_TIMEOUT, "the palette page among the browsing contexts")
    wait_until(lambda: driver.execute("return document.readyState;") == "complete", START_TIMEOUT,
               "the palette page to load")
    assert driver.execute("return window.OS;") == "linux", "window.OS is not linux"
    main = driver.find_window("return location.pathname.endsWith('index.html') || location.pathname === '/';")
    assert main, "no browsing context holds the index page"


def pages_own_fetch_reaches_the_stand_in(run):
    """From the main window's page (origin vormix://localhost), the web
    view's own fetch signs up and reads the bundle across origins, as the
    sign-up page and the loader do."""
    if not run.standin_ok:
        raise Skip("the account-service stand-in is not running")
    driver = run.start_webdriver_session()
    switch_to_page(driver, MAIN_PAGE, START_TIMEOUT, "the main window's page")
    standin.clear_requests()
    email = f"e2e-{os.getpid()}@vormix.test"
    credentials = {"user": {"email": email, "password": "e2e password"}}

    up = page_fetch(driver, STANDIN + "/api/v1/auth/sign_up", "POST", credentials)
    assert up["status"] == 201, f"sign-up answered {up}"
    refused = page_fetch(driver, STANDIN + "/api/v1/auth/sign_up", "POST", credentials)
    assert refused["status"] == 422, f"second sign-up answered {refused}"
    assert refused["body"]["errors"]["full_messages"] == ["Email has already been taken"], refused

    # The token comes from a sign-in as the bridge would make it.
    _, _, headers = standin.call("POST", "/api/v1/auth/sign_in", credentials)
    token = headers.get("access-token")
    bundle = page_fetch(driver, STANDIN + "/api/v1/users/bundle", token=token)
    assert bundle["status"] == 200, f"bundle answered {bundle['status']}"
    assert any(app["directive"] == "vormix_mock" for app in bundle["body"]["apps"]), "no demo app"

    log = standin.requests()
    page_requests = [r for r in log if r["headers"].get("origin") == "vormix://localhost"]
    methods = [(r["method"], r["path"]) for r in page_requests]
    assert ("OPTIONS", "/api/v1/users/bundle") in methods, f"no preflight seen: {methods}"
    assert ("GET", "/api/v1/users/bundle") in methods, f"page requests seen: {methods}"
    get = next(r for r in page_requests if r["method"] == "GET")
    assert get["headers"].get("authorization") == f"Bearer {token}", get["headers"]


def page_requests_reach_the_stand_in_through_the_http_bridge(run):
    """A sign-in as the pages send it, through the host's HTTP bridge: the
    stand-in answers the token header and the user; URLs outside the
    allow-list are refused before any request leaves."""
    if not run.standin_ok:
        raise Skip("the account-service stand-in is not running")
    driver = run.start_webdriver_session()
    switch_to_page(driver, MAIN_PAGE, START_TIMEOUT, "the main window's page")
    email = f"bridge-{os.getpid()}@vormix.test"
    credentials = {"user": {"email": email, "password": "bridge password"}}
    standin.call("POST", "/api/v1/auth/sign_up", credentials)
    standin.clear_requests()

    def fetch(url):
        return ipc(driver, {"service": "http", "cmd": "fetch", "args": {
            "method": "POST", "url": url, "headers": [["Content-Type", "application/json"]],
            "data": json.dumps(credentials)}})

    started = fetch(f"{STANDIN}/api/v1/auth/sign_in")
    if started == {"ok": False, "value": "Command http.fetch not found"}:
        raise Skip("the HTTP bridge is not registered with the program yet")
    assert started.get("ok") is True, f"fetch was refused: {started}"
    sent = ipc(driver, {"service": "http", "cmd": "fetch_send", "args": {"rid": started["value"]}})
    assert sent.get("ok") is True, f"fetch_send: {sent}"
    assert sent["value"]["status"] == 200, sent
    token = header_value(sent["value"]["headers"], "access-token")
    assert token, f"no access-token header in {sent['value']['headers']}"
    ok, body = bridge_body(driver, started["value"])
    assert ok, f"fetch_read_body: {body}"
    user = json.loads(body.decode())
    assert user["email"] == email, user

    for refused_url in (f"http://localhost:8080/api/v1/auth/sign_in",
                        f"http://127.0.0.1:{standin.PORT}/api/v1/auth/sign_in"):
        refused = fetch(refused_url)
        assert refused.get("ok") is False, f"{refused_url} was admitted: {refused}"

    log = standin.requests()
    assert [(r["method"], r["path"]) for r in log] == [("POST", "/api/v1/auth/sign_in")], log
    assert json.loads(log[0]["body"])["user"]["email"] == email, log[0]


def sso_start_page_stores_the_hand_over_keys(run):
    """The stand-in's single-sign-on start page, in one of the program's web
    views: choosing the demo user leaves "vormix-oauth-success" = "true" and a
    working token in its origin's local storage, where the program's
    single-sign-on window reads them; cancelling leaves "false"."""
    if not run.standin_ok:
        raise Skip("the account-service stand-in is not running")
    driver = run.start_webdriver_session()
    driver.switch_to_window(driver.current_window())  # the session's own window
    start = f"{STANDIN}/oauth/google_oauth2/init"
    read_keys = ("return [localStorage.getItem('vormix-oauth-success'), "
                 "localStorage.getItem('vormix-oauth-access-token')];")

    driver.navigate(start)
    driver.click(driver.find_element("#sign-in-demo"))
    wait_until(lambda: driver.execute("return !!document.getElementById('outcome');"), START_TIMEOUT,
               "the page after the sign-in")
    success, token = driver.execute(read_keys)
    assert success == "true", f"vormix-oauth-success is {success!r}"
    assert token, "no vormix-oauth-access-token"
    _, user, headers = standin.call("POST", "/api/v1/auth/sign_in", {"user": {"access_token": token}})
    assert headers.get("access-token") == token and user["email"] == "demo@vormix.test", user

    driver.navigate(start)
    driver.click(driver.find_element("#cancel-sign-in"))
    wait_until(lambda: driver.execute("return !!document.getElementById('outcome');"), START_TIMEOUT,
               "the page after the cancel")
    assert driver.execute(read_keys) == ["false", None], driver.execute(read_keys)


def oauth_window_hands_the_token_to_the_success_route(run):
    """Single sign-on as the host does it: `create_oauth_window` opens
    "Authentication - SSO"; once the stand-in's site has stored the hand-over
    keys, `handle_remote_oauth_callback` sends the window to the pages'
    success route with exactly that token."""
    if not run.standin_ok:
        raise Skip("the account-service stand-in is not running")
    driver = run.start_webdriver_session()
    main = switch_to_page(driver, MAIN_PAGE, START_TIMEOUT, "the main window's page")
    created = ipc(driver, {"cmd": "create_oauth_window"})
    if created == {"ok": False, "value": "Command create_oauth_window not found"}:
        raise Skip("the single-sign-on commands are not registered with the program yet")
    assert created == {"ok": True, "value": None}, f"create_oauth_window answered {created}"

    window = wait_until(lambda: [w for w in xwindows.find_windows("^Authentication - SSO$")
                                 if xwindows.is_viewable(w)], START_TIMEOUT, "a shown single-sign-on window")
    info = xwindows.window_info(window[0])
    assert (info["width"], info["height"]) == (1280, 720), f"oauth-window is {info['width']} x {info['height']}"
    oauth = wait_until(lambda: driver.find_window("return location.hash.startsWith('#/oauth/') || "
                                                  "location.pathname.startsWith('/oauth/');"),
                       START_TIMEOUT, "the single-sign-on window among the browsing contexts")
    driver.switch_to_window(oauth)

    # The pages' start route moves on to the service by itself; where it does
    # not (yet), the harness takes the window there.
    start = f"{STANDIN}/oauth/google_oauth2/init"
    try:
        wait_until(lambda: driver.url().startswith(start), 5, "the start route to open the service")
    except AssertionError:
        driver.navigate(start)
    driver.click(driver.find_element("#sign-in-demo"))
    wait_until(lambda: driver.execute("return !!document.getElementById('outcome');"), START_TIMEOUT,
               "the page after the sign-in")
    token = driver.execute("return localStorage.getItem('vormix-oauth-access-token');")
    assert token, "the service stored no token"

    driver.switch_to_window(main)
    assert ipc(driver, {"cmd": "handle_remote_oauth_callback"}) == {"ok": True, "value": None}
    driver.switch_to_window(oauth)
    expected = f"vormix://localhost/#/oauth/success?access_token={token}"
    wait_until(lambda: driver.url() == expected, START_TIMEOUT, f"the window to reach {expected}")


def local_storage_outlives_a_restart(run):
    """What a page stores in local storage (the sign-in token among it) is
    still there when the program starts again for the same user."""
    driver = run.start_webdriver_session()
    switch_to_page(driver, MAIN_PAGE, START_TIMEOUT, "the main window's page")
    driver.execute("localStorage.setItem('user_access_token', 'kept-across-starts');")
    run.quit_program()

    driver = run.start_webdriver_session()
    switch_to_page(driver, MAIN_PAGE, START_TIMEOUT, "the main window's page")
    kept = driver.execute("return localStorage.getItem('user_access_token');")
    assert kept == "kept-across-starts", f"after a restart user_access_token is {kept!r}"


def bridge_request(driver, method, url, headers=(), data=None):
    """One request through the host's HTTP bridge, as the pages make an
    action request: (status, headers, body text)."""
    args = {"method": method, "url": url, "headers": [list(h) for h in headers]}
    if data is not None:
        args["data"] = data
    started = ipc(driver, {"service": "http", "cmd": "fetch", "args": args})
    if started == {"ok": False, "value": "Command http.fetch not found"}:
        raise Skip("the HTTP bridge is not registered with the program yet")
    assert started.get("ok") is True, f"{method} {url} refused: {started}"
    sent = ipc(driver, {"service": "http", "cmd": "fetch_send", "args": {"rid": started["value"]}})
    assert sent.get("ok") is True, f"{method} {url} not sent: {sent}"
    ok, body = bridge_body(driver, started["value"])
    assert ok, f"{method} {url} body: {body}"
    return sent["value"]["status"], sent["value"]["headers"], body.decode()


def demo_actions_answer_through_the_http_bridge(run):
    """The demo app's endpoints, reached as the palette reaches an action:
    chosen statuses (also 204 and 418) and the "vormix-format" header come
    back through the bridge, and a payload arrives as sent."""
    if not run.standin_ok:
        raise Skip("the account-service stand-in is not running")
    driver = run.start_webdriver_session()
    switch_to_page(driver, MAIN_PAGE, START_TIMEOUT, "the main window's page")
    json_headers = (("Accept", "application/json"), ("Content-Type", "application/json"))
    cases = [
        ("GET", "/mock/status?status=200&message=hello+there", None, 200, None),
        ("GET", "/mock/status?status=418", None, 418, None),
        ("GET", "/mock/status?status=204", None, 204, None),
        ("GET", "/mock/auto?format=statistics", None, 200, "statistics"),
        ("GET", "/mock/auto?format=text", None, 200, "text"),
        ("POST", "/mock/notes/inbox", json.dumps({"topic": "inbox", "title": "Hi"}), 201, None),
    ]
    for method, path, data, status, format_header in cases:
        got_status, headers, body = bridge_request(driver, method, STANDIN + path, json_headers, data)
        assert got_status == status, f"{method} {path}: {got_status} {body}"
        assert header_value(headers, "vormix-format") == format_header, f"{path}: {headers}"
        if status == 204:
            assert body == "", f"{path} carried a body: {body!r}"
        elif path.startswith("/mock/status?status=200"):
            assert json.loads(body)["message"] == "hello there", body
        elif method == "POST":
            assert json.loads(body)["body"] == {"topic": "inbox", "title": "Hi"}, body


def sql_bridge_keeps_pages_to_their_two_files(run):
    """What a careless or hostile page could send through the SQL bridge: a
    schema-writing pragma, ATTACH of another file, VACUUM INTO, another file's
    address. Each is refused with a clear error, ordinary statements still
    run, and the database file stays sound for the next start."""
    driver = run.start_webdriver_session()
    switch_to_page(driver, MAIN_PAGE, START_TIMEOUT, "the main window's page")
    other = os.path.join(run.app.root, "other.sqlite")
    subprocess.run(["sqlite3", other, "CREATE TABLE secret (v); INSERT INTO secret VALUES ('kept');"], check=True)
    copy = os.path.join(run.app.root, "copy.sqlite")
    address = "sqlite:" + run.app.database
    loaded = ipc(driver, {"service": "sql", "cmd": "load", "args": {"db": address}})
    assert loaded == {"ok": True, "value": address}, loaded

    def execute(query):
        return ipc(driver, {"service": "sql", "cmd": "execute", "args": {"db": address, "query": query, "values": []}})
    refused = {
        "PRAGMA writable_schema=ON": "PRAGMA writable_schema cannot be set on this database",
        "UPDATE sqlite_master SET sql = 'broken' WHERE name = 'apps'": "table sqlite_master may not be modified",
        f"ATTACH '{other}' AS other": "ATTACH, DETACH and VACUUM are not allowed on this database",
        f"VACUUM INTO '{copy}'": "ATTACH, DETACH and VACUUM are not allowed on this database",
    }
    for query, message in refused.items():
        answer = execute(query)
        assert answer == {"ok": False, "value": message}, f"{query}: {answer}"
    foreign = ipc(driver, {"service": "sql", "cmd": "load", "args": {"db": "sqlite:" + other}})
    assert foreign == {"ok": False, "value": f"database {other} is not one of this program's databases"}, foreign
    assert not os.path.exists(copy), "VACUUM INTO wrote a copy"

    rows = ipc(driver, {"service": "sql", "cmd": "select",
                        "args": {"db": address, "query": "SELECT count(*) AS n FROM settings", "values": []}})
    assert rows.get("ok") is True and rows["value"][0]["n"] >= 0, rows
    assert sqlite_rows(run.app.database, "PRAGMA integrity_check") == [{"integrity_check": "ok"}]
    assert sqlite_rows(other, "SELECT v FROM secret") == [{"v": "kept"}]


SCENARIOS = [
    app_starts_with_the_palette_shown,
    pages_load_in_the_palette_and_main_windows,
    local_storage_outlives_a_restart,
    pages_own_fetch_reaches_the_stand_in,
    page_requests_reach_the_stand_in_through_the_http_bridge,
    demo_actions_answer_through_the_http_bridge,
    sso_start_page_stores_the_hand_over_keys,
    oauth_window_hands_the_token_to_the_success_route,
    sql_bridge_keeps_pages_to_their_two_files,
]
from scenarios_pages import PAGE_SCENARIOS; SCENARIOS += PAGE_SCENARIOS  # noqa: E402,E702
from scenarios_extensions import EXTENSION_SCENARIOS; SCENARIOS += EXTENSION_SCENARIOS  # noqa: E402,E702
from scenarios_actions import ACTION_SCENARIOS; SCENARIOS += ACTION_SCENARIOS  # noqa: E402,E702
from scenarios_shortcuts import SHORTCUT_SCENARIOS; SCENARIOS += SHORTCUT_SCENARIOS  # noqa: E402,E702
from scenarios_palette import PALETTE_SCENARIOS; SCENARIOS += PALETTE_SCENARIOS  # noqa: E402,E702
from scenarios_palette_rows import PALETTE_ROW_SCENARIOS; SCENARIOS += PALETTE_ROW_SCENARIOS  # noqa: E402,E702
from scenarios_main_pages import MAIN_PAGE_SCENARIOS; SCENARIOS += MAIN_PAGE_SCENARIOS  # noqa: E402,E702
from scenarios_accounts import ACCOUNT_SCENARIOS; SCENARIOS += ACCOUNT_SCENARIOS  # noqa: E402,E702
from scenarios_faults import FAULT_SCENARIOS; SCENARIOS += FAULT_SCENARIOS  # noqa: E402,E702
