"""End-to-end scenario of the global shortcuts and the shortcut library: the
user's stored shortcuts bound with the X server and pressed through XTest
over another program's window, and the library pages driven by a user in
the main window: record, save, edit, delete, sign out. What counts is what
the X server, the database file, the stand-in's log and the desktop saw.
Screenshots of every view stay in the scenario's evidence folder."""

import json
import os

from harness import standin, xwindows
from harness.app import sqlite_rows
from harness.desktop import FakeBrowser, ProbeApp, activate, press, start_client_window, type_text
from harness.pages import MAIN_PAGE, PALETTE_PAGE, ipc, switch_to_page
from harness.processes import wait_until
from harness.xgrab import KeyGrab, free_for_others, grab_is_free
from scenarios_pages import (START_TIMEOUT, redirect_from_palette, shown_main_windows, sign_in_main_page,
                             signed_up_user)

PALETTE_TITLE = "^Vormix - Palette$"
CLIENT_TITLE = "Shortcut Client"
SCREEN_WIDTH, SCREEN_HEIGHT = 1920, 1080

# The palette state of the page it runs in, found among the page's modules
# by its shape.
LAST_FOCUSED_PID = """
const done = arguments[0];
(async () => {
  const urls = [...document.querySelectorAll('script[type="module"][src], link[rel="modulepreload"][href]')]
    .map((node) => node.src || node.href);
  for (const url of urls) {
    for (const value of Object.values(await import(url))) {
      if (value && typeof value.get === 'function' && typeof value.get() === 'object' && value.get() !== null &&
          'lastFocusedPID' in value.get())
        return value.get().lastFocusedPID;
    }
  }
  return 'no palette store';
})().then(done, (error) => done(String(error)));
"""


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def palette_windows():
    return xwindows.find_windows(PALETTE_TITLE)


def palette_shown():
    return any(xwindows.is_viewable(w) for w in palette_windows())


def is_bound(driver, accelerator):
    answer = ipc(driver, {"service": "global_shortcut", "cmd": "is_registered", "args": {"shortcut": accelerator}})
    assert answer.get("ok") is True, answer
    return answer["value"] is True


class Library:
    """The main window's shortcut pages, as a user drives them: clicks through
    WebDriver, keys and text through XTest into the focused window."""

    def __init__(self, run, driver):
        self.run = run
        self.driver = driver
        self.main_window = None

    def show(self):
        # From another page, so that the list is read anew when it mounts.
        switch_to_page(self.driver, MAIN_PAGE, START_TIMEOUT, "the main window's page")
        self.driver.execute("location.hash = '#/splash';")
        redirect_from_palette(self.driver, "#/")
        self.main_window = wait_until(shown_main_windows, START_TIMEOUT, "the main window")[0]
        switch_to_page(self.driver, MAIN_PAGE, START_TIMEOUT, "the main window's page")
        self.wait_for("[data-test=shortcut-list]")

    def wait_for(self, css, what=None):
        script = f"return document.querySelector({json.dumps(css)}) !== null;"
        wait_until(lambda: self.driver.execute(script), START_TIMEOUT, what or css)

    def click(self, css):
        self.wait_for(css)
        self.driver.execute(f"document.querySelector({json.dumps(css)}).scrollIntoView({{block: 'center'}});")
        self.driver.click(self.driver.find_element(css))

    def click_text(self, css, text):
        script = (f"const all = [...document.querySelectorAll({json.dumps(css)})];"
                  f"const hit = all.find((n) => n.textContent.includes({json.dumps(text)}));"
                  "if (hit) { hit.scrollIntoView(); hit.click(); } return !!hit;")
        wait_until(lambda: self.driver.execute(script), START_TIMEOUT, f"{css} with {text!r}")

    def text(self):
        return self.driver.execute("return document.querySelector('#app main').innerText;")

    def hash(self):
        return self.driver.execute("return location.hash;")

    def screenshot(self, name):
        """The page as it renders, once it has painted. (The X server's copy of
        the window can lag a frame behind.)"""
        self.driver.execute_async("const done = arguments[0];"
                                  "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));")
        with open(os.path.join(self.run.evidence, name), "wb") as out:
            out.write(self.driver.screenshot_png())

    def rows(self):
        return self.driver.execute(
            "return [...document.querySelectorAll('[data-test=shortcut-row]')].map((r) => r.innerText.replace(/\\s+/g, ' ').trim());")

    def record(self, keys):
        """A click on the recording box, then the combination on the keyboard."""
        activate(self.main_window, START_TIMEOUT)
        self.click("[data-test=recording-box]")
        wait_until(lambda: "Recording" in self.text(), START_TIMEOUT, "the recording state")
        press(keys)
        wait_until(lambda: "Shortcut recorded successfully!" in self.text(), START_TIMEOUT, f"{keys} recorded")

    def fill(self, css, text):
        """Empties the field, then types into it as the user would."""
        self.click(css)
        self.driver.execute(f"document.querySelector({json.dumps(css)}).select();")
        press("BackSpace")
        type_text(text)
        wait_until(lambda: self.driver.execute(f"return document.querySelector({json.dumps(css)}).value;") == text,
                   START_TIMEOUT, f"{text!r} typed")

    def submit(self):
        """Save or Update, then back at the list."""
        self.click("[data-test=submit]")
        self.back_at_list()

    def back_at_list(self):
        wait_until(lambda: self.hash() in ("#/", "") and self.driver.execute(
            "return document.querySelector('[data-test=shortcut-list]') !== null;"), START_TIMEOUT, "the list again")


