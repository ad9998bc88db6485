#!/usr/bin/env python3
"""The bridge in the real program, driven through WebKitWebDriver (test
build): the pages of "palette" and "main" call a host command and a granted
service command and are refused an ungranted one; a page in a window with
another label gets host commands but no service command; a remote page
(served here on 127.0.0.1) reaches nothing; an event emitted in one window
reaches the receiver registered in another and no page that registered none;
`oauth-window` serves the app's own route and not a remote site.

    test_e2e_bridge.py <vormix binary> <repository root>
"""
import http.server
import json
import os
import sys
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", ".."))
from harness import xserver  # noqa: E402
from harness.fresh_user import FreshUser  # noqa: E402
from harness.processes import poll  # noqa: E402
from harness.webdriver import launch  # noqa: E402

BINARY, ROOT = sys.argv[1], sys.argv[2]
APP = "vormix://localhost/"

# What the pages' bindings do: one call through the relay, answered or not.
CALL = """
const done = arguments[arguments.length - 1];
const message = arguments[0];
const id = 'e2e-' + Math.random().toString(36).slice(2);
let settled = false;
function onReply(e) {
  const cut = e.detail.indexOf('\\n');
  if (e.detail.slice(0, cut) !== id || settled) return;
  settled = true;
  removeEventListener('ipc:reply', onReply);
  done(JSON.parse(e.detail.slice(cut + 1)));
}
addEventListener('ipc:reply', onReply);
dispatchEvent(new CustomEvent('ipc:request', { detail: id + '\\n' + JSON.stringify(message) }));
setTimeout(() => { if (!settled) { settled = true; done('no answer'); } }, arguments[1]);
"""

REMOTE_PAGE = b"""<!doctype html><html><head><title>remote</title></head><body>
<p>A page of another origin.</p></body></html>"""


class RemoteSite(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(REMOTE_PAGE)))
        self.end_headers()
        self.wfile.write(REMOTE_PAGE)

    def log_message(self, *args):
        pass


