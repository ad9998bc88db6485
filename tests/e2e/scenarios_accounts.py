"""End-to-end scenarios of the account: signing up, in (typed, by the
stored token at the next start, and through single sign-on) and out, with
the palette following. Input comes as real key and mouse events (WebDriver
actions) and XTest presses; what counts is what the database file, the X
server and the stand-in's request log saw. Each takes a Run
(harness/run_context.py)."""

import json
import os
import subprocess

from harness import standin, xwindows
from harness.app import sqlite_rows
from harness.pages import PALETTE_PAGE, ipc, switch_to_page
from harness.processes import wait_until
from harness.run_context import Skip
from harness.webdriver import BACKSPACE, END, ENTER, WebDriverError
from scenarios_pages import (PAGE_MODULES, START_TIMEOUT, STANDIN, read, redirect_until_shown, route_declared,
                             shown_main_windows, wait_for_page_start)
from scenarios_shortcuts import shortcut_rows, start_with_palette_shortcut

PALETTE_TITLE = "^Vormix - Palette$"
OAUTH_TITLE = "^Authentication - SSO$"
PALETTE_SHORTCUT = "CommandOrControl+Shift+Space"  # the demo bundle's palette toggle
PALETTE_SHORTCUT_XTEST = "ctrl+shift+space"

# The main window's page; "oauth-window" shows the same page on its own routes.
MAIN_VIEW = ("return location.protocol === 'vormix:' && !location.pathname.endsWith('palette.html') && "
             "!location.hash.startsWith('#/oauth');")

READ_USER = PAGE_MODULES + """
const done = arguments[0];
pageModules().then(({user}) => done(user ? user.get() : {error: 'no user store among the page modules'}))
  .catch((error) => done({error: String(error)}));
"""

MESSAGES = "return [...document.querySelectorAll('[data-test=\"messages\"] li')].map((li) => li.textContent.trim());"


def shown(title):
    return [w for w in xwindows.find_windows(title) if xwindows.is_viewable(w)]


def xtest_press(keys):
    """A key press as the X server gets it from a keyboard (XTest)."""
    subprocess.run(["xdotool", "key", "--clearmodifiers", keys], check=True, timeout=10)


def to_main(driver):
    return switch_to_page(driver, MAIN_VIEW, START_TIMEOUT, "the main window's page")


def show_main_at(driver, location):
    """Shows the main window at `location`, as the palette's places do, once
    the main page has started (it listens for the palette's asks from then on)."""
    wait_for_page_start(driver, MAIN_VIEW, "the main window's page")
    redirect_until_shown(driver, location)
    to_main(driver)


def at(driver, location, what):
    wait_until(lambda: driver.execute("return location.hash;") == location, START_TIMEOUT, what)


def type_into(driver, selector, text):
    """Clicks the field and types `text` key by key."""
    driver.click(driver.find_element(selector))
    driver.press_keys(text)


def shown_messages(driver, expected, what):
    wait_until(lambda: driver.execute(MESSAGES) == expected, START_TIMEOUT, what)


def palette_state(driver):
    """(location, user copy) of the palette window's page; back to main after."""
    switch_to_page(driver, PALETTE_PAGE, START_TIMEOUT, "the palette page")
    state = driver.execute("return location.hash;"), driver.execute_async(READ_USER)
    to_main(driver)
    assert "error" not in state[1], state[1]["error"]
    return state


def palette_follows(driver, location, email):
    def settled():
        hash_, user = palette_state(driver)
        return hash_ == location and user.get("email") == email
    wait_until(settled, START_TIMEOUT, f"the palette at {location} with the user {email!r}")


def screenshot(run, driver, name):
    """The current page as WebKit rendered it, once two frames have been
    drawn since the last change."""
    driver.execute_async("const done = arguments[0]; "
                         "requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 0)));")
    with open(os.path.join(run.evidence, name), "wb") as out:
        out.write(driver.screenshot_png())


def shortcut_bound(driver):
    answer = ipc(driver, {"service": "global_shortcut", "cmd": "is_registered",
                          "args": {"shortcut": PALETTE_SHORTCUT}})
    assert answer.get("ok") is True, answer
    return answer["value"] is True


def table_counts(run):
    return sqlite_rows(run.app.database, "SELECT (SELECT count(*) FROM apps) AS apps, "
                                         "(SELECT count(*) FROM shortcuts) AS shortcuts, "
                                         "(SELECT count(*) FROM aliases) AS aliases")[0]


def bundle_in_tables(run):
    apps = {row["directive"] for row in sqlite_rows(run.app.database, "SELECT directive FROM apps")}
    counts = table_counts(run)
    return "vormix_mock" in apps and (counts["shortcuts"], counts["aliases"]) == (3, 3)


