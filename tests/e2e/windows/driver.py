#!/usr/bin/env python3
"""corvane.exe end to end under Wine, one scenario a run, inside scripts/wine-display-run
(a display, openbox and a Wine prefix of its own: DISPLAY and WINEPREFIX are set).

Windows' own view of the client comes from probe.exe, a program in the same Wine
session; the pointer and the screen from xdotool, xprop and ImageMagick's import.

Usage: driver.py <scenario> <build folder> <production origin> <application id>
"""
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time

WINE = "/usr/lib/wine/wine64"
SCENARIO, BUILD, ORIGIN, APP_ID = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3], sys.argv[4]
CLIENT = BUILD / "corvane.exe"
PAGE_CLIENT = BUILD / "tests/e2e/windows/page_client.exe"
PROBE = BUILD / "tests/e2e/windows/probe.exe"
PREFIX = pathlib.Path(os.environ["WINEPREFIX"])
SHOTS = BUILD / "wine-e2e" / "screenshots"
# A user folder that the ANSI code page cannot spell.
PROFILE = "Zo\u00eb"
os.environ["LANG"] = "C.UTF-8"  # how Wine reads this side's arguments and paths


def fail(message):
    screenshot("failure")
    raise AssertionError(message)


def wine(*args, timeout=60):
    """Runs a Windows program to its end. Its output goes through files, not pipes: a
    Wine session program that it starts would keep a pipe open long after it ended."""
    with tempfile.TemporaryFile("w+", encoding="utf-8") as out:
        done = subprocess.run([WINE, *map(str, args)], stdout=out, stderr=subprocess.DEVNULL,
                              stdin=subprocess.DEVNULL, timeout=timeout)
        out.seek(0)
        done.stdout = out.read()
    return done


def start(program, *args, **kw):
    return subprocess.Popen([WINE, str(program), *map(str, args)], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, **kw)


def eventually(what, check, limit=30.0):
    deadline = time.monotonic() + limit
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            fail("timed out waiting for " + what)
        time.sleep(0.1)


def window():
    """The main window as Windows reports it, or None."""
    out = wine(PROBE, "window")
    m = re.match(r"(.*) title=(.*) content=(.*)$", out.stdout.strip())
    if out.returncode or not m:
        return None
    state = dict(pair.split("=", 1) for pair in m.group(1).split())
    state["title"], state["content"] = m.group(2), m.group(3)
    return state


def window_where(what, **wanted):
    def check():
        state = window()
        return state if state and all(state[k] == v for k, v in wanted.items()) else None
    return eventually(what + " " + repr(wanted), check)


def x(*args):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=30).stdout.strip()


def screenshot(name):
    SHOTS.mkdir(parents=True, exist_ok=True)
    x("import", "-window", "root", "-crop", "3000x1500+0+0", str(SHOTS / f"{SCENARIO}-{name}.png"))


def tray_window():
    """Wine's own notification area (there is no tray host here), moved clear of the
    client's window, so that clicks meant for the icon reach it."""
    tray = eventually("the tray icon",
                      lambda: x("xdotool", "search", "--name", "Wine System Tray")).split()[0]
    x("xdotool", "windowmove", "--sync", tray, "2400", "60")
    x("xdotool", "windowraise", tray)
    return tray


def click_tray(button):
    x("xdotool", "mousemove", "--window", tray_window(), "8", "8", "click", str(button))


