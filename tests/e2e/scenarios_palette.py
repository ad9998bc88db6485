"""End-to-end scenarios of the palette window as a user drives it: real
keys through the X server (XTest), what the X server shows (screenshots,
map state, the active window, the clipboard) and what the account-service
stand-in received. Each view's screenshot is kept in the scenario's
evidence folder, pass or fail."""

import json
import os
import subprocess
import time
import urllib.parse

from harness import keyboard, standin, xwindows
from harness.app import sqlite_rows
from harness.pages import MAIN_PAGE, PALETTE_PAGE, ipc, switch_to_page
from harness.processes import wait_until
from harness.run_context import Skip
from scenarios_pages import sign_in_main_page, signed_up_user

START_TIMEOUT = 60  # seconds; a bound on waiting, never a speed claim
PALETTE_TITLE = "^Vormix - Palette$"
MAIN_TITLE = "^Vormix$"
DEMO_ACTION_SUBTITLE = "Vormix Mock Command"  # the demo app's actions, apart from a web search of their names
STATUS_KIND_LIFETIME = 7.5  # seconds an answer's status icon stays in the input bar

ROWS = """
return [...document.querySelectorAll('.suggestion-row')].map((row) => ({
  title: row.querySelector('.suggestion-title')?.textContent ?? '',
  subtitle: row.querySelector('.suggestion-subtitle')?.textContent ?? null,
  selected: row.dataset.selected === 'true',
}));
"""
FIELD_TEXT = "return document.querySelector('.command-input input')?.value ?? null;"
FIELD_FOCUSED = ("const f = document.querySelector('.command-input input');"
                 "return !!f && document.activeElement === f && document.hasFocus();")


def palette_window():
    found = wait_until(lambda: xwindows.find_windows(PALETTE_TITLE), START_TIMEOUT, "the palette window")
    return found[0]


def shown_main_windows():
    """The shown main window: the tray's icon and menu carry the title too,
    the main window alone is at least 800 px wide."""
    shown = [xwindows.window_info(w) | {"id": w} for w in xwindows.find_windows(MAIN_TITLE)]
    return [info["id"] for info in shown if info.get("map_state") == "IsViewable" and info.get("width", 0) >= 800]


def onboarding_drawn(pixels):
    """The light grey ground around the white panel, and dark text on it."""
    dark = sum(1 for i in range(0, len(pixels.rgb), 3 * 7) if max(pixels.rgb[i:i + 3]) <= 160)
    return pixels.pixel(6, 6) == (244, 244, 245) and dark > 40


LAST_SHOT = {}  # the last kept screenshot of each scenario


def keep_screenshot(run, name, drawn=None):
    """The palette as the screen shows it once it is drawn (by default: its
    top bar) and no longer shows the previous view, kept as evidence; its
    pixels. The page paints a moment after its document changed."""
    drawn = drawn or bar_drawn
    previous = LAST_SHOT.get(run.name)

    below_bar = 70 * 720 * 3  # the caret blinks in the top bar; a new view shows below it

    def fresh():
        pixels = xwindows.window_pixels(palette_window())
        changed = previous is None or pixels.rgb[below_bar:] != previous.rgb[below_bar:]
        return pixels if drawn(pixels) and changed else None
    pixels = wait_until(fresh, START_TIMEOUT, f"the palette to be drawn for {name}")
    LAST_SHOT[run.name] = pixels
    with open(os.path.join(run.evidence, f"{name}.png"), "wb") as out:
        out.write(pixels.png())
    return pixels


def assert_bar_drawn(pixels, what):
    """The top bar (64 px) holds a light ground and darker marks (the logo,
    the text): neither blank, nor black, nor one flat colour."""
    bar = [pixels.pixel(x, y) for y in range(4, 60) for x in range(4, pixels.width - 4)]
    light = sum(1 for p in bar if min(p) >= 235)
    marks = sum(1 for p in bar if max(p) <= 200)
    assert light > len(bar) * 0.6, f"{what}: the top bar is not light ({light} of {len(bar)} pixels)"
    assert marks > 40, f"{what}: the top bar shows no logo or text ({marks} darker pixels)"


def rows(driver):
    return driver.execute(ROWS)


def wait_for_rows(driver, predicate, what):
    return wait_until(lambda: (lambda r: r if predicate(r) else None)(rows(driver)), START_TIMEOUT, what)


def palette_hash(driver):
    return driver.execute("return location.hash;")


def wait_for_hash(driver, wanted, what):
    wait_until(lambda: palette_hash(driver) in wanted, START_TIMEOUT, what)


