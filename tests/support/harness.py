"""Shared pieces of the host's integration tests: a private home for each
run, the real `vormix` binary started and stopped, X window queries and a
small WebDriver client for WebKitWebDriver. Standard library only."""
import ctypes
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

BANNER_END = "╚ SETUP COMPLETE"


def die_with_parent():
    """Runs in each child: a test killed by its timeout leaves nothing behind."""
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def ensure_display():
    """Re-runs the calling script on a private X server when no X server is given."""
    if os.environ.get("DISPLAY"):
        return
    here = os.path.dirname(os.path.abspath(__file__))
    os.execv(sys.executable, [sys.executable, os.path.join(here, "own_x.py"), "--", sys.executable,
                              os.path.abspath(sys.argv[0])] + sys.argv[1:])


class Home:
    """A temporary HOME with its own XDG directories."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="vormix-host-test-")
        self.env = dict(os.environ)
        for var, sub in (("HOME", ""), ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                         ("XDG_CONFIG_HOME", "config"), ("XDG_RUNTIME_DIR", "run")):
            path = os.path.join(self.root, sub)
            os.makedirs(path, mode=0o700, exist_ok=True)
            self.env[var] = path
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def database_files(self):
        return [p for p in (self.path("data", "com.vormix.app", "database.sqlite"),
                            self.path("cache", "com.vormix.app", "cache.sqlite")) if os.path.exists(p)]

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Program:
    """One run of the binary with its output collected in files."""

    def __init__(self, binary, home, cwd, args=()):
        self.out_path = home.path("stdout-%d.txt" % time.monotonic_ns())
        self.err_path = self.out_path.replace("stdout", "stderr")
        self.out = open(self.out_path, "wb")
        self.err = open(self.err_path, "wb")
        self.proc = subprocess.Popen([binary, *args], cwd=cwd, env=home.env, stdout=self.out, stderr=self.err,
                                     preexec_fn=die_with_parent)

    def stdout(self):
        with open(self.out_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stderr(self):
        with open(self.err_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait_for_output(self, text, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in self.stdout():
                return True
            if self.proc.poll() is not None:
                return text in self.stdout()
            time.sleep(0.05)
        return False

    def wait(self, timeout=30):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def run_to_end(self, timeout=60):
        """Waits for the program to end by itself, then stops it in any case:
        (exit status, or None when it kept running; stdout; stderr)."""
        try:
            status = self.wait(timeout)
            return status, self.stdout(), self.stderr()
        finally:
            self.stop()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            if self.wait(10) is None:
                self.proc.kill()
                self.proc.wait()
        self.out.close()
        self.err.close()


# --- X windows ------------------------------------------------------------

def run(*cmd):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=20).stdout


def windows_of(pid):
    """{title: [window id, ...]} of the top-level windows that belong to pid.
    GTK's hidden helper windows (the 10 x 10 client leader and the like) are
    left out."""
    found = {}
    for wid in run("xdotool", "search", "--all", "--pid", str(pid), "--name", ".*").split():
        info = window_info(wid)
        if int(info.get("Width", "0")) <= 16 and int(info.get("Height", "0")) <= 16:
            continue
        found.setdefault(run("xdotool", "getwindowname", wid).strip(), []).append(wid)
    return found


def window_info(wid):
    info = {}
    for line in run("xwininfo", "-id", wid).splitlines():
        if ":" in line:
            key, _, value = line.strip().partition(":")
            info[key.strip()] = value.strip()
    return info


def active_window():
    return run("xdotool", "getactivewindow").strip()


def process_gone(pid):
    """True once pid has ended (or is a zombie waiting for its parent)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def memory_kib(pid):
    """{"VmRSS": KiB, "VmHWM": KiB, ...} of a process, from /proc."""
    found = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if value.strip().endswith("kB"):
                found[key] = int(value.split()[0])
    return found


def bytes_read(pid):
    """How many bytes the process has read so far (files and sockets), from /proc."""
    with open("/proc/%d/io" % pid) as f:
        return next(int(line.split()[1]) for line in f if line.startswith("rchar:"))


def reset_peak_memory(pid):
    """Sets the process's VmHWM back to its current VmRSS."""
    with open("/proc/%d/clear_refs" % pid, "w") as f:
        f.write("5")


def poll(predicate, timeout=20, step=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


# --- WebDriver ------------------------------------------------------------

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriver:
    """WebKitWebDriver driving the real binary (test build only)."""

    def __init__(self, binary, home, cwd, log_path):
        self.port = free_port()
        self.log = open(log_path, "wb")
        self.driver = subprocess.Popen(["WebKitWebDriver", "--port=%d" % self.port], cwd=cwd, env=home.env,
                                       stdout=self.log, stderr=subprocess.STDOUT, preexec_fn=die_with_parent)
        self.base = "http://127.0.0.1:%d" % self.port
        self.session = None
        try:
            if not poll(self._ready, timeout=15):
                raise RuntimeError("WebKitWebDriver did not start")
            caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": binary, "args": []}}}}
            self.session = self.request("POST", "/session", caps)["sessionId"]
        except Exception:
            self.close()
            raise

    def _ready(self):
        try:
            return self.request("GET", "/status", timeout=1) is not None
        except (OSError, urllib.error.URLError):
            return False

    def request(self, method, path, body=None, timeout=30):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as resp:
                return json.loads(resp.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            raise RuntimeError("%s %s: %s" % (method, path, e.read().decode(errors="replace"))) from None

    def command(self, method, path, body=None):
        return self.request(method, "/session/%s%s" % (self.session, path), body)

    def handles(self):
        return self.command("GET", "/window/handles")

    def switch(self, handle):
        self.command("POST", "/window", {"handle": handle})

    def execute(self, script, *args):
        return self.command("POST", "/execute/sync", {"script": script, "args": list(args)})

    def close(self):
        if self.session:
            try:
                self.request("DELETE", "/session/%s" % self.session, timeout=10)
            except Exception:  # the browser may be gone already
                pass
        self.driver.terminate()
        try:
            self.driver.wait(10)
        except subprocess.TimeoutExpired:
            self.driver.kill()
            self.driver.wait()
        self.log.close()
