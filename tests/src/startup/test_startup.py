#!/usr/bin/env python3
"""A start of the real program: the banner, the two windows of the manifest,
and a second launch that hands its arguments over and ends, which the
launcher `vormix` does alone, without its host beside it.

    test_startup.py <vormix binary> <repository root>
"""
import os
import shutil
import socket
import sys
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from harness import xserver, xwindows  # noqa: E402
from harness.fresh_user import FreshUser  # noqa: E402
from harness.processes import output_of, poll  # noqa: E402
from harness.program import BANNER_END, Program  # noqa: E402

BINARY, ROOT = sys.argv[1], sys.argv[2]


def banner(stdout):
    return [line for line in stdout.splitlines() if line[:1] in ("╔", "║", "╠", "╚")]


class Startup(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = FreshUser()
        cls.first = Program(BINARY, cls.home, ROOT)
        cls.started = cls.first.wait_for_output(BANNER_END)

    @classmethod
    def tearDownClass(cls):
        cls.first.stop()
        cls.home.remove()

    def test_01_banner_lines_in_order(self):
        self.assertTrue(self.started, self.first.stderr())
        data = self.home.database
        cache = self.home.cache_database
        self.assertEqual(banner(self.first.stdout()), [
            "╔ VORMIX", "║",
            "╠═ DATABASE",
            "╠══ PRIMARY", "╠═══ Expected @ " + data, "╠═══ Creating missing database", "╠═══ Running migrations...",
            "╠══ CACHE", "╠═══ Expected @ " + cache, "╠═══ Creating missing database", "╠═══ Running migrations...",
            "╠═ COMPLETE",
            "║", "╚ SETUP COMPLETE"])
        self.assertEqual(len(self.home.database_files()), 2)

    def test_02_palette_shown_and_focused_main_hidden(self):
        pid = self.first.proc.pid
        windows = poll(lambda: (lambda w: w if "Vormix - Palette" in w and "Vormix" in w else None)(
            xwindows.windows_of(pid)))
        self.assertTrue(windows, xwindows.windows_of(pid))
        (palette,) = windows["Vormix - Palette"]
        info = poll(lambda: (lambda i: i if i.get("map_state") == "IsViewable" else None)(
            xwindows.window_info(palette)))
        self.assertTrue(info, xwindows.window_info(palette))
        self.assertEqual((info["width"], info["height"]), (720, 424))
        self.assertTrue(poll(lambda: xwindows.active_window() == palette), "palette does not have the focus")
        # No frame, no task-bar entry, and the user cannot resize it.
        props = output_of("xprop", "-id", str(palette))
        self.assertIn("_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0", props)
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", props)
        self.assertIn("program specified minimum size: 720 by 424", props)
        self.assertIn("program specified maximum size: 720 by 424", props)
        mains = windows["Vormix"]
        self.assertEqual(len(mains), 1, windows)
        main = xwindows.window_info(mains[0])
        self.assertEqual(main["map_state"], "IsUnMapped")
        self.assertEqual((main["width"], main["height"]), (1280, 720))

    def test_02a_libcurl_is_not_loaded_by_a_start(self):
        # HTTP loads it at its first request; a start that makes none (no
        # one signed in) never maps it, nor the TLS libraries it brings.
        pid = self.first.proc.pid
        self.assertTrue(os.readlink("/proc/%d/exe" % pid).endswith("vormix-host"))
        with open("/proc/%d/maps" % pid) as maps:
            mapped = {line.split()[-1] for line in maps if "/" in line}
        self.assertTrue(any("libwebkit2gtk" in path for path in mapped), "the maps were not read")
        self.assertEqual([path for path in mapped if "libcurl" in path], [])

    def test_03_second_launch_hands_over_and_exits_zero(self):
        second = Program(BINARY, self.home, ROOT, args=["--vormix-autolaunch", 'two words "quoted"'])
        try:
            self.assertEqual(second.wait(30), 0, second.stderr())
            self.assertNotIn(BANNER_END, second.stdout())
        finally:
            second.stop()
        expected = 'Single instance: Vormix, ["%s", "--vormix-autolaunch", "two words \\"quoted\\""], %s' % (
            BINARY, ROOT)
        self.assertTrue(poll(lambda: expected in self.first.stdout(), timeout=30), self.first.stdout())
        lines = [l for l in self.first.stdout().splitlines() if l.startswith("Single instance: ")]
        self.assertEqual(lines, [expected])
        # Nothing changed: no second palette, main still hidden.
        windows = xwindows.windows_of(self.first.proc.pid)
        self.assertEqual(len(windows["Vormix - Palette"]), 1)
        self.assertEqual(xwindows.window_info(windows["Vormix"][0])["map_state"], "IsUnMapped")

    def test_04_stale_socket_is_replaced(self):
        # A fresh home whose socket file was left behind by a crashed run.
        home = FreshUser()
        sock = os.path.join(home.env["XDG_RUNTIME_DIR"], "com.vormix.app.sock")
        s = socket.socket(socket.AF_UNIX)
        s.bind(sock)
        s.close()  # bound, never listening: connections are refused
        program = Program(BINARY, home, ROOT)
        try:
            self.assertTrue(program.wait_for_output(BANNER_END), program.stderr())
            again = Program(BINARY, home, ROOT, args=["again"])
            self.assertEqual(again.wait(30), 0)
            again.stop()
            self.assertTrue(poll(lambda: '"again"]' in program.stdout(), timeout=30), program.stdout())
        finally:
            program.stop()
            home.remove()

    def test_05_a_slow_peer_does_not_hold_the_guard(self):
        # A local peer that sends a byte now and then and never finishes.
        sock = os.path.join(self.home.env["XDG_RUNTIME_DIR"], "com.vormix.app.sock")
        slow = socket.socket(socket.AF_UNIX)
        slow.connect(sock)
        stop = threading.Event()
        answer = []

        def dribble():
            try:
                while not stop.wait(0.5):
                    slow.send(b"\x01")
            except OSError:
                pass  # dropped by the guard
        sender = threading.Thread(target=dribble)
        sender.start()
        try:
            second = Program(BINARY, self.home, ROOT, args=["beside-a-slow-peer"])
            try:
                self.assertEqual(second.wait(30), 0, second.stderr())
            finally:
                second.stop()
            self.assertTrue(poll(lambda: '"beside-a-slow-peer"]' in self.first.stdout(), timeout=30),
                            self.first.stdout())
            # The slow peer itself is dropped without an acknowledgement.
            slow.settimeout(30)
            try:
                answer.append(slow.recv(1))
            except ConnectionResetError:  # closed while bytes were on their way
                answer.append(b"")
        finally:
            stop.set()
            sender.join()
            slow.close()
        self.assertEqual(answer, [b""])

    def test_06_a_listener_that_never_answers_stops_the_launch(self):
        home = FreshUser()
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(os.path.join(home.env["XDG_RUNTIME_DIR"], "com.vormix.app.sock"))
        listener.listen(8)  # accepts nothing, answers nothing
        program = Program(BINARY, home, ROOT, args=["unguarded?"])
        try:
            status = program.wait(60)
            self.assertNotIn(status, (None, 0), program.stdout())
            self.assertIn("another instance is running but does not answer", program.stderr())
            self.assertNotIn(BANNER_END, program.stdout())
            self.assertEqual(xwindows.windows_of(program.proc.pid), {})
            self.assertEqual(home.database_files(), [])
        finally:
            program.stop()
            listener.close()
            home.remove()

    def test_07_the_launcher_hands_over_alone_and_says_so_when_its_host_is_missing(self):
        # A copy of the launcher with no host beside it: a hand-over needs none.
        alone = self.home.path("launcher-alone", "vormix")
        os.makedirs(os.path.dirname(alone))
        shutil.copy2(BINARY, alone)
        second = Program(alone, self.home, ROOT, args=["from-the-launcher-alone"])
        try:
            self.assertEqual(second.wait(30), 0, second.stderr())
            self.assertEqual(second.stdout(), "╔ VORMIX\n║\n")
        finally:
            second.stop()
        expected = 'Single instance: Vormix, ["%s", "from-the-launcher-alone"], %s' % (alone, ROOT)
        self.assertTrue(poll(lambda: expected in self.first.stdout(), timeout=30), self.first.stdout())

        # Where nobody listens it has to start the host, and cannot.
        home = FreshUser()
        program = Program(alone, home, ROOT)
        try:
            self.assertEqual(program.wait(30), 1, program.stdout())
            self.assertIn("error while starting the application: cannot run %s: " % os.path.join(
                os.path.dirname(alone), "vormix-host"), program.stderr())
            self.assertEqual(program.stdout(), "")
            self.assertEqual(home.database_files(), [])
        finally:
            program.stop()
            home.remove()

    def test_08_two_first_launches_at_once_leave_one_instance(self):
        home = FreshUser()
        launches = [Program(BINARY, home, ROOT, args=["launch-%d" % i]) for i in (1, 2)]
        try:
            ended = poll(lambda: [p for p in launches if p.proc.poll() is not None], timeout=60)
            self.assertEqual(len(ended), 1, [p.stderr() for p in launches])
            (handed,) = ended
            self.assertEqual(handed.proc.returncode, 0, handed.stderr())
            (first,) = [p for p in launches if p is not handed]
            self.assertTrue(first.wait_for_output(BANNER_END, timeout=60), first.stderr())
            name = "launch-%d" % (launches.index(handed) + 1)
            self.assertTrue(poll(lambda: '"%s"]' % name in first.stdout(), timeout=30), first.stdout())
            self.assertIsNone(first.proc.poll())
        finally:
            for p in launches:
                p.stop()
            home.remove()


if __name__ == "__main__":
    xserver.ensure_display()
    unittest.main(argv=[sys.argv[0], "-v"])
