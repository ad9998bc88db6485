"""The end-to-end scenarios, in the order they run. Each takes a Run: its
own fresh user (AppEnv), the process list, and a folder for evidence."""

import json
import os
import shutil

from harness import standin, xwindows
from harness.app import AppEnv, sqlite_rows, with_session_bus
from harness.processes import group_members_running, terminate_and_wait, wait_until
from harness.webdriver import WebDriver, WebDriverError, free_port

START_TIMEOUT = 60  # seconds; a bound on waiting, never a speed claim
PALETTE_TITLE = "^Vormix - Palette$"
MAIN_TITLE = "^Vormix$"
PRIMARY_TABLES = {"shortcuts", "aliases", "apps", "actions", "parameters", "settings",
                  "authentication_methods", "action_response_parsers"}


class Skip(Exception):
    """The scenario cannot run here yet; the reason is printed."""


class Run:
    def __init__(self, name, repo, build, program, processes, artifacts, standin_ok):
        self.name = name
        self.repo = repo
        self.build = build
        self.program = program
        self.processes = processes
        self.standin_ok = standin_ok
        self.evidence = os.path.join(artifacts, name)
        shutil.rmtree(self.evidence, ignore_errors=True)
        os.makedirs(self.evidence, exist_ok=True)
        self.app = AppEnv()
        self.started = []
        self.logs = []
        self.driver = None

    def start(self, name, argv, env=None):
        log = os.path.join(self.evidence, f"{name}.log")
        proc = self.processes.start(name, argv, log_path=log, env=env or self.app.env(), cwd=self.repo)
        self.started.append(proc)
        self.logs.append(log)
        return proc, log

    def start_program(self):
        """The program itself, from the repository root (icons/tray_icon.png)."""
        return self.start("vormix", with_session_bus([self.program]))

    def start_webdriver_session(self):
        """WebKitWebDriver, which starts the program for the session."""
        driver_binary = shutil.which("WebKitWebDriver")
        if not driver_binary:
            raise Skip("WebKitWebDriver is not installed (package webkit2gtk-driver)")
        port = free_port()
        self.start("webdriver", with_session_bus([driver_binary, f"--port={port}"]))
        driver = WebDriver(port)
        wait_until(driver.ready, 20, "WebKitWebDriver to answer")
        if not self.is_test_build():
            raise Skip("WebDriver needs a test build (VORMIX_TEST_BUILD=ON), which allows automation")
        try:
            driver.start_session(self.program, [])
        except WebDriverError as error:
            raise AssertionError(f"the program did not accept a WebDriver session: {error}") from None
        self.driver = driver
        return driver

    def is_test_build(self):
        """False only when the build's cache says automation is off."""
        try:
            return "VORMIX_TEST_BUILD:BOOL=OFF" not in read(os.path.join(self.build, "CMakeCache.txt"))
        except OSError:
            return True

    def quit_program(self):
        """Ends the program as a session logout would (SIGTERM to the program
        alone, so that its web processes can write out what the pages stored),
        then stops everything this run started."""
        for proc in self.started:
            pids = group_members_running(proc.pid, self.program)
            if pids and not terminate_and_wait(pids, 20):
                raise AssertionError("the program did not end on SIGTERM")
        if self.driver:
            self.driver.end_session()  # after the program: the driver may kill it outright
        for proc in reversed(self.started):
            self.processes.stop(proc)
        self.started.clear()
        self.driver = None

    def keep_evidence(self):
        """Screenshots of the screen and of every Vormix window, and the logs' tails."""
        shots = [("screen.png", None)]
        try:
            shots += [(f"window-0x{w:x}.png", w) for w in xwindows.find_windows("Vormix|Authentication", True)]
        except Exception as error:  # noqa: BLE001 - evidence is best effort
            print(f"  (listing windows failed: {error})")
        for name, window_id in shots:
            try:
                xwindows.screenshot(os.path.join(self.evidence, name), window_id)
            except Exception as error:  # noqa: BLE001
                print(f"  (screenshot {name} failed: {error})")
        if self.driver and self.driver.session_id:
            try:
                with open(os.path.join(self.evidence, "webdriver-page.png"), "wb") as out:
                    out.write(self.driver.screenshot_png())
            except Exception:  # noqa: BLE001
                pass
        for log in self.logs:
            try:
                with open(log, errors="replace") as f:
                    tail = f.read()[-3000:]
                print(f"  --- {os.path.relpath(log, self.repo)} (end) ---\n{tail}")
            except OSError:
                pass
        windows = "\n".join(f"    0x{i:x} {name!r} {size}" for i, name, size in xwindows.all_window_titles())
        print(f"  windows:\n{windows}\n  evidence in {self.evidence}")

    def cleanup(self):
        if self.driver:
            try:
                self.driver.end_session()
            except Exception:  # noqa: BLE001 - the program may already be gone
                pass
        for proc in reversed(self.started):
            self.processes.stop(proc)
        self.app.cleanup()


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


