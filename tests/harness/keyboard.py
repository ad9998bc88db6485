"""Real keyboard input through the X server's test extension (xdotool):
the keys go to the window that has the keyboard focus, as a user's would."""

import subprocess


def press(*keys):
    """Each of `keys` pressed and released in turn, e.g. "Escape", "ctrl+Return"."""
    subprocess.run(["xdotool", "key", "--delay", "60", *keys], check=True, timeout=30)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "40", "--", text], check=True, timeout=60)


def click(x, y, button=1):
    """A real pointer click at the screen position (x, y)."""
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", str(button)], check=True, timeout=30)



def pointer(*steps):
    """Pointer actions in xdotool's words, e.g. ("mousemove", "--sync", 10, 20, "mousedown", "1")."""
    subprocess.run(["xdotool", *map(str, steps)], check=True, timeout=30)
