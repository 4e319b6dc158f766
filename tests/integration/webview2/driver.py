#!/usr/bin/env python3
"""corvane.exe's web view glue under Wine, inside scripts/wine-display-run, with the fake
WebView2Loader.dll beside it: the fake plays a page's steps and logs what the client
decided; the window's title, the default program (a recorder) and the message box say
the rest.

Usage: driver.py <build folder> <production origin> <application id>
"""
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time

WINE = "/usr/lib/wine/wine64"
BUILD, ORIGIN, APP_ID = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3]
CLIENT = BUILD / "corvane.exe"
PROBE = BUILD / "tests/e2e/windows/probe.exe"
PREFIX = pathlib.Path(os.environ["WINEPREFIX"])
os.environ["LANG"] = "C.UTF-8"


def wine(*args, timeout=60):
    with tempfile.TemporaryFile("w+", encoding="utf-8") as out:
        done = subprocess.run([WINE, *map(str, args)], stdout=out, stderr=subprocess.DEVNULL,
                              stdin=subprocess.DEVNULL, timeout=timeout)
        out.seek(0)
        done.stdout = out.read()
    return done


def eventually(what, check, limit=30.0):
    deadline = time.monotonic() + limit
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.1)


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def run_client(name, steps):
    """Starts the client with the fake playing `steps`; returns the process and the log."""
    script = PREFIX / f"{name}.steps"
    log = PREFIX / f"{name}.steps.log"
    script.write_text("".join(s + "\n" for s in steps), encoding="utf-8")
    env = dict(os.environ, CORVANE_FAKE_WEBVIEW2=windows_path(script))
    client = subprocess.Popen([WINE, str(CLIENT)], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, env=env)
    return client, log


def lines(log):
    return log.read_text(encoding="utf-8").splitlines() if log.exists() else []


def expect(log, wanted):
    """Every line of `wanted` in the log, in that order (other lines between them)."""
    got = lines(log)
    at = 0
    for line in wanted:
        try:
            at = got.index(line, at) + 1
        except ValueError:
            raise AssertionError(f"no {line!r} after line {at} of the fake's log:\n" + "\n".join(got))


def end(client):
    client.kill()
    client.wait()


def title():
    out = wine(PROBE, "window").stdout.strip()
    m = re.search(r" title=(.*) content=", out)
    return m.group(1) if m else None


def page_and_policy():
    opened = PREFIX / "opened.txt"
    recorder = f'"{windows_path(PROBE)}" record "{windows_path(opened)}" "%1"'
    for scheme in ("https", "mailto"):
        wine("reg", "add", rf"HKLM\Software\Classes\{scheme}\shell\open\command", "/ve", "/d",
             recorder, "/f")
    own = ORIGIN + "/inbox"
    downloads = PREFIX / "drive_c" / "dl"
    downloads.mkdir()
    (downloads / "report.pdf").write_text("kept")
    call = '1 [["set_unread_count","{\\"count\\":3}"]]'
    foreign = '2 [["set_unread_count","{\\"count\\":9}"]]'
    client, log = run_client("page", [
        "navigate " + own,
        "navigate https://www.example.org/ gesture",
        "navigate javascript:alert(1)",
        "redirect https://www.example.org/moved",
        "new-window https://accounts.google.com/o/oauth2/auth",
        "new-window https://www.example.org/b",
        "new-window " + ORIGIN + "/settings",
        "message " + own + " " + call,
        "message https://www.example.org/ " + foreign,
        "frame-navigate https://www.example.org/embed",
        "frame-navigate mailto:someone@example.org",
        "frame-navigate mailto:clicked@example.org gesture",
        "frame-navigate corvane-asset://localhost/index.html",
        "permission " + own + " notifications",
        "permission https://www.example.org/ notifications",
        "permission " + own + " camera",
        "frame-navigate " + ORIGIN + "/files/report.pdf gesture",
        "download " + ORIGIN + "/files/report.pdf C:\\dl\\report.pdf",
        "frame-navigate " + ORIGIN + "/files/auto.pdf",
        "download " + ORIGIN + "/files/auto.pdf C:\\dl\\auto.pdf",
        "frame-navigate " + ORIGIN + "/files/h gesture",
        "download " + ORIGIN + "/files/h C:\\dl\\..hidden.txt",
        "fail " + ORIGIN + "/away cancelled",
        "fail " + ORIGIN + "/inbox cannot-connect",
        "close",
    ])
    eventually("the fake's steps", lambda: "end" in lines(log))
    got = lines(log)
    data = next((l for l in got if l.startswith("environment ")), "")
    if not re.fullmatch(r"environment browser= data=C:\\users\\[^\\]+\\AppData\\Local\\"
                        + re.escape(APP_ID) + r"\\WebView2", data):
        raise AssertionError("the web view's data folder: " + repr(data))
    scripts = [l.split()[1] for l in got if l.startswith("script ")]
    if not scripts or scripts[0] != "bridge" or "page" not in scripts:
        raise AssertionError("the page scripts: " + repr(scripts))
    first_navigate = next(i for i, l in enumerate(got) if l.startswith("Navigate "))
    if max(i for i, l in enumerate(got) if l.startswith("script ")) > first_navigate:
        raise AssertionError("a page script was added after the first navigation")
    expect(log, [
        "controller in a window",
        "Navigate " + ORIGIN + "/",
        "navigation " + ORIGIN + "/ allowed",
        "navigation " + own + " allowed",
        "navigation https://www.example.org/ cancelled",
        "navigation javascript:alert(1) cancelled",
        "redirect https://www.example.org/moved cancelled",
        "new-window https://accounts.google.com/o/oauth2/auth opened",
        "new-window https://www.example.org/b handled",
        "Navigate " + ORIGIN + "/settings",  # routed while the request is decided
        "new-window " + ORIGIN + "/settings handled",
        "navigation " + ORIGIN + "/settings allowed",
        "message " + own + " read",
        "message https://www.example.org/ unread",
        "frame https://www.example.org/embed allowed",
        "frame mailto:someone@example.org cancelled",
        "frame mailto:clicked@example.org cancelled",  # handed to the mail program
        "frame corvane-asset://localhost/index.html cancelled",
        "permission " + own + " notifications allowed",
        "permission https://www.example.org/ notifications denied",
        "permission " + own + " camera default",
        "download " + ORIGIN + "/files/report.pdf saved as C:\\dl\\report (1).pdf",
        "download " + ORIGIN + "/files/auto.pdf cancelled",  # no gesture
        "download " + ORIGIN + "/files/h saved as C:\\dl\\hidden.txt",
        "failed " + ORIGIN + "/away cancelled",
        "failed " + own + " cannot-connect",
        "NavigateToString with Retry",
        "navigation about:blank allowed",
        "visible 0",
        "end",
    ])
    posted = [l for l in got if l.startswith("posted ")]
    if len(posted) != 1 or not posted[0].startswith("posted 1 ") or "ok" not in json.loads(
            posted[0][len("posted 1 "):])[0]:
        raise AssertionError("the answers posted to the page: " + repr(posted))
    if sum(l.startswith("NavigateToString") for l in got) != 1:
        raise AssertionError("the offline card was shown other than once: " + repr(got))
    eventually("the unread count in the title", lambda: title() == "(3) Corvane")
    # Each address starts a recorder of its own: they may finish in any order.
    eventually("the default program", lambda: opened.exists() and sorted(
        opened.read_text().splitlines()) == ["https://www.example.org/", "https://www.example.org/b",
                                             "https://www.example.org/moved",
                                             "mailto:clicked@example.org"])
    end(client)


