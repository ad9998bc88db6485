"""The end-to-end scenarios, in the order they run. Each takes a Run: its
own fresh user (AppEnv), the process list, and a folder for evidence."""

import os
import shutil

from harness import xwindows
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
        try:
            driver.start_session(self.program, [])
        except WebDriverError as error:
            raise Skip(f"the program did not accept a WebDriver session ({error}); "
                       "it needs a test build (VORMIX_TEST_BUILD=ON) with automation") from None
        self.driver = driver
        return driver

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


SCENARIOS = [
    app_starts_with_the_palette_shown,
    pages_load_in_the_palette_and_main_windows,
]
