#!/usr/bin/env python3
"""The services as the pages reach them: the real program (test build) driven
through WebKitWebDriver, calls made from the pages of `main`, `palette` and
`oauth-window` through the bridge, effects observed on the X server, on disk
and on the clipboard; the single-sign-on window against a local site that
writes the hand-over keys; and a relaunch.

    test_pages.py <vormix binary> <repository root> <clipboard reader>
"""
import html
import http.server
import os
import signal
import stat
import subprocess
import sys
import threading
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", ".."))
from harness import xserver, xwindows  # noqa: E402
from harness.fresh_user import IDENTIFIER as APP_ID, FreshUser  # noqa: E402
from harness.processes import output_of, poll, process_ended  # noqa: E402
from harness.program import BANNER_END  # noqa: E402
from harness.webdriver import launch  # noqa: E402

BINARY, ROOT, CLIPBOARD_READER = sys.argv[1], sys.argv[2], sys.argv[3]
# The usual mask, under which a file is readable by everyone unless the
# program itself keeps its own private.
os.umask(0o022)
APP = "vormix://localhost/"

# Sends one call through the page's bridge and waits for its answer (or
# reports that none came within the bound).
CALL_SCRIPT = """
const [service, cmd, args, bound, done] = arguments;
const id = 900000000 + Math.floor(Math.random() * 99999999);
let finished = false;
function finish(value) { if (!finished) { finished = true; window.removeEventListener('ipc:reply', onReply); done(value); } }
function onReply(e) {
  const d = e.detail; const cut = d.indexOf('\\n');
  if (Number(d.slice(0, cut)) !== id) return;
  finish(JSON.parse(d.slice(cut + 1)));
}
window.addEventListener('ipc:reply', onReply);
const message = service ? {service, cmd, args} : {cmd, args};
window.dispatchEvent(new CustomEvent('ipc:request', {detail: id + '\\n' + JSON.stringify(message)}));
setTimeout(() => finish({no_answer: true}), bound);
"""

# The label of the window showing the page, as the bridge's relay knows it
# ("" where the relay is not, as in pages of other sites).
LABEL_SCRIPT = """
let label = '';
const take = (e) => { label = e.detail; };
window.addEventListener('ipc:label', take);
window.dispatchEvent(new CustomEvent('ipc:label-request'));
window.removeEventListener('ipc:label', take);
return label;
"""

# Keeps every event delivery that reaches the page.
RECORD_DELIVERIES = """
if (!window.__deliveries) {
  window.__deliveries = [];
  window.addEventListener('ipc:event', (e) => window.__deliveries.push(JSON.parse(e.detail)));
}
"""


# Whether an image at the given URL loads in the page ("load" or "error").
IMAGE_LOADS = """
const [url, done] = arguments;
const image = new Image();
image.onload = () => done('load');
image.onerror = () => done('error');
image.src = url;
"""

PNG_1X1 = bytes.fromhex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000"
                        "000d49444154789c63f8cfc0f01f00050001ff89993d1d0000000049454e44ae426082")


