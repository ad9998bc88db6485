"""End-to-end scenario of actions: commands run in the real palette page,
their requests made through the real HTTP bridge to the account-service
stand-in, whose request log shows exactly what went out; the replies land in
the palette page's `$response` or its suggestion list, and a "redirect" row
opens its URL through the desktop (a fake default browser in the run's HOME
writes down what it was given).

The page's modules are reached the way scenarios_pages.py reaches them: the
page's own module instances by dynamic import() of its scripts and of the
chunks those scripts name, then picked by shape or by the console text they
carry (minifying keeps texts). Nothing is added to the product for this."""

import json
import os
import stat
import subprocess

from harness import standin
from harness.app import sqlite_rows
from harness.pages import PALETTE_PAGE, switch_to_page
from harness.processes import wait_until
from harness.run_context import Skip
from scenarios_pages import (PAGE_MODULES, START_TIMEOUT, sign_in_main_page, signed_up_user,
                             sql_bridge_available)

# The page's own instances of `invoke`, `Command`, `$response` and
# `$suggestions`, and of the user store.
ACTION_MODULES = PAGE_MODULES + """
async function actionModules() {
  const queue = [...document.querySelectorAll('script[type="module"][src], link[rel="modulepreload"][href]')]
    .map((node) => node.src || node.href);
  const seen = new Set();
  const exported = [];
  while (queue.length) {
    const url = queue.shift();
    if (seen.has(url)) continue;
    seen.add(url);
    exported.push(...Object.values(await import(url)));
    let text = '';
    try {
      text = await (await fetch(url)).text();
    } catch (error) {
      continue;  // the page's policy may keep its own scripts from its fetch
    }
    for (const match of text.matchAll(/["'`]\\.\\/([\\w.-]+\\.js)["'`]/g)) queue.push(new URL(match[1], url).href);
  }
  const store = (test) => exported.find((value) => value && typeof value.get === 'function' &&
    typeof value.setKey === 'function' && value.get() && test(value.get()));
  return {
    invoke: exported.find((value) => typeof value === 'function' &&
      String(value).includes('Unable to invoke the command')),
    Command: exported.find((value) => typeof value === 'function' && value.prototype &&
      typeof value.prototype.isParsed === 'function' && typeof value.prototype.parsed === 'function'),
    response: store((state) => 'pending' in state && 'status_kind' in state),
    suggestions: store((state) => Array.isArray(state.items) && 'selectedIndex' in state),
    user: (await pageModules()).user,
  };
}
"""

PROBE = ACTION_MODULES + """
const [done] = arguments;
actionModules().then((m) => done({
  invoke: !!m.invoke, Command: !!m.Command, response: !!m.response, suggestions: !!m.suggestions,
  credentials: m.user ? (m.user.get().authentication_credentials || []).length : -1,
})).catch((error) => done({error: String(error)}));
"""

# Runs one command line; answers $response afterwards, the palette route and
# the rows made from the answer.
RUN_COMMAND = ACTION_MODULES + """
const [input, done] = arguments;
actionModules().then(async (m) => {
  let error = null;
  try {
    await m.invoke(new m.Command({input}));
  } catch (e) {
    error = String(e);
  }
  const rows = m.suggestions ? m.suggestions.get().items.filter((row) => row.source === 'Response') : [];
  done({error, response: m.response.get(), hash: location.hash,
        rows: rows.map((row) => ({title: row.title, subtitle: row.subtitle, url: row.metadata.url,
                                  handlerKey: row.handlerKey, iconPath: row.iconPath}))});
}).catch((error) => done({error: 'scenario: ' + String(error)}));
"""

PENDING = ACTION_MODULES + """
const [done] = arguments;
actionModules().then((m) => done(m.response.get().pending)).catch((error) => done(String(error)));
"""

CHOOSE_FIRST_RESPONSE_ROW = ACTION_MODULES + """
const [done] = arguments;
actionModules().then(async (m) => {
  const row = m.suggestions.get().items.find((item) => item.source === 'Response');
  await row.call();
  done(row.metadata.url);
}).catch((error) => done(String(error)));
"""


