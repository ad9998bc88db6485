"""Processes the harness starts, each in its own process group, and stopped
by id (group id = its pid) when the run ends, also on failure or a signal."""

import os
import signal
import subprocess
import time


class Processes:
    def __init__(self):
        self._started = []  # (name, Popen, log file object or None)

    def start(self, name, argv, log_path=None, env=None, cwd=None, append=False):
        log = open(log_path, "ab" if append else "wb") if log_path else subprocess.DEVNULL
        proc = subprocess.Popen(
            argv,
            stdout=log,
            stderr=subprocess.STDOUT,
            stdin=subprocess.DEVNULL,
            env=env,
            cwd=cwd,
            start_new_session=True,
        )
        self._started.append((name, proc, log if log_path else None))
        return proc

    def stop(self, proc, grace=5.0):
        """SIGTERM to the process group it leads, SIGKILL after `grace` s."""
        if proc.poll() is None:
            self._signal_group(proc, signal.SIGTERM)
            try:
                proc.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                self._signal_group(proc, signal.SIGKILL)
                proc.wait(timeout=grace)
        # Children that outlived their leader (web processes) go too.
        self._signal_group(proc, signal.SIGKILL)
        for entry in list(self._started):
            if entry[1] is proc:
                if entry[2]:
                    entry[2].close()
                self._started.remove(entry)

    def stop_all(self):
        for _, proc, _ in reversed(list(self._started)):
            try:
                self.stop(proc)
            except Exception:  # keep stopping the others
                pass

    @staticmethod
    def _signal_group(proc, sig):
        try:
            os.killpg(proc.pid, sig)
        except (ProcessLookupError, PermissionError):
            pass


def group_members_running(pgid, executables):
    """Pids in process group `pgid` whose executable is one of `executables`."""
    targets = {os.path.realpath(e) for e in executables}
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.getpgid(int(entry)) == pgid and os.path.realpath(f"/proc/{entry}/exe") in targets:
                found.append(int(entry))
        except (ProcessLookupError, PermissionError, FileNotFoundError):
            continue
    return found


def terminate_and_wait(pids, timeout):
    """SIGTERM to each pid, then waits (bounded) until none is left."""
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        alive = [pid for pid in pids if os.path.exists(f"/proc/{pid}") and
                 not open(f"/proc/{pid}/stat").read().split(") ")[-1].startswith("Z")]
        if not alive:
            return True
        time.sleep(0.1)
    return False


def wait_until(predicate, timeout, what, interval=0.1):
    """Polls `predicate` until it gives a truthy value (answered) or
    `timeout` seconds pass (AssertionError naming `what`)."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except Exception as error:  # the thing polled may not exist yet
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise AssertionError(f"timed out waiting for {what}{detail}")
        time.sleep(interval)
