"""The pages as a scenario reaches them through WebDriver: finding the
window of a page, the page's own fetch, and calls through the page's bridge
(the same DOM-event protocol the pages' bindings use)."""

import base64
import json

from .processes import wait_until

MAIN_PAGE = ("return location.protocol === 'vormix:' && "
             "!location.pathname.endsWith('palette.html');")
PALETTE_PAGE = "return location.pathname.endsWith('palette.html');"


def switch_to_page(driver, predicate_script, timeout, what):
    """Switches to the first browsing context where the predicate holds."""
    handle = wait_until(lambda: driver.find_window(predicate_script), timeout, what)
    driver.switch_to_window(handle)
    return handle


FETCH_JSON = """
const [url, init, done] = arguments;
fetch(url, init)
  .then(r => r.text().then(text => done({status: r.status, body: text,
                                         token: r.headers.get('access-token')})))
  .catch(e => done({error: String(e)}));
"""


def page_fetch(driver, url, method="GET", body=None, token=None):
    """The page's own fetch of `url`: {status, body (parsed JSON), token}."""
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = f"Bearer {token}"
    init = {"method": method, "headers": headers}
    if body is not None:
        init["body"] = json.dumps(body)
    answer = driver.execute_async(FETCH_JSON, [url, init])
    assert "error" not in answer, f"{method} {url} from the page failed: {answer['error']}"
    answer["body"] = json.loads(answer["body"]) if answer["body"] else None
    return answer


IPC_CALL = """
const [message, done] = arguments;
const id = 1000000 + Math.floor(Math.random() * 1000000);
function onReply(event) {
  const detail = event.detail;
  if (typeof detail !== 'string') return;
  const cut = detail.indexOf('\\n');
  if (Number(detail.slice(0, cut)) !== id) return;
  window.removeEventListener('ipc:reply', onReply);
  // A text the host sends beside the value follows the JSON line as it is.
  const rest = detail.slice(cut + 1);
  const end = rest.indexOf('\\n');
  const answer = JSON.parse(end < 0 ? rest : rest.slice(0, end));
  if (answer.text === true) answer.value.text = rest.slice(end + 1);
  done(answer);
}
window.addEventListener('ipc:reply', onReply);
window.dispatchEvent(new CustomEvent('ipc:request', {detail: id + '\\n' + JSON.stringify(message)}));
"""


def ipc(driver, message):
    """One call through the page's bridge, as the pages make it: {ok, value}."""
    return driver.execute_async(IPC_CALL, [message])


def header_value(headers, name):
    items = headers.items() if isinstance(headers, dict) else headers
    return next((v for k, v in items if k.lower() == name), None)


def bridge_body(driver, rid):
    """The body of a sent HTTP-bridge request, read the way the pages read it:
    pieces until the last, each its text (UTF-8) or its Base64 bytes.
    (ok, bytes or the refusal)."""
    body = b""
    while True:
        piece = ipc(driver, {"service": "http", "cmd": "fetch_read_body", "args": {"rid": rid}})
        if piece.get("ok") is not True:
            return False, piece
        value = piece["value"]
        body += value["text"].encode() if "text" in value else base64.b64decode(value["data"])
        if piece["value"]["done"]:
            return True, body
