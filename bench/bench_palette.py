#!/usr/bin/env python3
"""Palette figures in the real palette page: with 100, 1,000 and 10,000
desktop entries (VORMIX_BENCH_ENTRIES, a list such as "1000"; one program
start each), 200 apps, 2,000 actions and 100 aliases stored, the time from a typed
character (a new palette input) to the settled suggestion list: every
listed extension has answered and the `mdfind` child has ended, its rows
merged (the last change of the rows, see TIMED_INPUT). Also the time of
one `mdfind` run over the entries, and the same
filtering by rofi (`rofi -dmenu -filter ... -dump` over the same names, its
start included) when rofi is installed, as a ratio; and the growth of the
typed character's median from one size to the next, which should not exceed
the growth of the entries.

    bench_palette.py <build dir> [inputs]

Runs inside a private X server (scripts/with-x) with a fresh HOME; prints
figures, asserts nothing."""
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path[:0] = [os.path.join(REPO, "tests"), os.path.join(REPO, "tests", "e2e")]
from harness.app import sqlite_rows, with_session_bus  # noqa: E402
from harness.fresh_user import FreshUser  # noqa: E402
from harness.pages import PALETTE_PAGE, switch_to_page  # noqa: E402
from harness.processes import Processes, wait_until  # noqa: E402
from harness.webdriver import launch  # noqa: E402
from scenarios_extensions import STORES  # noqa: E402

APPS, ACTIONS, ALIASES = 200, 2000, 100
SIZES = [int(n) for n in os.environ.get("VORMIX_BENCH_ENTRIES", "100,1000,10000").split(",")]
MDFIND_RUNS = 30
WORDS = ["bench app 0042", "notes", "deploy the release", "2+2*3", "left half", "firefox"]

# One new input, then the time until the list settles: the last change of
# the rows for it (no other change follows within QUIET ms once the search
# child's end was delivered to the page), or that end itself when later;
# the time until that list is painted, and until the first change of the
# rows after the input is painted (a task queued from the next animation
# frame runs once that frame is painted). The last change, not the first
# after the child's end: the finder may merge its cached rows after the
# search has ended, and its search rows after those. Also the time until
# the rows first change, before any paint: the page's own part of the first
# rows painted.
QUIET = 150
TIMED_INPUT = STORES + """
const [text, quiet, done] = arguments;
paletteStores().then(({palette, suggestions}) => {
  let changed = null, ended = null, first = null, last = null, lastPainted = null, timer = null;
  const start = performance.now();
  const afterPaint = (then) => requestAnimationFrame(() => setTimeout(then, 0));
  const finish = () => {
    stop();
    window.removeEventListener('ipc:event', onDelivery);
    const settled = Math.max(ended, last ?? 0) - start;
    const report = () => done({settled, painted: Math.max(lastPainted ?? 0, ended) - start, first, changed});
    if (first === null) afterPaint(() => { first = -1; report(); }); else if (first === -1) afterPaint(report); else report();
  };
  const waitQuiet = () => {
    if (ended === null) return;
    clearTimeout(timer);
    timer = setTimeout(finish, quiet);
  };
  const onDelivery = (event) => {
    let delivery;
    try { delivery = JSON.parse(event.detail); } catch (e) { return; }
    if (delivery?.payload?.event !== 'Terminated') return;
    ended = performance.now();
    waitQuiet();
  };
  window.addEventListener('ipc:event', onDelivery);
  const stop = suggestions.listen(() => {
    const now = performance.now();
    last = now;
    if (changed === null) changed = now - start;
    afterPaint(() => { if (last === now) lastPainted = performance.now(); });
    if (first === null) { first = -1; afterPaint(() => { first = performance.now() - start; }); }
    waitQuiet();
  });
  palette.setKey('input', text);
}).catch((e) => done(String(e)));
"""


def name_of(i):
    return f"Bench App {i:04d}"


