#!/usr/bin/env python3
"""Second launch and whole-program memory of the real program on a private
X server, each beside a floor measured in the same run:

- second launch: time from starting a second `vormix` until it has handed
  its arguments to the running one and ended, paired run by run with a
  program that only calls gtk_init and ends (built here with the C compiler);
- whole-program PSS: the sum of PSS over the host and every process it
  started (web and network processes), ten seconds after start.

    bench_second_launch.py <vormix binary> <repository root> [runs]
"""
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests"))
from harness import xserver  # noqa: E402
from harness.fresh_user import FreshUser  # noqa: E402
from harness.program import BANNER_END, Program  # noqa: E402
from program_figures import build_c, name_of, process_tree, pss_kib, spread  # noqa: E402

BINARY, ROOT = sys.argv[1], sys.argv[2]
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 15
SETTLE_S = 10


def timed(cmd, env):
    start = time.perf_counter()
    status = subprocess.run(cmd, cwd=ROOT, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            timeout=60).returncode
    return (time.perf_counter() - start) * 1000, status


def main():
    home = FreshUser()
    folder = tempfile.mkdtemp(prefix="second-launch-")
    first = None
    try:
        floor_program = build_c("gtk_init_only.c", os.path.join(folder, "gtk_init_only"), ["gtk+-3.0"])
        first = Program(BINARY, home, ROOT)
        if not first.wait_for_output(BANNER_END, timeout=60):
            raise RuntimeError("the first instance did not start: " + first.stderr())
        time.sleep(SETTLE_S)
        processes = process_tree(first.proc.pid)
        per_process = [(p, pss_kib(p)) for p in processes]
        total = sum(k for _, k in per_process)

        program, floor = [], []
        for _ in range(RUNS):  # paired, alternating, so load drifts hit both alike
            ms, status = timed([BINARY, "--bench-second-launch"], home.env)
            if status != 0:
                raise RuntimeError("the second launch ended with status %d" % status)
            program.append(ms)
            floor.append(timed([floor_program], home.env)[0])
        ratios = [p / f for p, f in zip(program, floor)]

        print("load average before: %.1f (figures taken on this machine as it is: compare ratios)"
              % os.getloadavg()[0])
        print("second launch, %d paired runs (ms):" % RUNS)
        print("  vormix hand-over      %s" % spread(program))
        print("  gtk_init-only floor   %s" % spread(floor))
        print("  ratio (paired)        %s   (target < 1.5, and < 30 ms)" % spread(ratios))
        print("whole program PSS %.0f s after start: %.1f MB over %d processes   (target < 160 MB)"
              % (SETTLE_S, total / 1024, len(per_process)))
        for p, kib in per_process:
            print("  %-22s %7.1f MB" % (name_of(p), kib / 1024))
    finally:
        if first:
            first.stop()
        home.remove()
        subprocess.run(["rm", "-rf", folder])


if __name__ == "__main__":
    xserver.ensure_display()
    sys.stdout.reconfigure(line_buffering=True)
    main()
