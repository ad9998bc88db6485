"""The one W3C WebDriver client (urllib only) of the tests and benchmarks,
for WebKitWebDriver, which starts the program itself from the capabilities'
browser options; and `launch`, which starts WebKitWebDriver beside a test
that has no e2e run around it."""

import json
import shutil
import socket
import subprocess
import urllib.error
import urllib.request

from .processes import die_with_parent, end_process, poll


class WebDriverError(RuntimeError):
    pass


# W3C WebDriver codes of the special keys the scenarios press.
ENTER = "\ue007"
BACKSPACE = "\ue003"
END = "\ue010"
CONTROL = "\ue009"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriver:
    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.session_id = None
        self.process = None  # WebKitWebDriver, when `launch` started it
        self.log = None

    def request(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as res:
                payload = json.loads(res.read() or b"{}")
        except urllib.error.HTTPError as error:
            try:
                payload = json.loads(error.read() or b"{}")
            except ValueError:
                payload = {}
            value = payload.get("value", {})
            raise WebDriverError(f"{method} {path}: {error.code} {value.get('error', '')}: "
                                 f"{value.get('message', '')}") from None
        return payload.get("value")

    def ready(self):
        try:
            return bool(self.request("GET", "/status", timeout=2).get("ready"))
        except (OSError, WebDriverError):
            return False

    def start_session(self, binary, args, timeout=90):
        value = self.request("POST", "/session", {
            "capabilities": {"alwaysMatch": {
                "webkitgtk:browserOptions": {"binary": binary, "args": args},
            }}}, timeout=timeout)
        self.session_id = value["sessionId"]
        return value

    def end_session(self):
        """Best effort: the driver may refuse when the current window is gone;
        the program is stopped by its process group in any case."""
        if self.session_id:
            try:
                self.request("DELETE", f"/session/{self.session_id}", timeout=20)
            except (OSError, WebDriverError):
                pass
            finally:
                self.session_id = None

    def command(self, method, path, body=None, timeout=60):
        """One call of the session: `path` below /session/<id>."""
        return self.request(method, f"/session/{self.session_id}{path}", body, timeout)

    def window_handles(self):
        return self.command("GET", "/window/handles")

    def switch_to_window(self, handle):
        self.command("POST", "/window", {"handle": handle})

    def execute(self, script, args=None):
        return self.command("POST", "/execute/sync", {"script": script, "args": args or []})

    def execute_async(self, script, args=None, timeout=60):
        return self.command("POST", "/execute/async", {"script": script, "args": args or []}, timeout)

    def current_window(self):
        return self.command("GET", "/window")

    def navigate(self, url):
        self.command("POST", "/url", {"url": url})

    def find_element(self, css):
        value = self.command("POST", "/element", {"using": "css selector", "value": css})
        return next(iter(value.values()))  # the element reference

    def click(self, element):
        self.command("POST", f"/element/{element}/click", {})

    def perform_actions(self, actions):
        """W3C input actions: real key and pointer events in the page."""
        self.command("POST", "/actions", {"actions": actions})

    def press_keys(self, keys):
        """Each key of `keys` pressed and released in turn: characters, or
        the W3C codes of special keys (ENTER, BACKSPACE, CONTROL...)."""
        steps = []
        for key in keys:
            steps += [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
        self.perform_actions([{"type": "key", "id": "keyboard", "actions": steps}])

    def press_chord(self, *keys):
        """The keys held down together, then released in reverse order."""
        steps = [{"type": "keyDown", "value": k} for k in keys] + \
                [{"type": "keyUp", "value": k} for k in reversed(keys)]
        self.perform_actions([{"type": "key", "id": "keyboard", "actions": steps}])

    def url(self):
        return self.command("GET", "/url")

    def screenshot_png(self):
        import base64
        return base64.b64decode(self.command("GET", "/screenshot"))

    def contexts(self, script):
        """{what `script` answers in it: handle} over every browsing context;
        the last one stays the current one."""
        found = {}
        for handle in self.window_handles():
            self.switch_to_window(handle)
            found[self.execute(script)] = handle
        return found

    def find_window(self, predicate_script):
        """The handle of the first browsing context where `predicate_script`
        (a function body returning a boolean) holds."""
        for handle in self.window_handles():
            self.switch_to_window(handle)
            if self.execute(predicate_script):
                return handle
        return None

    def close(self):
        """Ends the session and, when `launch` started it, WebKitWebDriver."""
        self.end_session()
        if self.process:
            end_process(self.process, 10)
            self.log.close()
            self.process = None


def launch(binary, env=None, cwd=None, log_path=None, start=None):
    """WebKitWebDriver and a session with `binary`: the client of that
    session. `start(argv)` starts the driver where the caller keeps its
    processes (an e2e run); without it the driver is a child of this process
    (it dies with it), its output in `log_path`. Raises WebDriverError when
    the driver or the program does not start."""
    driver_binary = shutil.which("WebKitWebDriver")
    if not driver_binary:
        raise WebDriverError("WebKitWebDriver is not installed (package webkit2gtk-driver)")
    port = free_port()
    driver = WebDriver(port)
    argv = [driver_binary, f"--port={port}"]
    if start:
        start(argv)
    else:
        driver.log = open(log_path, "wb")
        driver.process = subprocess.Popen(argv, cwd=cwd, env=env, stdout=driver.log, stderr=subprocess.STDOUT,
                                          preexec_fn=die_with_parent)
    try:
        if not poll(driver.ready, timeout=20):
            raise WebDriverError("WebKitWebDriver did not answer")
        driver.start_session(binary, [])
    except Exception:
        driver.close()
        raise
    return driver
