"""A small W3C WebDriver client (urllib only) for WebKitWebDriver, which
starts the program itself from the capabilities' browser options."""

import json
import socket
import urllib.error
import urllib.request


class WebDriverError(Exception):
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

    def _call(self, method, path, body=None, timeout=60):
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
            return bool(self._call("GET", "/status", timeout=2).get("ready"))
        except (OSError, WebDriverError):
            return False

    def start_session(self, binary, args, timeout=90):
        value = self._call("POST", "/session", {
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
                self._call("DELETE", f"/session/{self.session_id}", timeout=20)
            except (OSError, WebDriverError):
                pass
            finally:
                self.session_id = None

    def _s(self, path):
        return f"/session/{self.session_id}{path}"

    def window_handles(self):
        return self._call("GET", self._s("/window/handles"))

    def switch_to_window(self, handle):
        self._call("POST", self._s("/window"), {"handle": handle})

    def execute(self, script, args=None):
        return self._call("POST", self._s("/execute/sync"), {"script": script, "args": args or []})

    def execute_async(self, script, args=None):
        return self._call("POST", self._s("/execute/async"), {"script": script, "args": args or []})

    def current_window(self):
        return self._call("GET", self._s("/window"))

    def navigate(self, url):
        self._call("POST", self._s("/url"), {"url": url})

    def find_element(self, css):
        value = self._call("POST", self._s("/element"), {"using": "css selector", "value": css})
        return next(iter(value.values()))  # the element reference

    def click(self, element):
        self._call("POST", self._s(f"/element/{element}/click"), {})

    def perform_actions(self, actions):
        """W3C input actions: real key and pointer events in the page."""
        self._call("POST", self._s("/actions"), {"actions": actions})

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
        return self._call("GET", self._s("/url"))

    def screenshot_png(self):
        import base64
        return base64.b64decode(self._call("GET", self._s("/screenshot")))

    def find_window(self, predicate_script):
        """The handle of the first browsing context where `predicate_script`
        (a function body returning a boolean) holds."""
        for handle in self.window_handles():
            self.switch_to_window(handle)
            if self.execute(predicate_script):
                return handle
        return None