def choose(position, entries=6):
    """Clicks the menu entry at `position` (from 0, separators counted) in the open menu:
    the text entries are twice as tall as the separators."""
    rect = eventually("the tray menu", lambda: wine(PROBE, "menu").stdout.split())
    left, top, width, height = map(int, rect)
    units = [2, 1, 2, 2, 1, 2]
    unit = (height - 6) / sum(units)
    y = top + 3 + unit * (sum(units[:position]) + units[position] / 2)
    x("xdotool", "mousemove", str(left + width // 2), str(int(y)), "click", "1")


def windows_path(path):
    """A path of this machine as Windows programs under Wine see it (drive Z:)."""
    return "Z:" + str(path).replace("/", "\\")


def set_registry(hive, key, values):
    """Adds values to a hive file of the prefix; before start_session(), which reads it."""
    with open(PREFIX / hive, "a", encoding="ascii") as f:
        f.write(f"\n[{key}] 0\n")
        for name, value in values.items():
            f.write(f'"{name}"={value}\n')


def reg_text(text):
    escaped = "".join(c if ord(c) < 128 else f"\\x{ord(c):04x}" for c in text.replace("\\", "\\\\"))
    return f'"{escaped}"'


def use_profile_folder():
    roaming = f"C:\\users\\{PROFILE}\\AppData\\Roaming"
    set_registry("user.reg", r"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                 {"AppData": "str(2):" + reg_text(roaming)})
    return PREFIX / "drive_c" / "users" / PROFILE / "AppData" / "Roaming" / APP_ID / ".window-state.json"


def set_dpi(dpi):
    set_registry("user.reg", r"Control Panel\\Desktop", {"LogPixels": f"dword:{dpi:08x}"})


def start_session():
    """Starts the prefix's session programs (services, explorer with the desktop and the
    tray), with no output attached: started by a program of ours, they would inherit its
    output and hold it open after the program has ended."""
    subprocess.run([WINE, "wineboot"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)


def ends(process, status, what):
    try:
        code = process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        fail(what + " did not end")
    if code != status:
        fail(f"{what} ended with {code}, not {status}")


def open_tray_menu():
    """A right click on the icon; again if a click went astray (the icon's window moved
    under the pointer while it came), as a user would."""
    for _ in range(3):
        click_tray(3)
        try:
            return eventually("the tray menu", lambda: wine(PROBE, "menu").returncode == 0, 5)
        except AssertionError:
            x("xdotool", "key", "Escape")
    fail("the tray menu does not open")


def quit_from_tray(client):
    open_tray_menu()
    choose(5)
    ends(client, 0, "the client after Quit")


# Start at 96 DPI, the window and its minimum, close to the tray, the tray's click and
# menu, second launches (a link of the registered scheme, a bare one), Quit.
def scenario_tray():
    state_file = use_profile_folder()
    set_dpi(96)
    start_session()
    version = wine("cmd", "/c", str(CLIENT), "--version")
    if version.stdout.strip() != "Corvane 0.1.0":
        fail("--version printed " + repr(version.stdout))

    client = start(CLIENT)
    w = window_where("the first window", visible="1", foreground="1", title="Corvane",
                     client="1280x860", dpi="96")
    if w["content"] != ORIGIN + "/" or w["min_client"] != "420x600":
        fail("first window: " + repr(w))
    # Wine leaves the window manager's minimum unset and its own sizing loop is Windows':
    # the minimum is the WM_GETMINMAXINFO answer above.
    xwin = eventually("the X window", lambda: x("xdotool", "search", "--name", "^Corvane$"))
    tray_window()
    screenshot("window")

    # Alt+F4 through the window manager: hidden, still running, the tray stays.
    x("xdotool", "windowactivate", "--sync", xwin.split()[0], "key", "alt+F4")
    window_where("the window hidden by its close", visible="0")
    if client.poll() is not None:
        fail("the client ended on a close")
    tray_window()

    click_tray(1)
    window_where("the window shown by a click on the tray", visible="1", foreground="1")

    open_tray_menu()
    screenshot("tray-menu")
    choose(2)  # Inbox
    window_where("Inbox", content=ORIGIN + "/inbox", visible="1")

    # A link of the scheme, through the shell's registration, while the window is hidden.
    if wine(PROBE, "register-scheme", CLIENT).returncode:
        fail("the scheme could not be registered")
    # After "TaskbarCreated" the icon is still there, so a close still hides the window
    # (without an icon the client would minimise it instead).
    wine(PROBE, "taskbar-created")
    wine(PROBE, "command", "close")
    window_where("hidden again", visible="0", iconic="0")
    launched = wine("start", "/wait", "/unix", CLIENT, "corvane://chat")  # a second launch
    if launched.returncode:
        fail("the second launch ended with " + str(launched.returncode))
    window_where("chat from a second launch", content=ORIGIN + "/chat", visible="1",
                 foreground="1")
    if wine("start", "corvane://inbox").returncode:
        fail("the shell did not start the client for a corvane: link")
    window_where("inbox from the scheme's registration", content=ORIGIN + "/inbox")

    quit_from_tray(client)
    if not state_file.exists():
        fail("no state file at " + str(state_file))


# A start-up failure that no console would show: the message box says it, and the
# process ends abnormally once it is dismissed.
def fatal_start_in_a_message_box():
    holder = subprocess.Popen([WINE, str(PROBE), "take-pipe", APP_ID], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, text=True)
    if holder.stdout.readline().strip() != "taken":
        fail("the probe could not take the pipe's name")
    client = start(CLIENT)
    text = eventually("the message box", lambda: wine(PROBE, "message-box").stdout)
    expected = "error while running Corvane desktop: single-instance: cannot create the pipe"
    if expected not in text:
        fail("the message box says " + repr(text))
    wine(PROBE, "message-box", "ok")
    ends(client, 1, "the client after its fatal failure")
    holder.kill()
    holder.wait()


# 150 %: the window's size and minimum in physical pixels; maximised and hidden at
# Quit, it comes back maximised, and restores to its normal size.
def scenario_geometry():
    state_file = use_profile_folder()
    set_dpi(144)
    start_session()
    fatal_start_in_a_message_box()
    client = start(CLIENT)
    w = window_where("the first window", visible="1", client="1920x1290", dpi="144")
    if w["min_client"] != "630x900":
        fail("minimum at 144 DPI: " + w["min_client"])
    normal = w["outer"]
    wine(PROBE, "command", "maximize")
    window_where("maximised", zoomed="1")
    wine(PROBE, "command", "close")
    window_where("hidden while maximised", visible="0", zoomed="1")
    quit_from_tray(client)

    saved = state_file.read_text(encoding="utf-8")
    for field in ['"width": 1920', '"height": 1290', '"maximized": true', '"visible": false']:
        if field not in saved:
            fail(f"{field} not in the state file: {saved}")

    client = start(CLIENT)
    window_where("the second run's window, maximised", visible="1", zoomed="1")
    wine(PROBE, "command", "restore")
    w = window_where("restored to its normal size", zoomed="0", client="1920x1290")
    if w["outer"] != normal:
        fail(f"restored to {w['outer']}, not {normal}")
    quit_from_tray(client)


# At 300 % the first window (3840 x 2580 physical, frame included) is larger than the
# screen: it opens as large as the work area, inside it.
def scenario_fit():
    set_dpi(288)
    start_session()
    start(CLIENT)
    work = wine(PROBE, "work-area").stdout.split()
    w = window_where("the first window", visible="1", dpi="288")
    left, top, size = w["outer"].split(",")
    width, height = map(int, size.split("x"))
    if [left, top, str(width), str(height)] != work:
        fail(f"the window {w['outer']} does not fill the work area {work}")


# The unread count in the title and the tray's tooltip, and a notification as the
# tray's balloon, from calls of the production page.
def scenario_desktop():
    set_dpi(96)
    start_session()
    client = subprocess.Popen([WINE, str(PAGE_CLIENT)], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    window_where("the first window", visible="1")

    def call(line):
        client.stdin.write(line + "\n")
        client.stdin.flush()
        answer = client.stdout.readline().strip()
        if answer != "null":
            fail(f"{line} answered {answer}")

    call('set_unread_count {"count":7}')
    window_where("the unread title", title="(7) Corvane")
    xwin = eventually("the X title", lambda: x("xdotool", "search", "--name", r"^\(7\) Corvane$"))
    if not xwin:
        fail("the X window does not carry the title")
    x("xdotool", "mousemove", "--window", tray_window(), "8", "8")
    eventually("the tooltip", lambda: "Corvane \u2014 7 unread" in wine(PROBE, "tooltips").stdout)
    screenshot("tooltip")

    wine(PROBE, "command", "close")
    window_where("hidden", visible="0")
    call('notify_desktop {"title":"  Hello\\n ","body":"A new\\tmessage"}')
    eventually("the balloon", lambda: "A newmessage" in wine(PROBE, "tooltips").stdout)
    screenshot("balloon")

    # An address the page opens goes to the default program for https: a recorder here.
    opened = PREFIX / "opened.txt"
    recorder = f'"{windows_path(PROBE)}" record "{windows_path(opened)}" "%1"'
    wine("reg", "add", r"HKLM\Software\Classes\https\shell\open\command", "/ve", "/d",
         recorder, "/f")
    call('opener:open_url {"url":"https://www.example.org/a?b=1"}')
    eventually("the default program", lambda: opened.exists() and
               opened.read_text().splitlines() == ["https://www.example.org/a?b=1"])

    call('set_unread_count {"count":0}')
    window_where("the title without a count", title="Corvane")
    client.stdin.close()
    quit_from_tray(client)


if __name__ == "__main__":
    globals()["scenario_" + SCENARIO]()
    print(f"{SCENARIO}: passed")