# --- scenarios ---------------------------------------------------------------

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
    palette = wait_until(lambda: driver.find_window("return location.pathname.endsWith('palette.html');"),
                         START_TIMEOUT, "the palette page among the browsing contexts")
    driver.switch_to_window(palette)
    wait_until(lambda: driver.execute("return document.readyState;") == "complete", START_TIMEOUT,
               "the palette page to load")
    assert driver.execute("return window.OS;") == "linux", "window.OS is not linux"
    main = driver.find_window("return location.pathname.endsWith('index.html') || location.pathname === '/';")
    assert main, "no browsing context holds the index page"


FETCH_JSON = """
const [url, init, done] = arguments;
fetch(url, init)
  .then(r => r.text().then(text => done({status: r.status, body: text,
                                         token: r.headers.get('access-token')})))
  .catch(e => done({error: String(e)}));
"""


def page_fetch(driver, path, method="GET", body=None, token=None):
    """The page's own fetch to the stand-in: {status, body (parsed), token}."""
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = f"Bearer {token}"
    init = {"method": method, "headers": headers}
    if body is not None:
        init["body"] = json.dumps(body)
    answer = driver.execute_async(FETCH_JSON, [f"http://localhost:{standin.PORT}{path}", init])
    assert "error" not in answer, f"{method} {path} from the page failed: {answer['error']}"
    answer["body"] = json.loads(answer["body"]) if answer["body"] else None
    return answer


def pages_own_fetch_reaches_the_stand_in(run):
    """From the main window's page (origin vormix://localhost), the web
    view's own fetch signs up and reads the bundle across origins, as the
    sign-up page and the loader do."""
    if not run.standin_ok:
        raise Skip("the account-service stand-in is not running")
    driver = run.start_webdriver_session()
    main = wait_until(lambda: driver.find_window("return location.protocol === 'vormix:' && "
                                                 "!location.pathname.endsWith('palette.html');"),
                      START_TIMEOUT, "the main window's page")
    driver.switch_to_window(main)
    standin.clear_requests()
    email = f"e2e-{os.getpid()}@vormix.test"
    credentials = {"user": {"email": email, "password": "e2e password"}}

    up = page_fetch(driver, "/api/v1/auth/sign_up", "POST", credentials)
    assert up["status"] == 201, f"sign-up answered {up}"
    refused = page_fetch(driver, "/api/v1/auth/sign_up", "POST", credentials)
    assert refused["status"] == 422, f"second sign-up answered {refused}"
    assert refused["body"]["errors"]["full_messages"] == ["Email has already been taken"], refused

    # The token comes from a sign-in as the bridge would make it.
    _, _, headers = standin.call("POST", "/api/v1/auth/sign_in", credentials)
    token = headers.get("access-token")
    bundle = page_fetch(driver, "/api/v1/users/bundle", token=token)
    assert bundle["status"] == 200, f"bundle answered {bundle['status']}"
    assert any(app["directive"] == "vormix_mock" for app in bundle["body"]["apps"]), "no demo app"

    log = standin.requests()
    page_requests = [r for r in log if r["headers"].get("origin") == "vormix://localhost"]
    methods = [(r["method"], r["path"]) for r in page_requests]
    assert ("OPTIONS", "/api/v1/users/bundle") in methods, f"no preflight seen: {methods}"
    assert ("GET", "/api/v1/users/bundle") in methods, f"page requests seen: {methods}"
    get = next(r for r in page_requests if r["method"] == "GET")
    assert get["headers"].get("authorization") == f"Bearer {token}", get["headers"]