def sign_ins(log):
    return [json.loads(r["body"]) for r in log if r["method"] == "POST" and r["path"] == "/api/v1/auth/sign_in"]


def assert_secret_kept(run, driver, secret):
    """The password of the run is in no log: not the program's (its stdout
    and the pages' console), not the stand-in's, not its request log; nor in
    the pages' local storage or address."""
    artifacts = os.path.dirname(run.evidence)
    texts = {os.path.basename(p): read(p) for p in run.logs}
    texts["local storage"] = driver.execute("return JSON.stringify(Object.entries(localStorage));")
    texts["address"] = driver.execute("return location.href;")
    texts["account-service.log"] = read(os.path.join(artifacts, "account-service.log"))
    texts["request log"] = json.dumps(standin.requests())
    leaked = [name for name, text in texts.items() if secret in text]
    assert not leaked, f"the password shows in {leaked}"


def sign_in_page_signs_in_and_loads_the_bundle(run):
    """A user of the stand-in, at the keyboard: sign-up with the taken
    address shows the service's message; a wrong password is refused; the
    right one signs in through the HTTP bridge, the bundle fills the local
    tables and binds the demo shortcuts (an XTest press toggles the palette),
    and the palette takes over the user. "Log Out" unbinds the shortcuts,
    forgets the token and sends the palette to its onboarding; signing in
    again brings it back; the next start signs in by the stored token."""
    if not run.standin_ok:
        raise Skip("the account-service stand-in is not running")
    email = f"keys-{os.getpid()}@vormix.test"
    password = f"pw-{os.getpid()}-typed-secret"
    standin.call("POST", "/api/v1/auth/sign_up", {"user": {"email": email, "password": password}})

    driver = run.start_webdriver_session()
    show_main_at(driver, "#/sign_in")
    driver.find_element("#email-address")
    assert driver.execute("return document.querySelector('#app aside');") is None, "sidebar on the sign-in page"
    screenshot(run, driver, "sign-in.png")

    # Sign-up with the taken address: the service's own message.
    driver.click(driver.find_element('a[href="#/sign_up"]'))
    wait_until(lambda: driver.execute("return !!document.querySelector('#password_confirmation');"),
               START_TIMEOUT, "the sign-up form")
    type_into(driver, "#email-address", email)
    type_into(driver, "#password", password)
    type_into(driver, "#password_confirmation", password + ENTER)
    shown_messages(driver, ["Email has already been taken"], "the service's sign-up message")
    screenshot(run, driver, "sign-up-refused.png")

    # A wrong password, then the right one, each sent with Enter.
    standin.clear_requests()
    driver.click(driver.find_element('a[href="#/sign_in"]'))
    at(driver, "#/sign_in", "the sign-in page")
    wrong = "not-" + password
    type_into(driver, "#email-address", email)
    type_into(driver, "#password", wrong + ENTER)
    shown_messages(driver, ["The email and/or password is incorrect"], "the refusal of a wrong password")
    screenshot(run, driver, "sign-in-refused.png")
    type_into(driver, "#password", END + BACKSPACE * len(wrong) + password + ENTER)  # the click set the caret
    at(driver, "#/", "the start page after the sign-in")
    token = driver.execute("return localStorage.getItem('user_access_token');")
    assert token, "no stored token"
    wait_until(lambda: bundle_in_tables(run), START_TIMEOUT, "the bundle in database.sqlite")

    log = standin.requests()
    assert sign_ins(log) == [{"user": {"email": email, "password": "[redacted]"}}] * 2, sign_ins(log)
    bundle = [r for r in log if r["method"] == "GET" and r["path"] == "/api/v1/users/bundle"]
    assert len(bundle) == 1, bundle
    assert bundle[0]["headers"].get("authorization") == f"Bearer {token}", bundle[0]["headers"]
    assert bundle[0]["headers"].get("origin") == "vormix://localhost", bundle[0]["headers"]
    palette_follows(driver, "#/", email)

    # The demo palette shortcut is bound: XTest presses toggle the palette.
    wait_until(lambda: shortcut_bound(driver), START_TIMEOUT, "the palette shortcut to be bound")
    xtest_press(PALETTE_SHORTCUT_XTEST)
    palette = wait_until(lambda: shown(PALETTE_TITLE), START_TIMEOUT, "the palette to be shown")
    wait_until(lambda: xwindows.active_window() in palette, START_TIMEOUT, "the palette to have the focus")
    wait_until(lambda: not shown_main_windows(), START_TIMEOUT, "the main window to be hidden")
    xtest_press(PALETTE_SHORTCUT_XTEST)
    wait_until(lambda: not shown(PALETTE_TITLE), START_TIMEOUT, "the palette to be hidden again")

    # "Log Out" from the sidebar's user card.
    show_main_at(driver, "#/")
    driver.click(driver.find_element('aside button[title="Account"]'))
    driver.click(driver.find_element('[data-test="user-card"] button:last-of-type'))
    at(driver, "#/sign_in", "the sign-in page after signing out")
    assert driver.execute("return localStorage.getItem('user_access_token');") is None, "the token stayed"
    assert not shortcut_bound(driver), "the palette shortcut is still bound"
    xtest_press(PALETTE_SHORTCUT_XTEST)
    palette_follows(driver, "#/onboarding", "")  # the press above had time to act, and did not
    assert not shown(PALETTE_TITLE), "an unbound shortcut showed the palette"
    assert bundle_in_tables(run), "signing out emptied the local tables"

    # Signing in again takes the palette out of its onboarding.
    type_into(driver, "#email-address", email)
    type_into(driver, "#password", password + ENTER)
    at(driver, "#/", "the start page after signing in again")
    palette_follows(driver, "#/", email)
    token = driver.execute("return localStorage.getItem('user_access_token');")
    assert_secret_kept(run, driver, password)
    if not route_declared(driver, "#/"):
        raise Skip("the start page's route is not built yet: nothing sends a signed-out start to the sign-in page")
    run.quit_program()

    # The next start signs in by the stored token, without any input.
    standin.clear_requests()
    driver = run.start_webdriver_session()
    to_main(driver)
    at(driver, "#/", "the main page to sign in by the stored token")
    wait_until(lambda: any(r["path"] == "/api/v1/users/bundle" for r in standin.requests()), START_TIMEOUT,
               "the bundle request after the restart")
    assert sign_ins(standin.requests()) == [{"user": {"access_token": token}}], sign_ins(standin.requests())
    palette_follows(driver, "#/", email)
    wait_until(lambda: shortcut_bound(driver), START_TIMEOUT, "the palette shortcut bound after the restart")
    assert_secret_kept(run, driver, password)


