#!/usr/bin/env bash
# Second-launch time beside a gtk_init-only program, and whole-program PSS:
# see bench/bench_second_launch.py.
#   bench/second_launch.sh [build dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
unset DISPLAY  # a private X server of its own, whatever the caller runs
case $build in /*) ;; *) build=$PWD/$build ;; esac
exec python3 bench/bench_second_launch.py "$build/src/vormix" "$PWD" "${2:-15}"
