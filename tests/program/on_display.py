#!/usr/bin/env python3
"""The real program on a virtual X display: its main window in German, French and Spanish
(the user's language, with its module and translation table beside the program) and in
Japanese (drawn in the Japanese font), and F1 opening the user guide in the help window
over the main window.
Each takes a picture with ImageMagick's import into the artefacts folder, to be looked at.

It drives and reads the program as the end-to-end test does (tests/viewer/end_to_end.py:
keys through xdotool, the visible state through $VDV_STATE_FILE).

    on_display.py --program P --fixtures DIR --japanese-module DLL --artefacts DIR SCENARIO
"""
import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no caches in the source tree
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "viewer"))
from programdir import ProgramDir  # noqa: E402
from end_to_end import Viewer, expect, fail, on_virtual_display, xdotool  # noqa: E402

FIXTURE = "newer-format.mdb"
ROWS = 400
GUIDE_TITLE = "Vantor Diagnostic Viewer Help"


def picture(window, path):
    """Captures WINDOW (an X window id, or "root") into PATH."""
    if os.path.exists(path):
        os.remove(path)
    result = subprocess.run(["import", "-window", window, path], capture_output=True, text=True)
    expect(result.returncode == 0 and os.path.getsize(path) > 0,
           "import wrote no picture: " + result.stderr)
    print("picture: " + path)


def start(pd, fixtures, language):
    env = pd.environment(LANG=language)  # the Viewer starts the program with os.environ
    os.environ.clear()
    os.environ.update(env)
    v = Viewer(pd.program, pd.database(fixtures, FIXTURE), pd.root)
    try:
        s = v.until(lambda s: s["complete"], "the load to complete")
        expect(s["rows"] == ROWS, "rows %d" % s["rows"])
    except SystemExit:
        v.process.kill()
        raise
    return v, s


def language(pd, code):
    """Puts the built module of CODE and its translation table beside the program."""
    pd.put(os.path.join(pd.built, "JOLbrandingres_%s.dll" % code),
           os.path.join(pd.built, "VantorDiagnosticViewer_%s.qm" % code))


# Each shipped language: its locale, its module's code, headings of the grid and the
# position text of the status bar in it.
LANGUAGES = {
    "german": ("de_DE.UTF-8", "DEU", ["Datum", "Komponente", "Diagnose", " Nr. "],
               "  Zeile 1 von %d  "),
    "french": ("fr_FR.UTF-8", "FRA", ["Date", "Composant", "Diagnostic", " N° "],
               "  Ligne 1 sur %d  "),
    "spanish": ("es_ES.UTF-8", "ESN", ["Fecha", "Componente", "Diagnóstico", " N.º "],
                "  Línea 1 de %d  "),
}


def shipped_language(pd, args):
    locale, code, headings, position = LANGUAGES[args.scenario]
    language(pd, code)
    v, s = start(pd, args.fixtures, locale)
    try:
        for heading in headings:
            expect(heading in s["columns"], "columns " + repr(s["columns"]))
        expect(s["panels"][2] == position % ROWS, "position " + s["panels"][2])
        log = pd.log(pd.program)
        expect("cannot be used" not in log, "the module or its table was refused: " + log[-600:])
        picture(v.window, os.path.join(args.artefacts, "main_window_%s.png" % args.scenario))
    finally:
        v.process.kill()


def japanese(pd, args):
    # The shipped module when it is built; else the tests' own.
    if os.path.isfile(os.path.join(pd.built, "JOLbrandingres_JPN.dll")):
        language(pd, "JPN")
    else:
        expect(os.path.isfile(args.japanese_module), "no Japanese test module: "
               + args.japanese_module)
        pd.put(args.japanese_module)
    v, s = start(pd, args.fixtures, "ja_JP.UTF-8")
    try:
        log = pd.log(pd.program)
        expect("cannot be used" not in log, "the Japanese module was refused: " + log[-600:])
        picture(v.window, os.path.join(args.artefacts, "main_window_japanese.png"))
    finally:
        v.process.kill()


def visible_windows():
    found = xdotool("search", "--onlyvisible", "--name", ".").stdout.split()
    return set(found)


def help_window(pd, args):
    pd.put(os.path.join(pd.built, "VantorDiagnosticViewer_ENU.chm"))
    v, s = start(pd, args.fixtures, "en_US.UTF-8")
    try:
        before = visible_windows()
        v.key("F1")
        deadline = time.time() + 15
        opened = set()
        while time.time() < deadline and not opened:
            opened = visible_windows() - before
            time.sleep(0.2)
        expect(opened, "F1 opened no window")
        log = pd.log(pd.program)
        expect("hwndHelp returned = " in log and "hwndHelp returned = 0" not in log,
               "the help call failed: " + log[-600:])
        # The window takes the title of the help file it shows (the guide's project title).
        names = [xdotool("getwindowname", w).stdout.strip() for w in opened]
        expect(names == [GUIDE_TITLE], "the help window shows no guide: %r" % names)
        # The main window is still running and answering under the help window.
        s = v.state()
        expect(s["rows"] == ROWS, "rows %d" % s["rows"])
        time.sleep(1)  # the guide's page draws after the window maps
        picture("root", os.path.join(args.artefacts, "help_over_main_window.png"))
    finally:
        v.process.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--japanese-module", required=True)
    parser.add_argument("--artefacts", required=True)
    parser.add_argument("scenario", choices=list(LANGUAGES) + ["japanese", "help"])
    args = parser.parse_args()
    on_virtual_display("VDV_PROGRAM_DISPLAY")
    os.makedirs(args.artefacts, exist_ok=True)
    pd = ProgramDir(args.program, "vdv-display-")
    run = {"japanese": japanese, "help": help_window}.get(args.scenario, shipped_language)
    run(pd, args)
    pd.remove()
    print("on display (%s): all checks passed" % args.scenario)


if __name__ == "__main__":
    main()
