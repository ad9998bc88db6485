"""The bundle's growth table: the main window's Reload (the bundle fetched
from the account-service stand-in and stored in database.sqlite) with 100,
1,000 and 10,000 actions and as many shortcuts in the user's bundle, beside
its floor in the same run: curl fetching the same bundle. For each size the
median time from the click to the end of the reload (the button's spinner
stops), and the growth from the size before, which should not exceed the
growth of the records. Run by bench/bundle_growth.sh inside the end-to-end
setting (tests/e2e/run with VORMIX_E2E_SCENARIOS naming this file)."""

import http.client
import json
import statistics
import subprocess
import time

from harness import standin
from harness.app import sqlite_rows
from harness.processes import wait_until
from scenarios_pages import START_TIMEOUT, sign_in_main_page, signed_up_user

SIZES = (100, 1000, 10000)
RUNS = 3
MODIFIERS = ["CommandOrControl+Alt", "CommandOrControl+Shift", "Alt+Shift", "CommandOrControl+Alt+Shift"]
KEYS = [f"F{i}" for i in range(1, 13)] + [chr(c) for c in range(ord("A"), ord("Z") + 1)]

# Clicks Reload; once the spinner stops, window.__benchReload holds the
# milliseconds from the click. (A large bundle takes longer than a script
# may wait, so the bench polls for the answer.)
START_RELOAD = """
window.__benchReload = null;
const button = document.querySelector('aside button[title="Reload"]');
const icon = button.querySelector('[data-test="refresh-icon"]');
let spun = false;
const started = performance.now();
const observer = new MutationObserver(() => {
  const spinning = icon.classList.contains('animate-spin-reverse');
  if (spinning) spun = true;
  if (spun && !spinning) {
    observer.disconnect();
    window.__benchReload = {took: performance.now() - started, failed: icon.dataset.failed === 'true'};
  }
});
observer.observe(icon, {attributes: true});
button.click();
"""
RELOAD_LIMIT = 900  # seconds


def timed_reload(driver):
    driver.execute(START_RELOAD)
    return wait_until(lambda: driver.execute("return window.__benchReload;"), RELOAD_LIMIT, "the reload to end")


def add_records(token, app_id, start, end):
    """Actions and shortcuts start..end-1 of the user, over one connection."""
    connection = http.client.HTTPConnection("127.0.0.1", standin.PORT, timeout=30)
    headers = {"Content-Type": "application/json", "Authorization": f"Bearer {token}"}
    for i in range(start, end):
        action = {"vector": f"bench{i:05d}", "kind": "get", "description": f"Bench action {i}",
                  "base_url": f"http://localhost:{standin.PORT}/mock/status", "format": "json", "app_id": app_id, "position": i}
        keys = f"{MODIFIERS[i % len(MODIFIERS)]}+{KEYS[(i // len(MODIFIERS)) % len(KEYS)]}"
        shortcut = {"title": f"Bench shortcut {i}", "kind": "app", "keys": keys, "target": f"bench{i:05d}",
                    "platform": "linux"}
        for table, record in (("actions", action), ("shortcuts", shortcut)):
            connection.request("POST", f"/api/v1/{table}", body=json.dumps(record), headers=headers)
            response = connection.getresponse()
            response.read()
            assert response.status == 201, (table, response.status)
    connection.close()


def curl_bundle_ms(token):
    times = []
    for _ in range(RUNS):
        out = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{time_total}", "--compressed",
                              "-H", f"Authorization: Bearer {token}", f"{standin.BASE}/api/v1/users/bundle"],
                             capture_output=True, text=True, check=True, timeout=60)
        times.append(float(out.stdout) * 1000)
    return statistics.median(times)


def bundle_reload(run):
    email, token, bundle = signed_up_user(run, "bundle")
    app_id = bundle["apps"][0]["id"]
    driver = run.start_webdriver_session()
    sign_in_main_page(driver, email, token)
    demo_actions = len(bundle["actions"])
    print(f"  Reload with N actions and N shortcuts (besides {demo_actions} demo actions) "
          "(milliseconds)")
    previous = None
    added = 0
    for size in SIZES:
        started = time.monotonic()
        add_records(token, app_id, added, size)
        added = size
        setup = time.monotonic() - started
        times = []
        for _ in range(RUNS if size < 10000 else 1):  # the largest takes long enough once
            result = timed_reload(driver)
            assert not result["failed"], "the reload failed"
            times.append(result["took"])
        stored = sqlite_rows(run.app.database, "SELECT count(*) AS n FROM actions")[0]["n"]
        assert stored == size + demo_actions, (stored, size)
        wait_until(lambda: sqlite_rows(run.app.database, "SELECT count(*) AS n FROM shortcuts")[0]["n"] >= size,
                   START_TIMEOUT, f"{size} shortcuts in database.sqlite")
        floor = curl_bundle_ms(token)
        median = statistics.median(times)
        growth = "" if previous is None else \
            f"; growth {median / previous[1]:.2f}x for {size / previous[0]:.0f}x the records"
        print(f"  {size:>6} actions and shortcuts: reload median {median:8.1f} (range {min(times):.1f}-"
              f"{max(times):.1f}, {len(times)} runs); floor curl of the bundle {floor:7.1f}, ratio {median / floor:6.2f}{growth}"
              f" (records added in {setup:.0f} s)")
        previous = (size, median)


SCENARIOS = [bundle_reload]
