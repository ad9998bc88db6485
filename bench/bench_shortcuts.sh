#!/usr/bin/env bash
# Global shortcut latency in the real program: see bench/shortcut_latency.py.
#   bench/bench_shortcuts.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
VORMIX_E2E_MODULE=bench/shortcut_latency.py exec tests/e2e/run "$build"
