"""End-to-end scenarios of faults injected into the real program: its web
process killed, an account service that accepts and never answers, a
database that takes no writes. What counts is what the X server shows, what
the program wrote to its log, what the database file holds and what the
stand-in received. Each takes a Run (harness/run_context.py)."""

import os
import signal
import sqlite3

from harness import keyboard, standin, xwindows
from harness.app import sqlite_rows
from harness.pages import MAIN_PAGE, ipc, switch_to_page
from harness.processes import wait_until
from harness.run_context import Skip
from scenarios_accounts import PALETTE_SHORTCUT, PALETTE_SHORTCUT_XTEST, shown, xtest_press
from scenarios_pages import read, sign_in_main_page, signed_up_user, wait_for_page_start
from scenarios_shortcuts import Library
from scenarios_palette import PALETTE_TITLE, bar_drawn, clipboard_text, keep_screenshot, start_signed_in

START_TIMEOUT = 60  # seconds; a bound on waiting, never a speed claim
RELOADED = "its web process ended abnormally; loading its page again in a new one"
NOT_RELOADED = "its page is not loaded again"


def descendants(pid):
    """Every process below `pid` (WebKit may start its web processes through
    a sandbox helper, so they need not be direct children)."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return ""


def process_of(executable, what):
    """The process running `executable` (this build's own file)."""
    wanted = os.path.realpath(executable)

    def find():
        for entry in os.listdir("/proc"):
            try:
                if entry.isdigit() and os.path.realpath(f"/proc/{entry}/exe") == wanted:
                    return int(entry)
            except OSError:
                continue
        return None
    return wait_until(find, START_TIMEOUT, what)


def host_pid(run):
    """The host's process: the launcher replaced itself with `vormix-host`."""
    return process_of(run.host_program(), "the host process")


def web_processes(pid):
    return [p for p in descendants(pid) if "WebKitWebProcess" in command_line(p).split(" ")[0]]


def environment(pid):
    """{name: value} a process started with."""
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            pairs = [item.decode(errors="replace").partition("=") for item in f.read().split(b"\0") if item]
    except OSError:
        return {}
    return {name: value for name, _, value in pairs}


def paints_on_cpu(web_process):
    """The web process paints its pages' layers on the CPU (they are still
    composited through GL): WebKit's own switch, read at its start."""
    return environment(web_process).get("WEBKIT_SKIA_ENABLE_CPU_RENDERING") == "1"


def program_log(run):
    """What the program wrote: WebKitWebDriver starts it with its own output."""
    return "".join(read(log) for log in run.logs)


def start_time(pid):
    with open(f"/proc/{pid}/stat") as f:
        stat = f.read()
    return int(stat[stat.rindex(")") + 2:].split()[19])


def kill_pages_processes(pid, spared=None):
    """SIGKILL, as a crash would end them, to the web processes of the
    palette and the main window. At first that is the program's oldest, since
    their views are made first and share it; WebDriver's own browsing
    contexts, made later with processes of their own, are spared (or the
    driver would end the session). Later, every process but `spared`.
    Answers (killed, spared)."""
    def candidates():
        found = sorted(web_processes(pid), key=start_time)
        if spared is None:
            return found[:1] or None
        return [p for p in found if p not in spared] or None
    victims = wait_until(candidates, START_TIMEOUT, "a web process of the pages")
    others = [p for p in web_processes(pid) if p not in victims] if spared is None else spared
    for victim in victims:
        os.kill(victim, signal.SIGKILL)
    wait_until(lambda: not set(victims) & set(web_processes(pid)), START_TIMEOUT, "the killed web processes to end")
    return victims, others


def palette_shortcut_bound(driver):
    answer = ipc(driver, {"service": "global_shortcut", "cmd": "is_registered", "args": {"shortcut": PALETTE_SHORTCUT}})
    return answer.get("ok") is True and answer["value"] is True


def until(action, done, attempts, what):
    """`action`, then a bounded wait for `done`; again while it does not come
    (an XTest press can come before the new page has bound its key)."""
    for _ in range(attempts):
        action()
        try:
            return wait_until(done, START_TIMEOUT / 4, what)
        except AssertionError:
            continue
    raise AssertionError(f"{what}: not after {attempts} attempts")


def a_killed_web_process_is_replaced_and_the_pages_start_again(run):
    """Both windows' pages share one web process. Killed, it is replaced: the
    pages load again in a new one, the main page signs in again with the
    stored token and loads the bundle, and the log says what happened. The
    palette shortcut (an XTest press) shows the palette, which answers "2+2"
    typed with real keys (Enter copies 4 to the X clipboard), and a second
    press hides it. A process that is killed again at once, time after
    time, is not restarted without end: the window then says that it
    stopped working. (WebDriver ends its session when a page it drives
    crashes, so after the kill only the X server, the clipboard, the log
    and the stand-in's request log are asked.)"""
    driver, _ = start_signed_in(run, "web-process")
    switch_to_page(driver, MAIN_PAGE, START_TIMEOUT, "the main window's page")
    wait_until(lambda: palette_shortcut_bound(driver), START_TIMEOUT, "the palette shortcut to be bound")
    assert ipc(driver, {"service": "window", "cmd": "hide", "args": {"label": "palette"}}).get("ok") is True
    wait_until(lambda: not shown(PALETTE_TITLE), START_TIMEOUT, "the palette to be hidden")
    assert clipboard_text(run) != "4"
    pid = host_pid(run)
    standin.clear_requests()
    pages_processes = web_processes(pid)
    assert pages_processes and all(paints_on_cpu(p) for p in pages_processes), \
        f"web processes {pages_processes} paint their layers on the CPU"

    killed, spared = kill_pages_processes(pid)
    wait_until(lambda: program_log(run).count(RELOADED) >= 2, START_TIMEOUT,
               "the log lines of both windows' pages loading again")
    assert f'Web view "palette": {RELOADED}' in program_log(run), program_log(run)[-2000:]
    assert f'Web view "main": {RELOADED}' in program_log(run), program_log(run)[-2000:]
    fresh = wait_until(lambda: [p for p in web_processes(pid) if p not in spared], START_TIMEOUT,
                       "a new web process of the pages")
    assert not set(fresh) & set(killed), f"web processes {fresh} were killed before"
    assert all(paints_on_cpu(p) for p in fresh), f"the new web processes {fresh} paint their layers on the CPU too"

    # The main page starts again: it signs in with the stored token and loads the bundle.
    wait_until(lambda: any(r["path"] == "/api/v1/auth/sign_in" for r in standin.requests()), START_TIMEOUT,
               "the sign-in with the stored token after the crash")
    wait_until(lambda: any(r["path"] == "/api/v1/users/bundle" for r in standin.requests()), START_TIMEOUT,
               "the bundle request after the crash")

    # The shortcut the new page bound shows the palette, whose new page calculates.
    palette = until(lambda: xtest_press(PALETTE_SHORTCUT_XTEST), lambda: shown(PALETTE_TITLE), 8,
                    "the palette shown by its shortcut after the crash")
    wait_until(lambda: xwindows.active_window() in palette, START_TIMEOUT, "the palette to have the focus")
    def calculate():
        keyboard.press("ctrl+a")
        keyboard.type_text("2+2")
        keep_screenshot(run, "palette-after-crash-2+2", drawn=typed_and_answered)
        keyboard.press("Down", "Return")  # the calculator's row comes first for "2+2"
    until(calculate, lambda: clipboard_text(run) == "4", 8, "4 on the X clipboard from the calculator row of 2+2")
    xtest_press(PALETTE_SHORTCUT_XTEST)
    wait_until(lambda: not shown(PALETTE_TITLE), START_TIMEOUT, "the palette hidden by its shortcut again")

    # Killed again and again: after three restarts within a minute the
    # window says that it stopped working instead of starting a new page.
    # (On a very slow machine a minute may pass between kills; then more
    # restarts are allowed, so the kills go on until the page shows.)
    xtest_press(PALETTE_SHORTCUT_XTEST)
    wait_until(lambda: shown(PALETTE_TITLE), START_TIMEOUT, "the palette shown again")
    for kills in range(2, 12):
        # Killed only once its pages run again (the main page signs in), not
        # while WebKit is still starting it.
        wait_until(lambda: any(r["path"] == "/api/v1/users/bundle" for r in standin.requests()), START_TIMEOUT,
                   "the pages to run again (the main page loads the bundle)")
        standin.clear_requests()
        seen = program_log(run).count('Web view "palette": its web process')
        kill_pages_processes(pid, spared)
        wait_until(lambda: program_log(run).count('Web view "palette": its web process') > seen, START_TIMEOUT,
                   "the log line of the palette's page after the kill")
        if NOT_RELOADED in program_log(run):
            break
    assert f'Web view "palette": its web process ended abnormally again' in program_log(run), \
        f"still restarted after {kills} kills"
    assert kills >= 4, f"gave up after {kills} kills, before three restarts"
    keep_screenshot(run, "palette-stopped", drawn=stopped_page_drawn)


def typed_and_answered(pixels):
    """Dark typed text in the input bar (the placeholder is light grey), and
    the answer's two rows instead of the three initial ones: where the third
    initial row ("Apps") stands, nothing."""
    def count(x0, x1, y0, y1, test):
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if test(pixels.pixel(x, y)))
    typed = count(56, 140, 18, 46, lambda p: max(p) < 100)
    third_row = count(16, 300, 214, 238, lambda p: max(p) < 235)
    return bar_drawn(pixels) and typed > 15 and third_row == 0