def install_fake_browser(app, schemes=("http", "https"), types=()):
    """A default browser for http and https (or the given URL schemes and
    file types) in the run's HOME that writes each URL it is given to a
    file; answers that file's path."""
    opened = os.path.join(app.root, "opened-urls")
    script = os.path.join(app.root, "fake-browser")
    with open(script, "w", encoding="utf-8") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{opened}"\n')
    os.chmod(script, stat.S_IRWXU)
    applications = os.path.join(app.data_home, "applications")
    os.makedirs(applications, exist_ok=True)
    handled = [f"x-scheme-handler/{scheme}" for scheme in schemes] + list(types)
    with open(os.path.join(applications, "fake-browser.desktop"), "w", encoding="utf-8") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Fake Browser\n"
                f"Exec={script} %u\nMimeType={''.join(kind + ';' for kind in handled)}\n")
    with open(os.path.join(app.config_home, "mimeapps.list"), "w", encoding="utf-8") as f:
        f.write("[Default Applications]\n" + "".join(f"{kind}=fake-browser.desktop\n" for kind in handled))
    return opened


def demo_requests():
    """The requests of actions and credential refreshes, without the CORS
    preflights that the page's own fetch sends before a refresh and without
    the demo app's icon, which the palette loads when it shows a row."""
    return [r for r in standin.requests() if r["method"] != "OPTIONS" and r["path"] != "/mock/icon.svg" and (
        r["path"].startswith("/mock/") or r["path"].startswith("/api/v1/authentication_credentials/"))]


def palette_shows(driver, run, texts, picture):
    """Waits until the palette page's views show every text, when the
    palette has views to show them in, and keeps a picture of the palette
    when `picture` names one."""
    if not driver.execute("return !!document.querySelector('#app') && "
                          "document.querySelector('#app').innerText.trim() !== '';"):
        return
    wait_until(lambda: all(text in driver.execute("return document.body.innerText;") for text in texts),
               START_TIMEOUT, f"the palette to show {texts}")
    if not picture:
        return
    with open(os.path.join(run.evidence, picture), "wb") as out:
        out.write(driver.screenshot_png())


def credential_of(bundle, method_id):
    return next(c for c in bundle["authentication_credentials"] if c["authentication_method_id"] == method_id)