def keys_and_crashes():
    client, log = run_client("keys", [
        "key F5", "key R ctrl", "key R ctrl shift", "key Q shift",
        "fail " + ORIGIN + "/inbox cannot-connect", "key F5",
        "crash render", "crash browser", "key Q ctrl",
    ])
    try:
        code = client.wait(timeout=30)
    except subprocess.TimeoutExpired:
        end(client)
        raise AssertionError("Ctrl+Q did not end the client:\n" + "\n".join(lines(log)))
    if code != 0:
        raise AssertionError(f"the client ended with {code} after Ctrl+Q, not 0")
    expect(log, [
        "Navigate " + ORIGIN + "/",
        "Reload", "key F5 handled",
        "Reload", "key R ctrl handled",
        "key R ctrl shift unhandled",
        "key Q shift unhandled",
        "NavigateToString with Retry",
        "Navigate " + ORIGIN + "/inbox", "key F5 handled",  # the card's page again
        "crash render", "Reload",
        "crash browser", "closed", "controller in a window", "Navigate " + ORIGIN + "/inbox",
        "key Q ctrl handled",
    ])
    reloads = [l for l in lines(log) if l == "Reload"]
    if len(reloads) != 3:
        raise AssertionError("reloads: " + repr(lines(log)))


# The runtime missing (the loader's answer at once), and an engine that fails once
# creation has begun: the set-up's failure either way.
FATAL = [
    ("absent", "Failed to setup app: the Microsoft Edge WebView2 Runtime is not installed; it "
     "can be had from https://developer.microsoft.com/microsoft-edge/webview2/"),
    ("broken", "Failed to setup app: the web view's environment failed (0x80004005)"),
]


def fatal_start(step, message):
    client, log = run_client(step, [step])
    text = eventually("the message box", lambda: wine(PROBE, "message-box").stdout)
    if message not in text:
        raise AssertionError(f"{step}: the message box says {text!r}")
    wine(PROBE, "message-box", "ok")
    try:
        code = client.wait(timeout=30)
    except subprocess.TimeoutExpired:
        end(client)
        raise AssertionError(f"{step}: the client did not end after its message")
    if code != 1:
        raise AssertionError(f"{step}: the client ended with {code}, not 1")


subprocess.run([WINE, "wineboot"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
               stderr=subprocess.DEVNULL, timeout=120)
page_and_policy()
keys_and_crashes()
for step, message in FATAL:
    fatal_start(step, message)
print(f"webview2 e2e: {2 + len(FATAL)} passed, 0 failed")