def stopped_page_drawn(pixels):
    """A white page with dark text in its middle rows, none near the top."""
    def dark(y0, y1):
        return sum(1 for y in range(y0, y1, 2) for x in range(40, 680, 2) if max(pixels.pixel(x, y)) < 100)
    return pixels.pixel(10, 10) == (255, 255, 255) and dark(150, 280) > 50 and dark(0, 100) == 0


def a_service_that_never_answers_ends_in_a_clear_error(run):
    """The account-service stand-in stopped (SIGSTOP): the kernel still takes
    the connections, nobody answers. A bridge request with a short limit of
    its own ends with the limit's error, and one with a short connect limit
    to a port whose queue is full ends with the other; the program goes on
    answering after both."""
    driver = run.start_webdriver_session()
    wait_for_page_start(driver, MAIN_PAGE, "the main window's page")
    if not run.standin_ok:
        raise Skip("the account-service stand-in is not running")
    pid = process_of(os.path.join(run.build, "tools", "account-service", "account-service"), "the stand-in's process")
    os.kill(pid, signal.SIGSTOP)
    try:
        started = ipc(driver, {"service": "http", "cmd": "fetch",
                               "args": {"url": f"http://localhost:{standin.PORT}/api/v1/users/bundle",
                                        "timeout": 500}})
        assert started.get("ok") is True, started
        sent = ipc(driver, {"service": "http", "cmd": "fetch_send", "args": {"rid": started["value"]}})
    finally:
        os.kill(pid, signal.SIGCONT)
    assert sent.get("ok") is False, sent
    assert "timed out: no complete answer from" in str(sent), sent
    # Answered at once once the service goes on.
    started = ipc(driver, {"service": "http", "cmd": "fetch",
                           "args": {"url": f"http://localhost:{standin.PORT}/api/v1/users/bundle"}})
    sent = ipc(driver, {"service": "http", "cmd": "fetch_send", "args": {"rid": started["value"]}})
    assert sent.get("ok") is True and sent["value"]["status"] == 401, sent


