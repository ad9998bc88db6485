#!/usr/bin/env python3
"""Start-up figures of the real program on a private X server:
time from process start to "╚ SETUP COMPLETE", time to the palette's first
paint (the first frame whose pixels are not all one colour), and the host
process's peak resident memory (VmHWM, and its proportional share PSS) once
started. One cold run creates
the databases; the figures are the median of the warm runs after it.

    bench_host.py <vormix binary> <repository root> [warm runs]
"""
import os
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "support"))
import harness  # noqa: E402

BINARY, ROOT = sys.argv[1], sys.argv[2]
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 5


def palette_window(pid):
    found = harness.windows_of(pid).get("Vormix - Palette")
    return found[0] if found else None


def painted(wid):
    """True once the window shows more than one colour."""
    dump = subprocess.run(["xwd", "-silent", "-id", wid], capture_output=True, timeout=10).stdout
    if len(dump) < 4096:
        return False
    pixels = dump[-720 * 424 * 4:]
    return len(set(pixels[i:i + 4] for i in range(0, len(pixels), 4 * 97))) > 1


def memory_kib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def rollup_kib(pid, field):
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def children(pid):
    out = subprocess.run(["ps", "-o", "pid=", "--ppid", str(pid)], capture_output=True, text=True).stdout
    return [int(p) for p in out.split()]


def one_run(home):
    start = time.monotonic()
    proc = subprocess.Popen([BINARY], cwd=ROOT, env=home.env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    setup = []

    def read_lines():  # timestamps each line as it arrives
        for raw in proc.stdout:
            if harness.BANNER_END in raw.decode("utf-8", "replace"):
                setup.append(time.monotonic() - start)
        proc.stdout.close()

    reader = threading.Thread(target=read_lines, daemon=True)
    reader.start()
    try:
        paint = None
        wid = None
        deadline = start + 15  # a page that never paints is reported as such
        while time.monotonic() < deadline and paint is None:
            wid = wid or palette_window(proc.pid)
            if wid and painted(wid):
                paint = time.monotonic() - start
            time.sleep(0.005)
        harness.poll(lambda: setup, timeout=30)
        time.sleep(1.0)  # let the pages settle before reading memory
        host_peak = memory_kib(proc.pid, "VmHWM")
        host_pss = rollup_kib(proc.pid, "Pss")
        web = sum(memory_kib(c, "VmRSS") for c in children(proc.pid))
        return (setup[0] if setup else None), paint, host_peak, host_pss, web
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        reader.join(5)


def main():
    home = harness.Home()
    try:
        cold = one_run(home)
        warm = [one_run(home) for _ in range(RUNS)]
    finally:
        home.remove()

    def median(i, scale=1.0):
        values = [r[i] for r in warm if r[i] is not None]
        return statistics.median(values) * scale if values else float("nan")

    print("warm runs: %d, load average before: %.1f" % (RUNS, os.getloadavg()[0]))
    print("cold start (databases created): setup complete %.0f ms, first paint %s ms" % (
        cold[0] * 1000 if cold[0] else float("nan"), "%.0f" % (cold[1] * 1000) if cold[1] else "n/a"))
    print("warm start, median of %d runs:" % len(warm))
    print("  start -> \"╚ SETUP COMPLETE\"  %7.0f ms   (target < 400 ms)" % median(0, 1000))
    print("  start -> palette first paint  %7.0f ms" % median(1, 1000))
    print("  host process peak RSS (VmHWM) %7.1f MB   (target < 80 MB; shared library pages included)" % median(2, 1 / 1024))
    print("  host process PSS after start  %7.1f MB   (shared pages split with the web processes)" % median(3, 1 / 1024))
    print("  web/network processes RSS     %7.1f MB   (WebKit's own processes, for reference)" % median(4, 1 / 1024))


if __name__ == "__main__":
    harness.ensure_display()
    sys.stdout.reconfigure(line_buffering=True)
    main()
