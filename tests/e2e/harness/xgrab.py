"""Another X client that wants a key combination for itself: it grabs the
combination on the root window (as any program's global shortcut does),
which the X server refuses while another client holds it, and then sees
the presses that reach it. Through libX11 with ctypes (no extra module)."""

import ctypes
import ctypes.util
import time

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XKeysymToKeycode.restype = ctypes.c_ubyte
_x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                          ctypes.c_int, ctypes.c_int]
_x11.XUngrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XPending.argtypes = [ctypes.c_void_p]
_x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

_MODIFIERS = {"shift": 1 << 0, "ctrl": 1 << 2, "alt": 1 << 3, "super": 1 << 6}
_GRAB_MODE_ASYNC = 1
_KEY_PRESS = 2
_BAD_ACCESS = 10


class _ErrorEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p), ("resourceid", ctypes.c_ulong),
                ("serial", ctypes.c_ulong), ("error_code", ctypes.c_ubyte), ("request_code", ctypes.c_ubyte),
                ("minor_code", ctypes.c_ubyte)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(_ErrorEvent))
_x11.XSetErrorHandler.restype = ctypes.c_void_p
_x11.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
_errors = []


@_ERROR_HANDLER
def _record_error(_display, event):
    _errors.append(event.contents.error_code)
    return 0


_x11.XSetErrorHandler(_record_error)


class KeyGrab:
    """`keys` in xdotool's words ("ctrl+alt+j"). `held` tells whether the X
    server gave this client the combination; `pressed(timeout)` waits for a
    press of it to arrive here. Use it with `with`."""

    def __init__(self, keys):
        *modifiers, key = keys.split("+")
        self.mask = sum(_MODIFIERS[m.lower()] for m in modifiers)
        self.display = _x11.XOpenDisplay(None)
        assert self.display, "cannot open the X display"
        self.root = _x11.XDefaultRootWindow(self.display)
        self.keycode = _x11.XKeysymToKeycode(self.display, _x11.XStringToKeysym(key.encode()))
        assert self.keycode, f"no key code for {key!r}"
        _errors.clear()
        _x11.XGrabKey(self.display, self.keycode, self.mask, self.root, 0, _GRAB_MODE_ASYNC, _GRAB_MODE_ASYNC)
        _x11.XSync(self.display, 0)
        assert set(_errors) <= {_BAD_ACCESS}, f"X errors {_errors} grabbing {keys}"
        self.held = not _errors

    def pressed(self, timeout):
        """True once a press of the combination reached this client."""
        event = ctypes.create_string_buffer(192)  # sizeof(XEvent)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while _x11.XPending(self.display):
                _x11.XNextEvent(self.display, event)
                if ctypes.c_int.from_buffer(event).value == _KEY_PRESS:
                    return True
            time.sleep(0.05)
        return False

    def __enter__(self):
        return self

    def __exit__(self, *_):
        if self.held:
            _x11.XUngrabKey(self.display, self.keycode, self.mask, self.root)
        _x11.XCloseDisplay(self.display)


def free_for_others(keys):
    """Whether another client can grab `keys` now (it lets go at once)."""
    with KeyGrab(keys) as grab:
        return grab.held
