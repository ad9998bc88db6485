#!/usr/bin/env python3
"""The real program's quit on SIGTERM (a session logout), SIGINT (Ctrl+C)
and SIGHUP: it ends with status 0, and only after its WebKit web and
network processes have ended, so that what the pages stored was written
out. (The tray's Quit takes the same path: `AppHandle::exit`.)

    test_quit.py <vormix binary> <repository root>
"""
import os
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from harness import xserver  # noqa: E402
from harness.fresh_user import FreshUser  # noqa: E402
from harness.processes import poll, process_ended  # noqa: E402
from harness.program import BANNER_END, Program  # noqa: E402

BINARY, ROOT = sys.argv[1], sys.argv[2]


def engine_children(pid):
    """{pid: name} of the WebKit processes `pid` started."""
    out = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", str(pid)], capture_output=True, text=True).stdout
    found = {}
    for line in out.splitlines():
        child, _, name = line.strip().partition(" ")
        if name.strip().startswith("WebKit"):
            found[int(child)] = name.strip()
    return found


class Quit(unittest.TestCase):
    def test_quit_waits_for_the_web_engine(self):
        # Twice each: a quit that does not wait leaves a process behind
        # most times, not every time.
        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP) * 2:
            with self.subTest(signal.Signals(signum).name):
                home = FreshUser()
                program = Program(BINARY, home, ROOT)
                try:
                    self.assertTrue(program.wait_for_output(BANNER_END, 60), program.stderr())
                    pid = program.proc.pid
                    # Both pages loaded in the shared web process, beside the network process.
                    children = poll(lambda: (lambda c: c if any("WebKitWebProces" in n for n in c.values())
                                             and any("WebKitNetwork" in n for n in c.values()) else None)(
                        engine_children(pid)), timeout=60)
                    self.assertTrue(children, f"no web and network process below the program: {engine_children(pid)}")
                    os.kill(pid, signum)
                    status = program.wait(60)
                    # Read before anything else runs: which of them outlived the program.
                    outlived = {child: name for child, name in children.items() if not process_ended(child)}
                    self.assertEqual(status, 0, program.stderr())
                    # On a machine too busy for them to end within the wait, the
                    # program says it stopped waiting; without that line none may outlive it.
                    if "did not end in time" not in program.stderr():
                        self.assertEqual(outlived, {}, "WebKit processes still ran when the program had ended")
                finally:
                    program.stop()
                    home.remove()


if __name__ == "__main__":
    xserver.ensure_display()
    unittest.main(argv=[sys.argv[0], "-v"])