def write_entries(app, entries):
    folder = os.path.join(app.data_home, "applications")
    os.makedirs(folder, exist_ok=True)
    for i in range(entries):
        with open(os.path.join(folder, f"bench-app-{i:04d}.desktop"), "w") as out:
            out.write(f"[Desktop Entry]\nType=Application\nName={name_of(i)}\nExec=true\nIcon=bench-app\n")
    # Installed some time ago, as a user's applications are.
    past = time.time() - 3600
    os.utime(folder, (past, past))


def fill_database(path):
    statements = ["BEGIN;"]
    statements += [f"INSERT INTO apps (id, title, directive) VALUES ({i}, 'Bench App Title {i}', 'bench{i:03d}');"
                   for i in range(1, APPS + 1)]
    statements += [f"INSERT INTO actions (vector, description, base_url, app_id, position) VALUES "
                   f"('act{i:04d}', 'Bench action {i} of the release', 'https://example.org', {1 + i % APPS}, {i % 7});"
                   for i in range(ACTIONS)]
    statements += [f"INSERT INTO aliases (public_id, handle, command, user_id) VALUES "
                   f"('als_bench{i:03d}', 'bench-alias-{i}', 'bench001 act0001', 1);" for i in range(ALIASES)]
    statements.append("COMMIT;")
    subprocess.run(["sqlite3", path], input="\n".join(statements), text=True, check=True, timeout=60)


def typed_inputs():
    """The successive inputs of typing each word character by character
    (an input that trims to the previous one starts nothing, so it is left out)."""
    inputs = []
    for word in WORDS:
        for end in range(1, len(word) + 1):
            text = word[:end].strip()
            if text and (not inputs or inputs[-1] != text):
                inputs.append(text)
    return inputs


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def mdfind_ms(build, app):
    argv = [os.path.join(build, "src", "mdfind"), "bench app", "kind:application", "-attr", "kMDItemDisplayName",
            "-attr", "kMDItemContentType", "-onlyin", "/Applications"]
    times = []
    for _ in range(MDFIND_RUNS):
        start = time.perf_counter()
        out = subprocess.run(argv, capture_output=True, text=True, env=dict(app.env), timeout=30)
        times.append((time.perf_counter() - start) * 1000)
    lines = len(out.stdout.splitlines())
    return statistics.median(times), lines


def rofi_ms(app, entries):
    rofi = shutil.which("rofi")
    if not rofi:
        return None
    names = "\n".join(name_of(i) for i in range(entries)) + "\n"
    times = []
    for _ in range(MDFIND_RUNS):
        start = time.perf_counter()
        subprocess.run([rofi, "-dmenu", "-filter", "bench app", "-dump"], input=names, capture_output=True,
                       text=True, env=dict(app.env), timeout=30)
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)

# The floor of the first rows painted: the same wait for a painted frame
# after a change of one small element of the same page, made as the script
# runs, like the input above. Whatever a change costs, the page cannot show
# it sooner than this.
ONE_NODE_PAINTED = """
const [done] = arguments;
const afterPaint = (then) => requestAnimationFrame(() => setTimeout(then, 0));
const node = document.getElementById('bench-one-node') || document.body.appendChild(Object.assign(
  document.createElement('div'), {id: 'bench-one-node'}));
node.style.cssText = 'position:fixed;left:0;top:0;width:8px;height:8px;pointer-events:none';
const start = performance.now();
node.style.background = node.style.background === 'red' ? 'blue' : 'red';
afterPaint(() => done(performance.now() - start));
"""


def one_node_painted_ms(driver, runs):
    """Median ms from a one-element change to its painted frame."""
    samples = []
    for _ in range(runs):
        samples.append(driver.execute_async(ONE_NODE_PAINTED))
        time.sleep(0.05)
    driver.execute("const n = document.getElementById('bench-one-node'); if (n) n.remove();")
    return statistics.median(samples)


