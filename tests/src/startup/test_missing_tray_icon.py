#!/usr/bin/env python3
"""Started where "icons/tray_icon.png" is missing or not an image, the
program stops during set-up, before the databases are touched.

    test_missing_tray_icon.py <vormix binary> <repository root>
"""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from harness import xserver  # noqa: E402
from harness.fresh_user import FreshUser  # noqa: E402
from harness.program import BANNER_END, Program  # noqa: E402

BINARY, ROOT = sys.argv[1], sys.argv[2]


class MissingTrayIcon(unittest.TestCase):
    def check_stops(self, prepare):
        home = FreshUser()
        workdir = home.path("workdir")
        os.makedirs(workdir)
        prepare(workdir)
        program = Program(BINARY, home, workdir)
        try:
            status = program.wait(60)
            self.assertIsNotNone(status, "the program kept running")
            self.assertNotEqual(status, 0)
            self.assertIn("failed to load icon", program.stderr())
            self.assertNotIn(BANNER_END, program.stdout())
            self.assertEqual(program.stdout().splitlines(), ["╔ VORMIX", "║"])
            self.assertEqual(home.database_files(), [])
            self.assertFalse(os.path.exists(home.database))
        finally:
            program.stop()
            home.remove()

    def test_no_icons_folder(self):
        self.check_stops(lambda workdir: None)

    def test_icon_is_not_an_image(self):
        def prepare(workdir):
            os.makedirs(os.path.join(workdir, "icons"))
            with open(os.path.join(workdir, "icons", "tray_icon.png"), "wb") as f:
                f.write(b"\x89PNG\r\n\x1a\nthis is no image")
        self.check_stops(prepare)

    def test_icon_present_elsewhere_starts(self):
        # The same program from a folder that has the icon: it starts.
        def prepare(workdir):
            os.makedirs(os.path.join(workdir, "icons"))
            shutil.copy(os.path.join(ROOT, "icons", "tray_icon.png"), os.path.join(workdir, "icons"))
        home = FreshUser()
        workdir = home.path("workdir")
        os.makedirs(workdir)
        prepare(workdir)
        program = Program(BINARY, home, workdir)
        try:
            self.assertTrue(program.wait_for_output(BANNER_END), program.stderr())
        finally:
            program.stop()
            home.remove()


if __name__ == "__main__":
    xserver.ensure_display()
    unittest.main(argv=[sys.argv[0], "-v"])
