"""The end-to-end scenarios, in the order they run. Each takes a Run: its
own fresh user (AppEnv), the process list, and a folder for evidence."""

import json
import os
import shutil

from harness import standin, xwindows
from harness.app import AppEnv, sqlite_rows, with_session_bus
from harness.processes import wait_until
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
    """A first start: the banner ends, the palette is shown at its fixed size,
    the main window stays hidden, and both database files carry the schema."""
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


SCENARIOS = [
    app_starts_with_the_palette_shown,
    pages_load_in_the_palette_and_main_windows,
    pages_own_fetch_reaches_the_stand_in,
    sso_start_page_stores_the_hand_over_keys,
]
