"""A fresh user for the program: HOME and the XDG folders in a temp dir,
the database files there, and the program's environment."""

import json
import os
import shutil
import subprocess
import tempfile

IDENTIFIER = "com.vormix.app"


class AppEnv:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="vormix-e2e-")
        self.home = os.path.join(self.root, "home")
        self.data_home = os.path.join(self.home, ".local", "share")
        self.cache_home = os.path.join(self.home, ".cache")
        self.config_home = os.path.join(self.home, ".config")
        self.runtime_dir = os.path.join(self.root, "run")
        for path in (self.data_home, self.cache_home, self.config_home, self.runtime_dir):
            os.makedirs(path, mode=0o700, exist_ok=True)
        os.chmod(self.runtime_dir, 0o700)

    def env(self):
        env = dict(os.environ)
        env.update({
            "HOME": self.home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CACHE_HOME": self.cache_home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "NO_AT_BRIDGE": "1",  # no accessibility bus in a private X server
        })
        env.pop("VORMIX_E2E_DISPLAY", None)
        return env

    @property
    def database(self):
        return os.path.join(self.data_home, IDENTIFIER, "database.sqlite")

    @property
    def cache_database(self):
        return os.path.join(self.cache_home, IDENTIFIER, "cache.sqlite")

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


def sqlite_rows(path, sql):
    """Rows of `sql` on the file at `path`, read with the sqlite3 CLI. While
    the program writes, the reader waits for the lock instead of failing."""
    out = subprocess.run(["sqlite3", "-readonly", "-json", "-cmd", ".timeout 10000", path, sql],
                         capture_output=True, text=True, timeout=20)
    if out.returncode != 0:
        raise AssertionError(f"sqlite3 {path}: {out.stderr.strip()}")
    return json.loads(out.stdout) if out.stdout.strip() else []


def with_session_bus(argv):
    """`argv` inside a private D-Bus session when one can be had (the tray
    and GTK look for it); as it is otherwise."""
    runner = shutil.which("dbus-run-session")
    return [runner, "--"] + argv if runner else argv
