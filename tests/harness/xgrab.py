"""Whether another X client could take a key combination for itself: it
asks the X server for the same passive grab on the root window that a
global shortcut holds (libX11 through ctypes), and lets it go at once; or
keeps it, and sees the presses that reach it."""

import ctypes
import time

from .xlib import ERROR_HANDLER, restore_error_handler, x11 as _xlib

GRAB_MODE_ASYNC = 1
BAD_ACCESS = 10
MODIFIERS = {"shift": 1 << 0, "control": 1 << 2, "alt": 1 << 3, "super": 1 << 6}


def grab_is_free(keysym, *modifiers):
    """True when this client gets the passive grab of `keysym` (an X keysym
    name such as "s" or "space") with exactly `modifiers` ("control",
    "shift", "alt", "super"); False when another client holds it."""
    x11 = _xlib()
    display = x11.XOpenDisplay(None)
    assert display, "cannot open the X display"
    errors = []
    handler = ERROR_HANDLER(lambda _display, event: errors.append(event.contents.error_code) or 0)
    previous = x11.XSetErrorHandler(handler)
    try:
        root = x11.XDefaultRootWindow(display)
        keycode = x11.XKeysymToKeycode(display, x11.XStringToKeysym(keysym.encode()))
        assert keycode, f"no key code for {keysym!r}"
        mask = 0
        for name in modifiers:
            mask |= MODIFIERS[name]
        x11.XGrabKey(display, keycode, mask, root, 1, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC)
        x11.XSync(display, 0)
        taken = BAD_ACCESS in errors
        if not taken:
            x11.XUngrabKey(display, keycode, mask, root)
            x11.XSync(display, 0)
        return not taken
    finally:
        restore_error_handler(previous)
        x11.XCloseDisplay(display)


class KeyGrab:
    """Another client that takes a combination and keeps it while in use:
    `keys` in xdotool's words ("ctrl+alt+j"). `held` tells whether the X
    server gave it the grab (it does not while another client holds it);
    `pressed(timeout)` waits for a press of the combination to reach it."""

    _KEY_PRESS = 2
    _NAMES = {"ctrl": "control"}

    def __init__(self, keys):
        *modifiers, key = keys.split("+")
        self.x11 = _xlib()
        self.display = self.x11.XOpenDisplay(None)
        assert self.display, "cannot open the X display"
        self.errors = []
        self.handler = ERROR_HANDLER(lambda _display, event: self.errors.append(event.contents.error_code) or 0)
        self.previous = self.x11.XSetErrorHandler(self.handler)
        self.root = self.x11.XDefaultRootWindow(self.display)
        self.keycode = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(key.encode()))
        assert self.keycode, f"no key code for {key!r}"
        self.mask = 0
        for name in modifiers:
            self.mask |= MODIFIERS[self._NAMES.get(name.lower(), name.lower())]
        self.x11.XGrabKey(self.display, self.keycode, self.mask, self.root, 0, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC)
        self.x11.XSync(self.display, 0)
        assert set(self.errors) <= {BAD_ACCESS}, f"X errors {self.errors} grabbing {keys}"
        self.held = not self.errors

    def pressed(self, timeout):
        """True once a press of the combination reached this client."""
        event = ctypes.create_string_buffer(192)  # sizeof(XEvent)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while self.x11.XPending(self.display):
                self.x11.XNextEvent(self.display, event)
                if ctypes.c_int.from_buffer(event).value == self._KEY_PRESS:
                    return True
            time.sleep(0.05)
        return False

    def __enter__(self):
        return self

    def __exit__(self, *_):
        if self.held:
            self.x11.XUngrabKey(self.display, self.keycode, self.mask, self.root)
        self.x11.XCloseDisplay(self.display)
        restore_error_handler(self.previous)


def free_for_others(keys):
    """Whether another client can grab `keys` ("ctrl+alt+j") now; it lets go at once."""
    *modifiers, key = keys.split("+")
    return grab_is_free(key, *(KeyGrab._NAMES.get(m, m) for m in modifiers))
