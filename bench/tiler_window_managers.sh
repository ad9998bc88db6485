#!/usr/bin/env bash
# needs: test build
# One tiling request on a real X server under each window manager the tests
# use, beside the floor measured in the same run and timed the same way: one
# program sending one _NET_MOVERESIZE_WINDOW for the same window, until a
# round trip of another connection, the window manager at rest before each.
# Prints both and their ratio.
#   bench/tiler_window_managers.sh [test build dir]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
bench=$build/bench/bench_tiler
[[ -x $bench ]] || { echo "tiler_window_managers: $bench not built, skipped"; exit 0; }
for wm in openbox fluxbox; do
  timeout 300 scripts/with-x --wm "$wm" -- "$bench" --benchmark_filter='X11|Peer' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null |
    python3 -c '
import json, sys
wm = sys.argv[1]
try:
    report = json.load(sys.stdin)
except ValueError:
    print(f"{wm}: not measured (the benchmark gave no report within 300 s)"); sys.exit(0)
runs = {b["run_name"].split("/")[0]: b for b in report["benchmarks"] if b.get("aggregate_name") == "median"}
tile = runs.get("BM_TileRequest_X11"); peer = runs.get("BM_Peer_MoveResize")
if not tile or not peer:
    print(f"{wm}: not measured"); sys.exit(0)
t, p = tile["real_time"], peer["real_time"]
print(f"{wm}: tiling request {t:.0f} us, peer move {p:.0f} us, ratio {t / p:.2f} (target 1.5)")
' "$wm"
done
