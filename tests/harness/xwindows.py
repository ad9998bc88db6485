"""X windows as a user sees them: found by title with xdotool, measured with
xwininfo, photographed with xwd."""

import re
import subprocess

from .xwd_png import xwd_pixels, xwd_to_png


def _run(argv, timeout=10):
    return subprocess.run(argv, capture_output=True, text=True, timeout=timeout)


def find_windows(title_regex, only_visible=False):
    """Ids of the windows whose name matches `title_regex` (unmapped ones too,
    unless only_visible)."""
    argv = ["xdotool", "search"]
    if only_visible:
        argv.append("--onlyvisible")
    argv += ["--name", title_regex]
    out = _run(argv).stdout
    return [int(line) for line in out.split() if line.strip().isdigit()]


def window_info(window_id):
    """{'map_state', 'width', 'height', 'x', 'y', 'name'} from xwininfo."""
    out = _run(["xwininfo", "-id", str(window_id)]).stdout
    info = {}
    for key, pattern in (("width", r"Width: (\d+)"), ("height", r"Height: (\d+)"),
                         ("x", r"Absolute upper-left X:\s+(-?\d+)"),
                         ("y", r"Absolute upper-left Y:\s+(-?\d+)")):
        m = re.search(pattern, out)
        if m:
            info[key] = int(m.group(1))
    m = re.search(r"Map State: (\w+)", out)
    info["map_state"] = m.group(1) if m else None
    m = re.search(r'xwininfo: Window id: \S+ "(.*)"', out)
    info["name"] = m.group(1) if m else None
    return info


def windows_of(pid):
    """{title: [window id, ...]} of the top-level windows that belong to pid.
    GTK's hidden helper windows (the 10 x 10 client leader and the like) are
    left out."""
    found = {}
    for wid in _run(["xdotool", "search", "--all", "--pid", str(pid), "--name", ".*"]).stdout.split():
        info = window_info(wid)
        if info.get("width", 0) <= 16 and info.get("height", 0) <= 16:
            continue
        found.setdefault(_run(["xdotool", "getwindowname", wid]).stdout.strip(), []).append(int(wid))
    return found


def window_pid(window_id):
    """The pid the window names (_NET_WM_PID)."""
    return int(_run(["xdotool", "getwindowpid", str(window_id)]).stdout.strip())


def is_viewable(window_id):
    return window_info(window_id).get("map_state") == "IsViewable"


def active_window():
    out = _run(["xdotool", "getactivewindow"]).stdout.strip()
    return int(out) if out.isdigit() else None


def all_window_titles():
    """(id, name, map state) of every named top-level client, for reports."""
    out = _run(["xwininfo", "-root", "-tree"]).stdout
    found = []
    for m in re.finditer(r'^\s+(0x[0-9a-f]+) "(.*?)": \(.*?\)\s+(\d+)x(\d+)', out, re.M):
        found.append((int(m.group(1), 16), m.group(2), f"{m.group(3)}x{m.group(4)}"))
    return found


def screenshot(path, window_id=None):
    """Writes a PNG of the whole screen (or of one window) to `path`."""
    argv = ["xwd", "-silent"] + (["-id", str(window_id)] if window_id else ["-root"])
    dump = subprocess.run(argv, capture_output=True, timeout=20).stdout
    with open(path, "wb") as out:
        out.write(xwd_to_png(dump))
    return path


def screen_pixels(region=None):
    """The screen as the X server shows it (composited, when a compositing
    manager paints the root), or `region` (x, y, width, height) of it."""
    dump = subprocess.run(["xwd", "-silent", "-root"], capture_output=True, timeout=20).stdout
    return xwd_pixels(dump, region)


def window_pixels(window_id):
    """What the screen shows inside the window's rectangle."""
    info = window_info(window_id)
    return screen_pixels((info["x"], info["y"], info["width"], info["height"]))


def window_over(window_id, ground):
    """The window's own pixels laid over the colour `ground`, as a
    compositing manager shows a window with an alpha channel over a desktop
    of that colour (the X server's screen image does not show that)."""
    dump = subprocess.run(["xwd", "-silent", "-id", str(window_id)], capture_output=True, timeout=20).stdout
    return xwd_pixels(dump, ground=ground)


def window_depth(window_id):
    out = _run(["xwininfo", "-id", str(window_id)]).stdout
    m = re.search(r"Depth: (\d+)", out)
    return int(m.group(1)) if m else None