def shortcut_rows(run):
    return sqlite_rows(run.app.database, "SELECT public_id, title, kind, keys, target FROM shortcuts ORDER BY id")


def record_requests(method):
    return [r for r in standin.requests() if r["method"] == method and r["path"].startswith("/api/v1/shortcuts")]


def geometry(window_id):
    info = xwindows.window_info(window_id)
    return info["x"], info["y"], info["width"], info["height"]


def press_until(keys, done, what):
    """Presses `keys` again while `done` does not hold a little after the
    last press (bounded by START_TIMEOUT)."""
    def pressed_and_done():
        press(keys)
        try:
            return wait_until(done, 3, what)
        except AssertionError:
            return False
    wait_until(pressed_and_done, START_TIMEOUT, what)


def global_shortcuts_and_the_shortcut_library(run):
    """Signed in, the bundle's palette shortcut toggles the palette over
    another program and records that program's pid, while the bundle's
    shortcuts that the window manager holds stay unbound and say why. In the
    main window the user records Ctrl+Shift+K for a link and Ctrl+Shift+L for
    the left half: both are stored on the service and locally and answer at
    once. The link is edited and deleted; the rest keep working, and signing
    out unbinds them all."""
    browser = FakeBrowser(run.app)
    probe = ProbeApp(run.app, os.path.join(run.repo, "icons", "128x128.png"))
    email, token, bundle = signed_up_user(run, "shortcuts")
    palette_keys = next(s["keys"] for s in bundle["shortcuts"] if s["kind"] == "open_palette")
    assert palette_keys == "CommandOrControl+Shift+Space", palette_keys
    driver = run.start_webdriver_session()
    sign_in_main_page(driver, email, token)
    driver.execute("document.querySelector('aside button[title=\"Reload\"]').click();")
    wait_until(lambda: is_bound(driver, palette_keys), START_TIMEOUT, "the palette shortcut to be bound")

    # Openbox holds Ctrl+Alt+Left and Right for its desktops: those two of
    # the bundle stay unbound, and the console says which and why.
    log = lambda: "".join(read(path) for path in run.logs)  # noqa: E731
    wait_until(lambda: 'accelerator "CommandOrControl+Alt+Left" is taken by another application' in log(),
               START_TIMEOUT, "the console to name the shortcut the window manager holds")
    assert not is_bound(driver, "CommandOrControl+Alt+Left")

    # The palette shortcut over another program: shown and focused, that
    # program's pid recorded in the palette; pressed again, hidden.
    client = start_client_window(run, CLIENT_TITLE, START_TIMEOUT)
    client_pid = xwindows.window_pid(client)
    activate(client, START_TIMEOUT)
    press("ctrl+shift+space")
    wait_until(lambda: xwindows.active_window() in palette_windows() and palette_shown(), START_TIMEOUT,
               "the palette shown and focused by its shortcut")
    xwindows.screenshot(os.path.join(run.evidence, "palette-over-client.png"))
    switch_to_page(driver, PALETTE_PAGE, START_TIMEOUT, "the palette page")
    wait_until(lambda: driver.execute_async(LAST_FOCUSED_PID) == client_pid, START_TIMEOUT,
               f"the palette to know the client's pid {client_pid}")
    press("ctrl+shift+space")
    wait_until(lambda: not palette_shown(), START_TIMEOUT, "the palette hidden by its shortcut")

    # The library lists the bundle's three shortcuts.
    pages = Library(run, driver)
    pages.show()
    wait_until(lambda: len(pages.rows()) == 3, START_TIMEOUT, "three rows")
    assert any("Left half" in row for row in pages.rows()), pages.rows()
    pages.screenshot("shortcut-list.png")

    # A new link shortcut, recorded from the keyboard.
    pages.click("[data-test=add-new]")
    pages.wait_for("[data-test=recording-box]", "the create page")
    pages.screenshot("shortcut-create.png")
    standin.clear_requests()
    pages.record("ctrl+shift+k")
    caps = driver.execute("return [...document.querySelectorAll('[data-test=recorded-keys] kbd')].map(k => k.innerText);")
    assert caps == ["CTRL", "SHIFT", "K"], caps
    pages.click_text("[data-test=kind-choice] label", "Link")
    pages.fill("[data-test=link]", "https://example.test/k")
    pages.screenshot("shortcut-create-link.png")
    pages.submit()
    posts = record_requests("POST")
    assert len(posts) == 1, posts
    sent = json.loads(posts[0]["body"])
    assert (sent["keys"], sent["kind"], sent["target"], sent["title"]) == \
        ("CommandOrControl+Shift+K", "open_link", "https://example.test/k", "k"), sent
    link = [r for r in shortcut_rows(run) if r["keys"] == "CommandOrControl+Shift+K"]
    assert len(link) == 1 and link[0]["target"] == "https://example.test/k", shortcut_rows(run)
    wait_until(lambda: is_bound(driver, "CommandOrControl+Shift+K"), START_TIMEOUT, "Ctrl+Shift+K bound")
    activate(client, START_TIMEOUT)
    press("ctrl+shift+k")
    wait_until(lambda: browser.opened() == ["https://example.test/k"], START_TIMEOUT, "the link opened")

    # A tiling shortcut: the window in front moves to the left half.
    activate(pages.main_window, START_TIMEOUT)
    pages.click("[data-test=add-new]")
    pages.record("ctrl+shift+l")
    pages.click_text("[data-test=kind-choice] label", "Window")
    pages.click_text("[data-test=tiling-choice] label", "Left half")
    pages.screenshot("shortcut-create-window.png")
    pages.submit()
    wait_until(lambda: is_bound(driver, "CommandOrControl+Shift+L"), START_TIMEOUT, "Ctrl+Shift+L bound")
    assert any(r["keys"] == "CommandOrControl+Shift+L" and r["target"] == "left_half" and r["title"] == "left_half"
               for r in shortcut_rows(run)), shortcut_rows(run)
    before = geometry(client)
    activate(client, START_TIMEOUT)
    press("ctrl+shift+l")

    def tiled_left():
        x, y, width, height = geometry(client)
        return x < 20 and abs(width - SCREEN_WIDTH / 2) < 40 and height > SCREEN_HEIGHT * 0.8
    wait_until(tiled_left, START_TIMEOUT, f"the client on the left half (was {before}, is {geometry(client)})")
    xwindows.screenshot(os.path.join(run.evidence, "client-tiled-left.png"))
    pages.screenshot("shortcut-list-after-create.png")

    # An application chosen in the desktop's file dialog: titled by its
    # desktop entry's Name, shown with its own icon, started by the press.
    activate(pages.main_window, START_TIMEOUT)
    pages.click("[data-test=add-new]")
    pages.record("ctrl+shift+o")
    pages.click_text("[data-test=kind-choice] label", "App")
    pages.click("[data-test=app-target]")
    dialog = wait_until(lambda: xwindows.find_windows("^Select app$", True), START_TIMEOUT, "the file dialog")[0]
    activate(dialog, START_TIMEOUT)
    xwindows.screenshot(os.path.join(run.evidence, "app-dialog.png"))
    press("ctrl+l")
    type_text(probe.entry)
    press("Return")
    wait_until(lambda: driver.execute("return document.querySelector('[data-test=title]').value;") == probe.NAME,
               START_TIMEOUT, "the title from the desktop entry")
    assert probe.entry in pages.text(), pages.text()
    pages.screenshot("shortcut-create-app.png")
    pages.submit()
    probe_row = [r for r in shortcut_rows(run) if r["keys"] == "CommandOrControl+Shift+O"]
    assert probe_row and (probe_row[0]["kind"], probe_row[0]["target"], probe_row[0]["title"]) == \
        ("open_app", probe.entry, probe.NAME), shortcut_rows(run)
    icon = f"[data-test=shortcut-row][data-public-id='{probe_row[0]['public_id']}'] [data-test=app-icon]"
    pages.wait_for(icon, "the application's own icon in its row")
    wait_until(lambda: driver.execute(f"const i = document.querySelector({json.dumps(icon)});"
                                      "return i.complete && i.naturalWidth > 0;"), START_TIMEOUT,
               "the row's icon to load")
    pages.screenshot("shortcut-list-with-app.png")
    wait_until(lambda: is_bound(driver, "CommandOrControl+Shift+O"), START_TIMEOUT, "Ctrl+Shift+O bound")
    activate(client, START_TIMEOUT)
    press("ctrl+shift+o")
    wait_until(lambda: probe.starts() == 1, START_TIMEOUT, "the application started by its shortcut")

    # Editing the link: only the link goes to the service.
    activate(pages.main_window, START_TIMEOUT)
    standin.clear_requests()
    public_id = link[0]["public_id"]
    pages.click(f"[data-test=shortcut-row][data-public-id='{public_id}']")
    pages.wait_for("[data-test=link]", "the edit page")
    pages.fill("[data-test=link]", "https://example.test/k2")
    pages.screenshot("shortcut-edit.png")
    pages.submit()
    puts = record_requests("PUT")
    assert len(puts) == 1 and json.loads(puts[0]["body"]).get("target") == "https://example.test/k2", puts
    assert "keys" not in json.loads(puts[0]["body"]), puts[0]["body"]
    wait_until(lambda: any(r["target"] == "https://example.test/k2" for r in shortcut_rows(run)), START_TIMEOUT,
               "the local row updated")
    # The binding is renewed before the page returns to the list; a press
    # that the X server delivers before the new grab meets the earlier one.
    activate(client, START_TIMEOUT)
    press_until("ctrl+shift+k", lambda: browser.opened()[-1:] == ["https://example.test/k2"], "the edited link opened")

    # Deleting the link through the dialog: unbound, the others still bound.
    activate(pages.main_window, START_TIMEOUT)
    standin.clear_requests()
    pages.click(f"[data-test=shortcut-row][data-public-id='{public_id}']")
    pages.click("[data-test=delete]")
    pages.wait_for("[data-test=delete-dialog]", "the delete dialog")
    pages.screenshot("shortcut-delete-dialog.png")
    pages.click("[data-test=confirm-delete]")
    pages.back_at_list()
    assert [r["method"] for r in record_requests("DELETE")] == ["DELETE"], standin.requests()
    assert not [r for r in shortcut_rows(run) if r["public_id"] == public_id], shortcut_rows(run)
    wait_until(lambda: not is_bound(driver, "CommandOrControl+Shift+K"), START_TIMEOUT, "Ctrl+Shift+K unbound")
    wait_until(lambda: is_bound(driver, "CommandOrControl+Shift+L") and is_bound(driver, palette_keys),
               START_TIMEOUT, "the other shortcuts bound again")
    opened = len(browser.opened())
    activate(client, START_TIMEOUT)
    press("ctrl+shift+k")
    # Still answers, after the deleted one (once bound again: the deletion
    # unbinds every shortcut for a moment).
    press_until("ctrl+shift+space", palette_shown, "the palette shown after the deletion")
    assert len(browser.opened()) == opened, browser.opened()
    press("ctrl+shift+space")
    wait_until(lambda: not palette_shown(), START_TIMEOUT, "the palette hidden again")

    # Signing out unbinds every stored shortcut. (The palette shortcut hid
    # the main window: the palette's "Shortcuts" place shows it again.)
    pages.show()
    sign_out(driver, pages)
    for accelerator in (palette_keys, "CommandOrControl+Shift+L"):
        wait_until(lambda: not is_bound(driver, accelerator), START_TIMEOUT, f"{accelerator} unbound")
    activate(client, START_TIMEOUT)
    press("ctrl+shift+space")
    assert xwindows.active_window() == client, "a key press after sign-out moved the focus"
    assert not palette_shown(), "the palette answered its shortcut after sign-out"


