#!/usr/bin/env bash
# needs: test build
# Palette view latencies in the real program (summon with rofi as the peer,
# keystroke to painted rows): see bench/palette_view_latency.py.
#   bench/bench_palette_views.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
scripts/needs-test-build bench_palette_views "$build" || exit 0
VORMIX_E2E_MODULE=bench/palette_view_latency.py exec tests/e2e/run "$build"
