#!/usr/bin/env bash
# needs: test build
# The bundle's Reload with 100, 1,000 and 10,000 actions and shortcuts beside
# curl fetching the bundle: see bench/bench_bundle_growth.py.
#   bench/bundle_growth.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/needs-test-build bundle_growth "$build" || exit 0
VORMIX_E2E_SCENARIOS=$PWD/bench/bench_bundle_growth.py exec tests/e2e/run "$build" bundle_reload
