"""libX11 and the XTest extension through ctypes, loaded once with the
argument and result types of every call the harness and the benchmarks
make: a wrong type would pass a truncated pointer or window id silently."""

import ctypes
import ctypes.util
import functools

_c = ctypes
_DISPLAY, _WINDOW = _c.c_void_p, _c.c_ulong


class XErrorEvent(_c.Structure):
    _fields_ = [("type", _c.c_int), ("display", _c.c_void_p), ("resourceid", _c.c_ulong),
                ("serial", _c.c_ulong), ("error_code", _c.c_ubyte), ("request_code", _c.c_ubyte),
                ("minor_code", _c.c_ubyte)]


ERROR_HANDLER = _c.CFUNCTYPE(_c.c_int, _c.c_void_p, _c.POINTER(XErrorEvent))


class WindowAttributes(_c.Structure):
    _fields_ = [("x", _c.c_int), ("y", _c.c_int), ("width", _c.c_int), ("height", _c.c_int),
                ("border_width", _c.c_int), ("depth", _c.c_int), ("visual", _c.c_void_p),
                ("root", _c.c_ulong), ("class", _c.c_int), ("bit_gravity", _c.c_int),
                ("win_gravity", _c.c_int), ("backing_store", _c.c_int),
                ("backing_planes", _c.c_ulong), ("backing_pixel", _c.c_ulong),
                ("save_under", _c.c_int), ("colormap", _c.c_ulong),
                ("map_installed", _c.c_int), ("map_state", _c.c_int),
                ("all_event_masks", _c.c_long), ("your_event_mask", _c.c_long),
                ("do_not_propagate_mask", _c.c_long), ("override_redirect", _c.c_int),
                ("screen", _c.c_void_p)]


class XImage(_c.Structure):
    """The leading fields of Xlib's XImage."""
    _fields_ = [("width", _c.c_int), ("height", _c.c_int), ("xoffset", _c.c_int),
                ("format", _c.c_int), ("data", _c.c_void_p), ("byte_order", _c.c_int),
                ("bitmap_unit", _c.c_int), ("bitmap_bit_order", _c.c_int), ("bitmap_pad", _c.c_int),
                ("depth", _c.c_int), ("bytes_per_line", _c.c_int), ("bits_per_pixel", _c.c_int)]


_INT_P, _UINT_P, _ULONG_P = _c.POINTER(_c.c_int), _c.POINTER(_c.c_uint), _c.POINTER(_c.c_ulong)

# name: (result type, argument types)
_X11_CALLS = {
    "XOpenDisplay": (_DISPLAY, [_c.c_char_p]),
    "XCloseDisplay": (_c.c_int, [_DISPLAY]),
    "XDefaultRootWindow": (_WINDOW, [_DISPLAY]),
    "XStringToKeysym": (_c.c_ulong, [_c.c_char_p]),
    "XKeysymToKeycode": (_c.c_ubyte, [_DISPLAY, _c.c_ulong]),
    "XFlush": (_c.c_int, [_DISPLAY]),
    "XSync": (_c.c_int, [_DISPLAY, _c.c_int]),
    "XPending": (_c.c_int, [_DISPLAY]),
    "XNextEvent": (_c.c_int, [_DISPLAY, _c.c_void_p]),
    "XFree": (_c.c_int, [_c.c_void_p]),
    "XSetErrorHandler": (_c.c_void_p, [ERROR_HANDLER]),
    "XGrabKey": (_c.c_int, [_DISPLAY, _c.c_int, _c.c_uint, _WINDOW, _c.c_int, _c.c_int, _c.c_int]),
    "XUngrabKey": (_c.c_int, [_DISPLAY, _c.c_int, _c.c_uint, _WINDOW]),
    "XGetInputFocus": (_c.c_int, [_DISPLAY, _ULONG_P, _INT_P]),
    "XTranslateCoordinates": (_c.c_int, [_DISPLAY, _WINDOW, _WINDOW, _c.c_int, _c.c_int, _INT_P, _INT_P, _ULONG_P]),
    "XGetGeometry": (_c.c_int, [_DISPLAY, _WINDOW, _ULONG_P, _INT_P, _INT_P, _UINT_P, _UINT_P, _UINT_P, _UINT_P]),
    "XQueryTree": (_c.c_int, [_DISPLAY, _WINDOW, _ULONG_P, _ULONG_P, _c.POINTER(_c.c_void_p), _UINT_P]),
    "XGetWindowAttributes": (_c.c_int, [_DISPLAY, _WINDOW, _c.POINTER(WindowAttributes)]),
    "XGetImage": (_c.POINTER(XImage), [_DISPLAY, _WINDOW, _c.c_int, _c.c_int, _c.c_uint, _c.c_uint, _c.c_ulong,
                                       _c.c_int]),
}

