#!/usr/bin/env python3
"""End-to-end test of the text filter with the real program under a virtual X display:
a filter typed into the bar above the grid narrows the rows to those an independent reader
(mdb-export) finds with the text, and says "N of M rows"; three of them selected with the
keyboard and copied with Ctrl+C are on the X clipboard (read with xclip) as tab-separated
text a spreadsheet pastes row for row; a second start of the program with -db hands its database to the running copy,
which shows it under the same filter; Escape in the box removes the filter; Ctrl+Q in the
find dialog ends the program.

It drives and reads the program as end_to_end.py does (keys and clicks through xdotool,
the visible state through $VDV_STATE_FILE), from a program folder of its own.

    filter_end_to_end.py --program P --fixtures DIR [--picture FILE.png]
"""
import argparse
import csv
import io
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no caches in the source tree
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "program"))
from programdir import ProgramDir  # noqa: E402
from end_to_end import TITLE, Viewer, expect, on_virtual_display, xdotool  # noqa: E402

FIRST = "older-format-port-callid.mdb"
SECOND = "newer-format.mdb"
# Typed in another letter case than the traces have it; the dot is a plain character.
TEXT = "g.711 CODEC"


def matching_rows(database, text):
    """The rows of tblTraces whose trace holds TEXT, letter case ignored, and all rows."""
    out = subprocess.run(["mdb-export", database, "tblTraces"], capture_output=True, text=True,
                         check=True).stdout
    rows = list(csv.DictReader(io.StringIO(out)))
    return sum(text.lower() in r["Trace"].lower() for r in rows), len(rows)


def inner(args):
    pd = ProgramDir(args.program, "vdv-filter-e2e-")
    first = pd.database(args.fixtures, FIRST)
    second = pd.database(args.fixtures, SECOND)
    shown, total = matching_rows(first, TEXT)
    expect(0 < shown < total, "the fixture has %d of %d rows with %r" % (shown, total, TEXT))
    env = pd.environment()  # the Viewer starts the program with os.environ
    os.environ.clear()
    os.environ.update(env)
    v = Viewer(pd.program, first, pd.root)
    try:
        s = v.until(lambda s: s["complete"], "the load to complete")
        expect(s["title"] == FIRST + " - " + TITLE, "title " + s["title"])
        expect(s["rows"] == total and s["panels"][1] == "", "before the filter: %d rows, %r"
               % (s["rows"], s["panels"][1]))

        # Typed into the bar: once the typing pauses, only the matching rows show.
        v.click(s["places"]["filterText"])
        xdotool("type", "--delay", "30", TEXT)
        count = "%d of %d rows" % (shown, total)
        s = v.until(lambda s: s["panels"][1] == count, "the filter's count " + count, 30)
        expect(s["filterCount"] == count, "beside the box: " + s["filterCount"])
        expect(s["rows"] == shown, "rows %d, expected %d" % (s["rows"], shown))
        trace = s["fields"].index("Trace")
        expect(all(TEXT.lower() in r[trace].lower() for r in s["firstRows"]),
               "a row without the text: " + repr([r[trace] for r in s["firstRows"]])[:600])
        if args.picture:
            subprocess.run(["import", "-window", "root", args.picture], check=True)
            print("picture: " + args.picture)

        # The first three rows selected from the keyboard and copied: a heading line of the
        # field names, then the rows as the grid shows them, TAB between fields, CR LF after
        # each line.
        v.click(s["places"]["txtTrace"])  # gives the keys to the grid
        v.key("ctrl+Home", "shift+Down", "shift+Down")
        s = v.state()
        expect(s["selectedRows"] == 3, "selected rows: %d" % s["selectedRows"])
        expect(s["panels"][2] == "  Line 3 of %d  " % shown, "position " + s["panels"][2])
        v.key("ctrl+c")
        # Tab-separated as spreadsheets read it: a field holding a TAB, a line break or a
        # quote is quoted, its quotes doubled.
        def field(text):
            if any(c in text for c in "\t\r\n\""):
                return '"' + text.replace('"', '""') + '"'
            return text
        expected = "".join("\t".join(field(f) for f in line) + "\r\n"
                           for line in [s["fields"]] + s["firstRows"][:3])
        clip = ""
        deadline = time.time() + 10
        while time.time() < deadline and clip != expected:
            # As bytes: a text-mode read would turn the CR LF into LF.
            clip = subprocess.run(["xclip", "-o", "-selection", "clipboard"],
                                  capture_output=True).stdout.decode("utf-8")
            time.sleep(0.2)
        expect(clip == expected, "clipboard %r, expected %r" % (clip[:600], expected[:600]))

        # A second start naming another database ends at once and hands it over: the
        # running copy shows it, under the same text filter.
        later = subprocess.run([pd.add_folder(), "-db", second], env=env, timeout=60)
        expect(later.returncode == 0, "the second start ended with %d" % later.returncode)
        shown2, total2 = matching_rows(second, TEXT)
        count2 = "%d of %d rows" % (shown2, total2)
        # The load's closing date sort tests the rows once more: until that answer is in,
        # the grid shows none of them, so the rows are waited for with the count.
        s = v.until(lambda s: s["complete"] and s["title"] == SECOND + " - " + TITLE
                    and s["panels"][1] == count2 and s["rows"] == shown2,
                    "the handed-over database under the filter")
        expect(s["rows"] == shown2 and s["filterText"] == TEXT,
               "rows %d, filter %r" % (s["rows"], s["filterText"]))

        # Escape in the box removes the filter: every row again.
        v.click(s["places"]["filterText"])
        v.key("Escape")
        s = v.until(lambda s: s["rows"] == total2, "every row after Escape", 30)
        expect(s["panels"][1] == "" and s["filterText"] == "",
               "after Escape: %r, %r" % (s["panels"][1], s["filterText"]))

        # Ctrl+Q ends the program from any of its windows that holds the keyboard: here the
        # find dialog's search box.
        v.key("ctrl+f")
        v.until(lambda s: s["focus"] == "comboFindWhat", "the find dialog holding the keyboard")
        v.key("ctrl+q")
        v.expect_exit("Ctrl+Q in the find dialog")
    finally:
        if v.process.poll() is None:
            v.process.kill()
    pd.remove()
    print("filter end-to-end: all checks passed")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--picture", help="a screenshot with the filter in force")
    args = parser.parse_args()
    on_virtual_display("VDV_E2E_DISPLAY")
    inner(args)


if __name__ == "__main__":
    main()
