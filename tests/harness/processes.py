"""Processes the harness starts, each in its own process group, and stopped
by id (group id = its pid) when the run ends, also on failure or a signal."""

import ctypes
import os
import signal
import subprocess
import time


def die_with_parent():
    """Runs in a child before it starts (preexec_fn): when the process that
    started it dies (a test killed by its timeout), the child gets SIGTERM and
    nothing is left behind."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def end_process(proc, grace):
    """SIGTERM to one process started without a group of its own, SIGKILL
    when it is still there after `grace` s; waits for its end either way."""
    if proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def output_of(*argv, timeout=20):
    """What `argv` writes to stdout (text); its status is not looked at."""
    return subprocess.run(argv, capture_output=True, text=True, timeout=timeout).stdout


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
                try:
                    proc.wait(timeout=grace)
                except subprocess.TimeoutExpired:  # stuck in the kernel: left to init
                    pass
        # Children that outlived their leader (web processes) go too.
        self._signal_group(proc, signal.SIGKILL)
        for entry in list(self._started):
            if entry[1] is proc:
                if entry[2]:
                    entry[2].close()
                self._started.remove(entry)

    def kill(self, proc):
        """SIGKILL to the whole process group it leads at once (a crash, or
        a session that ends without asking), then a wait for the leader."""
        self._signal_group(proc, signal.SIGKILL)
        try:
            proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            pass
        self.stop(proc)

    def stop_all_named(self, prefix):
        for name, proc, _ in reversed(list(self._started)):
            if name.startswith(prefix):
                self.stop(proc)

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
        except OSError:  # the group has ended meanwhile
            pass


def process_state(pid):
    """The state letter of `pid` from /proc ("R", "S", "Z", ...), or None once
    it has ended. A process may end between any two reads, so every read that
    finds it gone answers None rather than raising."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return None
    fields = stat.rpartition(")")[2].split()
    return fields[0] if fields else None


def process_ended(pid):
    """True once `pid` has ended or is a zombie waiting for its parent."""
    return process_state(pid) in (None, "Z")


def _parent_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rpartition(")")[2].split()[1])
    except (OSError, IndexError, ValueError):
        return None


def _listed_pids():
    try:
        return [int(entry) for entry in os.listdir("/proc") if entry.isdigit()]
    except OSError:
        return []


def process_name(pid):
    """The command name of `pid` (cut to 15 bytes by the kernel), or None
    once it has ended."""
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return None


def web_engine_processes(pids):
    """Those of `pids` that are WebKit's (web, network, GPU processes, or
    the sandbox that holds one)."""
    return [pid for pid in pids if (process_name(pid) or "").startswith(("WebKit", "bwrap"))]


def descendants(pids):
    """Every living process below `pids` (children, their children, ...)."""
    children = {}
    for pid in _listed_pids():
        parent = _parent_of(pid)
        if parent is not None:
            children.setdefault(parent, []).append(pid)
    found, todo = [], list(pids)
    while todo:
        for child in children.get(todo.pop(), []):
            if child not in found:
                found.append(child)
                todo.append(child)
    return [pid for pid in found if not process_ended(pid)]


def group_members(pgid):
    """Every living pid in process group `pgid`."""
    found = []
    for pid in _listed_pids():
        try:
            if os.getpgid(pid) == pgid and not process_ended(pid):
                found.append(pid)
        except OSError:  # ended meanwhile
            continue
    return found


def group_members_running(pgid, executables):
    """Pids in process group `pgid` whose executable is one of `executables`."""
    targets = {os.path.realpath(e) for e in executables}
    found = []
    for pid in _listed_pids():
        try:
            if os.getpgid(pid) != pgid:
                continue
            exe = os.readlink(f"/proc/{pid}/exe")
        except OSError:  # ended meanwhile, or not ours to read
            continue
        if os.path.realpath(exe) in targets and not process_ended(pid):
            found.append(pid)
    return found


def signal_each(pids, sig):
    for pid in pids:
        try:
            os.kill(pid, sig)
        except OSError:  # ended meanwhile
            pass


def wait_for_end(pids, timeout):
    """Waits (bounded) until every one of `pids` has ended; answers those
    still running when `timeout` seconds have passed (empty: all ended)."""
    deadline = time.monotonic() + timeout
    while True:
        alive = [pid for pid in pids if not process_ended(pid)]
        if not alive or time.monotonic() >= deadline:
            return alive
        time.sleep(0.1)


def poll(predicate, timeout=20, step=0.1):
    """Polls `predicate` until it gives a truthy value or `timeout` seconds
    pass; answers its last value, so a check can assert on it (unlike
    wait_until, which raises)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def memory_kib(pid):
    """{"VmRSS": KiB, "VmHWM": KiB, ...} of a process, from /proc."""
    found = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if value.strip().endswith("kB"):
                found[key] = int(value.split()[0])
    return found


def bytes_read(pid):
    """How many bytes the process has read so far (files and sockets), from /proc."""
    with open(f"/proc/{pid}/io") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("rchar:"))


def reset_peak_memory(pid):
    """Sets the process's VmHWM back to its current VmRSS."""
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")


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
