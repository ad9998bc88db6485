"""The account-service stand-in on 127.0.0.1:3000, the account origin of a
default build, and its request log."""

import json
import socket
import urllib.request

PORT = 3000
BASE = f"http://127.0.0.1:{PORT}"


def port_in_use(port=PORT):
    with socket.socket() as s:
        s.settimeout(0.5)
        return s.connect_ex(("127.0.0.1", port)) == 0


def call(method, path, body=None):
    """(status, parsed body, headers) of one request; raises on 4xx/5xx."""
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(BASE + path, data=data, method=method,
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=10) as res:
        raw = res.read()
        return res.status, (json.loads(raw) if raw else None), dict(res.headers)


def ready():
    try:
        return call("GET", "/mock/ping")[0] == 200
    except OSError:
        return False


def requests():
    return call("GET", "/__requests")[1]


def clear_requests():
    call("DELETE", "/__requests")