class Site(http.server.BaseHTTPRequestHandler):
    """The account service's single-sign-on pages, as far as the host cares:
    /sso writes the hand-over keys given in its query (and some data of its
    own), /blank writes nothing."""

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query)
        script = ""
        if url.path == "/sso":
            script = "localStorage.clear();localStorage.setItem('remote-data','1');" \
                     "document.cookie='sid=remote; max-age=3600; path=/';"
            for key, name in (("success", "vormix-oauth-success"), ("token", "vormix-oauth-access-token")):
                if key in query:
                    script += "localStorage.setItem(%r, %r);" % (name, query[key][0])
        body = ("<html><body><p>%s</p><script>%s</script></body></html>" % (html.escape(url.path), script)).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Pages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = FreshUser()
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Site)
        cls.site = "http://127.0.0.1:%d" % cls.server.server_address[1]
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        # Folders an earlier version left readable by everyone.
        for folder in (os.path.join(cls.home.data_home, APP_ID), os.path.join(cls.home.cache_home, APP_ID)):
            os.makedirs(folder)
            os.chmod(folder, 0o755)
        cls.log_path = cls.home.path("program.log")
        cls.driver = launch(BINARY, cls.home.env, ROOT, cls.log_path)
        cls.relaunched = None
        assert poll(lambda: cls.handle_of("main") and cls.handle_of("palette"), 30)
        cls.pid = xwindows.window_pid(cls.xid("Vormix - Palette"))

    @classmethod
    def tearDownClass(cls):
        try:
            cls.driver.close()
            if cls.relaunched:
                os.kill(cls.relaunched, signal.SIGTERM)
                poll(lambda: process_ended(cls.relaunched), 20)
        finally:
            cls.server.shutdown()
            cls.server.server_close()
            cls.home.remove()

    # --- pages and windows ---------------------------------------------------

    @classmethod
    def handle_of(cls, label):
        """The browsing context of the window `label`; for "oauth-window" also
        one that shows another site (no relay there to name it)."""
        for handle in cls.driver.window_handles():
            try:
                cls.driver.switch_to_window(handle)
                href = cls.driver.execute("return location.href")
                named = cls.driver.execute(LABEL_SCRIPT)
            except RuntimeError:
                continue
            if named == label or (label == "oauth-window" and not named and not href.startswith(APP)
                                  and href != "about:blank"):
                return handle
        return None

    @classmethod
    def xid(cls, title, pid=None):
        args = ["xdotool", "search", "--all", "--name", "^%s$" % title]
        if pid:
            args[3:3] = ["--pid", str(pid)]
        found = [int(w) for w in output_of(*args).split() if xwindows.window_info(w).get("width", 0) > 16]
        return found[0] if found else None

    def on(self, label):
        handle = poll(lambda: self.handle_of(label), 15)
        self.assertIsNotNone(handle, "no page in " + label)
        self.driver.switch_to_window(handle)
        return handle

    def assert_becomes_active(self, title):
        """The window manager makes our window `title` the active one (on a
        busy machine that can take seconds)."""
        if poll(lambda: xwindows.active_window() == self.xid(title, self.pid), 30):
            return
        active = xwindows.active_window()
        self.fail("%r (window %s) did not become active; the active window is %s %r"
                  % (title, self.xid(title, self.pid), active or None,
                     output_of("xdotool", "getwindowname", str(active)).strip() if active else None))

    def call(self, service, cmd, args=None, bound_ms=20000):
        """The call's answer, or {"no_answer": true} when none came within the bound."""
        return self.driver.command("POST", "/execute/async",
                                   {"script": CALL_SCRIPT,
                                    "args": [service, cmd, args if args is not None else {}, bound_ms]})

    def resolved(self, service, cmd, args=None):
        answer = self.call(service, cmd, args)
        self.assertTrue(answer.get("ok"), "%s.%s %r -> %r" % (service, cmd, args, answer))
        return answer.get("value")

    def viewable(self, title):
        wid = self.xid(title, self.pid)
        return wid is not None and xwindows.window_info(wid).get("map_state") == "IsViewable"

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def url_of_oauth_window(self):
        handle = self.oauth_handle()
        if not handle:
            return None
        self.driver.switch_to_window(handle)
        return self.driver.execute("return location.href")

    def oauth_handle(self):
        handle = self.handle_of("oauth-window")
        if handle:
            type(self).last_oauth_handle = handle
        return handle

    def show_in_oauth_window(self, url):
        # The start page moves on to the account service by itself; where that
        # load fails (no service here) the context answers no script, but its
        # handle is the one seen while it showed the start page.
        handle = self.oauth_handle() or getattr(self, "last_oauth_handle", None)
        self.assertIsNotNone(handle, "no browsing context for oauth-window")
        self.driver.switch_to_window(handle)
        self.driver.command("POST", "/url", {"url": url})

    # --- the services, from each window ---------------------------------------

    def test_01_every_window_reaches_the_window_path_and_app_services(self):
        for page in ("main", "palette"):
            self.on(page)
            labels = self.resolved("window", "list")
            self.assertIn("main", labels)
            self.assertIn("palette", labels)
            self.assertEqual(self.resolved("path", "resolve_directory", {"directory": "AppData"}),
                             os.path.join(self.home.data_home, "com.vormix.app"))
            self.assertEqual(self.resolved("path", "resolve_directory", {"directory": "AppCache"}),
                             os.path.join(self.home.cache_home, "com.vormix.app"))
            self.assertEqual(self.resolved("app", "name"), "Vormix")
            self.assertEqual(self.resolved("app", "version"), "0.3.3")
            self.assertEqual(self.resolved("window", "title", {"label": "palette"}), "Vormix - Palette")

    def test_02_show_hide_focus_and_size_of_main_from_the_palette(self):
        self.on("palette")
        self.driver.execute(RECORD_DELIVERIES)
        blur = self.resolved("event", "listen", {"event": "window:blur", "target": "palette"})
        self.resolved("window", "set_focus", {"label": "palette"})
        self.assert_becomes_active("Vormix - Palette")
        self.resolved("window", "show", {"label": "main"})
        self.assertTrue(poll(lambda: self.viewable("Vormix"), 30))
        self.assertTrue(self.resolved("window", "is_visible", {"label": "main"}))
        self.resolved("window", "set_focus", {"label": "main"})
        self.assert_becomes_active("Vormix")
        self.assertTrue(poll(lambda: self.resolved("window", "is_focused", {"label": "main"}), 30))
        self.assertTrue(poll(lambda: [d for d in self.driver.execute("return window.__deliveries")
                                      if d["event"] == "window:blur" and blur in d["ids"]], 30),
                        "the palette's loss of focus was not reported to its handle")
        self.resolved("window", "set_size", {"label": "main", "size": {"width": 1000, "height": 650}})
        self.assertTrue(poll(lambda: (xwindows.window_info(self.xid("Vormix", self.pid)).get("width"),
                                      xwindows.window_info(self.xid("Vormix", self.pid)).get("height"))
                             == (1000, 650), 30))
        self.resolved("window", "hide", {"label": "main"})
        self.assertTrue(poll(lambda: not self.viewable("Vormix"), 30))
        self.assertFalse(self.resolved("window", "is_visible", {"label": "main"}))
        refused = self.call("window", "show", {"label": "nowhere"})
        self.assertFalse(refused.get("ok"))

    def test_03_main_made_twice_is_refused_to_that_handle_and_made_again_once_closed(self):
        self.on("palette")
        self.driver.execute(RECORD_DELIVERIES)
        receiver = self.resolved("event", "listen", {"event": "window:created-error", "target": "main"})
        refused = self.call("webview", "create_window", {"label": "main", "options": {"url": "#/settings"}})
        self.assertFalse(refused.get("ok"), refused)
        delivered = poll(lambda: [d for d in self.driver.execute("return window.__deliveries")
                                  if d["event"] == "window:created-error" and receiver in d["ids"]], 10)
        self.assertTrue(delivered, "the refusal did not reach the handle of main")
        self.resolved("event", "unlisten", {"event": "window:created-error", "id": receiver})

        self.resolved("window", "close", {"label": "main"})
        self.assertTrue(poll(lambda: "main" not in self.resolved("window", "list"), 10))
        self.assertTrue(poll(lambda: self.xid("Vormix", self.pid) is None, 10))
        self.resolved("webview", "create_window",
                      {"label": "main", "options": {"url": "#/", "title": "Vormix", "width": 1280, "height": 720}})
        self.assertTrue(poll(lambda: self.viewable("Vormix"), 10))
        self.assertIn("main", self.resolved("window", "list"))
        self.on("main")  # the new main's page answers too
        self.assertIn("palette", self.resolved("window", "list"))

        # A window under another label shows the app's page but gets no service.
        self.resolved("webview", "create_window", {"label": "extra", "options": {"url": "#/", "visible": False}})
        self.on("extra")
        self.assertFalse(self.call("window", "list", bound_ms=3000).get("ok"))
        self.on("palette")
        self.resolved("window", "close", {"label": "extra"})
        self.assertTrue(poll(lambda: "extra" not in self.resolved("window", "list"), 10))

    def test_04_clipboard_text_is_readable_by_another_client(self):
        self.on("palette")
        text = "Vormix ✓ \"copied\" {\"a\": 1}"
        self.resolved("clipboard", "write_text", {"text": text})
        read = subprocess.run([CLIPBOARD_READER], capture_output=True, timeout=20, env=self.home.env)
        self.assertEqual(read.stdout.decode("utf-8"), text)
        self.assertFalse(self.call("clipboard", "read_text").get("ok"), "reading is not granted")

    def test_05_start_at_login_entry(self):
        self.on("palette")
        entry = os.path.join(self.home.config_home, "autostart", "com.vormix.app.desktop")
        self.resolved("autostart", "disable")
        self.assertFalse(os.path.exists(entry))
        self.assertFalse(self.resolved("autostart", "is_enabled"))
        self.resolved("autostart", "enable")
        self.assertTrue(self.resolved("autostart", "is_enabled"))
        with open(entry, encoding="utf-8") as f:
            text = f.read()
        self.assertIn('\nExec="%s" --vormix-autolaunch\n' % os.path.realpath(BINARY), text)
        # A login starts the entry in $HOME: it names the folder with the tray image.
        resources = os.path.join(os.path.dirname(os.path.realpath(BINARY)), "resources")
        self.assertIn("\nPath=%s\n" % resources, text)
        self.assertTrue(os.path.isfile(os.path.join(resources, "icons", "tray_icon.png")))

    # --- single sign-on --------------------------------------------------------

    def test_06_single_sign_on_window(self):
        self.on("main")
        self.driver.execute("localStorage.setItem('user_access_token', 'kept-token');"
                            "if (!localStorage.getItem('firstLaunchAt')) localStorage.setItem('firstLaunchAt', 'x')")
        first_launch = self.driver.execute("return localStorage.getItem('firstLaunchAt')")

        # Without the window both synchronous commands answer null.
        self.assertIsNone(self.resolved(None, "handle_remote_oauth_callback", {"window": "main"}))
        self.assertIsNone(self.resolved(None, "clear_webview_data"))

        # A first window: the site stores data of its own.
        self.assertIsNone(self.resolved(None, "create_oauth_window"))
        self.assertTrue(poll(self.oauth_handle, 15))
        self.assertEqual(self.xid("Authentication - SSO", self.pid) is not None, True)
        poll(lambda: not (self.url_of_oauth_window() or APP).startswith(APP), 5)  # its start page moves on
        self.show_in_oauth_window(self.site + "/sso")
        self.assertEqual(self.driver.execute("return localStorage.getItem('remote-data')"), "1")
        self.assertIn("sid=remote", self.driver.execute("return document.cookie"))
        self.on("main")
        self.resolved("window", "close", {"label": "oauth-window"})
        self.assertTrue(poll(lambda: "oauth-window" not in self.resolved("window", "list"), 10))

        # The next window finds the site's data gone and the pages' own kept.
        self.assertIsNone(self.resolved(None, "create_oauth_window"))
        self.assertTrue(poll(self.oauth_handle, 15))
        poll(lambda: not (self.url_of_oauth_window() or APP).startswith(APP), 5)
        gone = None
        for _ in range(50):
            self.show_in_oauth_window(self.site + "/blank")
            gone = self.driver.execute("return [localStorage.getItem('remote-data'), document.cookie]")
            if gone == [None, ""]:
                break
            time.sleep(0.2)
        self.assertEqual(gone, [None, ""])
        self.on("main")
        self.assertEqual(self.driver.execute("return localStorage.getItem('user_access_token')"), "kept-token")
        self.assertEqual(self.driver.execute("return localStorage.getItem('firstLaunchAt')"), first_launch)

        # The hand-over, case by case.
        cases = [
            ("/sso?success=true&token=tok.EN-1_2%2B3", APP + "#/oauth/success?access_token=tok.EN-1_2+3", False),
            ("/sso?success=true", APP + "#/oauth/failure", True),
            ("/sso?success=yes&token=abc", APP + "#/oauth/failure", True),
            ("/sso", None, False),
        ]
        for path, expected, complains in cases:
            before = self.log().count("Something went wrong!")
            self.show_in_oauth_window(self.site + path)
            self.on("main")
            for _ in range(2):
                self.assertIsNone(self.resolved(None, "handle_remote_oauth_callback", {"window": "oauth-window"}))
            if expected is None:
                time.sleep(1.5)
                self.assertEqual(self.url_of_oauth_window(), self.site + path)
            else:
                self.assertTrue(poll(lambda: (self.url_of_oauth_window() or "").startswith(expected), 10),
                                "%s -> %s" % (path, self.url_of_oauth_window()))
                self.assertEqual(self.url_of_oauth_window().split("?access_token=")[-1] if "success" in expected
                                 else None, "tok.EN-1_2+3" if "success" in expected else None)
            if complains:
                self.assertTrue(poll(lambda: self.log().count("Something went wrong!") > before, 10))
            else:
                self.assertEqual(self.log().count("Something went wrong!"), before, path)

        # The site can open no other page of the app, under no spelling of
        # its origin, and reach no command.
        for target in (APP + "index.html#/settings", "VORMIX://LOCALHOST/index.html#/settings",
                       "vormix://LocalHost/#/settings", "vormix://user@localhost/#/settings"):
            self.show_in_oauth_window(self.site + "/blank")
            self.driver.execute("location.href = %r" % target)
            time.sleep(1.5)
            self.assertEqual(self.url_of_oauth_window(), self.site + "/blank", target)
        # Nor does it see the files of the cache folder that the app's own pages show.
        icon = os.path.join(self.home.cache_home, "Vormix", "local-app-icons", "probe.png")
        os.makedirs(os.path.dirname(icon), exist_ok=True)
        with open(icon, "wb") as f:
            f.write(PNG_1X1)
        url = "asset://localhost/" + urllib.parse.quote(icon, safe="")
        self.show_in_oauth_window(self.site + "/blank")
        self.assertEqual(self.driver.command("POST", "/execute/async", {"script": IMAGE_LOADS, "args": [url]}), "error", "a foreign page read " + url)
        self.on("main")
        self.assertEqual(self.driver.command("POST", "/execute/async", {"script": IMAGE_LOADS, "args": [url]}), "load")
        self.show_in_oauth_window(self.site + "/blank")
        entry = os.path.join(self.home.config_home, "autostart", "com.vormix.app.desktop")
        self.assertTrue(os.path.exists(entry))
        for service, cmd, args in ((None, "log_frontend", {"content": "remote-marker-7341"}),
                                   ("autostart", "disable", {}), ("window", "hide", {"label": "palette"})):
            answer = self.call(service, cmd, args, bound_ms=3000)
            self.assertFalse(answer.get("ok"), answer)
        time.sleep(0.5)
        self.assertNotIn("remote-marker-7341", self.log())
        self.assertTrue(os.path.exists(entry))
        self.assertTrue(self.viewable("Vormix - Palette"))

        # Back on the pages' own route the same window is served again.
        self.show_in_oauth_window(APP + "index.html#/oauth/failure")
        self.assertEqual(self.resolved("window", "list").count("oauth-window"), 1)
        self.on("main")
        self.resolved("window", "close", {"label": "oauth-window"})

    # --- the program's files -------------------------------------------------

    def test_98_the_programs_files_and_folders_are_its_users_alone(self):
        self.on("main")
        self.driver.execute("localStorage.setItem('user_access_token', 'private-token')")
        # The token reaches the disk in the web process's own time (as UTF-16 text).
        storage = os.path.join(self.home.data_home, "com.vormix.app")

        def token_on_disk():
            for root, _, names in os.walk(storage):
                for name in names:
                    with open(os.path.join(root, name), "rb") as f:
                        data = f.read()
                    if any(form in data for form in (b"private-token", "private-token".encode("utf-16-le"))):
                        return True
            return False
        self.assertTrue(poll(token_on_disk, 60), "the token never reached the data folder")
        places = [storage, os.path.join(self.home.cache_home, APP_ID), os.path.join(self.home.config_home, "autostart")]
        places += [os.path.join(self.home.runtime_dir, name) for name in os.listdir(self.home.runtime_dir)
                   if name.startswith("com.vormix.app")]
        seen, open_to_others = 0, []
        for place in places:
            for root, folders, names in os.walk(place) if os.path.isdir(place) else [(os.path.dirname(place), [], [os.path.basename(place)])]:
                for path in [root] + [os.path.join(root, n) for n in folders + names]:
                    mode = os.lstat(path).st_mode
                    seen += 1
                    if mode & 0o077 and not stat.S_ISLNK(mode):
                        open_to_others.append("%s %o" % (path, stat.S_IMODE(mode)))
        self.assertGreater(seen, 10)
        self.assertEqual(open_to_others, [])
        for name in ("database.sqlite",):
            self.assertEqual(stat.S_IMODE(os.stat(os.path.join(storage, name)).st_mode), 0o600)

    # --- relaunch (last: the program ends) -------------------------------------

    def test_99_relaunch_starts_a_new_process_and_no_second_instance(self):
        self.on("palette")
        setups = self.log().count(BANNER_END)
        try:
            self.call("process", "restart")
        except RuntimeError:
            pass  # the page went with its process before the driver heard back
        self.assertTrue(poll(lambda: process_ended(self.pid), 20), "the old process did not end")
        new = poll(lambda: self.xid("Vormix - Palette"), 30)
        self.assertIsNotNone(new, "no palette after the relaunch")
        new_pid = xwindows.window_pid(new)
        type(self).relaunched = new_pid
        self.assertNotEqual(new_pid, self.pid)
        self.assertTrue(poll(lambda: self.log().count(BANNER_END) > setups, 30))
        time.sleep(1)
        self.assertNotIn("Single instance:", self.log())
        self.assertFalse(process_ended(new_pid), "the relaunched process handed over and ended")
        palettes = output_of("xdotool", "search", "--all", "--name", "^Vormix - Palette$").split()
        self.assertEqual({output_of("xdotool", "getwindowpid", w).strip() for w in palettes}, {str(new_pid)})


if __name__ == "__main__":
    xserver.ensure_display()
    unittest.main(argv=[sys.argv[0], "-v"])
