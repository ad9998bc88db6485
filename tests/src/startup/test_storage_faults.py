#!/usr/bin/env python3
"""The real program on storage that fails it: a full or read-only disk
under the data or cache folder stops it before its pages open, with the
stored files left as they were; a damaged cache file is moved aside and
made anew; a damaged primary database is refused and kept.

    test_storage_faults.py <vormix binary> <repository root>

The small disks are tmpfs mounts in a mount namespace of the program's own
(`unshare`), so they vanish with it whatever happens.
"""
import glob
import os
import shutil
import sqlite3
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from harness import xserver  # noqa: E402
from harness.fresh_user import FreshUser  # noqa: E402
from harness.program import BANNER_END, Program  # noqa: E402

BINARY, ROOT = sys.argv[1], sys.argv[2]
APP = "com.vormix.app"
# Where the web engine keeps the pages' local storage, as a stand-in file
# whose bytes must come through a refused start unchanged.
STORED = os.path.join("localstorage", "vormix_localhost_0.localstorage")
STORED_BYTES = b"SQLite format 3\x00" + bytes(range(256)) * 16


def namespace_prefix():
    """`unshare` with a private mount namespace (as root, or as a user
    namespace's root otherwise); None where the system allows neither."""
    unshare = shutil.which("unshare")
    if not unshare:
        return None
    for prefix in ([unshare, "-m", "--propagation", "private"], [unshare, "-rm", "--propagation", "private"]):
        if subprocess.run(prefix + ["true"], capture_output=True).returncode == 0:
            return prefix
    return None


# (name, folder variable, how the small disk is made unfit, what stderr says)
UNFIT = [
    ("full data disk", "XDG_DATA_HOME", "fill", "is full"),
    ("read-only data disk", "XDG_DATA_HOME", "read-only", "Read-only file system"),
    ("full cache disk", "XDG_CACHE_HOME", "fill", "is full"),
]

SMALL_DISK = r'''
set -e
folder=$1; how=$2; shift 2
mount -t tmpfs -o size=16m,mode=0700 tmpfs "$folder"
mkdir -p "$folder/{app}/localstorage"
cp "$SEED" "$folder/{app}/{stored}"
if [ "$how" = fill ]; then dd if=/dev/zero of="$folder/filler" bs=64k >/dev/null 2>&1 || true; fi
if [ "$how" = read-only ]; then mount -o remount,ro "$folder"; fi
exec "$@"
'''.format(app=APP, stored=STORED)


class StorageFaults(unittest.TestCase):
    def run_to_end(self, program):
        status, out, err = program.run_to_end(60)
        self.assertIsNotNone(status, "the program kept running")
        return status, out, err

    def test_unfit_disk_stops_before_the_pages_and_keeps_their_storage(self):
        prefix = namespace_prefix()
        if prefix is None:
            self.skipTest("no mount namespace can be had here (unshare -m / -rm refused)")
        for name, variable, how, says in UNFIT:
            with self.subTest(name):
                home = FreshUser()
                try:
                    seed = home.path("seed")
                    with open(seed, "wb") as f:
                        f.write(STORED_BYTES)
                    home.env["SEED"] = seed
                    folder = home.env[variable]
                    probe = home.path("stored-after")
                    # The program runs in the namespace; a copy of the stored file is
                    # taken there after it ended, before the mount goes.
                    script = SMALL_DISK.replace('exec "$@"', '"$@" || status=$?; cp "$folder/{}/{}" "$PROBE"; '
                                                'exit ${{status:-0}}'.format(APP, STORED))
                    home.env["PROBE"] = probe
                    program = Program(prefix[0], home, ROOT,
                                      prefix[1:] + ["sh", "-c", script, "sh", folder, how, BINARY])
                    status, out, err = self.run_to_end(program)
                    self.assertNotEqual(status, 0, out + err)
                    self.assertIn("folder cannot be used", err)
                    self.assertIn(os.path.join(folder, APP), err)
                    self.assertIn(says, err)
                    # Stopped before the windows and the databases: no page ever opened.
                    self.assertNotIn("DATABASE", out)
                    self.assertNotIn(BANNER_END, out)
                    with open(probe, "rb") as f:
                        self.assertEqual(f.read(), STORED_BYTES, "the pages' stored file changed")
                finally:
                    home.remove()

    def test_damaged_cache_is_moved_aside_and_made_anew(self):
        header_only = sqlite_file_bytes()[:100] + b"\xde\xad" * 2000  # schema page destroyed
        for name, damaged in (("not a database", b"x" * 4096), ("damaged schema page", header_only)):
            with self.subTest(name):
                home = FreshUser()
                program = None
                try:
                    cache = home.cache_database
                    os.makedirs(os.path.dirname(cache))
                    with open(cache, "wb") as f:
                        f.write(damaged)
                    program = Program(BINARY, home, ROOT)
                    self.assertTrue(program.wait_for_output(BANNER_END, 60), program.stderr())
                    moved = glob.glob(cache + ".broken-*")
                    self.assertEqual(len(moved), 1, os.listdir(os.path.dirname(cache)))
                    with open(moved[0], "rb") as f:
                        self.assertEqual(f.read(), damaged, "the damaged file was not kept as it was")
                    err = program.stderr()
                    self.assertIn("The cache database " + cache + " is damaged", err)
                    self.assertIn("moved to " + moved[0], err)
                    with sqlite3.connect(f"file:{cache}?mode=ro", uri=True) as db:
                        tables = {row[0] for row in db.execute("SELECT name FROM sqlite_schema")}
                    self.assertIn("desktop_apps", tables)
                finally:
                    if program:
                        program.stop()
                    home.remove()

    def test_damaged_primary_database_is_refused_and_kept(self):
        home = FreshUser()
        try:
            primary = home.database
            os.makedirs(os.path.dirname(primary))
            with open(primary, "wb") as f:
                f.write(b"x" * 4096)
            status, out, err = self.run_to_end(Program(BINARY, home, ROOT))
            self.assertNotEqual(status, 0)
            self.assertIn("database start-up failed", err)
            self.assertIn("not a database", err)
            with open(primary, "rb") as f:
                self.assertEqual(f.read(), b"x" * 4096)
            self.assertEqual([n for n in os.listdir(os.path.dirname(primary)) if n.startswith("database")],
                             ["database.sqlite"])
        finally:
            home.remove()


def sqlite_file_bytes():
    """A small real database file, as SQLite writes one."""
    path = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"vormix-sample-{os.getpid()}.sqlite")
    try:
        with sqlite3.connect(path) as db:
            db.execute("CREATE TABLE t (a TEXT)")
            db.executemany("INSERT INTO t VALUES (?)", [("row %d" % i,) for i in range(200)])
        db.close()
        with open(path, "rb") as f:
            return f.read()
    finally:
        os.remove(path)


if __name__ == "__main__":
    xserver.ensure_display()
    unittest.main(argv=[sys.argv[0], "-v"])
