"""A D-Bus session bus of its own, running before the program starts and
after it ends, as a desktop session's bus does: GTK, WebKit and the tray
find it at once instead of each trying to start one (with no bus and no
`dbus-launch` each of them forks and fails). Unavailable without
`dbus-daemon`; the environment is then left as it was."""

import os
import shutil
import signal
import subprocess


class SessionBus:
    def __init__(self, env):
        """Starts the bus and points `env` (changed in place) at it."""
        self.pid = None
        daemon = shutil.which("dbus-daemon")
        if not daemon:
            return
        out = subprocess.run([daemon, "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             env=env, capture_output=True, text=True, timeout=20)
        lines = out.stdout.split()
        if out.returncode != 0 or len(lines) < 2:
            raise RuntimeError("dbus-daemon did not start: %s" % out.stderr.strip())
        env["DBUS_SESSION_BUS_ADDRESS"], self.pid = lines[0], int(lines[1])

    def stop(self):
        if self.pid is None:
            return
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        self.pid = None
