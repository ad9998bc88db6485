#!/usr/bin/env python3
"""Start-up failures of the real program: each stops with a message on
standard error and a failure status, before "╚ SETUP COMPLETE".

    test_startup_failures.py <vormix binary> <repository root>
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from harness import xserver  # noqa: E402
from harness.fresh_user import FreshUser  # noqa: E402
from harness.program import BANNER_END, Program  # noqa: E402

BINARY, ROOT = sys.argv[1], sys.argv[2]


class StartupFailures(unittest.TestCase):
    def run_to_end(self, home):
        program = Program(BINARY, home, ROOT)
        status, out, err = program.run_to_end(60)
        self.assertIsNotNone(status, "the program kept running")
        return status, out, err

    def test_no_display(self):
        home = FreshUser()
        try:
            home.env.pop("DISPLAY", None)
            home.env.pop("WAYLAND_DISPLAY", None)
            status, out, err = self.run_to_end(home)
            self.assertNotEqual(status, 0)
            self.assertIn("error while running the application", err)
            self.assertNotIn(BANNER_END, out)
            self.assertEqual(home.database_files(), [])
        finally:
            home.remove()

    def test_data_folder_cannot_be_made(self):
        home = FreshUser()
        try:
            # The data home is a file: the data folder cannot be created in it.
            blocker = home.path("not-a-folder")
            open(blocker, "w").close()
            home.env["XDG_DATA_HOME"] = blocker
            status, out, err = self.run_to_end(home)
            self.assertNotEqual(status, 0)
            # One line that says what failed, once, then why; before any
            # window, page or database.
            self.assertEqual(err.count("the data folder cannot be used"), 1, err)
            self.assertIn("cannot create the folder " + os.path.join(blocker, "com.vormix.app"), err)
            self.assertNotIn(BANNER_END, out)
            self.assertNotIn("DATABASE", out)
            self.assertEqual(home.database_files(), [])
        finally:
            home.remove()


if __name__ == "__main__":
    xserver.ensure_display()
    unittest.main(argv=[sys.argv[0], "-v"])