_XTST_CALLS = {
    "XTestFakeKeyEvent": (_c.c_int, [_DISPLAY, _c.c_uint, _c.c_int, _c.c_ulong]),
    "XTestFakeMotionEvent": (_c.c_int, [_DISPLAY, _c.c_int, _c.c_int, _c.c_int, _c.c_ulong]),
}


def _load(name, calls):
    found = ctypes.util.find_library(name)
    if not found:
        raise OSError(f"lib{name} is not installed")
    lib = ctypes.CDLL(found)
    for call, (result, arguments) in calls.items():
        function = getattr(lib, call)
        function.restype, function.argtypes = result, arguments
    return lib


@functools.lru_cache(maxsize=None)
def x11():
    """libX11, typed."""
    return _load("X11", _X11_CALLS)


@functools.lru_cache(maxsize=None)
def xtst():
    """libXtst (real key presses and pointer motion), typed."""
    return _load("Xtst", _XTST_CALLS)


def restore_error_handler(previous):
    """Puts back the handler XSetErrorHandler answered (Xlib's own when none)."""
    x11().XSetErrorHandler(_c.cast(previous, ERROR_HANDLER) if previous else ERROR_HANDLER(0))


IS_VIEWABLE = 2


class Connection:
    """A connection of this process to the X server: XTest presses and what
    the server says of windows, with no tool started in between."""

    def __init__(self):
        self.display = x11().XOpenDisplay(None)
        assert self.display, "cannot open the X display"
        self.root = x11().XDefaultRootWindow(self.display)

    def keycode(self, name):
        return x11().XKeysymToKeycode(self.display, x11().XStringToKeysym(name.encode()))

    def press(self, *names):
        """The keys held down together, then released in reverse order."""
        codes = [self.keycode(n) for n in names]
        for code in codes:
            xtst().XTestFakeKeyEvent(self.display, code, 1, 0)
        for code in reversed(codes):
            xtst().XTestFakeKeyEvent(self.display, code, 0, 0)
        x11().XFlush(self.display)

    def viewable(self, window):
        attributes = WindowAttributes()
        x11().XGetWindowAttributes(self.display, window, _c.byref(attributes))
        return attributes.map_state == IS_VIEWABLE

    def focus(self):
        window, revert = _c.c_ulong(), _c.c_int()
        x11().XGetInputFocus(self.display, _c.byref(window), _c.byref(revert))
        return window.value

    def children(self, window):
        """(parent, [children]) of `window`, or None when the server refuses."""
        root, parent, children, count = _c.c_ulong(), _c.c_ulong(), _c.c_void_p(), _c.c_uint()
        if not x11().XQueryTree(self.display, window, _c.byref(root), _c.byref(parent), _c.byref(children),
                                _c.byref(count)):
            return None
        found = []
        if children.value:
            found = list(_c.cast(children, _c.POINTER(_c.c_ulong))[:count.value])
            x11().XFree(children)
        return parent.value, found

    def focus_in(self, toplevel):
        """Whether the input focus is on `toplevel` or a window inside it."""
        window = self.focus()
        while window not in (0, 1, self.root):  # None, PointerRoot
            if window == toplevel:
                return True
            tree = self.children(window)
            if tree is None:
                return False
            window = tree[0]
        return False

    def geometry(self, window):
        """(x, y, width, height) of `window`, x and y on the screen."""
        root, child = _c.c_ulong(), _c.c_ulong()
        x, y, rx, ry = _c.c_int(), _c.c_int(), _c.c_int(), _c.c_int()
        w, h, border, depth = _c.c_uint(), _c.c_uint(), _c.c_uint(), _c.c_uint()
        x11().XGetGeometry(self.display, window, _c.byref(root), _c.byref(x), _c.byref(y),
                           _c.byref(w), _c.byref(h), _c.byref(border), _c.byref(depth))
        x11().XTranslateCoordinates(self.display, window, self.root, 0, 0, _c.byref(rx), _c.byref(ry),
                                    _c.byref(child))
        return rx.value, ry.value, w.value, h.value
