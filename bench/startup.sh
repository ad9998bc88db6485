#!/usr/bin/env bash
# Start-up time and memory of the host: see bench/bench_host.py.
#   bench/startup.sh [build dir] [warm runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
unset DISPLAY  # a private X server of its own, whatever the caller runs
case $build in /*) ;; *) build=$PWD/$build ;; esac
exec python3 bench/bench_host.py "$build/src/vormix" "$PWD" "${2:-5}"
