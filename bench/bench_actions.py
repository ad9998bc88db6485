"""Action requests: the time from `invoke` to `$response` holding the reply,
in the real palette page through the real HTTP bridge, for a local stand-in
action answering 1 KB and 1 MB of JSON; beside it the HTTP bridge's own
three calls alone, one bridge call that does nothing (the fixed cost of a
call), and the same request made with curl in the same run, with the headers
the bridge sends. Prints the median and 95th percentile of each and the
ratio of the medians; curl also with --compressed, which asks for a
compressed answer as a browser does (the stand-in then compresses a large
body, which costs it more than the transfer). Run by bench/actions.sh inside
the end-to-end setting (tests/e2e/run with VORMIX_E2E_SCENARIOS naming this
file)."""

import statistics
import subprocess
import time

from harness import standin
from harness.pages import PALETTE_PAGE, switch_to_page
from harness.processes import wait_until
from harness.run_context import Skip
from harness.app import sqlite_rows
from scenarios_actions import ACTION_MODULES, PROBE
from scenarios_pages import START_TIMEOUT, sign_in_main_page, signed_up_user

RUNS = 40
WARM_UP = 3
SIZES = (1024, 1024 * 1024)

# Runs the command `runs` times; answers each run's milliseconds from the
# call of invoke to its end, by which $response holds the reply.
TIME_INVOKE = ACTION_MODULES + """
const [input, runs, done] = arguments;
actionModules().then(async (m) => {
  const times = [];
  for (let i = 0; i < runs; i++) {
    m.response.setKey('data', null);
    const started = performance.now();
    await m.invoke(new m.Command({input}));
    times.push(performance.now() - started);
    if (m.response.get().data === null) return done({error: 'no reply in $response'});
  }
  done({times});
}).catch((error) => done({error: String(error)}));
"""


# The HTTP bridge alone, through the pages' DOM-event protocol: `runs`
# times one call that does nothing (the fixed cost of any call), then `runs`
# times the three calls of a request (fetch, fetch_send, fetch_read_body
# until done) with the action's headers; milliseconds of each.
TIME_BRIDGE = """
const [url, headers, runs, done] = arguments;
let next = 2000000;
function call(service, cmd, args) {
  const id = next++;
  return new Promise((resolve, reject) => {
    function onReply(event) {
      const detail = event.detail;
      const cut = detail.indexOf('\\n');
      if (Number(detail.slice(0, cut)) !== id) return;
      window.removeEventListener('ipc:reply', onReply);
      const end = detail.indexOf('\\n', cut + 1);
      const answer = JSON.parse(end < 0 ? detail.slice(cut + 1) : detail.slice(cut + 1, end));
      if (answer.ok !== true) return reject(new Error(JSON.stringify(answer.value)));
      if (answer.text === true) answer.value.text = detail.slice(end + 1);
      resolve(answer.value);
    }
    window.addEventListener('ipc:reply', onReply);
    window.dispatchEvent(new CustomEvent('ipc:request', {detail: id + '\\n' + JSON.stringify({service, cmd, args})}));
  });
}
(async () => {
  const idle = [], fetches = [];
  for (let i = 0; i < runs; i++) {
    const started = performance.now();
    await call('http', 'fetch_cancel', {rid: 0});
    idle.push(performance.now() - started);
  }
  for (let i = 0; i < runs; i++) {
    const started = performance.now();
    const rid = await call('http', 'fetch', {method: 'GET', url, headers, data: null});
    await call('http', 'fetch_send', {rid});
    let length = 0;
    for (;;) {
      const piece = await call('http', 'fetch_read_body', {rid});
      length += typeof piece.text === 'string' ? piece.text.length : piece.data.length;
      if (piece.done !== false) break;
    }
    fetches.push(performance.now() - started);
    if (length === 0) return done({error: 'an empty body'});
  }
  done({idle, fetches});
})().catch((error) => done({error: String(error)}));
"""


