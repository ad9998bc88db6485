#!/usr/bin/env bash
# needs: test build
# Action requests from invoke to $response, beside curl: see bench/bench_actions.py.
#   bench/actions.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
scripts/needs-test-build actions "$build" || exit 0
VORMIX_E2E_SCENARIOS=$PWD/bench/bench_actions.py exec tests/e2e/run "$build" invoke_to_response
