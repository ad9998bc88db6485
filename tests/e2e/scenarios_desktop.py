"""End-to-end scenarios of the program on a user's desktop: started at login
the way a session starts it, summoned onto the desktop the user is on, and
drawn right when other windows come and go and when a compositing manager
stops. What counts is what the X server shows (screenshots, desktops, the
active window) and what the program printed. Screenshots stay in the
scenario's evidence folder."""

import os
import shlex
import subprocess

from harness import keyboard, xwindows
from harness.app import with_session_bus
from harness.fresh_user import IDENTIFIER
from harness.desktop import press, start_client_window
from harness.pages import MAIN_PAGE, PALETTE_PAGE, ipc, switch_to_page
from harness.processes import wait_until
from harness.run_context import Skip
from scenarios_pages import sign_in_main_page, signed_up_user
from scenarios_palette import keep_screenshot, rows, start_signed_in, wait_for_rows

START_TIMEOUT = 60  # seconds; a bound on waiting, never a speed claim
PALETTE_TITLE = "^Vormix - Palette$"
ALL_DESKTOPS = 0xFFFFFFFF


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


# --- start at login --------------------------------------------------------------

def desktop_entry_values(path):
    """The keys of the [Desktop Entry] group, with the string escapes undone
    as a session's key-file reader undoes them."""
    values, group = {}, None
    for line in read(path).splitlines():
        if line.startswith("["):
            group = line.strip()
        elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            out, i = "", 0
            while i < len(value):
                if value[i] == "\\" and i + 1 < len(value):
                    out += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1], value[i + 1])
                    i += 2
                else:
                    out += value[i]
                    i += 1
            values[key.strip()] = out
    return values


def session_command(entry, home):
    """(argv, working directory) of an autostart entry as a session runs it:
    the Exec line's "%%" is a percent sign and its quoting splits the
    arguments; the program starts in the entry's Path, else in $HOME."""
    values = desktop_entry_values(entry)
    argv = shlex.split(values["Exec"].replace("%%", "%"))
    return argv, values.get("Path") or home


def start_at_login_entry_starts_the_program_from_home(run):
    """The first start writes the start-at-login entry. Run as a login runs
    it (from $HOME, its Path honoured), it starts the program up to "SETUP
    COMPLETE", tray and all, with nothing from GTK on its console."""
    proc, log = run.start_program()
    entry = os.path.join(run.app.config_home, "autostart", f"{IDENTIFIER}.desktop")
    wait_until(lambda: os.path.exists(entry), START_TIMEOUT, "the first start to write the start-at-login entry")
    wait_until(lambda: "╚ SETUP COMPLETE" in read(log), START_TIMEOUT, "the first start's closing banner line")
    run.quit_program()

    tray = None
    # A session with a system tray, which embeds the tray icon.
    if subprocess.run(["which", "trayer"], capture_output=True).stdout:
        run.start("trayer", ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                             "--height", "32", "--SetDockType", "true"])
        tray = wait_until(lambda: xwindows.find_windows("^panel$", True), START_TIMEOUT, "the trayer panel")[0]
    argv, cwd = session_command(entry, run.app.home)
    assert argv[-1] == "--vormix-autolaunch", argv
    proc, log = run.start("vormix-at-login", with_session_bus(argv), cwd=cwd)
    wait_until(lambda: "╚ SETUP COMPLETE" in read(log) or proc.poll() is not None, START_TIMEOUT,
               "the program started at login to reach its closing banner line")
    assert proc.poll() is None, f"started at login, the program ended with {proc.returncode}:\n{read(log)[-2000:]}"
    assert "failed to load icon" not in read(log)
    wait_until(lambda: [w for w in xwindows.find_windows(PALETTE_TITLE) if xwindows.is_viewable(w)],
               START_TIMEOUT, "the palette of the program started at login")
    keep_screenshot(run, "started-at-login")
    if tray:
        wait_until(lambda: xwindows.window_info(tray)["width"] >= 16, START_TIMEOUT, "the icon in the tray")
    complaints = [line for line in read(log).splitlines() if "-CRITICAL" in line]
    assert not complaints, complaints


# --- desktops ----------------------------------------------------------------------

def cardinal(window, prop):
    """A CARDINAL property of a window (or of the root window), or None."""
    argv = ["xprop"] + (["-root"] if window is None else ["-id", str(window)]) + [prop]
    out = subprocess.run(argv, capture_output=True, text=True, timeout=10).stdout
    return int(out.split("=")[1].strip().split(",")[0]) if "=" in out else None


def current_desktop():
    return cardinal(None, "_NET_CURRENT_DESKTOP")


def shown_palette():
    shown = [w for w in xwindows.find_windows(PALETTE_TITLE) if xwindows.is_viewable(w)]
    return shown[0] if shown else None


def is_bound(driver, accelerator):
    answer = ipc(driver, {"service": "global_shortcut", "cmd": "is_registered", "args": {"shortcut": accelerator}})
    assert answer.get("ok") is True, answer
    return answer["value"] is True


