"""The account-service stand-in on 127.0.0.1:3000, the account origin of a
default build, and its request log."""

import json
import socket
import urllib.request

from .processes import wait_until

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


# The running stand-in: (Processes, its process, how to start it again).
_running = {}


def start(processes, argv, log_path, cwd):
    """Starts the stand-in (its state in the folder `argv` names) and waits
    until it answers. Called again after `stop`, it starts it as before, with
    the same users, and its log goes on in the same file."""
    again = bool(_running)
    proc = processes.start("account-service", argv, log_path=log_path, cwd=cwd, append=again)
    _running.update(processes=processes, proc=proc, argv=argv, log_path=log_path, cwd=cwd)
    wait_until(ready, 20, "the account-service stand-in to answer")


def stop():
    """Stops the stand-in: the account service cannot be reached until
    `restart`."""
    _running["processes"].stop(_running["proc"])
    wait_until(lambda: not port_in_use(), 20, f"port {PORT} to be closed")


def restart():
    start(_running["processes"], _running["argv"], _running["log_path"], _running["cwd"])


def running():
    return bool(_running) and _running["proc"].poll() is None
