#!/usr/bin/env python3
"""The finder's growth table: one `mdfind` run as the palette makes it, over
100, 1,000 and 10,000 desktop entries, beside its floor (starting a program
that does nothing, /bin/true, the same way). For each size: the median and
95th percentile with the index in the cache folder, the run that finds no
index (it scans every entry and writes the index), and the growth from the
size before, which should not exceed the growth of the entries.

    bench_finder_growth.py <build dir> [mdfind program]

Uses a fresh HOME of its own; prints figures, asserts nothing."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SIZES = (100, 1000, 10000)
RUNS = 40
SCANS = 8
QUERY = "bench app 00"


def write_entries(folder, count):
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        with open(os.path.join(folder, f"bench-app-{i:05d}.desktop"), "w") as out:
            out.write(f"[Desktop Entry]\nType=Application\nName=Bench App {i:05d}\nExec=true\nIcon=bench-app\n")
    # Settled folders: the index is written only for folders not changed
    # within the last seconds.
    past = time.time() - 3600
    os.utime(folder, (past, past))


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def timed(argv, env, before=None, runs=RUNS):
    times, out = [], None
    for _ in range(runs):
        if before:
            before()
        start = time.perf_counter()
        out = subprocess.run(argv, capture_output=True, text=True, env=env, timeout=60)
        times.append((time.perf_counter() - start) * 1000)
    return times, out


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    mdfind = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.join(build, "src", "mdfind")
    if not os.access(mdfind, os.X_OK):
        print("finder growth: skipped (no mdfind built)")
        return 0
    argv = [mdfind, QUERY, "kind:application", "-attr", "kMDItemDisplayName", "-attr", "kMDItemContentType",
            "-onlyin", "/Applications"]
    root = tempfile.mkdtemp(prefix="vormix-bench-finder-")
    try:
        floor_times, _ = timed(["/bin/true"], dict(os.environ))
        floor = statistics.median(floor_times)
        print(f"floor: starting /bin/true, median {floor:.2f} ms")
        previous = None
        for count in SIZES:
            home = os.path.join(root, str(count))
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "LANG": "C.UTF-8",
                   "XDG_DATA_HOME": os.path.join(home, "data"), "XDG_DATA_DIRS": os.path.join(home, "none"),
                   "XDG_CACHE_HOME": os.path.join(home, "cache")}
            write_entries(os.path.join(home, "data", "applications"), count)
            index = os.path.join(home, "cache", "mdfind", "desktop-entries")

            def drop_index():
                if os.path.exists(index):
                    os.remove(index)

            scans, _ = timed(argv, env, before=drop_index, runs=SCANS)
            times, out = timed(argv, env)
            median, p95 = statistics.median(times), percentile(times, 95)
            lines = len(out.stdout.splitlines())
            growth = "" if previous is None else \
                f"; growth {median / previous[1]:.2f}x for {count / previous[0]:.0f}x the entries"
            print(f"mdfind over {count:>5} entries ({lines} lines): median {median:.2f} ms, 95th percentile "
                  f"{p95:.2f} ms; floor ratio {median / floor:.2f}; without its index {statistics.median(scans):.2f} ms"
                  f"{growth}")
            previous = (count, median)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
