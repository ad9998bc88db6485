#!/usr/bin/env python3
"""Start-up figures of the real program on a private X server, each beside
the floor of its stack measured in the same run: a program with one WebKit
web view holding only a focused text input, in a window of the palette's
size (bench/floors/empty_web_view.c).

Per run, for the program and for the floor alike:
- first paint: from process start to the first frame of the palette
  window (the floor's window) that is not all one colour, read from the
  X server;
- "╚ SETUP COMPLETE" (the program only);
- whole-program PSS SETTLE_S seconds after start: the sum of PSS over the
  process and every process it started (WebKit's web and network
  processes among them), shared pages counted once; and the part of it
  that is private (PSS falls when other programs map the same libraries);
  and what it is: per process and per kind of mapping (bench/smaps_kinds.py);
- idle CPU: the CPU time of all those processes over IDLE_S seconds (the
  scheduler's nanosecond count per thread, and the coarser user + system
  time in clock ticks) with nothing happening, twice: as started (the palette shown, its input
  focused, the caret blinking; the floor's input focused alike), and then
  with the palette hidden by Escape, the state between two uses (the
  floor's window hidden by Escape alike).

The program and the floor each run under a D-Bus session bus of their own
that outlives their starts, as on a desktop (tests/harness/session_bus.py):
without one, GTK, WebKit and the tray each fork to start one and fail, which
no user's start pays.

One cold run of the program creates the databases first, and one untimed
start of the floor starts its session alike; then the program
and the floor run alternately, so a change of load hits both alike. Figures
are medians and ranges over the runs; ratios are the program's medians over
the floor's.

    bench_host.py <vormix binary> <repository root> [runs]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests"))
from harness import xserver  # noqa: E402
from harness.fresh_user import FreshUser  # noqa: E402
from harness.processes import die_with_parent, poll  # noqa: E402
from harness.session_bus import SessionBus  # noqa: E402
from harness.program import BANNER_END  # noqa: E402
import program_figures as figures  # noqa: E402
import smaps_kinds  # noqa: E402

BINARY, ROOT = sys.argv[1], sys.argv[2]
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 5
PALETTE_TITLE = "Vormix - Palette"
FLOOR_TITLE = "empty web view"
PAINT_TIMEOUT_S = 20
SETTLE_S = 10
IDLE_S = 30
HIDE_SETTLE_S = 5


class Run:
    def __init__(self):
        self.setup_ms = None
        self.paint_ms = None
        self.pss = {}  # {label: KiB}
        self.private = {}  # {label: KiB}
        self.kinds = {}  # {label: {kind: KiB}}
        self.idle_shown = {}  # {label: (CPU ms in ticks, CPU ms of the threads)}
        self.idle_hidden = {}
        self.hidden = False

    def pss_mb(self):
        return sum(self.pss.values()) / 1024

    def private_mb(self):
        return sum(self.private.values()) / 1024


def measure(cmd, title, home, paint_watcher, prints_banner, full=True):
    """Starts cmd, takes one run's figures and stops it; not full: only the
    start-up times."""
    run = Run()
    start = time.monotonic()
    proc = subprocess.Popen(cmd, cwd=ROOT, env=home.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            preexec_fn=die_with_parent)
    banner = []

    def read_lines():  # timestamps the banner's last line as it arrives
        for raw in proc.stdout:
            if not banner and BANNER_END in raw.decode("utf-8", "replace"):
                banner.append(time.monotonic())
        proc.stdout.close()

    reader = threading.Thread(target=read_lines, daemon=True)
    reader.start()
    watcher = subprocess.Popen([paint_watcher, title, str(PAINT_TIMEOUT_S)], stdout=subprocess.PIPE, text=True,
                               env=home.env)
    try:
        seen = watcher.communicate(timeout=PAINT_TIMEOUT_S + 10)[0].strip()
        if seen != "none":
            run.paint_ms = (float(seen) - start) * 1000
        if prints_banner:
            poll(lambda: banner or proc.poll() is not None, timeout=30, step=0.02)
        time.sleep(max(0.0, start + (SETTLE_S if full else 0) - time.monotonic()))
        if proc.poll() is not None:
            raise RuntimeError("%s ended early with status %d" % (cmd[0], proc.returncode))
        if banner:
            run.setup_ms = (banner[0] - start) * 1000
        if not full:
            return run
        memory = figures.tree_memory(proc.pid)
        run.pss = labelled([(p, n, pss) for p, n, pss, _ in memory])
        run.private = labelled([(p, n, private) for p, n, _, private in memory])
        run.kinds = labelled([(p, n, smaps_kinds.kinds_kib(p)) for p, n, _, _ in memory])
        run.idle_shown = idle_cpu(proc.pid)
        for _ in range(2):  # the palette clears its input, then hides
            subprocess.run(["xdotool", "key", "Escape"], env=home.env, timeout=10)
            time.sleep(0.3)
        time.sleep(HIDE_SETTLE_S)
        run.hidden = not subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                                        env=home.env, capture_output=True, text=True, timeout=10).stdout.strip()
        run.idle_hidden = idle_cpu(proc.pid)
        return run
    finally:
        if watcher.poll() is None:
            watcher.kill()
            watcher.wait()
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        reader.join(5)


def labelled(rows):
    """{label: figure} from [(pid, name, figure)]: the process's name, and
    its place among those of the same name when there are several (two
    web processes: "WebKitWebProces 1" started before "WebKitWebProces 2")."""
    found = {}
    for pid, name, value in sorted(rows):
        same = sum(1 for p, n, _ in rows if n == name)
        label = name if same == 1 else "%s %d" % (name, 1 + sum(1 for p, n, _ in rows if n == name and p < pid))
        found[label] = value
    return found


def idle_cpu(pid):
    """{label: CPU ms} over IDLE_S seconds from now."""
    before = figures.tree_cpu(pid)
    time.sleep(IDLE_S)
    spent = figures.cpu_between(before, figures.tree_cpu(pid))
    return labelled([(p, figures.name_of(p), ms) for p, ms in spent.items()])


def per_label(runs, pick):
    """{label: [figure per run]}."""
    table = {}
    for run in runs:
        for label, value in pick(run).items():
            table.setdefault(label, []).append(value)
    return table


def kinds_table(runs, heading):
    """The medians over the runs of each process's memory per kind."""
    medians = {}
    for label, per_run in per_label(runs, lambda r: r.kinds).items():
        kinds = {k for found in per_run for k in found}
        medians[label] = {k: statistics.median(found.get(k, 0) for found in per_run) for k in kinds}
    return smaps_kinds.table(medians, heading)


