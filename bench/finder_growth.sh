#!/usr/bin/env bash
# The finder over 100, 1,000 and 10,000 desktop entries beside its floor:
# see bench/bench_finder_growth.py.
#   bench/finder_growth.sh [build dir]
cd "$(dirname "$0")/.."
exec python3 bench/bench_finder_growth.py "${1:-build}"
