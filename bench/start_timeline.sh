#!/usr/bin/env bash
# What stands between start and the palette's first paint, in order
# (start_timeline.py), inside a private X server.
cd "$(dirname "$0")/.."
build=${1:-build}
exec scripts/with-x -- python3 bench/start_timeline.py "$build"
