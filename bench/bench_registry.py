#!/usr/bin/env python3
"""Round trip of host commands from a page of the real program (test build,
driven through WebKitWebDriver): a synchronous command (log_frontend with a
short text) and an asynchronous one (get_vormix_pid), each called one after
another from the palette's page. The page's clock is coarsened to a
millisecond, so calls are timed in groups of 20; the figures are the median
and the 90th percentile of the per-call time of the groups.

    bench_registry.py <vormix binary> <repository root> [groups]

Needs a test build (-DVORMIX_TEST_BUILD=ON): only it lets WebDriver in.
"""
import json
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests"))
from harness import xserver  # noqa: E402
from harness.fresh_user import FreshUser  # noqa: E402
from harness.processes import poll  # noqa: E402
from harness.webdriver import launch  # noqa: E402

BINARY, ROOT = sys.argv[1], sys.argv[2]
GROUPS = int(sys.argv[3]) if len(sys.argv) > 3 else 50
PER_GROUP = 20
APP = "vormix://localhost/"

RUN = """
const done = arguments[arguments.length - 1];
const [message, groups, perGroup] = arguments;
let next = 0;
const pending = new Map();
addEventListener('ipc:reply', (e) => {
  const cut = e.detail.indexOf('\\n');
  const call = pending.get(e.detail.slice(0, cut));
  if (call) { pending.delete(e.detail.slice(0, cut)); call(); }
});
const call = () => new Promise((resolve) => {
  const id = 'bench-' + (next++);
  pending.set(id, resolve);
  dispatchEvent(new CustomEvent('ipc:request', { detail: id + '\\n' + JSON.stringify(message) }));
});
(async () => {
  for (let i = 0; i < 50; i++) await call();  // warm-up
  const perCall = [];
  for (let g = 0; g < groups; g++) {
    const start = performance.now();
    for (let i = 0; i < perGroup; i++) await call();
    perCall.push((performance.now() - start) / perGroup);
  }
  done(perCall);
})();
"""


def main():
    home = FreshUser()
    try:
        driver = launch(BINARY, home.env, ROOT, home.path("driver.log"))
    except RuntimeError as e:
        home.remove()
        sys.exit("bench_registry: the program must be a test build (-DVORMIX_TEST_BUILD=ON) "
                 "so that WebDriver can drive it: %s" % e)
    try:
        palette = "return location.href.startsWith(%s);" % json.dumps(APP + "palette.html")
        if not poll(lambda: driver.find_window(palette), timeout=30):
            raise RuntimeError("the palette's page did not load")
        for name, message in (
                ("sync  log_frontend", {"cmd": "log_frontend", "args": {"content": "oauth-window  - success"}}),
                ("async get_vormix_pid", {"cmd": "get_vormix_pid"})):
            per_call = driver.execute_async(RUN, [message, GROUPS, PER_GROUP])
            per_call.sort()
            print("%-22s median %.3f ms  p90 %.3f ms  (%d calls)" % (
                name, statistics.median(per_call), per_call[int(len(per_call) * 0.9)], GROUPS * PER_GROUP))
    finally:
        driver.close()
        home.remove()


if __name__ == "__main__":
    xserver.ensure_display()
    main()
