#!/usr/bin/env python3
"""Runs a command on a private X server (Xvfb with openbox) and stops both
afterwards. Xvfb picks a free display itself (-displayfd), so any number of
these can start at once without racing for a display number.

    own_x.py [--screen WxHxD] -- command args...
"""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def die_with_parent():
    """Runs in the child: if this script is killed (a test timeout), the X
    server and the window manager go too."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def wm_ready(env, wm, limit):
    """Waits until the window manager is ready. It announces itself
    (_NET_SUPPORTING_WM_CHECK) before it has read its theme; the desktops come
    after that, shortly before it handles the first window. On a busy machine
    this takes seconds."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline and wm.poll() is None:
        check = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK", "_NET_NUMBER_OF_DESKTOPS"], env=env,
                               capture_output=True, text=True)
        if "window id" in check.stdout and "_NET_NUMBER_OF_DESKTOPS(CARDINAL) =" in check.stdout:
            return True
        time.sleep(0.05)
    return False


def main(argv):
    screen = "1920x1080x24"
    if argv[:1] == ["--screen"]:
        screen, argv = argv[1], argv[2:]
    if argv[:1] == ["--"]:
        argv = argv[1:]
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen, "-nolisten", "tcp",
                             "+extension", "RANDR"], pass_fds=(write_fd,), stderr=subprocess.DEVNULL,
                            preexec_fn=die_with_parent)
    os.close(write_fd)
    wm = None
    wm_home = tempfile.mkdtemp(prefix="own-x-wm-")
    wm_log = tempfile.TemporaryFile(mode="w+")
    try:
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            print("own_x: Xvfb did not start", file=sys.stderr)
            return 1
        env = dict(os.environ, DISPLAY=":" + number)
        # The window manager writes its settings and log below its home: one
        # of its own, as many of these run at once. One that dies on the way
        # up is started once more.
        for attempt in (1, 2):
            wm_log.seek(0)
            wm_log.truncate()
            wm = subprocess.Popen(["openbox", "--sm-disable"], env=dict(env, HOME=wm_home), stdout=wm_log,
                                  stderr=subprocess.STDOUT, preexec_fn=die_with_parent)
            if wm_ready(env, wm, 60):
                break
        else:
            wm_log.seek(0)
            print("own_x: openbox did not start (%s)\n%s" % ("exit status %s" % wm.poll() if wm.poll() is not None
                                                              else "still starting", wm_log.read()), file=sys.stderr)
            return 1
        return subprocess.call(argv, env=env)
    finally:
        for proc in (wm, xvfb):
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        wm_log.close()
        shutil.rmtree(wm_home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