def measure(build, program, entries):
    """(median, 95th percentile) of the typed character with `entries`
    desktop entries, printing its figures; None when the page cannot be
    measured."""
    app = FreshUser(prefix="vormix-e2e-")
    processes = Processes()
    try:
        write_entries(app, entries)
        driver = launch(program, start=lambda argv: processes.start("webdriver", with_session_bus(argv),
                                                                   env=dict(app.env), cwd=REPO))
        switch_to_page(driver, PALETTE_PAGE, 60, "the palette page")
        wait_until(lambda: driver.execute("return window.ROOT_URL || null;"), 60, "the palette page to start")
        if driver.execute_async(STORES + "const d = arguments[0]; paletteStores().then((s) => "
                                "d(Boolean(s.palette && s.suggestions)));") is not True:
            print("palette: skipped (the palette's stores are not among the page's modules)")
            return None
        wait_until(lambda: sqlite_rows(app.cache_database, "SELECT count(*) AS n FROM desktop_apps")[0]["n"] >= entries,
                   180, "the application cache to hold the entries")
        fill_database(app.database)

        inputs = typed_inputs()
        for text in inputs[:5]:  # warm-up: first reads, first icons
            driver.execute_async(TIMED_INPUT, [text, QUIET])
        samples = []
        for text in inputs:
            took = driver.execute_async(TIMED_INPUT, [text, QUIET])
            assert isinstance(took, dict), took
            samples.append(took)
        driver.execute_async(TIMED_INPUT, ["reset", QUIET])
        settled = [s["settled"] for s in samples]
        painted = [s["painted"] for s in samples]
        first = [s["first"] for s in samples if s["first"] is not None and s["first"] >= 0]
        median, p95 = statistics.median(settled), percentile(settled, 95)
        print(f"palette with {entries} entries: {len(samples)} inputs, typed character to settled list: median "
              f"{median:.1f} ms, 95th percentile {p95:.1f} ms (targets 25 ms and 50 ms); to the settled list painted: "
              f"median {statistics.median(painted):.1f} ms, 95th percentile {percentile(painted, 95):.1f} ms; "
              f"to the first rows painted: median {statistics.median(first):.1f} ms, 95th percentile "
              f"{percentile(first, 95):.1f} ms (target 16 ms)")
        changed = [s["changed"] for s in samples if s["changed"] is not None]
        floor = one_node_painted_ms(driver, len(samples))
        print(f"  of it the page's own part, to the rows' first change: median {statistics.median(changed):.1f} ms; "
              f"floor: one element changed to painted in the same page: median {floor:.1f} ms; first rows painted "
              f"/ floor = {statistics.median(first) / floor:.2f}")
        md, lines = mdfind_ms(build, app)
        print(f"mdfind over {entries} entries ({lines} lines): median {md:.1f} ms (target 10 ms)")
        rofi = rofi_ms(app, entries)
        if rofi is None:
            print("rofi: not installed, no ratio")
        else:
            print(f"rofi -dmenu -filter over {entries} names (its start included): median {rofi:.1f} ms; "
                  f"palette median / rofi = {median / rofi:.2f}, mdfind / rofi = {md / rofi:.2f}")
        driver.end_session()
        return median, p95
    finally:
        processes.stop_all()
        app.remove()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "build"))
    program = os.path.join(build, "src", "vormix")
    driver_binary = shutil.which("WebKitWebDriver")
    if not os.access(program, os.X_OK) or not driver_binary:
        print("palette: skipped (needs a test build of src/vormix and WebKitWebDriver)")
        return 0
    previous = None
    for entries in SIZES:
        figures = measure(build, program, entries)
        if figures is None:
            return 0
        if previous is not None:
            print(f"palette growth from {previous[0]} to {entries} entries: median {figures[0] / previous[1]:.2f}x, "
                  f"for {entries / previous[0]:.0f}x the entries")
        previous = (entries, figures[0])
    return 0


if __name__ == "__main__":
    sys.exit(main())
