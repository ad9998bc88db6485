"""One run of the real binary outside the e2e runner, for the host's
integration tests and the benchmarks: its output collected in files of the
fresh user's folder, stopped by the test."""

import signal
import subprocess
import time

from .processes import die_with_parent

# The last line of the banner the program prints once it is set up.
BANNER_END = "╚ SETUP COMPLETE"


class Program:
    def __init__(self, binary, user, cwd, args=()):
        self.out_path = user.path("stdout-%d.txt" % time.monotonic_ns())
        self.err_path = self.out_path.replace("stdout", "stderr")
        self.out = open(self.out_path, "wb")
        self.err = open(self.err_path, "wb")
        self.proc = subprocess.Popen([binary, *args], cwd=cwd, env=user.env, stdout=self.out, stderr=self.err,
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
