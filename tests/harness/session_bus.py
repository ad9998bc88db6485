"""A D-Bus session bus of its own, running before the program starts and
after it ends, as a desktop session's bus does: GTK, WebKit and the tray
find it at once instead of each trying to start one (with no bus and no
`dbus-launch` each of them forks and fails). Unavailable without
`dbus-daemon`; the environment is then left as it was. The bus ends with
`stop`, or with the process that started it."""

import shutil
import subprocess

from harness.processes import die_with_parent, end_process


class SessionBus:
    def __init__(self, env):
        """Starts the bus and points `env` (changed in place) at it."""
        self.daemon = None
        program = shutil.which("dbus-daemon")
        if not program:
            return
        self.daemon = subprocess.Popen([program, "--session", "--nofork", "--print-address=1"], env=env,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                       preexec_fn=die_with_parent)
        address = self.daemon.stdout.readline().strip()
        if not address:
            self.stop()
            raise RuntimeError("dbus-daemon did not start")
        env["DBUS_SESSION_BUS_ADDRESS"] = address

    def stop(self):
        if self.daemon is None:
            return
        end_process(self.daemon, 10)
        self.daemon.stdout.close()
        self.daemon = None