def wait_for_oauth_page(driver, predicate, what):
    return wait_until(lambda: driver.find_window(predicate), START_TIMEOUT, what)


def start_single_sign_on(driver):
    """Clicks "Login with Google" on the main window's sign-in page; answers
    the browsing context of "oauth-window" once it shows the service's page."""
    to_main(driver)
    driver.click(driver.find_element('[data-test="login-with-google"]'))
    window = wait_until(lambda: shown(OAUTH_TITLE), START_TIMEOUT, "a shown single-sign-on window")
    info = xwindows.window_info(window[0])
    assert (info["width"], info["height"]) == (1280, 720), f"oauth-window is {info['width']} x {info['height']}"
    handle = wait_for_oauth_page(driver, f"return location.href.startsWith('{STANDIN}/oauth/google_oauth2/init');",
                                 "oauth-window to move on to the service's start page")
    driver.switch_to_window(handle)
    return handle


def single_sign_on_through_the_oauth_window(run):
    """"Login with Google" opens "oauth-window", which moves on to the
    stand-in's start page. "Cancel" ends on the failure page, and the window
    closes after its report; "Continue as Demo User" hands the token over, the
    main window signs in with it, loads the bundle and closes the window."""
    if not run.standin_ok:
        raise Skip("the account-service stand-in is not running")
    driver = run.start_webdriver_session()
    show_main_at(driver, "#/sign_in")
    log = lambda: read(run.logs[-1])  # noqa: E731 - the program's stdout, under the driver

    start_single_sign_on(driver)
    driver.click(driver.find_element("#cancel-sign-in"))
    # Only the failure page reports; it is shown for 2.5 + 1 s, long enough
    # to be photographed.
    failure = wait_for_oauth_page(driver, "return location.href === 'vormix://localhost/#/oauth/failure';",
                                  "oauth-window to show the failure page")
    driver.switch_to_window(failure)
    try:
        screenshot(run, driver, "oauth-failure.png")
    except WebDriverError as error:  # the window may already have closed
        print(f"  (no screenshot of the failure page: {error})")
    wait_until(lambda: "oauth-window  - failure" in log(), START_TIMEOUT, "the failure report")
    wait_until(lambda: not xwindows.find_windows(OAUTH_TITLE), START_TIMEOUT, "oauth-window to close")
    to_main(driver)
    assert driver.execute("return location.hash;") == "#/sign_in", "a failed single sign-on left the sign-in page"

    standin.clear_requests()
    start_single_sign_on(driver)
    driver.click(driver.find_element("#sign-in-demo"))
    wait_until(lambda: not xwindows.find_windows(OAUTH_TITLE), START_TIMEOUT, "oauth-window to close after success")
    assert "oauth-window  - success" in log(), "the success was not reported"
    to_main(driver)
    at(driver, "#/", "the start page after single sign-on")
    token = driver.execute("return localStorage.getItem('user_access_token');")
    # The cancelled attempt's token listener is still in place and signs in too.
    seen = sign_ins(standin.requests())
    assert seen and all(body == {"user": {"access_token": token}} for body in seen), seen
    wait_until(lambda: bundle_in_tables(run), START_TIMEOUT, "the demo user's bundle in database.sqlite")
    palette_follows(driver, "#/", "demo@vormix.test")
    show_main_at(driver, "#/")
    screenshot(run, driver, "signed-in.png")


