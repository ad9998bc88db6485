"""What a scenario gets: a fresh user (FreshUser), the processes it starts
(stopped when it ends), WebDriver sessions, and a folder for evidence that
is filled when it fails."""

import os
import shutil
import signal

from . import xwindows
from .app import with_session_bus
from .fresh_user import FreshUser
from .processes import (descendants, group_members, group_members_running, signal_each, wait_for_end,
                        web_engine_processes)
from .webdriver import WebDriverError, launch


# Generous: a busy machine may take long to end a program; the wait ends as
# soon as it has ended.
PROGRAM_END_TIMEOUT = 60


class Skip(Exception):
    """The scenario cannot run here (a piece of the program or a tool it
    needs is missing). The run counts it as a failure and prints the reason:
    a check that did not run has not passed."""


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
        self.app = FreshUser(prefix="vormix-e2e-")
        self.started = []
        self.logs = []
        self.driver = None

    def start(self, name, argv, env=None, cwd=None):
        """`argv` in the repository root (or `cwd`), its output in NAME.log."""
        log = os.path.join(self.evidence, f"{name}.log")
        proc = self.processes.start(name, argv, log_path=log, env=env or dict(self.app.env), cwd=cwd or self.repo)
        self.started.append(proc)
        self.logs.append(log)
        return proc, log

    def start_program(self):
        """The program itself, from the repository root (icons/tray_icon.png)."""
        return self.start("vormix", with_session_bus([self.program]))

    def start_webdriver_session(self):
        """WebKitWebDriver, which starts the program for the session."""
        if not shutil.which("WebKitWebDriver"):
            raise Skip("WebKitWebDriver is not installed (package webkit2gtk-driver)")
        if not self.is_test_build():
            raise Skip("WebDriver needs a test build (VORMIX_TEST_BUILD=ON), which allows automation")
        try:
            self.driver = launch(self.program, start=lambda argv: self.start("webdriver", with_session_bus(argv)))
        except WebDriverError as error:
            raise AssertionError(f"the program did not accept a WebDriver session: {error}") from None
        return self.driver

    def is_test_build(self):
        """False only when the build's cache says automation is off."""
        try:
            return "VORMIX_TEST_BUILD:BOOL=OFF" not in read(os.path.join(self.build, "CMakeCache.txt"))
        except OSError:
            return True

    def host_program(self):
        """The host, which the launcher `vormix` replaces itself with."""
        return os.path.join(os.path.dirname(self.program), "vormix-host")

    def quit_program(self):
        """Ends the program the way a user's session does: SIGTERM to the
        host alone, then waits for the host and for every process it started
        (its WebKit web and network processes, which write out what the pages
        stored when the host closes them) to end; only then stops everything
        this run started."""
        self.end_program(fail=True)
        if self.driver:
            self.driver.end_session()  # after the program: the driver may kill it outright
        for proc in reversed(self.started):
            self.processes.stop(proc)
        self.started.clear()
        self.driver = None

    def kill_everything(self):
        """Every process this run started (the program, its WebKit processes,
        WebDriver) killed at once with SIGKILL, with no chance to write out."""
        members = [pid for proc in self.started for pid in group_members(proc.pid)]
        for proc in reversed(self.started):
            self.processes.kill(proc)
        left = wait_for_end(members, PROGRAM_END_TIMEOUT)
        assert not left, f"processes {left} outlived SIGKILL for {PROGRAM_END_TIMEOUT} s"
        self.started.clear()
        self.driver = None

    def end_program(self, fail):
        """SIGTERM to each running host of this run and a wait for it and
        its WebKit processes. With `fail`, a program that does not end is an
        AssertionError; without, it is left to the group's stop."""
        for proc in self.started:
            # The launcher has become the host by then, under the same pid.
            hosts = group_members_running(proc.pid, [self.program, self.host_program()])
            if not hosts:
                continue
            # Not the programs it launched for the user: those may live on.
            children = web_engine_processes(descendants(hosts))
            signal_each(hosts, signal.SIGTERM)
            left = wait_for_end(hosts, PROGRAM_END_TIMEOUT)
            if left and fail:
                raise AssertionError(f"the program (pid {left}) did not end within "
                                     f"{PROGRAM_END_TIMEOUT} s of SIGTERM")
            left = wait_for_end(children, PROGRAM_END_TIMEOUT)
            if left and fail:
                raise AssertionError(f"the program's processes {left} did not end within "
                                     f"{PROGRAM_END_TIMEOUT} s of the host's end")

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
        try:
            self.end_program(fail=False)  # its web processes write out before the group ends
        except Exception as error:  # noqa: BLE001 - the stop below still runs
            print(f"  (ending the program failed: {error})")
        if self.driver:
            try:
                self.driver.end_session()
            except Exception:  # noqa: BLE001 - the program may already be gone
                pass
        for proc in reversed(self.started):
            self.processes.stop(proc)
        self.app.remove()


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