def summoned_palette_comes_to_the_current_desktop(run):
    """The palette left shown on the first desktop; the user goes to the
    second and presses the palette shortcut: the palette shows there, on
    that desktop alone, and has the keyboard."""
    email, token, bundle = signed_up_user(run, "desktops")
    keys = next(s["keys"] for s in bundle["shortcuts"] if s["kind"] == "open_palette")
    assert keys == "CommandOrControl+Shift+Space", keys
    driver = run.start_webdriver_session()
    sign_in_main_page(driver, email, token)
    driver.execute("document.querySelector('aside button[title=\"Reload\"]').click();")
    wait_until(lambda: is_bound(driver, keys), START_TIMEOUT, "the palette shortcut to be bound")
    desktops = cardinal(None, "_NET_NUMBER_OF_DESKTOPS") or 0
    if desktops < 2:
        raise Skip(f"the window manager offers {desktops} desktop(s)")

    # Shown on the first desktop.
    subprocess.run(["xdotool", "set_desktop", "0"], check=True, timeout=10)
    wait_until(lambda: current_desktop() == 0, START_TIMEOUT, "the first desktop")
    switch_to_page(driver, MAIN_PAGE, START_TIMEOUT, "the main window's page")
    for command in ("show", "set_focus"):
        assert ipc(driver, {"service": "window", "cmd": command, "args": {"label": "palette"}}).get("ok") is True
    palette = wait_until(shown_palette, START_TIMEOUT, "the palette shown on the first desktop")
    assert cardinal(palette, "_NET_WM_DESKTOP") == 0, cardinal(palette, "_NET_WM_DESKTOP")

    # The second desktop: the palette is not there.
    subprocess.run(["xdotool", "set_desktop", "1"], check=True, timeout=10)
    wait_until(lambda: current_desktop() == 1 and shown_palette() is None, START_TIMEOUT,
               "the second desktop, without the palette")

    press("ctrl+shift+space")
    wait_until(lambda: shown_palette() is not None and xwindows.active_window() == shown_palette(),
               START_TIMEOUT, "the palette shown and focused on the second desktop")
    keep_screenshot(run, "palette-on-second-desktop")
    palette = shown_palette()
    assert current_desktop() == 1, f"the user was taken to desktop {current_desktop()}"
    assert cardinal(palette, "_NET_WM_DESKTOP") == 1, cardinal(palette, "_NET_WM_DESKTOP")
    switch_to_page(driver, PALETTE_PAGE, START_TIMEOUT, "the palette page")
    focused = ("const f = document.querySelector('.command-input input');"
               "return !!f && document.activeElement === f && document.hasFocus();")
    wait_until(lambda: driver.execute(focused), START_TIMEOUT, "the input field to have the focus")


# --- drawing ---------------------------------------------------------------------

def region(pixels, x, y, width, height):
    """The RGB rows of a rectangle of `pixels`."""
    return [pixels.rgb[((y + row) * pixels.width + x) * 3:((y + row) * pixels.width + x + width) * 3]
            for row in range(height)]


def differing(a, b):
    """How many pixels of two equal-sized regions differ."""
    return sum(1 for ra, rb in zip(a, b) for i in range(0, len(ra), 3) if ra[i:i + 3] != rb[i:i + 3])


def started_palette(run):
    """The program started, the pointer out of the palette's way; the palette
    window once drawn."""
    subprocess.run(["xdotool", "mousemove", "0", "0"], check=True, timeout=10)
    run.start_program()
    palette = wait_until(shown_palette, START_TIMEOUT, "the palette to be shown")
    wait_until(lambda: xwindows.active_window() == palette, START_TIMEOUT, "the palette to have the focus")
    return palette


def palette_keeps_its_place_and_the_keyboard_when_compositing_stops(run):
    """The palette, moved by the user and holding the keyboard, while a
    compositing manager runs; the manager stops and the palette takes its
    opaque look (a window made anew on the X server): it stays where it was
    and keeps the keyboard."""
    if not subprocess.run(["which", "xcompmgr"], capture_output=True).stdout:
        raise Skip("xcompmgr is not installed (scripts/install-deps)")
    compositor = run.start("xcompmgr", ["xcompmgr"])[0]
    started_palette(run)
    wait_until(lambda: shown_palette() and xwindows.window_depth(shown_palette()) == 32, START_TIMEOUT,
               "the see-through palette under the compositing manager")
    place = (230, 170)
    subprocess.run(["xdotool", "windowmove", str(shown_palette()), *map(str, place)], check=True, timeout=10)
    wait_until(lambda: (lambda i: (i["x"], i["y"]))(xwindows.window_info(shown_palette())) == place, START_TIMEOUT,
               "the palette moved")
    wait_until(lambda: xwindows.active_window() == shown_palette(), START_TIMEOUT, "the palette to have the focus")

    run.processes.stop(compositor)
    wait_until(lambda: shown_palette() and xwindows.window_depth(shown_palette()) == 24, START_TIMEOUT,
               "the palette's opaque look after the compositing manager ended")
    palette = shown_palette()
    keep_screenshot(run, "palette-after-compositing")
    info = xwindows.window_info(palette)
    assert (info["x"], info["y"]) == place, f"the palette moved to {info['x']}, {info['y']} from {place}"
    try:
        wait_until(lambda: xwindows.active_window() == palette, START_TIMEOUT, "the palette to keep the focus")
    except AssertionError as error:
        raise AssertionError(f"{error}: 0x{xwindows.active_window() or 0:x} is active, not 0x{palette:x}") from None


