#!/usr/bin/env python3
"""End-to-end test of bookmarks and notes with the real program under a virtual X display:
rows marked from the keyboard (Ctrl+F2 on one row and on a selection of two), F2 through
them with the wrap told in the status bar, a note typed into Edit > Note... (Ctrl+Alt+M);
after Ctrl+Q the file holds exactly those marks, read three ways: with jetdump (ours, which
also checks the whole file), with mdb-export (mdbtools) and with mdb-reader (npm).

It drives and reads the program as end_to_end.py does (keys through xdotool, the visible
state through $VDV_STATE_FILE), from a program folder of its own.

    bookmarks_end_to_end.py --program P --fixtures DIR --jetdump J --node-dir D
"""
import argparse
import csv
import io
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no caches in the source tree
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "program"))
from programdir import ProgramDir  # noqa: E402
from end_to_end import Viewer, expect, on_virtual_display, xdotool  # noqa: E402

FIXTURE = "newer-format.mdb"
NOTE = "checked by the e2e test"
FLAG, PENCIL = "\u2691", "\u270e"


def same_text(text):
    """A trace text with its line breaks and runs of blanks as one blank (the readers write
    line breaks inside a value differently)."""
    return " ".join((text or "").split())


def marks_by_jetdump(jetdump, database):
    check = subprocess.run([jetdump, "--check", database], capture_output=True, text=True)
    expect(check.returncode == 0 and check.stdout.startswith("ok"),
           "jetdump --check: " + check.stdout + check.stderr)
    out = subprocess.run([jetdump, database, "tblTraces"], capture_output=True, text=True,
                         check=True).stdout
    marks = {}
    for line in out.splitlines():
        row = json.loads(line)
        if row["Highlight"] or row["NotePresent"]:
            marks[same_text(row["Trace"])] = (bool(row["Highlight"]), row["Notes"] or "")
    return marks


def marks_by_mdb_export(database):
    out = subprocess.run(["mdb-export", database, "tblTraces"], capture_output=True, text=True,
                         check=True).stdout
    marks = {}
    for row in csv.DictReader(io.StringIO(out)):
        on, present = row["Highlight"] == "1", row["NotePresent"] == "1"
        if on or present:
            marks[same_text(row["Trace"])] = (on, row["Notes"])
    return marks


def marks_by_mdb_reader(node_dir, database):
    node_dir = os.path.abspath(node_dir)
    out = subprocess.run(["node", os.path.join(node_dir, "mdbreader-dump.mjs"), database,
                          "tblTraces"], capture_output=True, text=True, check=True,
                         cwd=node_dir).stdout.splitlines()
    names = [c["name"] for c in json.loads(out[0])["columns"]]
    at = {n: names.index(n) for n in ("Trace", "Highlight", "NotePresent", "Notes")}
    marks = {}
    for line in out[1:]:
        row = json.loads(line)
        if row[at["Highlight"]] or row[at["NotePresent"]]:
            marks[same_text(row[at["Trace"]])] = (bool(row[at["Highlight"]]),
                                                  row[at["Notes"]] or "")
    return marks


def inner(args):
    pd = ProgramDir(args.program, "vdv-bookmarks-e2e-")
    database = pd.database(args.fixtures, FIXTURE)
    env = pd.environment()  # the Viewer starts the program with os.environ
    os.environ.clear()
    os.environ.update(env)
    v = Viewer(pd.program, database, pd.root)
    try:
        s = v.until(lambda s: s["complete"] and s["marksSettled"], "the load and its marks")
        expect(not any(s["selectors"]), "marks before any: %r" % s["selectors"])
        trace = s["fields"].index("Trace")
        texts = [r[trace] for r in s["firstRows"]]

        v.click(s["places"]["txtTrace"])  # gives the keys to the grid
        v.key("ctrl+Home", "ctrl+F2", "Down", "Down", "Down", "ctrl+F2", "Down", "shift+Down",
              "ctrl+F2")
        s = v.until(lambda s: s["marksSettled"], "the marks written", 30)
        expect([m == FLAG for m in s["selectors"][:7]] ==
               [True, False, False, True, True, True, False],
               "record selectors: %r" % s["selectors"][:7])

        # F2 goes from mark to mark in the grid's order and, past the last, round to the first.
        v.key("ctrl+Home")
        for row in (3, 4, 5):
            v.key("F2")
            s = v.state()
            expect(s["currentRow"] == row, "F2 went to row %d, not %d" % (s["currentRow"], row))
        v.key("F2")
        s = v.state()
        expect(s["currentRow"] == 0 and s["panels"][0].startswith("Passed the last row"),
               "the wrap: row %d, %r" % (s["currentRow"], s["panels"][0]))
        v.key("shift+F2")
        expect(v.state()["currentRow"] == 5, "Shift+F2 did not wrap back to row 5")

        # A note on row 3, typed into the dialog; Tab reaches its buttons.
        # (The state cannot be asked for while the dialog is up: it holds the keys. With no
        # window manager on the display, the dialog is given the focus as a click would.)
        v.key("ctrl+Home", "Down", "Down", "Down", "ctrl+alt+m")
        dialog = None
        deadline = time.time() + 30
        while dialog is None and time.time() < deadline:
            found = xdotool("search", "--name", "^Note$").stdout.split()
            dialog = found[0] if found else None
            time.sleep(0.2)
        expect(dialog is not None, "Ctrl+Alt+M opened no note dialog")
        xdotool("windowfocus", "--sync", dialog)
        xdotool("type", "--delay", "20", NOTE)
        v.key("Tab", "Return")
        xdotool("windowfocus", "--sync", v.window)  # back, as the window manager would
        s = v.until(lambda s: s["dialog"] == "" and s["marksSettled"], "the note written", 30)
        expect(s["selectors"][3] == FLAG + PENCIL, "row 3 shows %r" % s["selectors"][3])
        expect(s["detail"].startswith("Note: " + NOTE + "\n\n"), "detail box: %r" % s["detail"][:200])

        v.key("ctrl+q")
        v.expect_exit("Ctrl+Q")
    finally:
        if v.process.poll() is None:
            v.process.kill()

    expected = {same_text(texts[r]): (True, NOTE if r == 3 else "") for r in (0, 3, 4, 5)}
    for name, marks in (("jetdump", marks_by_jetdump(args.jetdump, database)),
                        ("mdb-export", marks_by_mdb_export(database)),
                        ("mdb-reader", marks_by_mdb_reader(args.node_dir, database))):
        expect(marks == expected, "%s reads %r, expected %r" % (name, marks, expected))
    pd.remove()
    print("bookmarks end-to-end: all checks passed")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--jetdump", required=True)
    parser.add_argument("--node-dir", required=True)
    args = parser.parse_args()
    on_virtual_display("VDV_E2E_DISPLAY")
    inner(args)


if __name__ == "__main__":
    main()