class Bridge(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), RemoteSite)
        cls.server_thread = threading.Thread(target=cls.server.serve_forever, daemon=True)
        cls.server_thread.start()
        cls.home = FreshUser()
        cls.log_path = cls.home.path("driver.log")
        cls.driver = launch(BINARY, cls.home.env, ROOT, cls.log_path)
        cls.pages = {}
        if not poll(cls._find_pages, timeout=30):
            raise RuntimeError("the windows' pages did not load: %s" % cls.pages)

    @classmethod
    def tearDownClass(cls):
        try:
            cls.driver.close()
        finally:
            cls.server.shutdown()
            cls.server.server_close()
            cls.home.remove()

    @classmethod
    def _find_pages(cls):
        cls.pages = cls.driver.contexts("return location.href.split('#')[0]")
        return APP + "palette.html" in cls.pages and APP + "index.html" in cls.pages

    def on(self, url):
        self.driver.switch_to_window(self.pages[url])

    def call(self, message, wait_ms=3000):
        return self.driver.command("POST", "/execute/async", {"script": CALL, "args": [message, wait_ms]})

    def shows(self, url):
        # A cross-site navigation may hand the page to another web process;
        # the driver can answer before the new page is in place.
        return poll(lambda: self.driver.execute("return location.href").startswith(url), timeout=15)

    def output(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def test_01_each_window_calls_granted_commands_and_is_refused_others(self):
        for url, label in ((APP + "palette.html", "palette"), (APP + "index.html", "main")):
            self.on(url)
            content = "from %s: \"quoted\"\nsecond line" % label
            self.assertEqual(self.call({"cmd": "log_frontend", "args": {"content": content}}),
                             {"ok": True, "value": None}, label)
            self.assertTrue(poll(lambda: 'Content: "from %s: \\"quoted\\"\\nsecond line"' % label
                                 in self.output(), timeout=30), label)
            self.assertEqual(self.call({"service": "event", "cmd": "emit", "args": {"event": "e2e-nobody"}}),
                             {"ok": True, "value": None}, label)
            refused = self.call({"service": "window", "cmd": "set_fullscreen", "args": {"label": label}})
            self.assertEqual(refused, {"ok": False, "value": "Command window.set_fullscreen is not allowed"})
            self.assertEqual(self.call({"cmd": "log_frontend", "args": {}})["ok"], False)
            missing = self.call({"cmd": "Log_frontend", "args": {"content": "x"}})
            self.assertEqual(missing, {"ok": False, "value": "Command Log_frontend not found"})

    def test_02_a_remote_page_reaches_nothing(self):
        self.on(APP + "index.html")
        remote = "http://127.0.0.1:%d/remote.html" % self.server.server_address[1]
        self.driver.command("POST", "/url", {"url": remote})
        try:
            self.assertTrue(self.shows(remote), remote)
            self.assertFalse(self.driver.execute(
                "return !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc)"))
            self.assertEqual(self.call({"cmd": "log_frontend", "args": {"content": "remote was here"}}, 1500),
                             "no answer")
            self.assertEqual(self.call({"service": "event", "cmd": "emit", "args": {"event": "x"}}, 1500),
                             "no answer")
            time.sleep(0.5)
            self.assertNotIn("remote was here", self.output())
        finally:
            self.driver.command("POST", "/url", {"url": APP + "index.html"})
        # Back on the app's own page, the same window is served again.
        self.assertTrue(self.shows(APP + "index.html"))
        self.assertEqual(self.call({"cmd": "log_frontend", "args": {"content": "back home"}}),
                         {"ok": True, "value": None})

    def test_03_a_window_with_another_label_gets_no_service_command(self):
        created = self.driver.command("POST", "/window/new", {"type": "window"})
        self.driver.switch_to_window(created["handle"])
        self.driver.command("POST", "/url", {"url": APP + "index.html#/splash"})
        self.assertEqual(self.call({"cmd": "log_frontend", "args": {"content": "other label"}}),
                         {"ok": True, "value": None})
        self.assertEqual(self.call({"service": "event", "cmd": "emit", "args": {"event": "x"}}),
                         {"ok": False, "value": "Command event.emit is not allowed"})
        self.driver.command("DELETE", "/window")

    def test_04_an_event_reaches_the_registered_receiver_in_another_window(self):
        self.on(APP + "index.html")
        self.driver.execute("window.__e2eGot = []; addEventListener('ipc:event', (e) => window.__e2eGot.push(e.detail))")
        listened = self.call({"service": "event", "cmd": "listen", "args": {"event": "e2e-ping", "target": None}})
        self.assertTrue(listened["ok"], listened)
        self.on(APP + "palette.html")
        # The palette's page registered nothing for this event.
        self.driver.execute("window.__e2eGot = []; addEventListener('ipc:event', (e) => window.__e2eGot.push(e.detail))")
        self.assertEqual(self.call({"service": "event", "cmd": "emit",
                                    "args": {"event": "e2e-ping", "payload": {"n": 1}}}),
                         {"ok": True, "value": None})
        self.on(APP + "index.html")
        got = poll(lambda: self.driver.execute("return window.__e2eGot"), timeout=30)
        self.assertEqual([json.loads(d) for d in got],
                         [{"event": "e2e-ping", "ids": [listened["value"]], "payload": {"n": 1}}])
        self.on(APP + "palette.html")
        time.sleep(0.3)
        self.assertEqual(self.driver.execute("return window.__e2eGot"), [])

    def test_05_oauth_window_serves_the_app_pages_and_not_a_remote_site(self):
        self.on(APP + "index.html")
        self.assertEqual(self.call({"cmd": "create_oauth_window"}, 10000), {"ok": True, "value": None})
        found = {}

        def oauth_window():
            for handle in self.driver.window_handles():
                if handle in self.pages.values():
                    continue
                # The only window made since start-up (test_03's is closed).
                found["handle"] = handle
                return True
            return False
        self.assertTrue(poll(oauth_window, timeout=20), "oauth-window did not open")
        self.driver.switch_to_window(found["handle"])
        try:
            # The pages' own route in oauth-window: host commands and services are served.
            # A new document (the query differs), so that nothing the single-sign-on
            # start page still has under way can navigate the window meanwhile.
            self.driver.command("POST", "/url", {"url": APP + "index.html?e2e#/splash"})
            self.assertEqual(self.call({"cmd": "handle_remote_oauth_callback", "args": {"window": "oauth-window"}}),
                             {"ok": True, "value": None})
            self.assertEqual(self.call({"service": "event", "cmd": "emit", "args": {"event": "e2e-oauth"}}),
                             {"ok": True, "value": None})
            # A remote site shown in oauth-window: nothing.
            remote = "http://127.0.0.1:%d/sign_in" % self.server.server_address[1]
            self.driver.command("POST", "/url", {"url": remote})
            self.assertTrue(self.shows(remote), remote)
            self.assertEqual(self.call({"cmd": "handle_remote_oauth_callback"}, 1500), "no answer")
            self.assertEqual(self.call({"cmd": "log_frontend", "args": {"content": "sso site was here"}}, 1500),
                             "no answer")
            time.sleep(0.5)
            self.assertNotIn("sso site was here", self.output())
        finally:
            self.driver.command("DELETE", "/window")


if __name__ == "__main__":
    xserver.ensure_display()
    unittest.main(argv=[sys.argv[0], "-v"])
