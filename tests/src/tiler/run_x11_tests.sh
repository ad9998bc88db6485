#!/usr/bin/env bash
# Runs the X11 tiler tests in a private X server under a window manager, with
# its screen declared as two 1920 x 1080 monitors side by side or stacked.
#   run_x11_tests.sh WINDOW_MANAGER side|stacked TEST_BINARY [gtest args...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
wm=$1 layout=$2
shift 2
case "$layout" in
  side) screen=3840x1080x24 second=+1920+0 ;;
  stacked) screen=1920x2160x24 second=+0+1080 ;;
  *) echo "run_x11_tests.sh: layout is side or stacked" >&2; exit 2 ;;
esac
exec "$root/scripts/with-x" --wm "$wm" --screen "$screen" -- bash -c '
  set -euo pipefail
  second=$1; shift
  output=$(xrandr | awk "/ connected/ {print \$1; exit}")
  xrandr --setmonitor tiler-first 1920/508x1080/286+0+0 "$output" >/dev/null
  xrandr --setmonitor tiler-second "1920/508x1080/286$second" none >/dev/null
  # The tests need both monitors: fail here rather than let them run on one.
  [[ $(xrandr --listmonitors | head -1) == "Monitors: 2" ]] || { xrandr --listmonitors >&2; exit 1; }
  exec "$@"' run-x11-tests "$second" "$@"
