#!/usr/bin/env python3
"""Ctrl+Q timed in the real program, under a virtual X display, on a large trace database
(make one with make-traces newer 1000000 FILE.mdb): with the load under way (the key right
after the window shows), and with a sort under way (a heading clicked once every row is
in). Prints, per case, the time from the key to the end of the process beside the target
(0.5 s), and whether anything was left behind: a file beside the database that was not
there before (a working copy, a journal) or the running copy's socket.

    xvfb-run -a python3 bench/jobs/quit.py --program build/bin/VantorDiagnosticViewer FILE.mdb
Figures on a shared, loaded machine are noisy.
"""
import argparse
import json
import os
import shutil
import subprocess
import tempfile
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
    start = time.time()
    xdotool("key", "--clearmodifiers", "ctrl+q")
    try:
        process.wait(timeout=30)
        ended = time.time() - start
    except subprocess.TimeoutExpired:
        process.kill()
        ended = None
    left = sorted(set(os.listdir(work)) - before - {"runtime", "state.json", "LOGS"})
    sockets = os.listdir(runtime)
    shutil.rmtree(work, ignore_errors=True)
    return ended, left, sockets


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("database")
    args = ap.parse_args()
    for case in ("load", "sort"):
        result = run_case(args.program, args.database, case)
        if result is None:
            print(f"Ctrl+Q with a {case} under way: the window did not show")
            continue
        ended, left, sockets = result
        took = "did not end within 30 s" if ended is None else f"{ended * 1000:.0f} ms"
        print(f"Ctrl+Q with a {case} under way: the process ended after {took} "
              f"(target < 500 ms); left behind: {left or 'nothing'}, sockets: {sockets or 'none'}")


if __name__ == "__main__":
    main()
