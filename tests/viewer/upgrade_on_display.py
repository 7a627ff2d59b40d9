#!/usr/bin/env python3
"""The status window during the upgrade of a large older-format trace database, under a
virtual X display: one second into the upgrade the window is drawn (not a black or empty
rectangle) and its progress bar moves and fills with the rows rewritten, so the user sees
the program at work and how far it has come; and its Cancel, clicked meanwhile, leaves the
file as it was. Pictures of the screen go to the artefacts folder, to be looked at.

    upgrade_on_display.py --program build/bin/VantorDiagnosticViewer \
        --make-traces build/bin/make-traces --artefacts DIR
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # no caches in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
sys.path.insert(0, HERE)
from checks import expect  # noqa: E402
from end_to_end import Viewer, xdotool  # noqa: E402
import with_display  # noqa: E402

ROWS = 600000  # an upgrade of some seconds, a file of a few hundred megabytes
SCREEN = (1280, 1024)
STATUS = (420, 110)  # the status window's size, centred on the screen at its first showing
# The main window shows once the upgrade is done or cancelled: on a machine loaded by other
# builds that can take minutes, which is no fault.
WINDOW_SECONDS = 240


def picture(path):
    """The screen, as PNG, and the status window's rectangle cut from it."""
    subprocess.run(["import", "-window", "root", path], check=True, capture_output=True)
    x = (SCREEN[0] - STATUS[0]) // 2
    y = (SCREEN[1] - STATUS[1]) // 2
    crop = path.replace(".png", "-status.png")
    subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (STATUS + (x, y)), "+repage",
                    crop], check=True, capture_output=True)
    print("picture: " + path)
    return crop


def status_picture(path):
    """The status window's rectangle alone, cut by import itself: half the time of a whole
    screen, so that the series below has pictures close enough together to see the bar
    fill even when the rewrite takes well under a second."""
    x = (SCREEN[0] - STATUS[0]) // 2
    y = (SCREEN[1] - STATUS[1]) // 2
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (STATUS + (x, y)),
                    "+repage", path], check=True, capture_output=True)
    return path


def colours(path):
    out = subprocess.run(["identify", "-format", "%k", path], capture_output=True, text=True)
    return int(out.stdout.strip() or "0")


def filled_pixels(path):
    """Pixels of the progress bar's filled part (the selection colour, blue over grey) in
    the status window's picture: a bar that shows real progress fills more of them as the
    rows are rewritten, a bar running to and fro keeps the same number."""
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    return sum(1 for i in range(0, len(raw) - 2, 3)
               if raw[i + 2] > 140 and raw[i + 2] - raw[i] > 60)


def differing_pixels(a, b):
    # compare prints the count of differing pixels on standard error; exit 1 means "differ"
    out = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True,
                         text=True)
    return int(float(out.stderr.split()[0])) if out.stderr.split() else 0


def cancelled_upgrade(args, work, pristine):
    """The status window's Cancel clicked once the upgrade is seen under way (the window
    drawn, its bar started): the main window comes up without a database, and the file is
    byte for byte as it was, with nothing left beside it."""
    folder = os.path.join(work, "cancel")
    os.makedirs(folder)
    database = os.path.join(folder, "older.mdb")
    shutil.copyfile(pristine, database)
    # The button stands at the window's bottom right, below the 420 x 110 of the text and
    # the bar (its top left is where the first showing centred those).
    x = (SCREEN[0] - STATUS[0]) // 2 + STATUS[0] - 36
    y = (SCREEN[1] - STATUS[1]) // 2 + STATUS[1] + 14
    clicked = []

    def click_cancel():
        # A loaded machine may take seconds to start the program and show the window: the
        # click waits for the bar to have started, whenever that is, instead of a fixed time.
        deadline = time.time() + 120
        shot = os.path.join(args.artefacts, "cancel-before.png")
        while time.time() < deadline:
            crop = picture(shot)
            if colours(crop) >= 4 and filled_pixels(crop) > 0:
                subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"],
                               check=True, capture_output=True)
                clicked.append(time.time())
                return
            time.sleep(0.1)

    clicker = threading.Thread(target=click_cancel)
    clicker.start()
    v = Viewer(args.program, database, folder, WINDOW_SECONDS)
    clicker.join()
    try:
        expect(clicked, "the status window's bar never started")
        s = v.state()
        expect(s["rows"] == 0, "rows shown after the cancelled opening: %d" % s["rows"])
        expect(filecmp.cmp(database, pristine, shallow=False),
               "the cancelled upgrade changed the file")
        left = sorted(n for n in os.listdir(folder) if n.endswith(".mdb") or ".write-" in n)
        expect(left == ["older.mdb"], "beside the file after the cancel: %s" % left)
        print("cancelled upgrade: no rows, the file as it was")
    finally:
        v.process.kill()
        v.process.wait()


