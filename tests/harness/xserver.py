#!/usr/bin/env python3
"""Runs a command on a private X server (Xvfb) with a window manager
(openbox unless --wm names another: fluxbox, icewm; none with --no-wm),
then stops both, also when the command fails or this runner is stopped.
The one way the tests, the e2e runs and the benchmarks get an X server
(scripts/with-x calls it).

    xserver.py [--screen WxHxD] [--wm NAME | --no-wm] -- command args...

Xvfb picks a free display itself (-displayfd), so any number of these can
start at once without racing for a display number. It does not reset when
its last client leaves (-noreset): a client that connects while it resets is
turned away. The command sees DISPLAY, and WITH_X_WM_PID (tests that need
the window manager to be slow for a moment pause it)."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

if __package__ in (None, ""):  # run as a script: the package is its folder
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness.processes import die_with_parent, end_process  # noqa: E402

DEFAULT_SCREEN = "1920x1080x24"
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "fluxbox": ["fluxbox"],
    "icewm": ["icewm"],
}
# Xvfb starts in well under a second, but on a busy machine (its keymap is
# compiled by a program of its own) it can take many: the bounds are generous.
START_LIMIT_S = 60


class Failed(Exception):
    pass


def wait_for(ready, alive, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if ready():
            return True
        if not alive():
            return ready()
        time.sleep(0.05)
    return ready()


def start_xvfb(screen, log):
    """Xvfb and its display (":N")."""
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen, "-nolisten", "tcp",
                             "-noreset", "+extension", "RANDR"], pass_fds=(write_fd,), stdout=log,
                            stderr=subprocess.STDOUT, preexec_fn=die_with_parent)
    os.close(write_fd)
    with os.fdopen(read_fd) as pipe:  # the line comes once it listens, or EOF when it dies
        number = pipe.readline().strip()
    if not number:
        raise Failed("Xvfb did not start")
    display = ":" + number
    env = dict(os.environ, DISPLAY=display)
    if not wait_for(lambda: subprocess.run(["xdpyinfo"], env=env, capture_output=True).returncode == 0,
                    lambda: xvfb.poll() is None, START_LIMIT_S):
        raise Failed("Xvfb did not answer")
    return xvfb, display


def wm_ready(env):
    """A window manager announces itself (_NET_SUPPORTING_WM_CHECK) before it
    has read its theme; the desktops come after that, shortly before it
    handles the first window. Windows mapped in between wait, on a busy
    machine for seconds."""
    check = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK", "_NET_NUMBER_OF_DESKTOPS"], env=env,
                           capture_output=True, text=True)
    return "window id" in check.stdout and "_NET_NUMBER_OF_DESKTOPS(CARDINAL) =" in check.stdout


def start_wm(name, env, home, log):
    """The window manager, ready; one that dies on the way up is started once
    more. It writes its settings below `home`: one of its own, as many of
    these servers run at once."""
    if name not in WINDOW_MANAGERS:
        raise Failed(f"unknown window manager {name}")
    wm = None
    for _attempt in (1, 2):
        wm = subprocess.Popen(WINDOW_MANAGERS[name], env=dict(env, HOME=home), stdout=log, stderr=subprocess.STDOUT,
                              preexec_fn=die_with_parent)
        if wait_for(lambda: wm_ready(env), lambda: wm.poll() is None, START_LIMIT_S):
            return wm
        stop(wm)
    raise Failed(f"{name} did not start (exit status {wm.poll()})")


def stop(proc):
    """SIGTERM, SIGKILL after a moment: some window managers ignore the
    request once their server is gone."""
    if proc:
        end_process(proc, 2)


def run_command(argv, env):
    """The command's exit status (128 + N when signal N ended it). A signal
    to this runner goes on to the command, and the servers stop after it."""
    command = subprocess.Popen(argv, env=env)

    def forward(signum, _frame):
        if command.poll() is None:
            command.send_signal(signum)
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, forward)
    status = command.wait()
    return 128 - status if status < 0 else status


def parse(argv):
    screen, wm = DEFAULT_SCREEN, "openbox"
    while argv and argv[0] != "--":
        if argv[0] == "--screen" and len(argv) > 1:
            screen, argv = argv[1], argv[2:]
        elif argv[0] == "--wm" and len(argv) > 1:
            wm, argv = argv[1], argv[2:]
        elif argv[0] == "--no-wm":
            wm, argv = None, argv[1:]
        else:
            break
    if argv[:1] == ["--"]:
        argv = argv[1:]
    return screen, wm, argv


def main(argv):
    screen, wm_name, command = parse(argv)
    if not command:
        print("usage: xserver.py [--screen WxHxD] [--wm NAME | --no-wm] -- command args...", file=sys.stderr)
        return 2
    xvfb = wm = None
    work = tempfile.mkdtemp(prefix="own-x-")
    log = open(os.path.join(work, "log"), "w+")
    try:
        xvfb, display = start_xvfb(screen, log)
        env = dict(os.environ, DISPLAY=display)
        if wm_name:
            wm = start_wm(wm_name, env, work, log)
            env["WITH_X_WM_PID"] = str(wm.pid)
        return run_command(command, env)
    except Failed as error:
        log.seek(0)
        print(f"xserver: {error}\n{log.read()}", file=sys.stderr)
        return 1
    finally:
        stop(wm)
        stop(xvfb)
        log.close()
        shutil.rmtree(work, ignore_errors=True)


def rerun_inside(env=None):
    """Runs the calling script again on a private X server (this process is
    replaced): for a test started with no X server given."""
    here = os.path.abspath(__file__)
    script = [sys.executable, os.path.abspath(sys.argv[0])] + sys.argv[1:]
    os.execve(sys.executable, [sys.executable, here, "--"] + script, env if env is not None else os.environ)


def ensure_display():
    """Goes on when an X server is given; runs the script again on a private
    one otherwise."""
    if not os.environ.get("DISPLAY"):
        rerun_inside()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
