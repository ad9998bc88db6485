#!/usr/bin/env bash
# needs: test build
# Palette figures in the real palette page (bench_palette.py), inside a
# private X server.
cd "$(dirname "$0")/.."
build=${1:-build-test}
scripts/needs-test-build palette "$build" || exit 0
exec scripts/with-x -- python3 bench/bench_palette.py "$build"