# After the service is back, the next try may be a pause of up to a minute
# away (the pauses double from 2 s while it is away).
RETRY_TIMEOUT = 3 * START_TIMEOUT


def toggle_palette_with_its_key(run, screenshot_name):
    """An XTest press of the palette's key shows it (photographed), a second one hides it."""
    def shown_by_press():
        xtest_press(PALETTE_SHORTCUT_XTEST)
        try:
            return wait_until(lambda: shown(PALETTE_TITLE), 5, "the palette to be shown")
        except AssertionError:
            return False
    wait_until(shown_by_press, START_TIMEOUT, "the palette shown by its key")
    xwindows.screenshot(os.path.join(run.evidence, screenshot_name))
    xtest_press(PALETTE_SHORTCUT_XTEST)
    wait_until(lambda: not shown(PALETTE_TITLE), START_TIMEOUT, "the palette hidden by its key")


def the_account_service_out_of_reach(run):
    """Signed in with the bundle loaded, the account service goes away.
    Deleting a shortcut then keeps its row and says that it failed, and the
    palette's key still works. Started again while the service is still away,
    the program binds the stored shortcuts (the palette's key works) and
    keeps trying the stored token; once the service is back the user is
    signed in by it, without any input."""
    driver, pages = start_with_palette_shortcut(run, "offline")
    wait_until(lambda: bundle_in_tables(run), START_TIMEOUT, "the bundle in database.sqlite")
    to_main(driver)
    user = driver.execute_async(READ_USER)
    email, token = user["email"], user["access_token"]
    left = next(r for r in shortcut_rows(run) if r["target"] == "left_half")
    pages.show()
    try:
        standin.stop()
        pages.click(f"[data-test=shortcut-row][data-public-id='{left['public_id']}']")
        pages.click("[data-test=delete]")
        pages.click("[data-test=confirm-delete]")
        pages.wait_for("[data-test=delete-failure]", "the dialog to say the deletion failed")
        failure = driver.execute("return document.querySelector('[data-test=delete-failure]').innerText;")
        assert failure == "The shortcut could not be deleted. Please try again.", failure
        pages.screenshot("delete-failed.png")
        assert [r for r in shortcut_rows(run) if r["public_id"] == left["public_id"]], "the row went"
        assert shortcut_bound(driver), "the palette shortcut is unbound after the failed deletion"
        toggle_palette_with_its_key(run, "palette-after-failed-deletion.png")
        run.quit_program()

        driver = run.start_webdriver_session()
        wait_for_page_start(driver, MAIN_VIEW, "the main window's page")
        at(driver, "#/sign_in", "the sign-in page while the service is away")
        wait_until(lambda: shortcut_bound(driver), START_TIMEOUT, "the stored palette shortcut bound offline")
        toggle_palette_with_its_key(run, "palette-offline.png")
        wait_until(lambda: "The account service cannot be reached" in read(run.logs[-1]), START_TIMEOUT,
                   "the console to say the service cannot be reached")
        standin.restart()
    finally:
        if not standin.running():
            standin.restart()

    to_main(driver)
    wait_until(lambda: driver.execute("return location.hash;") == "#/", RETRY_TIMEOUT,
               "the user signed in by the stored token once the service is back")
    assert sign_ins(standin.requests()) == [{"user": {"access_token": token}}], sign_ins(standin.requests())
    palette_follows(driver, "#/", email)
    wait_until(lambda: shortcut_bound(driver), START_TIMEOUT, "the palette shortcut bound after the sign-in")


ACCOUNT_SCENARIOS = [
    sign_in_page_signs_in_and_loads_the_bundle,
    single_sign_on_through_the_oauth_window,
    the_account_service_out_of_reach,
]