def start_with_palette_shortcut(run, name):
    """The program signed in with a new user whose bundle is loaded and whose
    palette shortcut is bound; answers the driver and the library pages."""
    email, token, bundle = signed_up_user(run, name)
    palette_keys = next(s["keys"] for s in bundle["shortcuts"] if s["kind"] == "open_palette")
    assert palette_keys == "CommandOrControl+Shift+Space", palette_keys
    driver = run.start_webdriver_session()
    sign_in_main_page(driver, email, token)
    driver.execute("document.querySelector('aside button[title=\"Reload\"]').click();")
    wait_until(lambda: is_bound(driver, palette_keys), START_TIMEOUT, "the palette shortcut to be bound")
    return driver, Library(run, driver)


def sign_out(driver, pages):
    """"Log Out" from the sidebar's user card, back at the sign-in page."""
    activate(pages.main_window, START_TIMEOUT)
    driver.execute("document.querySelector('aside button[title=\"Account\"]').click();")
    pages.click_text("aside button", "Log Out")
    wait_until(lambda: pages.hash() == "#/sign_in", START_TIMEOUT, "the sign-in page after signing out")


def reaches_another_client(keys, client):
    """Whether another X client can grab `keys` and then gets its press
    (Vormix, holding it, would have made the grab fail)."""
    with KeyGrab(keys) as other:
        if not other.held:
            return False
        activate(client, START_TIMEOUT)
        press(keys)
        assert other.pressed(START_TIMEOUT), f"the press of {keys} did not reach the client that grabbed it"
        return True


