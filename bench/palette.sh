#!/usr/bin/env bash
# Palette figures in the real palette page (bench_palette.py), inside a
# private X server.
cd "$(dirname "$0")/.."
build=${1:-build}
exec scripts/with-x -- python3 bench/bench_palette.py "$build"
