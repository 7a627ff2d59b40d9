#!/usr/bin/env python3
"""Ctrl+Q timed in the real program, under a virtual X display, on a large trace database
(make one with make-traces newer 1000000 FILE.mdb): with nothing under way (the anchor: the
rows all in and sorted), with the load under way (the key right after the window shows),
with a sort under way (a heading clicked once every row is in), and with an export under
way (File > Export Data, half a second into writing every row). Prints, per case, the time
from the key to the end of the process beside the target (0.5 s; the help window's wait of
500 ms at the end is a floor that counts from the quit), the time the key's tool takes by
itself, the program's resident memory (the system's teardown of it is part of the end), and
whether anything was left behind: a file beside the database that was not there before (a
working copy, a journal, the export's temporary file) or the running copy's socket. The
end is seen by a blocking wait for the process, not by polling.

    xvfb-run -a python3 bench/jobs/quit.py --program build/bin/VantorDiagnosticViewer FILE.mdb
Figures on a shared, loaded machine are noisy.
"""
import argparse
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

TITLE = "Vantor Diagnostic Viewer"


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True)


def run_case(program, database, case):
    work = tempfile.mkdtemp(prefix="vdv-quit-")
    db = os.path.join(work, "traces.mdb")
    shutil.copyfile(database, db)
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700)
    state_file = os.path.join(work, "state.json")
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime,
               VDV_STATE_FILE=state_file)
    before = set(os.listdir(work))
    process = subprocess.Popen([program, "-db", db], env=env)
    window = None
    deadline = time.time() + 120
    while window is None and time.time() < deadline:
        found = xdotool("search", "--name", "(^| - )" + TITLE + "$").stdout.split()
        window = found[0] if found else None
        time.sleep(0.05)
    if window is None:
        process.kill()
        return None
    xdotool("windowfocus", "--sync", window)

    def state():
        if os.path.exists(state_file):
            os.remove(state_file)
        xdotool("key", "--clearmodifiers", "ctrl+shift+F12")
        for _ in range(300):
            if os.path.exists(state_file):
                try:
                    with open(state_file, encoding="utf-8") as f:
                        return json.load(f)
                except ValueError:
                    pass
            time.sleep(0.05)
        return {}

    if case == "sort":
        while not state().get("complete") and time.time() < deadline:
            time.sleep(0.5)
        x, y, w, h = state()["places"]["tdbgridData"]
        xdotool("mousemove", "--sync", x + 60, y + 8)
        xdotool("click", "1")
        time.sleep(0.05)  # the sort of a million rows runs for longer than this
    elif case == "idle":
        while not state().get("complete") and time.time() < deadline:
            time.sleep(0.5)
        time.sleep(0.5)  # the sort at the load's end has settled
    elif case == "export":
        while not state().get("complete") and time.time() < deadline:
            time.sleep(0.5)
        xdotool("key", "--clearmodifiers", "alt+f")
        xdotool("key", "--clearmodifiers", "d")  # File > Export Data
        # The save dialog is modal (the state key does not reach the window meanwhile):
        # it is up once it holds the keyboard.
        while (xdotool("getwindowfocus", "getwindowname").stdout.strip() == TITLE and
               time.time() < deadline):
            time.sleep(0.1)
        xdotool("key", "--clearmodifiers", "ctrl+a")
        xdotool("type", "--delay", "5", os.path.join(work, "export.txt"))
        xdotool("key", "Return")
        # Without a window manager the keyboard does not go back to the main window by
        # itself once the dialog has gone.
        time.sleep(0.3)
        xdotool("windowfocus", "--sync", window)
        while not state().get("panels", [""])[0].startswith("Exporting") and time.time() < deadline:
            time.sleep(0.1)
        time.sleep(0.5)  # a million rows take seconds to write: the export is well under way
    with open(f"/proc/{process.pid}/status", encoding="ascii") as f:
        rss = next((int(line.split()[1]) // 1024 for line in f if line.startswith("VmRSS:")), 0)
    # The anchor of the same moment: a call of the tool that sends the key, started and
    # answered by the X server, without the key (the part of the figure that is not the
    # program's).
    anchor_start = time.time()
    xdotool("key", "--delay", "0", "shift")
    anchor = time.time() - anchor_start
    start = time.time()
    # No delay of the tool's own between the chord's key events: the quit starts at once.
    xdotool("key", "--delay", "0", "ctrl+q")
    watchdog = threading.Timer(30, process.kill)
    watchdog.start()
    process.wait()
    ended = time.time() - start
    if not watchdog.is_alive():
        ended = None
    watchdog.cancel()
    left = sorted(set(os.listdir(work)) - before - {"runtime", "state.json", "LOGS"})
    sockets = os.listdir(runtime)
    shutil.rmtree(work, ignore_errors=True)
    return ended, left, sockets, anchor, rss


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("database")
    args = ap.parse_args()
    for case in ("idle", "load", "sort", "export"):
        result = run_case(args.program, args.database, case)
        if result is None:
            print(f"Ctrl+Q, case {case}: the window did not show")
            continue
        ended, left, sockets, anchor, rss = result
        took = "did not end within 30 s" if ended is None else f"{ended * 1000:.0f} ms"
        what = {"idle": "nothing", "export": "an export"}.get(case, f"a {case}")
        print(f"Ctrl+Q with {what} under way: the process ended after {took} "
              f"(target < 500 ms, of which the help window's wait is 500 ms; the key's tool "
              f"alone {anchor * 1000:.0f} ms; {rss} MB resident); "
              f"left behind: {left or 'nothing'}, sockets: {sockets or 'none'}")


if __name__ == "__main__":
    main()