def curl_times(url, token, runs, compressed=False):
    """Milliseconds of `runs` curl requests: the transfer curl reports, and
    the whole curl process. Each sends the headers the HTTP bridge sends for
    the action (which asks for no compressed answer); `compressed` asks for
    one, as a browser does, which the stand-in then compresses."""
    transfer, process = [], []
    request = ["curl", "-s", "-o", "/dev/null", *(["--compressed"] if compressed else []),
               "-H", "Accept: application/json", "-H", "Content-Type: application/json",
               "-H", f"Authorization: Bearer {token}", "-H", f"X-Token-Auth: Bearer {token}", url]
    for _ in range(runs):
        out = subprocess.run([*request, "-w", "%{time_total}"], capture_output=True, text=True, check=True)
        transfer.append(float(out.stdout) * 1000)
    for _ in range(runs):
        started = time.perf_counter()
        subprocess.run(request, check=True)
        process.append((time.perf_counter() - started) * 1000)
    return transfer, process


def figures(times):
    ordered = sorted(times)
    return statistics.median(ordered), ordered[min(len(ordered) - 1, int(len(ordered) * 0.95))]


def invoke_to_response(run):
    """The benchmark itself, as an end-to-end scenario."""
    email, token, bundle = signed_up_user(run, "bench")
    driver = run.start_webdriver_session()
    sign_in_main_page(driver, email, token)
    driver.execute("document.querySelector('aside button[title=\"Reload\"]').click();")
    wait_until(lambda: len(sqlite_rows(run.app.database, "SELECT id FROM action_response_parsers")) == 2,
               START_TIMEOUT, "the bundle in database.sqlite")
    switch_to_page(driver, PALETTE_PAGE, START_TIMEOUT, "the palette page")
    probe = wait_until(lambda: (lambda p: p if p.get("credentials") == 4 or "error" in p else None)(
        driver.execute_async(PROBE)), START_TIMEOUT, "the palette page to hold the user")
    if not probe.get("invoke") or not probe.get("Command") or not probe.get("response"):
        raise Skip(f"no page module reaches invoke, Command and $response yet ({probe})")
    mock_token = next(m["token"] for m in bundle["authentication_methods"] if m["kind"] == "token")
    print(f"  invoke -> $response against curl, {RUNS} runs each (milliseconds)")
    for size in SIZES:
        line = f"vormix_mock large --bytes {size}"
        warm = driver.execute_async(TIME_INVOKE, [line, WARM_UP])
        assert "error" not in warm, warm["error"]
        timed = driver.execute_async(TIME_INVOKE, [line, RUNS])
        assert "error" not in timed, timed["error"]
        transfer, process = curl_times(f"{standin.BASE}/mock/large?bytes={size}", mock_token, RUNS)
        page_median, page_p95 = figures(timed["times"])
        transfer_median, transfer_p95 = figures(transfer)
        process_median, process_p95 = figures(process)
        print(f"  {size:>8} B  invoke median {page_median:8.2f}  p95 {page_p95:8.2f}")
        print(f"  {size:>8} B  curl transfer median {transfer_median:8.2f}  p95 {transfer_p95:8.2f}"
              f"  ratio {page_median / transfer_median:6.2f}")
        print(f"  {size:>8} B  curl process median {process_median:8.2f}  p95 {process_p95:8.2f}"
              f"  ratio {page_median / process_median:6.2f}")
        headers = {"Accept": "application/json", "Content-Type": "application/json",
                   "Authorization": f"Bearer {mock_token}", "X-Token-Auth": f"Bearer {mock_token}"}
        # The origin the bridge admits for the stand-in (the actions' own).
        bridge = driver.execute_async(TIME_BRIDGE, [f"http://localhost:{standin.PORT}/mock/large?bytes={size}",
                                                    headers, RUNS])
        assert "error" not in bridge, bridge["error"]
        bridge_median, bridge_p95 = figures(bridge["fetches"])
        idle_median, idle_p95 = figures(bridge["idle"])
        print(f"  {size:>8} B  bridge request alone median {bridge_median:8.2f}  p95 {bridge_p95:8.2f}"
              f"  (one call that does nothing: median {idle_median:6.2f}  p95 {idle_p95:6.2f})")
        transfer, process = curl_times(f"{standin.BASE}/mock/large?bytes={size}", mock_token, RUNS, compressed=True)
        transfer_median, _ = figures(transfer)
        process_median, process_p95 = figures(process)
        print(f"  {size:>8} B  curl --compressed transfer median {transfer_median:8.2f}, process median "
              f"{process_median:8.2f}  p95 {process_p95:8.2f}  ratio {page_median / process_median:6.2f}")


SCENARIOS = [invoke_to_response]
