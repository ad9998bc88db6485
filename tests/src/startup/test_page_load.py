#!/usr/bin/env python3
"""Pages of the real program, driven through WebKitWebDriver (test build):
`window.OS` after loads, reloads, navigations and in a window opened later,
and local storage that survives a restart.

    test_page_load.py <vormix binary> <repository root>
"""
import os
import signal
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from harness import xserver  # noqa: E402
from harness.fresh_user import FreshUser  # noqa: E402
from harness.processes import bytes_read, memory_kib, output_of, poll, process_ended, reset_peak_memory  # noqa: E402
from harness.webdriver import launch  # noqa: E402

BINARY, ROOT = sys.argv[1], sys.argv[2]
APP = "vormix://localhost/"


class Session:
    """The program started by the driver, with its windows by page."""

    def __init__(self, home, name):
        self.driver = launch(BINARY, home.env, ROOT, home.path(name + ".log"))
        self.pages = {}
        if not poll(self._find_pages, timeout=60):
            raise RuntimeError("the palette and main pages did not appear: %r" % sorted(self.pages))

    def _find_pages(self):
        # The routers may add a "#/..." location: the page is its path.
        self.pages = self.driver.contexts("return location.origin + location.pathname")
        return APP + "palette.html" in self.pages and APP + "index.html" in self.pages

    def on(self, url):
        self.driver.switch_to_window(self.pages[url])

    def settles(self, script):
        """Whether `script` comes to answer true in the window's current
        document (a document on its way out answers errors meanwhile)."""
        def answer():
            try:
                return self.driver.execute(script)
            except RuntimeError:
                return False
        return poll(answer, timeout=30)

    def os_flag(self):
        # The hook runs when the load finishes; poll until it has.
        return poll(lambda: self.driver.execute("return window.OS"), timeout=30)

    def pid(self):
        wid = output_of("xdotool", "search", "--name", "^Vormix - Palette$").split()[0]
        return int(output_of("xdotool", "getwindowpid", wid).strip())

    def quit(self):
        """Ends the program the way a session logout does, then the driver."""
        pid = self.pid()
        os.kill(pid, signal.SIGTERM)
        poll(lambda: process_ended(pid), timeout=20)
        self.driver.close()


