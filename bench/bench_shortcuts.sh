#!/usr/bin/env bash
# needs: test build
# Global shortcut latency in the real program: see bench/shortcut_latency.py.
#   bench/bench_shortcuts.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
scripts/needs-test-build bench_shortcuts "$build" || exit 0
VORMIX_E2E_MODULE=bench/shortcut_latency.py exec tests/e2e/run "$build"
