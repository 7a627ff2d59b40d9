#!/usr/bin/env python3
"""One running copy per user, with the real program: a copy started while another runs
ends at once, with status 0 and without a main window, after asking the running copy to
come forward and handing it its database, which the running copy then shows; copies
started within milliseconds of each other leave exactly one running; a socket left behind
by a killed copy does not keep the next one from starting.

Each copy has a program folder of its own (so each writes its own log) and all share one
home and runtime folder, as two starts by one user do. The platform is offscreen: the
running copy shows that the request arrived by writing its state to $VDV_STATE_FILE
when it is asked to come forward.

    single_copy.py --program build/bin/VantorDiagnosticViewer --fixtures DIR
                   {second|stale|handover|dialog|race|several}
"""
import argparse
import glob
import json
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no caches in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
from checks import expect, fail  # noqa: E402
from programdir import ProgramDir  # noqa: E402

FIXTURE = "newer-format.mdb"
ROWS = 400
OTHER = "older-format-port-callid.mdb"  # handed over
OTHER_ROWS = 300
TITLE = "Vantor Diagnostic Viewer"
STARTED = "Entering [modMain]Main_0"
MAIN_WINDOW = "Entering [frmMain]centerDisplay"  # the main window's load handler
SHOWN = "Exiting [modMain]Main_0"  # after the window is shown and the channel listens


def wait_for(condition, what, seconds=120):
    # A deadline, not a wait: generous, so that a loaded machine is no failure.
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    fail("timed out waiting for " + what)


