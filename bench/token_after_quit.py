"""Whether the sign-in token a page just stored survives the program's end,
run by tests/e2e/run as its only scenario (bench/token_after_quit.sh).

Each round stores a new "user_access_token" in the main window's page,
waits 0, 100 or 500 ms, and ends the program one of two ways:

- host:  SIGTERM to the host alone (a user's quit, a session manager that
         asks the program first); then everything it started may end;
- group: SIGTERM to the whole process group at once (a session logout that
         signals every process together, the WebKit processes among them).

The next start reads the token back. Each way and delay runs
VORMIX_BENCH_ROUNDS rounds (20), once at rest and once beside a CPU load
of one busy process per core (VORMIX_BENCH_SETTINGS="rest" or "load" runs
one of the two). Prints the count of rounds that kept it."""

import os
import signal
import sys
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(REPO, "tests"), os.path.join(REPO, "tests", "e2e")]

from harness.pages import MAIN_PAGE, switch_to_page  # noqa: E402
from harness.processes import (descendants, group_members, group_members_running, signal_each,  # noqa: E402
                               wait_for_end)

ROUNDS = int(os.environ.get("VORMIX_BENCH_ROUNDS", "20"))
# "rest", "load" or both (comma-separated).
SETTINGS = os.environ.get("VORMIX_BENCH_SETTINGS", "rest,load").split(",")
DELAYS_MS = (0, 100, 500)
START_TIMEOUT = 60
END_TIMEOUT = 30


def opened_main_page(run):
    driver = run.start_webdriver_session()
    switch_to_page(driver, MAIN_PAGE, START_TIMEOUT, "the main window's page")
    return driver


def end_program(run, way):
    """Ends the program `way`; answers once every process of the run ended."""
    leaders = [proc.pid for proc in run.started]
    members = [pid for pgid in leaders for pid in group_members(pgid)]
    hosts = [pid for pgid in leaders for pid in group_members_running(pgid, [run.program, run.host_program()])]
    if way == "host":
        children = descendants(hosts)
        signal_each(hosts, signal.SIGTERM)
        wait_for_end(hosts + children, END_TIMEOUT)
    else:
        for pgid in leaders:
            try:
                os.killpg(pgid, signal.SIGTERM)
            except OSError:
                pass
        wait_for_end(members, END_TIMEOUT)
    for proc in reversed(run.started):
        run.processes.stop(proc)  # what is left (WebDriver, its session bus)
    wait_for_end(members, END_TIMEOUT)
    run.started.clear()
    run.driver = None


def series(run, way, delay_ms, label):
    kept = 0
    driver = opened_main_page(run)
    for n in range(ROUNDS):
        token = f"{label}-{way}-{delay_ms}-{n}"
        driver.execute(f"localStorage.setItem('user_access_token', '{token}');")
        time.sleep(delay_ms / 1000)
        end_program(run, way)
        driver = opened_main_page(run)
        kept += driver.execute("return localStorage.getItem('user_access_token');") == token
    run.quit_program()
    return kept


def start_load(run):
    for n in range(os.cpu_count() or 1):
        run.processes.start(f"load-{n}", ["sh", "-c", "while :; do :; done"])


def token_after_quit(run):
    results = []
    for label in SETTINGS:
        load = label == "load"
        if load:
            start_load(run)
        for way in ("host", "group"):
            for delay_ms in DELAYS_MS:
                kept = series(run, way, delay_ms, label)
                results.append((label, way, delay_ms, kept))
                print(f"  {label:4} SIGTERM to {way:5} {delay_ms:3} ms after the write: "
                      f"token kept {kept}/{ROUNDS}", flush=True)
        if load:
            run.processes.stop_all_named("load-")
    print("token after quit:")
    for label, way, delay_ms, kept in results:
        print(f"  {label:4} {way:5} {delay_ms:3} ms  {kept:2}/{ROUNDS}")


SCENARIOS = [token_after_quit]
