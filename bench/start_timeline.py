#!/usr/bin/env python3
"""What stands between the program's start and the palette's first painted
frame, in order, from starts traced by strace:

- the host: the launcher's start, the host's, the X connection GTK's init
  opens, the web engine's processes the first view starts, the databases
  opened by the setup;
- the web process: its first font file (the first layout of a page) and
  GL's shader cache (its GL set-up), when it opens them;
- the first frame of the palette window that is not all one colour, read
  from the X server.

Times are ms from the launcher's start, medians over warm starts (one cold
start, which creates the databases, comes first and is not counted).
strace stops a traced process at each call it records (execve, connect and
openat only, filtered in the kernel), so these come later than an untraced
start's (bench/startup.sh has those): read the order and the gaps.

    start_timeline.py <build dir> [runs]

The program runs under a D-Bus session bus of its own, as on a desktop
(tests/harness/session_bus.py), inside a private X server
(scripts/with-x); prints figures, asserts nothing."""
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "tests"))
sys.path.insert(0, HERE)
from harness.fresh_user import FreshUser  # noqa: E402
import program_figures as figures  # noqa: E402
from harness.session_bus import SessionBus  # noqa: E402

PALETTE_TITLE = "Vormix - Palette"
PAINT_TIMEOUT_S = 60
AFTER_PAINT_S = 3  # the web process's later calls (its GL set-up) still land in the trace

# (what, test on the traced call's line, only in a web process)
TRACED = [
    ("launcher started", re.compile(r'execve\("[^"]*/src/vormix"'), False),
    ("host started", re.compile(r'execve\("[^"]*/vormix-host"'), False),
    ("X connection (GTK's init)", re.compile(r'connect\(.*X11-unix'), False),
    ("network process started", re.compile(r'execve\("[^"]*WebKitNetworkProcess"'), False),
    ("web process started", re.compile(r'execve\("[^"]*WebKitWebProcess"'), False),
    ("database opened", re.compile(r'openat\(.*database\.sqlite"'), False),
    ("cache database opened", re.compile(r'openat\(.*cache\.sqlite"'), False),
    ("web process: first font file (first layout)", re.compile(r'openat\(.*\.(ttf|otf|ttc)"'), True),
    ("web process: GL shader cache (GL set-up)", re.compile(r'openat\(.*mesa_shader_cache'), True),
]
LINE = re.compile(r"^(\d+)\s+(\d+\.\d+)\s+(.*)$")


def traced_events(path):
    """{what: epoch s} of the first call of each kind in strace's output."""
    web_processes, found = set(), {}
    with open(path, errors="replace") as f:
        for raw in f:
            line = LINE.match(raw)
            if not line:
                continue
            pid, when, call = int(line.group(1)), float(line.group(2)), line.group(3)
            if 'execve("' in call and "WebKitWebProcess" in call:
                web_processes.add(pid)
            for what, test, web_only in TRACED:
                if what not in found and (not web_only or pid in web_processes) and test.search(call):
                    found[what] = when
    return found


def one_start(binary, app, watcher):
    """{what: ms from the launcher's start} of one start."""
    trace = os.path.join(app.root, "trace")
    clock_offset = time.time() - time.monotonic()
    paint = subprocess.Popen([watcher, PALETTE_TITLE, str(PAINT_TIMEOUT_S)], stdout=subprocess.PIPE, text=True,
                             env=app.env)
    strace = subprocess.Popen(["strace", "-f", "-qq", "-ttt", "--seccomp-bpf", "-e", "trace=execve,connect,openat",
                               "-e", "signal=none", "-o", trace, binary], cwd=REPO, env=app.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        seen = paint.communicate(timeout=PAINT_TIMEOUT_S + 10)[0].strip()
        time.sleep(AFTER_PAINT_S)
    finally:
        # strace passes SIGTERM on to none of the traced: the program gets it itself.
        for pid in figures.process_tree(strace.pid)[1:2]:  # strace's one child, the launcher
            os.kill(pid, signal.SIGTERM)
        strace.wait(30)
    events = traced_events(trace)
    start = events.get("launcher started")
    if start is None:
        raise RuntimeError("the trace holds no start of the launcher")
    found = {what: (when - start) * 1000 for what, when in events.items()}
    if seen != "none":
        found["palette window: first frame on the X server"] = (float(seen) + clock_offset - start) * 1000
    return found


def main():
    binary = os.path.join(os.path.abspath(sys.argv[1]), "src", "vormix")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    folder = tempfile.mkdtemp(prefix="start-timeline-")
    app = FreshUser()
    bus = None
    try:
        bus = SessionBus(app.env)
        watcher = figures.build_c("first_paint.c", os.path.join(folder, "first_paint"), ["x11"])
        one_start(binary, app, watcher)  # cold: creates the databases
        starts = [one_start(binary, app, watcher) for _ in range(runs)]
    finally:
        if bus:
            bus.stop()
        app.remove()
        subprocess.run(["rm", "-rf", folder])
    print("load average after the starts: %.1f" % os.getloadavg()[0])
    print("start -> palette first paint, in order (ms from the launcher's start, median of %d traced starts):" % runs)
    table = {}
    for found in starts:
        for what, ms in found.items():
            table.setdefault(what, []).append(ms)
    for what in sorted(table, key=lambda w: statistics.median(table[w])):
        print("  %8.0f  %s%s" % (statistics.median(table[what]), what,
                                "" if len(table[what]) == runs else "  (in %d of %d)" % (len(table[what]), runs)))


if __name__ == "__main__":
    sys.stdout.reconfigure(line_buffering=True)
    main()