def clipboard_text(run):
    reader = os.path.join(run.build, "tests", "platform", "desktop", "desktop_clipboard_reader")
    # Built with the tests: a missing reader is a broken build, not a reason to pass.
    assert os.access(reader, os.X_OK), f"{reader} is not built"
    out = subprocess.run([reader], capture_output=True, text=True, timeout=20)
    return out.stdout if out.returncode == 0 else None


def select_row(driver, title, subtitle=None):
    """ArrowDown until the row titled `title` (and `subtitle`, where rows of
    one title differ by it, as an action and the web search for its name)
    is selected, as a user would; the extensions may still be adding rows
    meanwhile. The selection stays on the row selected, wherever later rows
    move it."""
    def wanted(row):
        return row["title"] == title and (subtitle is None or row["subtitle"] == subtitle)
    wait_for_rows(driver, lambda r: any(wanted(row) for row in r), f"the row {title!r} {subtitle or ''}")
    for _ in range(60):
        listed = rows(driver)
        if any(row["selected"] and wanted(row) for row in listed):
            return
        before = [i for i, row in enumerate(listed) if row["selected"]]
        keyboard.press("Down")
        wait_until(lambda: [i for i, row in enumerate(rows(driver)) if row["selected"]] != before or
                   len(rows(driver)) <= 1, START_TIMEOUT, "ArrowDown to move the selection")
    raise AssertionError(f"ArrowDown never reached the row {title!r} {subtitle or ''}: {rows(driver)}")


def window_position(window):
    info = xwindows.window_info(window)
    return info["x"], info["y"]


