"""A fresh user for the program: HOME and the XDG folders in a temp dir
of their own (the program finds nothing of the machine's user), the
database files there, and the environment that points the program at them.
Files a test needs beside the user's (logs, programs, records) go to
`path(...)`, outside HOME."""

import os
import shutil
import tempfile

IDENTIFIER = "com.vormix.app"


class FreshUser:
    def __init__(self, prefix="vormix-test-"):
        self.root = tempfile.mkdtemp(prefix=prefix)
        self.home = os.path.join(self.root, "home")
        self.data_home = os.path.join(self.home, ".local", "share")
        self.cache_home = os.path.join(self.home, ".cache")
        self.config_home = os.path.join(self.home, ".config")
        self.runtime_dir = os.path.join(self.root, "run")
        for path in (self.data_home, self.cache_home, self.config_home, self.runtime_dir):
            os.makedirs(path, mode=0o700, exist_ok=True)
        os.chmod(self.runtime_dir, 0o700)
        # The program's environment; a test may change it before a start.
        self.env = dict(os.environ)
        self.env.update({
            "HOME": self.home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CACHE_HOME": self.cache_home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "NO_AT_BRIDGE": "1",  # no accessibility bus in a private X server
        })
        # Not the machine's session bus (a run that wants one starts its own),
        # nor the e2e runner's own mark.
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.env.pop("VORMIX_E2E_DISPLAY", None)

    def path(self, *parts):
        """A place in the run's folder, outside HOME."""
        return os.path.join(self.root, *parts)

    @property
    def database(self):
        return os.path.join(self.data_home, IDENTIFIER, "database.sqlite")

    @property
    def cache_database(self):
        return os.path.join(self.cache_home, IDENTIFIER, "cache.sqlite")

    def database_files(self):
        """The database files that exist so far."""
        return [p for p in (self.database, self.cache_database) if os.path.exists(p)]

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)
