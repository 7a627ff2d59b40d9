#!/usr/bin/env python3
"""End-to-end test of the viewer: the real program on a copy of a trace database, under a
virtual X display, driven with keys and clicks as a user would.

What the window shows is read from the program itself: started with VDV_STATE_FILE set, it
writes its visible state (title, tab, status-bar panels, grid rows, detail box, filter tree,
and where its controls are on the screen) as JSON to that file when Ctrl+Shift+F12 is
pressed. That is steadier than reading pixels, and the keys and clicks still go through the
X server like a user's. The counts it checks come from an independent reader (mdb-export).

    end_to_end.py --program build/bin/VantorDiagnosticViewer --fixtures tests/fixtures
"""
import argparse
import csv
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no caches in the source tree
TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TESTS, "support"))
from checks import expect, fail  # noqa: E402
import with_display  # noqa: E402

FIXTURE = "older-format-port-callid.mdb"
TITLE = "Vantor Diagnostic Viewer"


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True)


class Viewer:
    # Deadlines, not waits: generous, so that a machine loaded by other builds (a start
    # there can take half a minute) is no failure; a working run takes a second or two.
    def __init__(self, program, database, workdir, seconds=120):
        self.state_file = os.path.join(workdir, "state.json")
        env = dict(os.environ)
        env["VDV_STATE_FILE"] = self.state_file
        env["QT_QPA_PLATFORM"] = "xcb"
        runtime = os.path.join(workdir, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env["XDG_RUNTIME_DIR"] = runtime  # a single-instance channel of the test's own
        self.process = subprocess.Popen([program, "-db", database], env=env)
        deadline = time.time() + seconds  # until the main window shows
        self.window = None
        while time.time() < deadline and self.window is None:
            # The title names the open file before the product once a database is shown.
            found = xdotool("search", "--name", "(^| - )" + TITLE + "$").stdout.split()
            self.window = found[0] if found else None
            if self.window is None:
                time.sleep(0.2)
        expect(self.window is not None, "the main window did not appear")
        # There is no window manager on the virtual display: the window takes the
        # keyboard focus itself, as it would when the user clicks it.
        time.sleep(0.5)
        xdotool("windowfocus", "--sync", self.window)

    def state(self):
        if os.path.exists(self.state_file):
            os.remove(self.state_file)
        deadline = time.time() + 120  # a loaded CI machine may take its time
        asked = 0
        while time.time() < deadline:
            if time.time() >= asked + 2:  # the key again, should the first be missed
                xdotool("key", "--clearmodifiers", "ctrl+shift+F12")
                asked = time.time()
            if os.path.exists(self.state_file):
                try:
                    with open(self.state_file, encoding="utf-8") as f:
                        return json.load(f)
                except ValueError:
                    pass  # still being written
            time.sleep(0.1)
        fail("the program wrote no state")

    def until(self, condition, what, seconds=60):
        deadline = time.time() + seconds
        while time.time() < deadline:
            s = self.state()
            if condition(s):
                return s
            time.sleep(0.3)
        fail("timed out waiting for " + what + "; last state: " + json.dumps(s)[:2000])

    def click(self, place):
        x, y, w, h = place
        xdotool("mousemove", "--sync", x + min(w // 2, 40), y + h // 2)
        xdotool("click", "1")
        time.sleep(0.3)

    def key(self, *keys):
        for k in keys:
            xdotool("key", "--clearmodifiers", k)
        time.sleep(0.3)

    def expect_exit(self, how):
        """The program ends soon after HOW (the command that ends it), with status 0."""
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            fail(how + " did not end the program")
        expect(self.process.returncode == 0, "exit status %d" % self.process.returncode)


def on_virtual_display(flag):
    """Runs this script again, with its arguments, on a virtual X display of its own and
    ends with its status; returns at once when FLAG in the environment says it is there."""
    if os.environ.get(flag) == "1":
        return
    env = dict(os.environ, **{flag: "1"})
    cmd = [sys.executable, os.path.abspath(sys.argv[0])] + sys.argv[1:]
    sys.exit(with_display.run(cmd, "1280x1024x24", env))


def rows_by_component(database):
    out = subprocess.run(["mdb-export", database, "tblTraces"], capture_output=True, text=True,
                         check=True).stdout
    counts = {}
    for row in csv.DictReader(io.StringIO(out)):
        counts[row["Component"]] = counts.get(row["Component"], 0) + 1
    return counts


def current_log(logs, logs_before):
    # Only the program's own logs: test programs running beside it write theirs into the
    # same folder under their own names.
    new_logs = sorted(name for name in set(os.listdir(logs)) - logs_before
                      if name.startswith("VantorDiagnosticViewer_")) if os.path.isdir(logs) else []
    if not new_logs:
        return ""
    with open(os.path.join(logs, new_logs[-1]), encoding="latin-1") as f:
        return f.read()


def inner(args):
    workdir = tempfile.mkdtemp(prefix="vdv-e2e-")
    database = os.path.join(workdir, FIXTURE)
    shutil.copy(os.path.join(args.fixtures, "traces", FIXTURE), database)
    os.chmod(database, 0o600)
    counts = rows_by_component(database)
    total = sum(counts.values())
    logs = os.path.join(os.path.dirname(os.path.abspath(args.program)), "LOGS")
    logs_before = set(os.listdir(logs)) if os.path.isdir(logs) else set()

    v = Viewer(args.program, database, workdir)
    try:
        # The date sort at the load's end is a job of its own: the rows are all in a moment
        # before it has ended and the recordset carries its order.
        s = v.until(lambda s: s["complete"] and s["sort"], "the load and its date sort")
        expect(s["title"] == FIXTURE + " - " + TITLE, "title " + s["title"])
        expect(s["rows"] == total, "rows %d, expected %d" % (s["rows"], total))
        expect(s["sort"] == "Date ASC", "sort " + s["sort"])
        expect(s["panels"][2] == "  Line 1 of %d  " % total, "position " + s["panels"][2])
        expect(s["panels"][0] == "", "the loading notice stayed: " + s["panels"][0])
        expect(s["columns"][-1] == "Diagnostic" and s["columns"][3] == " No. ",
               "columns " + repr(s["columns"]))

        # A click into the detail box gives the keys back to the grid; three rows down.
        v.click(s["places"]["txtTrace"])
        v.key("Down", "Down", "Down")
        s = v.state()
        expect(s["currentRow"] == 3, "current row %d" % s["currentRow"])
        expect(s["panels"][2] == "  Line 4 of %d  " % total, "position " + s["panels"][2])
        expect(s["detail"] == s["firstRows"][3][-1].replace("\r\n", "\n"),
               "detail box " + repr(s["detail"][:80]))

        # Ctrl+F: the find dialog looks for a text from the current row down; the grid
        # moves to the row that has it. F3 then finds no further row with it.
        token = s["firstRows"][10][-1].split("]")[0] + "]"  # each trace starts "[n]"
        v.key("ctrl+f")
        deadline = time.time() + 10
        dialog = None
        while time.time() < deadline and dialog is None:
            found = xdotool("search", "--name", "^Find$").stdout.split()
            dialog = found[0] if found else None
            time.sleep(0.2)
        expect(dialog is not None, "Ctrl+F opened no find dialog")
        xdotool("windowfocus", "--sync", dialog)
        xdotool("type", "--delay", "20", token)
        v.key("Return")
        v.key("Escape")
        xdotool("windowfocus", "--sync", v.window)
        s = v.state()
        expect(s["currentRow"] == 10, "find moved to row %d, not 10" % s["currentRow"])
        expect(s["panels"][2] == "  Line 11 of %d  " % total, "position " + s["panels"][2])
        v.key("F3")
        s = v.state()
        expect(s["currentRow"] == 10 and s["panels"][0].endswith(" not found."),
               "find next: row %d, panel %r" % (s["currentRow"], s["panels"][0]))

        # The Filters page: untick one component and apply the filter.
        v.click(s["places"]["tab1"])
        s = v.state()
        expect(s["tab"] == 1 and not s["gridVisible"], "the Filters page did not show")
        expect(s["tree"] and all(n["checked"] for n in s["tree"]), "tree " + repr(s["tree"])[:300])
        component = s["tree"][0]
        name = component["key"][2:]
        v.click(s["places"]["nodes"][component["key"]])
        v.key("space")
        s = v.state()
        node = s["tree"][0]
        expect(not node["checked"] and not any(k["checked"] for k in node["kinds"]),
               "unticking " + name + " left " + json.dumps(node)[:300])
        v.click(s["places"]["cmdApplyFilter"])
        expected = total - counts.get(name, 0)
        s = v.until(lambda s: s["complete"] and s["rows"] == expected, "the filtered load")
        expect(not s["tree"][0]["checked"], "the rebuilt tree ticks " + name + " again")
        v.click(s["places"]["tab0"])
        s = v.state()
        expect(s["tab"] == 0 and s["gridVisible"], "the grid did not come back")
        component_column = s["columns"].index("Component")
        expect(all(r[component_column] != name for r in s["firstRows"]),
               name + " rows are still shown")

        # F1 opens the help file in the help window, over the main window.
        # On a loaded machine a key sent right after the tab change can be lost: one more F1,
        # to the focused window, before giving up (a second F1 reuses the open help window).
        for attempt, wait in ((1, 10), (2, 20)):
            if attempt > 1:
                xdotool("windowfocus", "--sync", v.window)
                time.sleep(0.3)
            v.key("F1")
            deadline = time.time() + wait
            while time.time() < deadline and "hwndHelp returned = " not in current_log(logs, logs_before):
                time.sleep(0.3)
            if "hwndHelp returned = " in current_log(logs, logs_before):
                break
        expect("hwndHelp returned = " in current_log(logs, logs_before), "F1 opened no help")

        # File > Exit (with the help window still open) ends the program.
        xdotool("windowfocus", "--sync", v.window)
        time.sleep(0.3)
        v.key("alt+f")
        v.key("x")
        v.expect_exit("File > Exit")
    finally:
        if v.process.poll() is None:
            v.process.kill()

    log = current_log(logs, logs_before)
    expect(log, "no log was written in " + logs)
    for text in ["Entering [modMain]Main_0", "Exiting [modMain]Main_0",
                 "Number of Unique Traces Found: ", "WHERE  ( jolIndex = '"]:
        expect(text in log, "the log lacks " + repr(text))
    # The older file was upgraded on its first opening, once.
    expect(log.count("Using older database format") == 1, "older-format warnings: %d"
           % log.count("Using older database format"))
    for line in log.splitlines():
        if "ERROR:(" in line:
            expect("[mdlTraces]initMacroTraces" in line, "unexpected failure: " + line)
    shutil.rmtree(workdir, ignore_errors=True)
    print("end-to-end: all checks passed")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--fixtures", required=True)
    args = parser.parse_args()
    on_virtual_display("VDV_E2E_DISPLAY")
    inner(args)


if __name__ == "__main__":
    main()