class PageLoad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = FreshUser()
        cls.session = Session(cls.home, "first")

    @classmethod
    def tearDownClass(cls):
        try:
            cls.session.driver.close()
        finally:
            cls.home.remove()

    def test_01_both_windows_have_the_flag(self):
        for url in (APP + "palette.html", APP + "index.html"):
            self.session.on(url)
            self.assertEqual(self.session.os_flag(), "linux", url)

    def test_02_reload_sets_it_again(self):
        s = self.session
        s.on(APP + "palette.html")
        s.driver.execute("window.OS = 'changed'; window.__before_reload = true")
        s.driver.command("POST", "/refresh", {})
        # The driver may answer before the new document has replaced the old
        # one on a busy machine: wait for the new one.
        self.assertTrue(s.settles("return window.__before_reload === undefined"), "the page did not reload")
        self.assertEqual(s.os_flag(), "linux")

    def test_03_navigation_sets_it_again(self):
        s = self.session
        s.on(APP + "index.html")
        s.driver.command("POST", "/url", {"url": APP + "palette.html?navigated"})
        self.assertTrue(s.settles("return location.search === '?navigated'"), "the page did not navigate")
        self.assertEqual(s.os_flag(), "linux")
        s.driver.command("POST", "/url", {"url": APP + "index.html"})

    def test_04_window_opened_later(self):
        s = self.session
        created = s.driver.command("POST", "/window/new", {"type": "window"})
        s.driver.switch_to_window(created["handle"])
        s.driver.command("POST", "/url", {"url": APP + "index.html#/settings"})
        self.assertEqual(s.os_flag(), "linux")

    def test_05_asset_protocol_serves_files_in_scope_only(self):
        s = self.session
        s.on(APP + "palette.html")
        icons = os.path.join(self.home.env["XDG_CACHE_HOME"], "Vormix", "local-app-icons")
        os.makedirs(icons, exist_ok=True)
        outside = os.path.join(self.home.home, "Documents")
        os.makedirs(outside, exist_ok=True)
        with open(os.path.join(ROOT, "icons", "32x32.png"), "rb") as f:
            png = f.read()
        for folder in (icons, outside):
            with open(os.path.join(folder, "app.png"), "wb") as f:
                f.write(png)
        load = """
            const done = arguments[arguments.length - 1];
            const img = new Image();
            img.onload = () => done('loaded ' + img.naturalWidth + 'x' + img.naturalHeight);
            img.onerror = () => done('refused');
            img.src = 'asset://localhost/' + encodeURIComponent(arguments[0]);
        """
        run = lambda path: s.driver.command("POST", "/execute/async", {"script": load, "args": [path]})
        self.assertEqual(run(os.path.join(icons, "app.png")), "loaded 32x32")
        self.assertEqual(run(os.path.join(outside, "app.png")), "refused")
        self.assertEqual(run(os.path.join(icons, "..", "..", "Documents", "app.png")), "refused")

    def test_06_local_storage_survives_a_restart(self):
        s = self.session
        s.on(APP + "palette.html")
        s.driver.execute("localStorage.setItem('user_access_token', 'kept-across-restarts')")
        s.quit()
        again = Session(self.home, "second")
        type(self).session = again
        again.on(APP + "index.html")
        self.assertEqual(again.driver.execute("return localStorage.getItem('user_access_token')"),
                         "kept-across-restarts")

    def test_07_asset_requests_answer_only_localhost_and_run_no_script(self):
        s = self.session
        s.on(APP + "palette.html")
        icons = os.path.join(self.home.env["XDG_CACHE_HOME"], "Vormix", "local-app-icons")
        os.makedirs(icons, exist_ok=True)
        with open(os.path.join(ROOT, "icons", "32x32.png"), "rb") as f, \
                open(os.path.join(icons, "host.png"), "wb") as out:
            out.write(f.read())
        load = """
            const done = arguments[arguments.length - 1];
            const img = new Image();
            img.onload = () => done('loaded');
            img.onerror = () => done('refused');
            img.src = arguments[0];
        """
        encoded = urllib.parse.quote(os.path.join(icons, "host.png"), safe="")
        for authority, expected in (("localhost", "loaded"), ("evil.test", "refused"),
                                    ("u:p@localhost", "refused"), ("localhost:8080", "refused")):
            url = "asset://%s/%s" % (authority, encoded)
            self.assertEqual(s.driver.command("POST", "/execute/async", {"script": load, "args": [url]}),
                             expected, url)

        # A page of the scope opened as a document, in a view other than the
        # palette's and the main window's, is not served at all (so its
        # script cannot run either).
        page = os.path.join(icons, "page.html")
        with open(page, "w") as f:
            f.write("<!doctype html><title>static</title><p>text</p>"
                    "<script>document.title = 'script ran'</script>")
        created = s.driver.command("POST", "/window/new", {"type": "window"})
        s.driver.switch_to_window(created["handle"])
        s.driver.command("POST", "/url", {"url": "asset://localhost/" + urllib.parse.quote(page, safe="")})
        self.assertEqual(s.driver.execute("return document.body ? document.body.innerText : ''"), "")
        self.assertNotIn(s.driver.command("GET", "/title"), ("static", "script ran"))
        # Nor do the pages answer for another host.
        s.driver.command("POST", "/url", {"url": "vormix://evil.test/index.html"})
        self.assertNotEqual(s.driver.command("GET", "/title"), "Vormix")
        s.driver.command("DELETE", "/window")

    def test_08_a_big_file_streams_without_growing_the_host(self):
        s = self.session
        s.on(APP + "palette.html")
        icons = os.path.join(self.home.env["XDG_CACHE_HOME"], "Vormix", "local-app-icons")
        os.makedirs(icons, exist_ok=True)
        # A picture with 255 MB after it (sparse: nothing on disk); the page
        # shows it only once the whole file has arrived.
        big = os.path.join(icons, "big.png")
        size = 255 << 20
        with open(os.path.join(ROOT, "icons", "32x32.png"), "rb") as png, open(big, "wb") as f:
            f.write(png.read())
            f.truncate(size)
        pid = s.pid()
        idle = memory_kib(pid)["VmRSS"]
        read_before = bytes_read(pid)
        reset_peak_memory(pid)
        load = """
            const done = arguments[arguments.length - 1];
            const img = new Image();
            img.onload = () => done(img.naturalWidth);
            img.onerror = () => done('refused');
            img.src = 'asset://localhost/' + encodeURIComponent(arguments[0]);
        """
        # A busy machine is slow to pass 255 MB between processes: wait long.
        s.driver.command("POST", "/timeouts", {"script": 200000})
        shown = s.driver.execute_async(load, [big], timeout=210)
        self.assertEqual(shown, 32)
        peak = memory_kib(pid)["VmHWM"]
        self.assertGreaterEqual(bytes_read(pid) - read_before, size, "the host did not send it all")
        self.assertLess(peak - idle, 20 * 1024, "host grew from %d KiB to a peak of %d KiB" % (idle, peak))
        os.remove(big)

if __name__ == "__main__":
    xserver.ensure_display()
    unittest.main(argv=[sys.argv[0], "-v"])
