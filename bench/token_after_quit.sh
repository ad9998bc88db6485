#!/usr/bin/env bash
# needs: test build
# The sign-in token after a quit right after the write: see bench/token_after_quit.py.
#   bench/token_after_quit.sh [test build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
scripts/needs-test-build token_after_quit "$build" || exit 0
VORMIX_E2E_MODULE=bench/token_after_quit.py exec tests/e2e/run "$build"