def actions_run_in_the_palette_page(run):
    """A signed-in user's commands, run in the palette page: the stand-in
    receives each request exactly as the action and the authentication kind
    say (a GET with its query, a POST with its payload, a scoped token, an
    OAuth token refreshed first with the user's bearer through the page's own
    fetch); replies land in $response with their format and route, a
    "suggestions" reply becomes "Response" rows, and choosing one opens its
    URL in the desktop's default browser."""
    email, token, bundle = signed_up_user(run, "actions")
    opened = install_fake_browser(run.app)
    driver = run.start_webdriver_session()
    sign_in_main_page(driver, email, token)
    sql_bridge_available(driver)
    assert driver.execute("const b = document.querySelector('aside button[title=\"Reload\"]');"
                          "if (!b) return false; b.click(); return true;"), "no Reload button in the sidebar"
    wait_until(lambda: len(sqlite_rows(run.app.database, "SELECT id FROM action_response_parsers")) == 2,
               START_TIMEOUT, "the bundle's apps, actions and parsers in database.sqlite")

    switch_to_page(driver, PALETTE_PAGE, START_TIMEOUT, "the palette page")
    probe = wait_until(lambda: (lambda p: p if p.get("credentials") == 4 or "error" in p else None)(
        driver.execute_async(PROBE)), START_TIMEOUT, "the palette page to hold the user's credentials")
    assert "error" not in probe, probe
    if not probe["invoke"] or not probe["Command"]:
        raise Skip(f"no page module reaches invoke and Command yet ({probe})")
    mock_token = next(m["token"] for m in bundle["authentication_methods"] if m["kind"] == "token")

    def run_command(line):
        standin.clear_requests()
        result = driver.execute_async(RUN_COMMAND, [line])
        assert result["error"] is None, f"{line}: {result['error']}"
        return result, demo_requests()

    # A GET: the query made of the "query" parameters, no body, the token's headers.
    result, [sent] = run_command("vormix_mock get --status 201 --message hello there")
    assert (sent["method"], sent["path"], sent["query"], sent["body"]) == (
        "GET", "/mock/status", "status=201&message=hello+there", ""), sent
    for name, value in (("authorization", f"Bearer {mock_token}"), ("x-token-auth", f"Bearer {mock_token}"),
                        ("accept", "application/json"), ("content-type", "application/json")):
        assert sent["headers"].get(name) == value, (name, sent["headers"])
    assert result["response"]["status_code"] == 201 and result["response"]["status_kind"] == "success", result
    assert result["response"]["format"] == "json" and result["hash"] == "#/response", result

    # A POST: the payload in the body and in the address; the address's own query dropped.
    result, [sent] = run_command("vormix_mock post --topic ideas --title Hi --status 201")
    assert (sent["method"], sent["path"], sent["query"]) == ("POST", "/mock/notes/ideas", "status=201"), sent
    assert sent["body"] == '{"topic":"ideas","title":"Hi"}', sent["body"]

    # A scoped token goes in both headers after the method's scheme word.
    scoped = credential_of(bundle, 2)["scoped_token"]
    result, [sent] = run_command("vormix_mock_scoped whoami")
    assert sent["headers"].get("authorization") == f"Token {scoped}", sent["headers"]
    assert sent["headers"].get("x-token-auth") == f"Token {scoped}", sent["headers"]
    assert result["response"]["status_code"] == 200, result

    # An OAuth credential about to expire is refreshed first, by the page's
    # own fetch with the user's bearer; the request carries the new token,
    # which the stand-in alone could have issued.
    old = credential_of(bundle, 3)
    result, [refresh, sent] = run_command("vormix_mock_oauth whoami")
    assert (refresh["method"], refresh["path"]) == ("PUT", f"/api/v1/authentication_credentials/{old['id']}"), refresh
    assert refresh["headers"].get("authorization") == f"Bearer {token}", refresh["headers"]
    assert refresh["headers"].get("origin") == "vormix://localhost", refresh["headers"]
    assert json.loads(refresh["body"]) == {"refresh": True}, refresh["body"]
    assert sent["headers"].get("authorization", "").startswith("Bearer "), sent["headers"]
    assert sent["headers"]["authorization"] != f"Bearer {old['access_token']}", "the expired token went out"
    assert "x-token-auth" not in sent["headers"], sent["headers"]
    assert result["response"]["status_code"] == 200, result
    assert result["response"]["data"]["authenticated_with"] == "oauth", result
    # Used again, the refreshed credential is not refreshed a second time.
    _, again = run_command("vormix_mock_oauth whoami")
    assert [r["method"] for r in again] == ["GET"], again

    # Statistics and raw replies go to the response view with their format.
    result, _ = run_command("vormix_mock stats")
    assert result["response"]["format"] == "statistics" and result["hash"] == "#/response", result
    assert isinstance(result["response"]["data"], list), result
    palette_shows(driver, run, ["Requests today", "99.98%"], None)
    # A body of three of the bridge's pieces comes whole into the data.
    result, _ = run_command("vormix_mock large --bytes 2200014")
    padding = result["response"]["data"]["padding"]
    assert len(padding) == 2200000 and padding == "x" * 2200000, len(padding)
    result, _ = run_command("vormix_mock auto --format text")
    assert result["response"]["format"] == "raw", result
    assert result["response"]["data"] == "A plain text answer, not JSON.", result

    # Faults: an answer past the HTTP bridge's 64 MiB limit, and an address
    # the bridge does not allow, end the run with a clear error; the earlier
    # data stays, and the wait ends by itself.
    subprocess.run(["sqlite3", run.app.database,
                    "INSERT INTO apps (id, title, directive) VALUES (990, 'Elsewhere', 'elsewhere');"
                    "INSERT INTO authentication_methods (id, app_id, kind) VALUES (990, 990, 'unrestricted');"
                    "INSERT INTO actions (id, vector, kind, base_url, format, app_id) "
                    "VALUES (990, 'go', 'get', 'http://127.0.0.2:9/x', 'json', 990);"], check=True, timeout=20)
    for line, error in (("vormix_mock large --bytes 67108865", "larger than the limit"),
                        ("elsewhere go", "not allowed")):
        standin.clear_requests()
        result = driver.execute_async(RUN_COMMAND, [line])
        assert result["error"] and error in result["error"], (line, result["error"])
        assert result["response"]["data"] == "A plain text answer, not JSON.", result["response"]
        assert mock_token not in result["error"] and token not in result["error"], result["error"]
        wait_until(lambda: driver.execute_async(PENDING) is False, START_TIMEOUT, "the wait to end")

    # A "suggestions" reply fills the list with "Response" rows and shows it.
    if not probe["suggestions"]:
        raise Skip("no page module holds the suggestion list yet")
    result, [sent] = run_command("vormix_mock search --q e")
    assert sent["query"] == "q=e", sent
    assert result["hash"] == "#/", result
    rows = result["rows"]
    assert rows and all(row["handlerKey"] == "redirect" for row in rows), rows
    assert sorted(row["title"] for row in rows) == [
        "Calendar digest", "Coffee order", "Deploy status", "Inbox summary", "Weather report"], rows
    assert all(row["url"].startswith(f"http://localhost:{standin.PORT}/mock/items/") for row in rows), rows
    assert all(row["iconPath"] == f"http://localhost:{standin.PORT}/mock/icon.svg" for row in rows), rows
    palette_shows(driver, run, ["Weather report", "Sunny spells with a light breeze"], "palette-response-rows.png")
    url = driver.execute_async(CHOOSE_FIRST_RESPONSE_ROW)
    assert url in [row["url"] for row in rows], url
    wait_until(lambda: os.path.exists(opened) and url in open(opened, encoding="utf-8").read().split(),
               START_TIMEOUT, f"the default browser to receive {url}")


