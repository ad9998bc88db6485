"""What a harness reads of the program from outside: its database files
(through the sqlite3 CLI) and the D-Bus session it runs in."""

import json
import shutil
import subprocess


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