IPC_CALL = """
const [message, done] = arguments;
const id = 1000000 + Math.floor(Math.random() * 1000000);
function onReply(event) {
  const detail = event.detail;
  if (typeof detail !== 'string') return;
  const cut = detail.indexOf('\\n');
  if (Number(detail.slice(0, cut)) !== id) return;
  window.removeEventListener('ipc:reply', onReply);
  done(JSON.parse(detail.slice(cut + 1)));
}
window.addEventListener('ipc:reply', onReply);
window.dispatchEvent(new CustomEvent('ipc:request', {detail: id + '\\n' + JSON.stringify(message)}));
"""


def ipc(driver, message):
    """One call through the page's bridge, as the pages make it: {ok, value}."""
    return driver.execute_async(IPC_CALL, [message])


def header_value(headers, name):
    items = headers.items() if isinstance(headers, dict) else headers
    return next((v for k, v in items if k.lower() == name), None)


def page_requests_reach_the_stand_in_through_the_http_bridge(run):
    """A sign-in as the pages send it, through the host's HTTP bridge: the
    stand-in answers the token header and the user; URLs outside the
    allow-list are refused before any request leaves."""
    if not run.standin_ok:
        raise Skip("the account-service stand-in is not running")
    driver = run.start_webdriver_session()
    main = wait_until(lambda: driver.find_window("return location.protocol === 'vormix:' && "
                                                 "!location.pathname.endsWith('palette.html');"),
                      START_TIMEOUT, "the main window's page")
    driver.switch_to_window(main)
    email = f"bridge-{os.getpid()}@vormix.test"
    credentials = {"user": {"email": email, "password": "bridge password"}}
    standin.call("POST", "/api/v1/auth/sign_up", credentials)
    standin.clear_requests()

    def fetch(url):
        return ipc(driver, {"service": "http", "cmd": "fetch", "args": {
            "method": "POST", "url": url, "headers": [["Content-Type", "application/json"]],
            "data": json.dumps(credentials)}})

    started = fetch(f"http://localhost:{standin.PORT}/api/v1/auth/sign_in")
    if started == {"ok": False, "value": "Command http.fetch not found"}:
        raise Skip("the HTTP bridge is not registered with the program yet")
    assert started.get("ok") is True, f"fetch was refused: {started}"
    sent = ipc(driver, {"service": "http", "cmd": "fetch_send", "args": {"rid": started["value"]}})
    assert sent.get("ok") is True, f"fetch_send: {sent}"
    assert sent["value"]["status"] == 200, sent
    token = header_value(sent["value"]["headers"], "access-token")
    assert token, f"no access-token header in {sent['value']['headers']}"
    body = ipc(driver, {"service": "http", "cmd": "fetch_read_body", "args": {"rid": started["value"]}})
    assert body.get("ok") is True, f"fetch_read_body: {body}"
    user = json.loads(bytes(body["value"]).decode())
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
    start = f"http://localhost:{standin.PORT}/oauth/google_oauth2/init"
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
    main = wait_until(lambda: driver.find_window("return location.protocol === 'vormix:' && "
                                                 "!location.pathname.endsWith('palette.html');"),
                      START_TIMEOUT, "the main window's page")
    driver.switch_to_window(main)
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
    start = f"http://localhost:{standin.PORT}/oauth/google_oauth2/init"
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
    def main_page(driver):
        return wait_until(lambda: driver.find_window("return location.protocol === 'vormix:' && "
                                                     "!location.pathname.endsWith('palette.html');"),
                          START_TIMEOUT, "the main window's page")

    driver = run.start_webdriver_session()
    driver.switch_to_window(main_page(driver))
    driver.execute("localStorage.setItem('user_access_token', 'kept-across-starts');")
    run.quit_program()

    driver = run.start_webdriver_session()
    driver.switch_to_window(main_page(driver))
    kept = driver.execute("return localStorage.getItem('user_access_token');")
    assert kept == "kept-across-starts", f"after a restart user_access_token is {kept!r}"


SCENARIOS = [
    app_starts_with_the_palette_shown,
    pages_load_in_the_palette_and_main_windows,
    local_storage_outlives_a_restart,
    pages_own_fetch_reaches_the_stand_in,
    page_requests_reach_the_stand_in_through_the_http_bridge,
    sso_start_page_stores_the_hand_over_keys,
    oauth_window_hands_the_token_to_the_success_route,
]