def drag_window(window, at, by):
    """A real drag with the first button: pressed at `at` (x, y inside the
    window), then, once the window manager holds the move, moved by `by`
    (dx, dy) in steps and released where the window stays put. Answers the
    window's displacement."""
    x0, y0 = window_position(window)
    start = (x0 + at[0], y0 + at[1])
    keyboard.pointer("mousemove", "--sync", *start, "mousedown", "1")
    seen = []

    def held():
        """The window manager takes the move over a moment after the press,
        from where the pointer is then (the start, or one pixel right of
        it); from then on the window follows a one-pixel wiggle."""
        seen.append(None)
        keyboard.pointer("mousemove", "--sync", start[0] + len(seen) % 2, start[1])
        time.sleep(0.05)  # the window manager's turn to follow
        return window_position(window) != (x0, y0)

    def settled(point):
        keyboard.pointer("mousemove", "--sync", *point)
        time.sleep(0.05)
        seen.append(window_position(window))
        return len(seen) >= 3 and seen[-3:] == [seen[-1]] * 3
    try:
        wait_until(held, START_TIMEOUT, "the window manager to take the move over")
        for step in range(1, 9):
            keyboard.pointer("mousemove", "--sync", start[0] + by[0] * step // 8, start[1] + by[1] * step // 8)
        end = (start[0] + by[0], start[1] + by[1])
        seen.clear()
        wait_until(lambda: settled(end), START_TIMEOUT, "the window to stay put")
    finally:
        keyboard.pointer("mouseup", "1")
    x, y = seen[-1]
    return x - x0, y - y0


def assert_dragged_by(window, at, by, what):
    """Dragging the palette at `at` by `by` moves it by `by` (one pixel less
    sideways when the move was taken over one pixel right of the press)."""
    moved = drag_window(window, at, by)
    assert moved in (by, (by[0] - 1, by[1])), f"{what}: the palette moved by {moved}, not {by}"


SELECTED_ROW_BOX = """
const row = document.querySelector('.suggestion-row[data-selected="true"]');
if (!row) return null;
const r = row.getBoundingClientRect();
return {top: r.top, bottom: r.bottom, height: innerHeight};
"""
BAR_HEIGHT, BOTTOM_BAR_HEIGHT = 64, 40


def boxes_drawn(driver, css, colour, row_of):
    """A predicate on the palette's pixels: every element that `css` finds
    shows `colour` along the pixel row `row_of(top, height)` of its box (the
    view that stood there before shows other colours there)."""
    boxes = driver.execute(f"return [...document.querySelectorAll({json.dumps(css)})]"
                           ".map((f) => { const r = f.getBoundingClientRect();"
                           " return [r.left, r.top, r.width, r.height].map(Math.round); });")
    assert boxes, f"the view shows no {css}"

    def drawn(pixels):
        for left, top, width, height in boxes:
            line = [pixels.pixel(x, row_of(top, height)) for x in range(left + 6, left + width - 6)]
            if sum(1 for p in line if is_colour(p, colour)) < len(line) * 0.8:
                return False
        return bar_drawn(pixels)
    return drawn


def fields_drawn(driver):
    """The form's fields drawn with their light grey fill (the list that
    stood there before is white, with grey only in its small icon boxes);
    the field with the focus is white inside its black border."""
    idle = boxes_drawn(driver, ".form-index input:not(:focus), .form-index textarea:not(:focus)", FIELD_FILL,
                       lambda top, h: top + h // 2)
    focused = boxes_drawn(driver, ".form-index :focus", (0, 0, 0), lambda top, h: top)
    return lambda pixels: idle(pixels) and focused(pixels)


def status_drawn(pixels):
    """The green of the success icon at the right end of the input bar."""
    green = sum(1 for x in range(660, 712) for y in range(12, 52)
                if (lambda p: p[1] > p[0] + 40 and p[1] > p[2] + 20)(pixels.pixel(x, y)))
    return green > 20 and bar_drawn(pixels)


FIELD_FILL = (243, 244, 246)  # the light grey of the fields and of the selected row
JSON_FILL = (249, 250, 251)  # the faint grey of the JSON box
CARD_BORDER = (228, 228, 231)


def is_colour(pixel, colour):
    return all(abs(a - b) <= 3 for a, b in zip(pixel, colour))


def is_fill(pixel):
    return is_colour(pixel, FIELD_FILL)


def selection_drawn(driver):
    """A predicate on the palette's pixels: the selected row's light grey
    shows at its place, right of its text (the other rows are white there)."""
    box = driver.execute(SELECTED_ROW_BOX)
    assert box, "no row is selected"
    middle = int((box["top"] + box["bottom"]) / 2)

    def drawn(pixels):
        line = [pixels.pixel(x, middle) for x in range(440, 660)]
        return sum(1 for p in line if is_fill(p)) > len(line) * 0.9 and bar_drawn(pixels)
    return drawn


def show_palette_from_main(driver):
    """What the palette shortcut does from the main window's page: show the
    palette and give it the focus, with no X event of the program's own."""
    switch_to_page(driver, MAIN_PAGE, START_TIMEOUT, "the main window's page")
    for command in ("show", "set_focus"):
        answer = ipc(driver, {"service": "window", "cmd": command, "args": {"label": "palette"}})
        assert answer.get("ok") is True, f"window.{command}: {answer}"
    switch_to_page(driver, PALETTE_PAGE, START_TIMEOUT, "the palette page")


def start_signed_in(run, name):
    """The program with a signed-in user whose bundle is in the local tables;
    the driver on the palette page, which shows its suggestion view."""
    email, token, _ = signed_up_user(run, name)
    driver = run.start_webdriver_session()
    sign_in_main_page(driver, email, token)
    clicked = driver.execute("const b = document.querySelector('aside button[title=\"Reload\"]');"
                             "if (!b) return false; b.click(); return true;")
    assert clicked, "no Reload button in the sidebar"
    wait_until(lambda: sqlite_rows(run.app.database, "SELECT count(*) AS n FROM parameters")[0]["n"] > 0,
               START_TIMEOUT, "the bundle's actions and parameters in database.sqlite")
    switch_to_page(driver, PALETTE_PAGE, START_TIMEOUT, "the palette page")
    wait_for_hash(driver, ("", "#/"), "the palette's suggestion view")
    if not driver.execute("return !!document.querySelector('.command-input input');"):
        wait_until(lambda: driver.execute("return !!document.querySelector('.command-input input');"),
                   START_TIMEOUT, "the palette's input bar")
    # The driver's own browsing context took the focus when the session began;
    # the user summons the palette.
    summon_palette(driver)
    return driver, token


def summon_palette(driver):
    """The palette shown as its shortcut shows it, with the focus in its
    input field, ready for typed keys."""
    show_palette_from_main(driver)
    window = palette_window()
    wait_until(lambda: xwindows.active_window() == window, START_TIMEOUT, "the palette to have the focus")
    wait_until(lambda: driver.execute(FIELD_FOCUSED), START_TIMEOUT, "the input field to have the focus")


def palette_keys_rows_and_escape(run):
    """Typed through the X server: "2+2" offers the calculator row 4, Enter
    copies it to the clipboard and empties the field; with n rows ArrowUp
    from nothing selects the row before the last; Escape with text clears,
    a second Escape unmaps the window; shown again from another window's
    focus, the palette and its field really have the keyboard."""
    driver, _ = start_signed_in(run, "palette-keys")
    shot = keep_screenshot(run, "suggestions-default")
    assert_bar_drawn(shot, "default suggestion view")
    assert driver.execute("return document.body.innerText.includes(\"What's on your mind today?\");")
    assert [r["title"] for r in rows(driver)] == ["Settings", "Shortcuts", "Apps"], rows(driver)

    keyboard.type_text("2+2")
    listed = wait_for_rows(driver, lambda r: any(row["title"] == "4" for row in r), "the calculator row")
    calculator = next(row for row in listed if row["title"] == "4")
    assert calculator["subtitle"] == "Calculator", calculator
    assert driver.execute(FIELD_TEXT) == "2+2"
    keep_screenshot(run, "suggestions-calculator")
    select_row(driver, "4")
    keyboard.press("Return")
    wait_until(lambda: clipboard_text(run) == "4", START_TIMEOUT, "4 on the X clipboard")
    assert driver.execute(FIELD_TEXT) == "", "Enter left text in the field"
    wait_for_rows(driver, lambda r: [row["title"] for row in r] == ["Settings", "Shortcuts", "Apps"],
                  "the initial suggestions after Enter")

    # ArrowUp from no selection: index n - 2; ArrowDown from the last: the first.
    keyboard.type_text("half")
    wait_for_rows(driver, lambda r: len(r) >= 4 and any(row["title"] == "half" for row in r), "the rows for 'half'")
    # The finders answer later than the tiler: wait until the list stops growing.
    settled = []
    wait_until(lambda: settled.append(len(rows(driver))) or settled[-3:] == [settled[-1]] * 3 and len(settled) >= 3,
               START_TIMEOUT, "the rows for 'half' to settle")
    n = len(rows(driver))
    keyboard.press("Up")
    picked = wait_until(lambda: [i for i, row in enumerate(rows(driver)) if row["selected"]], START_TIMEOUT,
                        "a selection")
    assert picked == [n - 2], f"ArrowUp from nothing selected row {picked} of {n}"
    keyboard.press(*["Down"] * (n - picked[0] - 1))
    wait_until(lambda: rows(driver)[-1]["selected"], START_TIMEOUT, "ArrowDown to the last row")
    keyboard.press("Down")
    wait_until(lambda: rows(driver)[0]["selected"], START_TIMEOUT, "ArrowDown from the last row to wrap")

    # Selecting past the visible rows scrolls the selected row into view,
    # between the input bar and the bottom bar.
    keyboard.press("ctrl+a")
    keyboard.type_text("window")
    settled = []
    wait_until(lambda: settled.append(len(rows(driver))) or len(settled) >= 3 and settled[-3:] == [settled[-1]] * 3,
               START_TIMEOUT, "the rows for 'window' to settle")
    n = len(rows(driver))
    # Where the last row stands with the view scrolled to its top.
    last_bottom = driver.execute("const r = [...document.querySelectorAll('.suggestion-row')].pop();"
                                 "return r.getBoundingClientRect().bottom +"
                                 " document.querySelector('[data-scroll-view]').scrollTop;")
    assert last_bottom > 424 - BOTTOM_BAR_HEIGHT, f"the {n} rows for 'window' fit the window: nothing to scroll"
    for _ in range(2 * n):
        if rows(driver)[-1]["selected"]:
            break
        before = [row["selected"] for row in rows(driver)]
        keyboard.press("Down")
        wait_until(lambda: [row["selected"] for row in rows(driver)] != before, START_TIMEOUT,
                   "ArrowDown to move the selection")
    assert rows(driver)[-1]["selected"], f"ArrowDown never reached the last row: {rows(driver)}"

    def in_view():
        box = driver.execute(SELECTED_ROW_BOX)
        return box if box["top"] >= BAR_HEIGHT and box["bottom"] <= box["height"] - BOTTOM_BAR_HEIGHT else None
    try:
        wait_until(in_view, START_TIMEOUT, "the last row to scroll into view")
    except AssertionError:
        raise AssertionError(f"the selected last row stays out of view: {driver.execute(SELECTED_ROW_BOX)}") from None
    keep_screenshot(run, "suggestions-scrolled", selection_drawn(driver))

    # The input bar moves the window, and the field keeps the keyboard.
    window = palette_window()
    assert_dragged_by(window, (30, 32), (-120, 90), "a drag on the input bar's logo")
    assert driver.execute(FIELD_FOCUSED), "the input field lost the focus to the drag"

    # Escape: with text it clears; then it hides the window.
    keyboard.press("Escape")
    wait_until(lambda: driver.execute(FIELD_TEXT) == "", START_TIMEOUT, "the first Escape to empty the field")
    assert xwindows.is_viewable(window), "the first Escape hid the palette"
    wait_for_rows(driver, lambda r: [row["title"] for row in r] == ["Settings", "Shortcuts", "Apps"],
                  "the initial suggestions after Escape")
    keyboard.press("Escape")
    wait_until(lambda: not xwindows.is_viewable(window), START_TIMEOUT, "the second Escape to hide the palette")

    # Another program has the focus; the palette is summoned as the shortcut does.
    other = run.start("xlogo", ["xlogo", "-geometry", "300x300+50+50"])[0]
    logo = wait_until(lambda: xwindows.find_windows("^xlogo$", True), START_TIMEOUT, "the xlogo window")[0]
    subprocess.run(["xdotool", "windowactivate", "--sync", str(logo)], timeout=20)
    wait_until(lambda: xwindows.active_window() == logo, START_TIMEOUT, "xlogo to have the focus")
    show_palette_from_main(driver)
    wait_until(lambda: xwindows.is_viewable(window), START_TIMEOUT, "the palette to be shown again")
    wait_until(lambda: xwindows.active_window() == window, START_TIMEOUT,
               "the palette to take the focus from xlogo")
    wait_until(lambda: driver.execute(FIELD_FOCUSED), START_TIMEOUT, "the input field to have the focus again")
    keyboard.type_text("left")
    listed = wait_for_rows(driver, lambda r: any(row["title"] == "Move window to left half" for row in r),
                           "the tiler row typed after the palette came back")
    # The row already answers "lef": the last key may still be on its way.
    try:
        wait_until(lambda: driver.execute(FIELD_TEXT) == "left", START_TIMEOUT, 'the field to hold "left"',
                   interval=0.05)
    except AssertionError:
        raise AssertionError(f'the field holds {driver.execute(FIELD_TEXT)!r} after "left" was typed') from None
    run.processes.stop(other)


VALIDATION_FAILED = "Unable to invoke the command: Validation failed."


def console_log(run):
    """The program's standard output so far, the pages' console among it
    (under WebDriver the program writes to the driver's log)."""
    text = ""
    for path in run.logs:
        with open(path, encoding="utf-8", errors="replace") as f:
            text += f.read()
    return text


def requests_to(path):
    """The requests the stand-in received for the demo action at `path`."""
    return [r for r in standin.requests() if r["path"] == path]


def palette_runs_a_demo_action_through_its_form(run):
    """A demo action with parameters: Enter on its row opens the form with
    the autofilled status, Ctrl+Enter sends it (the stand-in sees the query
    and the token), the answer shows as JSON, Escape goes back to the form
    and to the list, where the answer's status icon stands in the input bar.
    A statistics answer shows its cards."""
    driver, _ = start_signed_in(run, "palette-form")
    standin.clear_requests()

    keyboard.type_text("Answer with")
    select_row(driver, "Answer with a chosen status", DEMO_ACTION_SUBTITLE)
    keyboard.press("Return")
    wait_for_hash(driver, ("#/form/", "#/form"), "the parameter form")
    wait_until(lambda: driver.execute("return document.querySelectorAll('.form-index form .parameter').length;") == 2,
               START_TIMEOUT, "the form's two parameters")
    fields = driver.execute("return [...document.querySelectorAll('.form-index input, .form-index textarea')]"
                            ".map((f) => ({name: f.name, value: f.value, placeholder: f.placeholder}));")
    assert fields == [{"name": "status", "value": "200", "placeholder": "200"},
                      {"name": "message", "value": "", "placeholder": "Message"}], fields
    assert "Answer with a chosen status" in driver.execute("return document.querySelector('.top-bar').innerText;")
    # The first field has the focus: typed keys go into it. Emptied, the
    # required status refuses the send; filled again, the same keys send.
    wait_until(lambda: driver.execute("return document.activeElement?.id;") == "status", START_TIMEOUT,
               "the first field to have the focus")
    keyboard.press("ctrl+a", "BackSpace")
    wait_until(lambda: driver.execute("return document.querySelector('#status').value;") == "", START_TIMEOUT,
               "the status field emptied by the keys")
    refusals = console_log(run).count(VALIDATION_FAILED)
    keyboard.press("ctrl+Return")
    wait_until(lambda: console_log(run).count(VALIDATION_FAILED) > refusals, START_TIMEOUT,
               "the console to say the empty required field refused the send")
    assert palette_hash(driver) in ("#/form/", "#/form"), "a refused send left the form"
    assert not requests_to("/mock/status"), f"a refused send reached the stand-in: {requests_to('/mock/status')}"
    keyboard.type_text("200")
    wait_until(lambda: driver.execute("return document.querySelector('#status').value;") == "200", START_TIMEOUT,
               "200 typed into the status field")

    assert_bar_drawn(keep_screenshot(run, "form", fields_drawn(driver)), "form view")
    hint = driver.execute("return document.querySelector('.form-index kbd')?.innerText ?? null;")
    assert hint is not None and hint.split() == ["CTRL", "+", "ENTER"], f"the form's key cap reads {hint!r}"
    assert_dragged_by(palette_window(), (360, 32), (80, -60), "a drag on the form's top bar")

    # A real click into the message field, then real keys.
    info = xwindows.window_info(palette_window())
    box = driver.execute("const r = document.querySelector('#message').getBoundingClientRect();"
                         "return [r.left + r.width / 2, r.top + r.height / 2];")
    keyboard.click(int(info["x"] + box[0]), int(info["y"] + box[1]))
    wait_until(lambda: driver.execute("return document.activeElement?.id;") == "message", START_TIMEOUT,
               "the message field to have the focus")
    keyboard.type_text("hello palette")
    keyboard.press("Return")  # Enter in a field does nothing
    assert palette_hash(driver) in ("#/form/", "#/form"), "Enter in a field left the form"
    assert not requests_to("/mock/status"), f"Enter in a field sent the form: {requests_to('/mock/status')}"
    keyboard.press("ctrl+Return")
    wait_for_hash(driver, ("#/response/", "#/response"), "the response view")
    answered_at = time.monotonic()
    sent = wait_until(lambda: requests_to("/mock/status"), START_TIMEOUT, "the action's request at the stand-in")
    assert len(sent) == 1, f"the form was sent {len(sent)} times: {sent}"
    query = urllib.parse.parse_qs(sent[0]["query"])
    assert query.get("status") == ["200"] and query.get("message") == ["hello palette"], sent[0]
    assert sent[0]["headers"].get("authorization", "").startswith("Bearer "), sent[0]["headers"]

    shown = wait_until(lambda: driver.execute("return document.querySelector('.json-view pre')?.textContent;"),
                       START_TIMEOUT, "the answer's JSON")
    assert json.loads(shown), f"the JSON view shows {shown!r}"
    assert shown.startswith("{\n  "), f"the JSON is not indented by two blanks: {shown[:40]!r}"
    assert_bar_drawn(keep_screenshot(run, "response-json", boxes_drawn(driver, ".json-view", JSON_FILL,
                                                                   lambda top, h: top + 6)), "response view")

    # A real click on the copy button puts the data on the X clipboard as compact JSON.
    info = xwindows.window_info(palette_window())
    button = driver.execute("const r = document.querySelector('.json-view .copy-button').getBoundingClientRect();"
                            "return [r.left + r.width / 2, r.top + r.height / 2];")
    keyboard.click(int(info["x"] + button[0]), int(info["y"] + button[1]))
    compact = json.dumps(json.loads(shown), separators=(",", ":"), ensure_ascii=False)
    try:
        wait_until(lambda: clipboard_text(run) == compact, START_TIMEOUT, "the compact JSON on the X clipboard")
    except AssertionError:
        raise AssertionError(f"the clipboard holds {clipboard_text(run)!r}, not {compact!r}") from None

    keyboard.press("Escape")
    wait_for_hash(driver, ("#/form/", "#/form"), "Escape to go back to the form")
    keyboard.press("Escape")
    wait_for_hash(driver, ("", "#/"), "Escape to go back to the suggestion view")
    kind = driver.execute("return document.querySelector('.response-status')?.dataset.statusKind ?? null;")
    if time.monotonic() - answered_at < STATUS_KIND_LIFETIME - 1:
        assert kind == "success", f"the input bar shows status kind {kind!r}"
        keep_screenshot(run, "suggestions-with-status", status_drawn)

    # A statistics answer: cards with value and label.
    keyboard.type_text("Show demo statistics")
    select_row(driver, "Show demo statistics", DEMO_ACTION_SUBTITLE)
    keyboard.press("Return")
    wait_for_hash(driver, ("#/form/", "#/form"), "the statistics action's form")
    keyboard.press("ctrl+Return")
    wait_for_hash(driver, ("#/response/", "#/response"), "the statistics answer")
    cards = wait_until(lambda: driver.execute(
        "return [...document.querySelectorAll('.statistic-card')].map((c) => "
        "[c.querySelector('.statistic-value').textContent, c.querySelector('.statistic-label').textContent]);"),
        START_TIMEOUT, "the statistics cards")
    assert all(value.strip() and label.strip() for value, label in cards), cards
    keep_screenshot(run, "response-statistics", boxes_drawn(driver, ".statistic-card", CARD_BORDER,
                                                            lambda top, h: top))


def palette_onboarding_opens_main(run):
    """Signed out, the palette shows the onboarding view; Enter (with a
    modifier held) shows the main window and the palette stays."""
    driver = run.start_webdriver_session()
    switch_to_page(driver, PALETTE_PAGE, START_TIMEOUT, "the palette page")
    wait_until(lambda: driver.execute("return window.ROOT_URL || null;"), START_TIMEOUT, "the palette's start-up")
    # What the main window sends after a sign-out. The palette page listens
    # for it a moment after its start-up marker is set, so it is sent again
    # until the palette has taken it.
    signed_out = {"access_token": "", "id": -1, "display_name": "", "email": "", "authentication_credentials": []}

    def sign_out_taken():
        if palette_hash(driver) == "#/onboarding":
            return True
        answer = ipc(driver, {"service": "event", "cmd": "emit",
                              "args": {"event": "vormix://sync-user-state", "payload": signed_out}})
        assert answer.get("ok") is True, answer
        return False

    wait_until(sign_out_taken, START_TIMEOUT, "the onboarding view", interval=0.5)
    wait_until(lambda: driver.execute("return document.body.innerText.includes('Welcome to Vormix');"),
               START_TIMEOUT, "the welcome text")
    show_palette_from_main(driver)
    window = palette_window()
    wait_until(lambda: xwindows.active_window() == window, START_TIMEOUT, "the palette to have the focus")
    keep_screenshot(run, "onboarding", onboarding_drawn)
    assert not shown_main_windows(), "the main window is shown before Enter"
    keyboard.press("shift+Return")
    wait_until(shown_main_windows, START_TIMEOUT, "Enter to show the main window")
    switch_to_page(driver, PALETTE_PAGE, START_TIMEOUT, "the palette page")
    assert palette_hash(driver) == "#/onboarding", "the palette left the onboarding view"


GROUND = (0x33, 0x66, 0xCC)  # the desktop's colour behind the palette


def palette_look(composited):
    """(pixels, depth, corner, panel) of the shown palette: the screen's
    pixels, or with a compositing manager the window laid over the desktop's
    colour; the window's depth; the pixels just inside its top-left corner
    and in the middle of its list area. The window is looked up each time:
    a change of compositing makes it anew."""
    shown = [w for w in xwindows.find_windows(PALETTE_TITLE) if xwindows.is_viewable(w)]
    if not shown:
        raise AssertionError("no palette window is shown")
    window = shown[0]
    pixels = xwindows.window_over(window, GROUND) if composited else xwindows.window_pixels(window)
    return pixels, xwindows.window_depth(window), pixels.pixel(1, 1), pixels.pixel(pixels.width // 2, 300)


def bar_drawn(pixels):
    try:
        assert_bar_drawn(pixels, "")
        return True
    except AssertionError:
        return False


def wait_for_look(composited, depth, corner, panel, what):
    """The palette drawn (its top bar) at this depth, with these corner and panel pixels."""
    def matches():
        pixels, seen_depth, seen_corner, seen_panel = palette_look(composited)
        return pixels if seen_depth == depth and corner(seen_corner) and panel(seen_panel) and bar_drawn(pixels) else None
    try:
        return wait_until(matches, START_TIMEOUT, what)
    except AssertionError:
        _, seen_depth, seen_corner, seen_panel = palette_look(composited)
        raise AssertionError(f"{what}: depth {seen_depth}, corner {seen_corner}, panel {seen_panel}") from None


def palette_looks_right_with_and_without_compositing(run):
    """On a blue desktop: without a compositing manager the palette is opaque
    white to its very corners (where see-through would show black); once
    xcompmgr runs, its rounded corners show the desktop and the panel lets a
    little blue through; when xcompmgr stops, the opaque look comes back."""
    if not subprocess.run(["which", "xcompmgr"], capture_output=True).stdout:
        raise Skip("xcompmgr is not installed (scripts/install-deps)")
    subprocess.run(["xsetroot", "-solid", "#%02x%02x%02x" % GROUND], check=True, timeout=20)
    run.start_program()
    window = palette_window()
    wait_until(lambda: xwindows.is_viewable(window), START_TIMEOUT, "the palette to be shown")
    is_ground = lambda p: p == GROUND  # noqa: E731
    is_white = lambda p: p == (255, 255, 255)  # noqa: E731
    opaque = wait_for_look(False, 24, is_white, is_white, "an opaque white palette, corners included")
    assert_bar_drawn(opaque, "palette without compositing")
    with open(os.path.join(run.evidence, "palette-opaque.png"), "wb") as out:
        out.write(opaque.png())

    compositor = run.start("xcompmgr", ["xcompmgr"])[0]
    tinted = lambda p: min(p) >= 230 and p != (255, 255, 255) and p[2] >= p[0]  # noqa: E731
    composited = wait_for_look(True, 32, is_ground, tinted, "a see-through panel under xcompmgr")
    assert_bar_drawn(composited, "palette with compositing")
    with open(os.path.join(run.evidence, "palette-composited.png"), "wb") as out:
        out.write(composited.png())

    run.processes.stop(compositor)
    wait_for_look(False, 24, is_white, is_white, "the opaque look after xcompmgr ended")


def popup_menus():
    """Shown override-redirect windows of the popup-menu type (a GTK menu)."""
    found = []
    for window_id in xwindows.find_windows(".*", True) + xwindows.find_windows("^$", True):
        out = subprocess.run(["xprop", "-id", str(window_id), "_NET_WM_WINDOW_TYPE"], capture_output=True,
                             text=True, timeout=10).stdout
        if "_NET_WM_WINDOW_TYPE_POPUP_MENU" in out or "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU" in out:
            found.append(window_id)
    return sorted(set(found))


def tray_icon_centre(trayer):
    """The middle of the program's icon embedded in the tray: the trayer
    panel, which is as wide as the icons it holds."""
    info = xwindows.window_info(trayer)
    return info["x"] + info["width"] // 2, info["y"] + info["height"] // 2


def choose_from_tray(trayer, item_index, what):
    """A real click on the tray icon, then on the menu's item (counting
    items, not separators), by their places on the screen."""
    keyboard.click(*tray_icon_centre(trayer))
    menu = wait_until(popup_menus, START_TIMEOUT, f"the tray menu to open ({what})")[0]
    info = xwindows.window_info(menu)
    items = TRAY_ITEM_OFFSETS[item_index]
    keyboard.click(info["x"] + info["width"] // 2, info["y"] + items)
    wait_until(lambda: not popup_menus(), START_TIMEOUT, f"the tray menu to close after {what}")


# Middle of each item below the menu's top edge (4 px padding, 26 px items,
# a 9 px separator after the first).
TRAY_ITEM_OFFSETS = {0: 17, 1: 52}


def tray_toggles_the_palette_and_opens_main(run):
    """With a tray host (trayer) and no StatusNotifier watcher, the tray icon
    is embedded by XEmbed; real clicks on it and on "Toggle Command Palette"
    hide and show the palette (which takes the focus), and "Open Vormix"
    shows the main window."""
    if not subprocess.run(["which", "trayer"], capture_output=True).stdout:
        raise Skip("trayer is not installed (scripts/install-deps)")
    run.start("trayer", ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                         "--height", "32", "--SetDockType", "true", "--transparent", "false", "--tint", "0xffffff"])
    trayer = wait_until(lambda: xwindows.find_windows("^panel$", True), START_TIMEOUT, "the trayer panel")[0]
    run.start_program()
    window = palette_window()
    wait_until(lambda: xwindows.is_viewable(window), START_TIMEOUT, "the palette to be shown")
    wait_until(lambda: xwindows.window_info(trayer)["width"] >= 16, START_TIMEOUT, "the icon in the tray")
    with open(os.path.join(run.evidence, "tray.png"), "wb") as out:
        info = xwindows.window_info(trayer)
        out.write(xwindows.screen_pixels((info["x"], info["y"], info["width"], info["height"])).png())

    choose_from_tray(trayer, 0, "Toggle Command Palette")
    wait_until(lambda: not xwindows.is_viewable(window), START_TIMEOUT, "the tray to hide the palette")
    choose_from_tray(trayer, 0, "Toggle Command Palette")
    wait_until(lambda: xwindows.is_viewable(window), START_TIMEOUT, "the tray to show the palette")
    wait_until(lambda: xwindows.active_window() == window, START_TIMEOUT, "the palette to have the focus")
    assert not shown_main_windows(), "the main window is shown before Open Vormix"
    choose_from_tray(trayer, 1, "Open Vormix")
    wait_until(shown_main_windows, START_TIMEOUT, "Open Vormix to show the main window")


PALETTE_SCENARIOS = [
    palette_keys_rows_and_escape,
    palette_runs_a_demo_action_through_its_form,
    palette_onboarding_opens_main,
    palette_looks_right_with_and_without_compositing,
    tray_toggles_the_palette_and_opens_main,
]