def inner(args):
    os.makedirs(args.artefacts, exist_ok=True)
    work = tempfile.mkdtemp(prefix="vdv-upgrade-")
    try:
        database = os.path.join(work, "older.mdb")
        subprocess.run([args.make_traces, "older", str(ROWS), database], check=True,
                       stdout=subprocess.DEVNULL)
        pristine = os.path.join(work, "pristine.mdb")
        shutil.copyfile(database, pristine)
        os.environ["QT_QPA_PLATFORM"] = "xcb"
        cancelled_upgrade(args, work, pristine)
        started = time.time()
        process = None
        try:
            # The Viewer waits for the main window, which shows once the upgrade is done;
            # the pictures are taken meanwhile.
            shots = []

            def take(name):
                shots.append(picture(os.path.join(args.artefacts, name)))

            # At one second and a little later after the status window shows (the first
            # window of the program to be mapped), looked at alone: drawn, and moving. Counted
            # from the window's showing, not the start, which a loaded machine delays.
            times = [1.0, 1.4]

            def timed_pictures():
                deadline = time.time() + WINDOW_SECONDS
                while time.time() < deadline and not xdotool(
                        "search", "--onlyvisible", "--class", "VantorDiagnosticViewer").stdout.split():
                    time.sleep(0.05)
                shown = time.time()
                for at in times:
                    time.sleep(max(0.0, shown + at - time.time()))
                    take("upgrade-%.1fs.png" % at)

            timers = [threading.Thread(target=timed_pictures)]
            # And one picture after another from 0.3 s until the main window shows, so that
            # some fall while the rows are rewritten however fast or loaded the machine is
            # (a fixed set of moments missed that phase on a loaded machine).
            stop = threading.Event()
            series = []

            def sample():
                time.sleep(0.3)
                while not stop.is_set() and len(series) < 600:
                    series.append(status_picture(os.path.join(
                        args.artefacts, "series-%03d-status.png" % len(series))))
                    stop.wait(0.03)

            sampler = threading.Thread(target=sample)
            for t in timers:
                t.start()
            sampler.start()
            v = Viewer(args.program, database, work, WINDOW_SECONDS)
            process = v.process
            for t in timers:
                t.join()
            stop.set()
            sampler.join()
            s = v.until(lambda s: s["complete"], "the load to complete")
            expect(s["rows"] == ROWS, "rows %d" % s["rows"])
            took = time.time() - started
            expect(len(shots) == len(times), "pictures taken: %d" % len(shots))
            at = dict(zip((os.path.basename(p) for p in shots), shots))
            first = at["upgrade-1.0s-status.png"]
            expect(colours(first) >= 4,
                   "the status window is not drawn one second into the upgrade "
                   "(%d colours in its rectangle)" % colours(first))
            expect(differing_pixels(first, at["upgrade-1.4s-status.png"]) > 0,
                   "the progress bar does not move during the upgrade")
            # The rows rewritten: the bar fills as they go, two pictures apart by a good
            # part of its length, both short of the whole bar (a bar running to and fro,
            # as during the index and the catalogue, fills all of it, striped).
            filled = [filled_pixels(shot) for shot in series]
            print("filled part of the bar, in pixels, picture after picture: %s" % filled)
            whole = max(filled)
            expect(any(a + 50 < b < whole * 0.97 for a, b in zip(filled, filled[1:])),
                   "the progress bar does not fill with the rows rewritten: %s" % filled)
            print("upgrade of %d rows on display: loaded after %.1f s" % (ROWS, took))
        finally:
            if process is not None:
                process.kill()
                process.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("upgrade on display: all checks passed")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--make-traces", required=True)
    parser.add_argument("--artefacts", required=True)
    args = parser.parse_args()
    if os.environ.get("VDV_UPGRADE_DISPLAY") != "1":
        env = dict(os.environ, VDV_UPGRADE_DISPLAY="1")
        cmd = [sys.executable, os.path.abspath(__file__)] + sys.argv[1:]
        sys.exit(with_display.run(cmd, "%dx%dx24" % SCREEN, env))
    inner(args)


if __name__ == "__main__":
    main()