def a_key_alone_is_never_saved_as_a_global_shortcut(run):
    """The user clicks the recording box and lets its 5 s run out, then
    presses "s": the recording takes that "S". The form says it needs Ctrl,
    Alt, Shift or Super; Save stores and sends nothing, and no program loses
    its "s" key. Ctrl+Alt+S recorded next is saved and grabbed."""
    driver, pages = start_with_palette_shortcut(run, "barekey")
    pages.show()
    pages.click("[data-test=add-new]")
    pages.wait_for("[data-test=recording-box]", "the create page")
    activate(pages.main_window, START_TIMEOUT)
    pages.click("[data-test=recording-box]")
    wait_until(lambda: "Recording" in pages.text(), START_TIMEOUT, "the recording state")
    wait_until(lambda: "Record a shortcut" in pages.text(), START_TIMEOUT, "the recording's 5 s to run out")
    standin.clear_requests()
    press("s")
    wait_until(lambda: "Shortcut recorded successfully!" in pages.text(), START_TIMEOUT, "S recorded")
    caps = driver.execute("return [...document.querySelectorAll('[data-test=recorded-keys] kbd')].map(k => k.innerText);")
    assert caps == ["S"], caps
    pages.wait_for("[data-test=keys-refused]", "the form to say why S alone is refused")
    pages.click_text("[data-test=kind-choice] label", "Link")
    pages.fill("[data-test=link]", "https://example.test/s")
    pages.click("[data-test=submit]")
    pages.screenshot("bare-key-refused.png")
    refusal = driver.execute("return document.querySelector('[data-test=keys-refused]')?.innerText ?? '';")
    assert "Ctrl, Alt, Shift or Super" in refusal, refusal
    assert pages.hash() == "#/shortcuts/create", pages.hash()
    assert record_requests("POST") == [], standin.requests()
    assert not [r for r in shortcut_rows(run) if r["keys"] == "S"], shortcut_rows(run)
    assert not is_bound(driver, "S"), "S alone is bound"
    assert grab_is_free("s"), "a key alone was taken from every other program"

    pages.record("ctrl+alt+s")
    assert driver.execute("return document.querySelector('[data-test=keys-refused]') === null;"), \
        "Ctrl+Alt+S is refused"
    pages.click_text("[data-test=kind-choice] label", "Link")
    pages.fill("[data-test=link]", "https://example.test/s")
    pages.submit()
    posts = [json.loads(r["body"])["keys"] for r in record_requests("POST")]
    assert posts == ["CommandOrControl+Alt+S"], posts
    wait_until(lambda: is_bound(driver, "CommandOrControl+Alt+S"), START_TIMEOUT, "Ctrl+Alt+S bound")
    assert not grab_is_free("s", "control", "alt"), "Ctrl+Alt+S is not grabbed"


