#!/usr/bin/env bash
# Runs the X11 tiler tests in a private X server (Xvfb + openbox) whose one
# 3840 x 1080 screen is declared as two monitors side by side.
#   run_x11_tests.sh TEST_BINARY [gtest args...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
exec "$root/scripts/with-x" --screen 3840x1080x24 -- bash -c '
  set -euo pipefail
  output=$(xrandr | awk "/ connected/ {print \$1; exit}")
  xrandr --setmonitor tiler-left 1920/508x1080/286+0+0 "$output" >/dev/null
  xrandr --setmonitor tiler-right 1920/508x1080/286+1920+0 none >/dev/null
  exec "$@"' run-x11-tests "$@"