def report(program, floor, cold):
    print("load average before: %.1f (figures taken on this machine as it is: compare ratios)"
          % os.getloadavg()[0])
    print("cold start (databases created): setup complete %s ms, first paint %s ms" % (
        "%.0f" % cold.setup_ms if cold.setup_ms else "n/a", "%.0f" % cold.paint_ms if cold.paint_ms else "n/a"))
    print("warm starts, %d runs each, program and floor alternately, each under a session bus of its own:"
          % len(program))

    def line(label, values, floor_values=None, target=""):
        text = "  %-34s %s" % (label, figures.spread(values))
        if floor_values:
            text += "   floor %s" % figures.spread(floor_values)
            if values and statistics.median(floor_values):
                text += "   ratio %.2f" % (statistics.median(values) / statistics.median(floor_values))
        print(text + ("   " + target if target else ""))

    missing = sum(1 for r in program if r.paint_ms is None)
    line("start -> \"╚ SETUP COMPLETE\" (ms)", [r.setup_ms for r in program if r.setup_ms], None, "(target < 400)")
    line("start -> palette first paint (ms)", [r.paint_ms for r in program if r.paint_ms is not None],
         [r.paint_ms for r in floor if r.paint_ms is not None])
    if missing:
        print("    (%d of %d runs never painted the palette within %d s)" % (missing, len(program), PAINT_TIMEOUT_S))
    line("whole-program PSS after %d s (MB)" % SETTLE_S, [r.pss_mb() for r in program],
         [r.pss_mb() for r in floor], "(target < 160)")
    line("  of it private, in no other process", [r.private_mb() for r in program],
         [r.private_mb() for r in floor])

    def cpu(runs, state, which):
        return [sum(v[which] for v in getattr(r, state).values()) for r in runs]

    for state, name, target in (("idle_shown", "shown", ""), ("idle_hidden", "hidden", "(target <= 10)")):
        line("idle CPU, palette %s (ms/%d s)" % (name, IDLE_S), cpu(program, state, 1), cpu(floor, state, 1), target)
        line("  the same in clock ticks", cpu(program, state, 0), cpu(floor, state, 0))
    for who, runs in (("program", program), ("floor", floor)):
        unhidden = sum(1 for r in runs if not r.hidden)
        if unhidden:
            print("    (%s: Escape left the window shown in %d of %d runs)" % (who, unhidden, len(runs)))
    print("  per process of the program:")
    pss = per_label(program, lambda r: {k: v / 1024 for k, v in r.pss.items()})
    private = per_label(program, lambda r: {k: v / 1024 for k, v in r.private.items()})
    shown = per_label(program, lambda r: {k: v[1] for k, v in r.idle_shown.items()})
    hidden = per_label(program, lambda r: {k: v[1] for k, v in r.idle_hidden.items()})
    for label in sorted(pss, key=lambda n: -statistics.median(pss[n])):
        print("    %-18s PSS MB %s, private %s" % (label, figures.spread(pss[label]),
                                                  figures.spread(private.get(label, []))))
        print("    %-18s idle CPU ms, shown %s, hidden %s" % (
            "", figures.spread(shown.get(label, [])), figures.spread(hidden.get(label, []))))
    print("  what the PSS is, per process and kind of mapping (MB, medians; Anonymous: the kernel's count,"
          " at full size):")
    for runs, heading in ((program, "program"), (floor, "floor")):
        print("\n".join(kinds_table(runs, heading)))


def main():
    folder = tempfile.mkdtemp(prefix="startup-bench-")
    home = FreshUser()
    floor_home = FreshUser()
    buses = []
    try:
        buses += [SessionBus(home.env), SessionBus(floor_home.env)]
        watcher = figures.build_c("first_paint.c", os.path.join(folder, "first_paint"), ["x11"])
        floor_program = figures.build_c("empty_web_view.c", os.path.join(folder, "empty_web_view"),
                                        ["gtk+-3.0", "webkit2gtk-4.1"])
        cold = measure([BINARY], PALETTE_TITLE, home, watcher, True, full=False)
        # Untimed, like the program's cold run: the first start in a session
        # starts what the bus starts on demand (the accessibility bus).
        measure([floor_program, FLOOR_TITLE], FLOOR_TITLE, floor_home, watcher, False, full=False)
        program, floor = [], []
        for _ in range(RUNS):
            program.append(measure([BINARY], PALETTE_TITLE, home, watcher, True))
            floor.append(measure([floor_program, FLOOR_TITLE], FLOOR_TITLE, floor_home, watcher, False))
        report(program, floor, cold)
    finally:
        for bus in buses:
            bus.stop()
        home.remove()
        floor_home.remove()
        subprocess.run(["rm", "-rf", folder])


if __name__ == "__main__":
    xserver.ensure_display()
    sys.stdout.reconfigure(line_buffering=True)
    main()