# The parts of the two bars that stay the same while the list scrolls: the
# input bar's logo and the bar right of the typed text (where the caret
# never is, left of the answer's status); the bottom bar right of its hint.
INPUT_BAR_PLAIN = ((0, 2, 52, 60), (130, 2, 520, 60))
BOTTOM_BAR_PLAIN = ((300, 386, 400, 36),)
SCROLLED = ("const v = document.querySelector('[data-scroll-view]');"
            "return !!v && v.scrollHeight > v.clientHeight && v.scrollTop > 0;")


def scrolled_rows_stay_behind_the_bars(run):
    """A list longer than the palette, scrolled to its last row with the
    keys: the input bar and the bottom bar look as they do over an empty
    area; no row shows through them."""
    subprocess.run(["xdotool", "mousemove", "0", "0"], check=True, timeout=10)
    driver, _ = start_signed_in(run, "scrolled-rows")
    plain = keep_screenshot(run, "bars-over-few-rows")
    keyboard.type_text("window")
    listed = wait_for_rows(driver, lambda r: len(r) >= 8, "more rows than the palette shows")
    unscrolled = keep_screenshot(run, "bars-over-unscrolled-rows")
    keyboard.press("Up")  # from nothing: the row before the last
    keyboard.press("Down")  # the last
    wait_until(lambda: rows(driver)[-1]["selected"], START_TIMEOUT, "the last row selected")
    wait_until(lambda: driver.execute(SCROLLED), START_TIMEOUT, "the list scrolled to its last row")
    # The smooth scroll ends on a still picture.
    last = [None]

    def settled():
        pixels = xwindows.window_pixels(shown_palette())
        still = last[0] is not None and pixels.rgb[70 * 720 * 3:] == last[0].rgb[70 * 720 * 3:]
        last[0] = pixels
        return pixels if still else None
    scrolled = wait_until(settled, START_TIMEOUT, "the scrolled list to settle")
    with open(os.path.join(run.evidence, "bars-over-scrolled-rows.png"), "wb") as out:
        out.write(scrolled.png())
    # The input bar as it stands over no row (the list at its top), the
    # bottom bar as it stands over few rows.
    for name, areas, clean in (("input bar", INPUT_BAR_PLAIN, unscrolled), ("bottom bar", BOTTOM_BAR_PLAIN, plain)):
        changed = sum(differing(region(scrolled, *area), region(clean, *area)) for area in areas)
        assert changed == 0, f"{changed} pixels of the {name} changed over {len(listed)} scrolled rows"


def uncovered_palette_is_drawn_again(run):
    """Another program's window covers the palette's rows and goes away: the
    area it uncovered shows what the palette showed before, not an unpainted
    rectangle."""
    palette = started_palette(run)
    before = keep_screenshot(run, "palette-before-cover")
    place = xwindows.window_info(palette)
    client = start_client_window(run, "Covering window", START_TIMEOUT)
    cover = (place["x"] + 120, place["y"] + 110)
    subprocess.run(["xdotool", "windowmove", str(client), str(cover[0]), str(cover[1])], check=True, timeout=10)
    # Where the window manager put it (its frame may sit around the spot).
    covering = wait_until(lambda: (lambda i: i if abs(i["x"] - cover[0]) < 40 and abs(i["y"] - cover[1]) < 40
                                   else None)(xwindows.window_info(client)), START_TIMEOUT,
                          "the other window over the palette")
    with open(os.path.join(run.evidence, "palette-covered.png"), "wb") as out:
        out.write(xwindows.window_pixels(palette).png())
    run.processes.stop(run.started.pop())  # the covering program ends
    wait_until(lambda: not xwindows.find_windows("^Covering window$", True), START_TIMEOUT,
               "the other window to go")
    # The uncovered rectangle within the palette, below the input bar (where
    # the caret blinks) and above the bottom bar.
    left, top = covering["x"] - place["x"], max(covering["y"] - place["y"], 70)
    area = (left, top, min(covering["width"], place["width"] - left), min(covering["height"], 380 - top))

    def drawn_again():
        pixels = xwindows.window_pixels(palette)
        return pixels if differing(region(pixels, *area), region(before, *area)) == 0 else None
    try:
        after = wait_until(drawn_again, START_TIMEOUT, "the uncovered area to show the palette again")
    finally:
        with open(os.path.join(run.evidence, "palette-uncovered.png"), "wb") as out:
            out.write(xwindows.window_pixels(palette).png())
    assert after.width == before.width and after.height == before.height


DESKTOP_SCENARIOS = [
    start_at_login_entry_starts_the_program_from_home,
    summoned_palette_comes_to_the_current_desktop,
    palette_keeps_its_place_and_the_keyboard_when_compositing_stops,
    scrolled_rows_stay_behind_the_bars,
    uncovered_palette_is_drawn_again,
]
