"""The desktop around the program, as a user's would be: real key presses
through XTest, a window of another program, and a default web browser that
only writes down what it was asked to open."""

import os
import stat
import subprocess

from . import xwindows
from .processes import wait_until


def press(keys):
    """One combination through XTest (xdotool syntax: "ctrl+shift+space")."""
    subprocess.run(["xdotool", "key", keys], check=True, timeout=10)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "15", text], check=True, timeout=30)


def activate(window_id, timeout):
    subprocess.run(["xdotool", "windowactivate", str(window_id)], capture_output=True, timeout=10)
    wait_until(lambda: xwindows.active_window() == window_id, timeout, f"window 0x{window_id:x} to be active")


def start_client_window(run, title, timeout):
    """A plain X client of its own process (the tiler tests' client), mapped
    at 50,50 with 400 x 300; answers its window id. It lives while its input
    stays open, so a sleep feeds it."""
    client = os.path.join(run.build, "tests", "src", "tiler", "tiler_x11_client")
    # Built with the tests: a missing client is a broken build, not a reason to pass.
    assert os.access(client, os.X_OK), f"{client} is not built"
    run.start("client", ["sh", "-c", f"sleep 600 | exec {client} '{title}' 100 100 400 300"])
    found = wait_until(lambda: xwindows.find_windows(f"^{title}$", True), timeout, f"the window {title!r}")
    return found[0]


def install_application(app, name, script, entry):
    """A program of the run's HOME (`script` is its shell body) and its
    desktop entry `name`.desktop with the fields of `entry` (Exec points at
    the program, followed by `entry["args"]`). Answers the entry's path."""
    program = os.path.join(app.root, name)
    with open(program, "w") as f:
        f.write(f"#!/bin/sh\n{script}\n")
    os.chmod(program, os.stat(program).st_mode | stat.S_IXUSR)
    applications = os.path.join(app.data_home, "applications")
    os.makedirs(applications, exist_ok=True)
    path = os.path.join(applications, f"{name}.desktop")
    fields = {key: value for key, value in entry.items() if key != "args"}
    with open(path, "w") as f:
        f.write("[Desktop Entry]\nType=Application\n")
        f.write("".join(f"{key}={value}\n" for key, value in fields.items()))
        f.write(f"Exec={program}{entry.get('args', '')}\n")
    return path


class FakeBrowser:
    """The desktop's default handler of http and https links in the run's
    HOME: a program that appends each URL it gets to a file."""

    def __init__(self, app):
        self.record = os.path.join(app.root, "opened-links")
        install_application(app, "fake-browser", f"printf '%s\\n' \"$1\" >> '{self.record}'", {
            "Name": "Fake Browser", "MimeType": "x-scheme-handler/http;x-scheme-handler/https;", "args": " %u"})
        with open(os.path.join(app.config_home, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
                    "x-scheme-handler/https=fake-browser.desktop\n")

    def opened(self):
        try:
            with open(self.record) as f:
                return f.read().split()
        except FileNotFoundError:
            return []


class ProbeApp:
    """An installed application of the run's HOME: a desktop entry with its
    own name and icon, whose program writes down each start."""

    NAME = "Shortcut Probe"

    def __init__(self, app, icon):
        self.started = os.path.join(app.root, "probe-started")
        self.entry = install_application(app, "shortcut-probe", f"echo started >> '{self.started}'",
                                         {"Name": self.NAME, "Icon": icon})

    def starts(self):
        try:
            with open(self.started) as f:
                return len(f.read().split())
        except FileNotFoundError:
            return 0