def the_palette_shortcut_outlives_the_main_window_closed_by_the_window_manager(run):
    """Signed in, the user closes the main window with the window manager's
    close (Alt+F4 in openbox: WM_DELETE_WINDOW) and presses Ctrl+Shift+Space
    over another program: the palette shows. "Open Vormix" in the tray then
    shows a new main window of 1040 x 640, whose page signs in again by
    itself; the shortcut still shows the palette."""
    from scenarios_palette import choose_from_tray
    run.start("trayer", ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                         "--height", "32", "--SetDockType", "true", "--transparent", "false", "--tint", "0xffffff"])
    trayer = wait_until(lambda: xwindows.find_windows("^panel$", True), START_TIMEOUT, "the trayer panel")[0]
    driver, pages = start_with_palette_shortcut(run, "closemain")
    client = start_client_window(run, CLIENT_TITLE, START_TIMEOUT)
    pages.show()
    main_window = pages.main_window
    activate(main_window, START_TIMEOUT)
    press("alt+F4")
    wait_until(lambda: not xwindows.is_viewable(main_window), START_TIMEOUT, "the window manager to close main")
    xwindows.screenshot(os.path.join(run.evidence, "main-closed.png"))

    activate(client, START_TIMEOUT)
    press("ctrl+shift+space")
    wait_until(lambda: xwindows.active_window() in palette_windows() and palette_shown(), START_TIMEOUT,
               "the palette shown by its shortcut with the main window closed")
    xwindows.screenshot(os.path.join(run.evidence, "palette-after-main-closed.png"))
    press("ctrl+shift+space")
    wait_until(lambda: not palette_shown(), START_TIMEOUT, "the palette hidden again")

    wait_until(lambda: xwindows.window_info(trayer)["width"] >= 16, START_TIMEOUT, "the icon in the tray")
    choose_from_tray(trayer, 1, "Open Vormix")
    fresh = wait_until(shown_main_windows, START_TIMEOUT, "Open Vormix to show a main window")[0]
    assert fresh != main_window, "Open Vormix showed the closed window instead of a new one"
    size = xwindows.window_info(fresh)
    assert (size["width"], size["height"]) == (1040, 640), size
    switch_to_page(driver, MAIN_PAGE, START_TIMEOUT, "the new main window's page")
    wait_until(lambda: driver.execute("return !!document.querySelector('#app aside');"), START_TIMEOUT,
               "the new main page signed in by itself")
    xwindows.screenshot(os.path.join(run.evidence, "main-opened-again.png"))
    activate(client, START_TIMEOUT)
    # The new page binds the shortcuts once it has signed in.
    press_until("ctrl+shift+space", palette_shown, "the palette shown by its shortcut after Open Vormix")