def answer_links_open_only_on_the_web(run):
    """An action's answer whose rows link to a file share, a local file, a
    script and some application's own scheme beside a web page: those rows
    say "Refused" in the palette, Enter on them (real key presses) opens
    nothing while the console names the scheme, and Enter on the web page's
    row opens it in the default browser. A handler for every one of those
    schemes is installed, so only the program's own refusal keeps them shut."""
    from harness import keyboard
    from scenarios_palette import keep_screenshot, select_row, start_signed_in
    opened = install_fake_browser(run.app, ("http", "https", "mailto", "smb", "javascript", "vormixtest"),
                                  ("application/x-java-archive",))
    driver, _ = start_signed_in(run, "links")
    search = sqlite_rows(run.app.database, "SELECT app_id FROM actions WHERE vector = 'search'")[0]
    parser = wait_until(lambda: next(iter(sqlite_rows(
        run.app.database, "SELECT * FROM action_response_parsers WHERE action_id = "
        "(SELECT id FROM actions WHERE vector = 'search')")), None),
        START_TIMEOUT, "the search action's response parser in database.sqlite")
    subprocess.run(["sqlite3", run.app.database,
                    "INSERT INTO actions (id, vector, kind, base_url, format, app_id) VALUES "
                    f"(995, 'links', 'get', 'http://localhost:{standin.PORT}/mock/links', 'suggestions', "
                    f"{search['app_id']});"
                    "INSERT INTO action_response_parsers (id, action_id, collection_expression, title_expression, "
                    "subtitle_expression, metadata_url_expression) VALUES (995, 995, "
                    f"'{parser['collection_expression']}', '{parser['title_expression']}', "
                    f"'{parser['subtitle_expression']}', '{parser['metadata_url_expression']}');"],
                   check=True, timeout=20)
    refused = {"File share": "smb:", "Download": "file:", "Script": "javascript:", "Chat": "vormixtest:"}
    titles = ("Web page", "File share", "Download", "Script", "Chat")
    expected = sorted([title, f"Refused: {refused[title]}" if title in refused else ""] for title in titles)
    marks = lambda: sorted(driver.execute(  # noqa: E731
        "return [...document.querySelectorAll('.suggestion-row')].map((row) => ["
        "row.querySelector('.suggestion-title').textContent.trim(),"
        "(row.querySelector('.suggestion-refused') || {textContent: ''}).textContent.trim()]);"))

    def answer_shown():
        """The action run again (Enter clears the palette's list), its rows shown."""
        result = driver.execute_async(RUN_COMMAND, ["vormix_mock links"])
        assert result["error"] is None, result
        assert sorted(row["title"] for row in result["rows"]) == sorted(titles), result["rows"]
        wait_until(lambda: marks() == expected, START_TIMEOUT, f"the rows marked {expected}")

    answer_shown()
    # The red "Refused" marks painted on the screen.
    keep_screenshot(run, "palette-refused-links", lambda pixels: sum(
        1 for y in range(64, 360, 2) for x in range(560, 716, 2)
        if (lambda p: p[0] > 170 and p[1] < 90 and p[2] < 90)(pixels.pixel(x, y))) > 20)

    console = os.path.join(run.evidence, "webdriver.log")

    def refusals(scheme):
        with open(console, encoding="utf-8", errors="replace") as f:
            return f.read().count(f"links, not {scheme}")
    for title, scheme in refused.items():
        answer_shown()
        before = refusals(scheme)
        select_row(driver, title)
        keyboard.press("Return")
        wait_until(lambda: refusals(scheme) > before, START_TIMEOUT,
                   f"the console to name the refused {scheme} link of {title!r}")
    answer_shown()
    select_row(driver, "Web page")
    keyboard.press("Return")
    wait_until(lambda: os.path.exists(opened) and "https://example.test/ok" in open(opened, encoding="utf-8").read(),
               START_TIMEOUT, "the default browser to receive the web page's link")
    with open(opened, encoding="utf-8") as f:
        assert f.read().split() == ["https://example.test/ok"], "a refused link reached a handler"


ACTION_SCENARIOS = [actions_run_in_the_palette_page, answer_links_open_only_on_the_web]