class Copy:
    """One start of the program from its own folder."""

    def __init__(self, pd, program, database, name, more=()):
        self.pd = pd
        self.program = program
        self.state_file = os.path.join(pd.root, name + ".state.json")
        env = pd.environment(QT_QPA_PLATFORM="offscreen", VDV_STATE_FILE=self.state_file)
        arguments = [program] + (["-db", database] if database else []) + list(more)
        self.process = subprocess.Popen(arguments, env=env)

    def log(self):
        return self.pd.log(self.program)

    def state(self):
        try:
            with open(self.state_file, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return None  # not written, or still being written

    def wait_shown(self):
        wait_for(lambda: SHOWN in self.log() or self.process.poll() is not None,
                 "the main window of " + self.program)
        expect(self.process.poll() is None, "the copy ended: %s" % self.process.returncode)
        expect(MAIN_WINDOW in self.log(), "the log shows no main window: " + self.log()[-800:])

    def ask_state(self):
        """Asks the copy for its state again: a later start of the program's own, with no
        database, which the copy answers by writing it."""
        env = self.pd.environment(QT_QPA_PLATFORM="offscreen")
        subprocess.run([self.pd.add_folder()], env=env, timeout=30, check=False)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def sockets(pd):
    return glob.glob(os.path.join(pd.runtime, "*.instance"))


def expect_ended_without_window(later):
    """LATER ends at once, status 0, having logged its start but no main window."""
    try:
        status = later.process.wait(timeout=60)
    except subprocess.TimeoutExpired:
        fail("the later copy is still running")
    expect(status == 0, "the later copy ended with status %d" % status)
    log = later.log()
    expect(STARTED in log, "the later copy logged no start: " + log[-800:])
    expect(MAIN_WINDOW not in log and SHOWN not in log,
           "the later copy loaded a main window: " + log[-800:])
    expect(later.state() is None, "the later copy wrote a state")


def expect_turned_away(pd, running, later, rows=ROWS, name=FIXTURE):
    """LATER ends at once, status 0, without a main window; RUNNING was asked forward and
    then shows ROWS rows, all loaded, of the database NAME (its title names it)."""
    expect_ended_without_window(later)
    expect(len(sockets(pd)) == 1, "channels after the later copy: %r" % sockets(pd))
    wait_for(running.state, "the running copy to be asked forward", 60)
    # After a hand-over the state is written as the new file starts loading; the test's
    # key asks for it again until the load is complete.
    state = wait_for(lambda: complete_state(running, rows), "the running copy's rows", 120)
    expect(state["title"] == name + " - " + TITLE,
           "the running copy's state: " + json.dumps(state)[:400])
    expect(running.process.poll() is None, "the running copy ended")


def complete_state(copy, rows):
    state = copy.state()
    if state and state["rows"] == rows and state["complete"]:
        return state
    if state:
        os.remove(copy.state_file)
        copy.ask_state()
    return None


def second(pd, database):
    first = Copy(pd, pd.program, database, "first")
    try:
        first.wait_shown()
        expect(len(sockets(pd)) == 1, "channels: %r" % sockets(pd))
        later = Copy(pd, pd.add_folder(), database, "second")
        try:
            expect_turned_away(pd, first, later)
        finally:
            later.stop()
    finally:
        first.stop()


def hand_over(pd, database, fixtures, until_running):
    """A first copy started with DATABASE (None: none) runs until UNTIL_RUNNING(copy) has
    waited for it; a later start names another database, which the first then shows."""
    first = Copy(pd, pd.program, database, "first")
    try:
        until_running(first)
        other = pd.database(fixtures, OTHER)
        later = Copy(pd, pd.add_folder(), other, "second")
        try:
            expect_turned_away(pd, first, later, OTHER_ROWS, OTHER)
        finally:
            later.stop()
    finally:
        first.stop()


def handover(pd, database, fixtures):
    """The later copy's database replaces the running copy's, which comes forward."""
    hand_over(pd, database, fixtures, Copy.wait_shown)


def dialog(pd, database, fixtures):
    """A copy started without a database shows its open dialog; a later start names one:
    the dialog goes, and the running copy shows the later start's database."""
    def in_dialog(first):
        wait_for(lambda: "Entering [frmMain]selectDatabase" in first.log(), "the open dialog")
        expect(len(sockets(pd)) == 1, "the first copy registered no channel: %r" % sockets(pd))
    hand_over(pd, None, fixtures, in_dialog)


def race(pd, database):
    """Copies started within milliseconds of each other, round after round: exactly one
    runs on, the others end before any window."""
    for round_number in range(3):
        copies = [Copy(pd, pd.add_folder(), database, "race%d-%d" % (round_number, i))
                  for i in range(2)]
        try:
            # Until the round is decided: one copy shown and every other one ended, or two
            # shown (the fault). A loaded machine may take long to start or end a copy; the
            # wait is for that condition, with a deadline far beyond a normal round.
            def decided():
                shown = sum(1 for c in copies if SHOWN in c.log())
                ended = sum(1 for c in copies if c.process.poll() is not None)
                return shown >= 2 or (shown == 1 and ended == len(copies) - 1) or \
                    ended == len(copies)
            deadline = time.time() + 120
            while time.time() < deadline and not decided():
                time.sleep(0.05)
            running = [c for c in copies if c.process.poll() is None]
            expect(len(running) == 1, "round %d: %d copies running" % (round_number, len(running)))
            for c in copies:
                if c is not running[0]:
                    expect_ended_without_window(c)
            running[0].wait_shown()
        finally:
            for c in copies:
                c.stop()


def several(pd, database, fixtures):
    """-db FIRST -db2 SECOND (what the desktop entry's launcher makes of the files a file
    manager opens): one copy shows both databases' rows merged."""
    other = pd.database(fixtures, OTHER)
    first = Copy(pd, pd.program, database, "several", ["-db2", other])
    try:
        first.wait_shown()
        first.ask_state()
        wait_for(lambda: complete_state(first, ROWS + OTHER_ROWS), "both databases' rows", 120)
    finally:
        first.stop()


def stale(pd, database):
    killed = Copy(pd, pd.program, database, "killed")
    killed.wait_shown()
    killed.stop()
    leftover = sockets(pd)
    expect(len(leftover) == 1, "no socket was left behind: %r" % leftover)
    new = Copy(pd, pd.add_folder(), database, "new")
    try:
        new.wait_shown()
        expect(sockets(pd) == leftover, "channels: %r" % sockets(pd))
        # The new copy is the one running now: a further start is turned away by it.
        later = Copy(pd, pd.add_folder(), database, "later")
        try:
            expect_turned_away(pd, new, later)
        finally:
            later.stop()
    finally:
        new.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("scenario",
                        choices=["second", "stale", "handover", "dialog", "race", "several"])
    args = parser.parse_args()
    pd = ProgramDir(args.program, "vdv-single-")
    database = pd.database(args.fixtures, FIXTURE)
    if args.scenario in ("handover", "dialog", "several"):
        {"handover": handover, "dialog": dialog, "several": several}[args.scenario](
            pd, database, args.fixtures)
    else:
        {"second": second, "stale": stale, "race": race}[args.scenario](pd, database)
    pd.remove()
    print("single copy (%s): all checks passed" % args.scenario)


if __name__ == "__main__":
    main()
