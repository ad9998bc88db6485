#!/usr/bin/env bash
# needs: test build
# Page-to-host round trips in the real program: see bench/bench_registry.py.
#   bench/bench_registry.sh [build dir] [groups]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
unset DISPLAY  # a private X server of its own, whatever the caller runs
scripts/needs-test-build bench_registry "$build" || exit 0
case $build in /*) ;; *) build=$PWD/$build ;; esac
exec python3 bench/bench_registry.py "$build/src/vormix" "$PWD" "${2:-50}"