def new_keys_free_the_old_combination_and_sign_out_frees_every_one(run):
    """The user records Ctrl+Alt+J for a link and then changes it to Ctrl+Alt+K
    with another link. From then on Ctrl+Alt+J belongs to Vormix no more:
    another X client grabs it and gets its press, and the old link never
    opens; Ctrl+Alt+K opens the new one. After signing out neither Ctrl+Alt+K
    nor the palette's key is held, and a press of Ctrl+Alt+K reaches another
    client and opens nothing."""
    browser = FakeBrowser(run.app)
    driver, pages = start_with_palette_shortcut(run, "rekey")
    client = start_client_window(run, CLIENT_TITLE, START_TIMEOUT)
    pages.show()
    pages.click("[data-test=add-new]")
    pages.record("ctrl+alt+j")
    pages.click_text("[data-test=kind-choice] label", "Link")
    pages.fill("[data-test=link]", "https://example.test/j")
    pages.submit()
    wait_until(lambda: is_bound(driver, "CommandOrControl+Alt+J"), START_TIMEOUT, "Ctrl+Alt+J bound")
    assert not free_for_others("ctrl+alt+j"), "Ctrl+Alt+J is bound, yet another client could grab it"
    public_id = next(r["public_id"] for r in shortcut_rows(run) if r["keys"] == "CommandOrControl+Alt+J")

    activate(pages.main_window, START_TIMEOUT)
    pages.click(f"[data-test=shortcut-row][data-public-id='{public_id}']")
    pages.wait_for("[data-test=link]", "the edit page")
    pages.record("ctrl+alt+k")
    pages.fill("[data-test=link]", "https://example.test/k")
    pages.screenshot("shortcut-new-keys.png")
    pages.submit()
    edited = [r for r in shortcut_rows(run) if r["public_id"] == public_id]
    assert [(r["keys"], r["target"]) for r in edited] == [("CommandOrControl+Alt+K", "https://example.test/k")], edited
    assert is_bound(driver, "CommandOrControl+Alt+K"), "Ctrl+Alt+K not bound once the list shows again"
    assert not is_bound(driver, "CommandOrControl+Alt+J"), "Ctrl+Alt+J still bound after its shortcut moved"
    assert reaches_another_client("ctrl+alt+j", client), "Ctrl+Alt+J stayed grabbed after its shortcut moved"
    press_until("ctrl+alt+k", lambda: "https://example.test/k" in browser.opened(), "Ctrl+Alt+K to open the new link")
    assert "https://example.test/j" not in browser.opened(), browser.opened()

    sign_out(driver, pages)
    for keys in ("ctrl+alt+k", "ctrl+shift+space"):
        wait_until(lambda: free_for_others(keys), START_TIMEOUT, f"{keys} to be free after signing out")
    opened = len(browser.opened())
    assert reaches_another_client("ctrl+alt+k", client), "Ctrl+Alt+K was taken again after signing out"
    assert len(browser.opened()) == opened, browser.opened()



SHORTCUT_SCENARIOS = [global_shortcuts_and_the_shortcut_library, a_key_alone_is_never_saved_as_a_global_shortcut,
                      the_palette_shortcut_outlives_the_main_window_closed_by_the_window_manager,
                      new_keys_free_the_old_combination_and_sign_out_frees_every_one]