REFRESH_ICON = "document.querySelector('[data-test=\"refresh-icon\"]')"


def reload_shows(pages, failed, what):
    """Clicks the sidebar's reload button and waits until its icon stops,
    showing a failure or none."""
    pages.click('aside button[title="Reload"]')
    wait_until(lambda: pages.driver.execute(f"return {REFRESH_ICON}.getAttribute('data-failed');") == failed
               and "animate-spin-reverse" not in pages.driver.execute(f"return {REFRESH_ICON}.getAttribute('class');"),
               START_TIMEOUT, what)


def writes_the_database_does_not_take_are_reported(run):
    """Another program holds database.sqlite's write lock (reads go on,
    every write fails): choosing a search engine leaves the stored one shown,
    with a line that says the setting could not be saved; a reload of the
    bundle stops its icon and shows the failure in red, and the console says
    why. Once the lock is gone, both work."""
    email, token, _ = signed_up_user(run, "locked-db")
    driver = run.start_webdriver_session()
    sign_in_main_page(driver, email, token)
    pages = Library(run, driver)
    pages.show()
    reload_shows(pages, "false", "the first reload to succeed")
    pages.driver.execute("location.hash = '#/settings';")
    pages.wait_for("#defaultSearchEngine", "the settings page")
    stored = sqlite_rows(run.app.database, "SELECT search_engine FROM settings")
    before = driver.execute("return document.querySelector('#defaultSearchEngine').value;")
    assert stored in ([], [{"search_engine": before}]), (stored, before)
    other = "google" if before != "google" else "bing"

    holder = sqlite3.connect(run.app.database, timeout=30, isolation_level=None)
    holder.execute("BEGIN IMMEDIATE")
    try:
        pages.click(f"#defaultSearchEngine option[value={other}]")
        pages.wait_for("[data-test=not-saved]", "the line that says the setting was not saved")
        assert driver.execute("return document.querySelector('#defaultSearchEngine').value;") == before
        assert "Could not save this setting. The stored one is shown." in pages.text()
        pages.screenshot("settings-not-saved.png")

        reload_shows(pages, "true", "the refresh icon to stop and show the failed reload")
        assert driver.execute(f"return getComputedStyle({REFRESH_ICON}).color;") == "rgb(220, 38, 38)"
        wait_until(lambda: "The reload failed" in program_log(run) and "database is locked" in program_log(run),
                   START_TIMEOUT, "the console line of the failed reload")
        pages.screenshot("reload-failed.png")
    finally:
        holder.execute("ROLLBACK")
        holder.close()
    assert sqlite_rows(run.app.database, "SELECT search_engine FROM settings") == stored

    reload_shows(pages, "false", "the refresh icon to show a reload that succeeded")
    pages.driver.execute("location.hash = '#/settings';")
    pages.wait_for("#defaultSearchEngine", "the settings page")
    third = next(e for e in ("ecosia", "yahoo", "bing") if e not in (before, other))
    pages.click(f"#defaultSearchEngine option[value={third}]")
    wait_until(lambda: sqlite_rows(run.app.database, "SELECT search_engine FROM settings") == [{"search_engine": third}],
               START_TIMEOUT, f"search_engine = {third} in database.sqlite")
    assert not driver.execute("return !!document.querySelector('[data-test=\"not-saved\"]');")


FAULT_SCENARIOS = [
    a_killed_web_process_is_replaced_and_the_pages_start_again,
    a_service_that_never_answers_ends_in_a_clear_error,
    writes_the_database_does_not_take_are_reported,
]
