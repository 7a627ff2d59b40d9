#!/usr/bin/env python3
"""The launcher on PATH: it must start the program of its own installation, whatever the
prefix and however it is reached, with the arguments as given (a path with blanks stays
one argument), except the desktop entry's --files, whose files become -db, -db2, ...

    launcher_test.py --launcher packaging/vantor-diagnostic-viewer.sh
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

# The arguments given to the launcher, and those the program must receive.
CASES = [
    ([], []),
    (["-db", "/srv/traces/site 1.mdb"], ["-db", "/srv/traces/site 1.mdb"]),
    (["-db"], []),
    (["-db", ""], ["-db", ""]),
    (["-db", "x.mdb", "debug"], ["-db", "x.mdb", "debug"]),
    (["debug"], ["debug"]),
    # The desktop entry's --files %F: the files as -db, -db2, -db3, ...; none from the menu.
    (["--files"], []),
    (["--files", "/srv/a 1.mdb"], ["-db", "/srv/a 1.mdb"]),
    (["--files", "/srv/a.mdb", "/srv/b.mdb", "/srv/c-d.mdb"],
     ["-db", "/srv/a.mdb", "-db2", "/srv/b.mdb", "-db3", "/srv/c-d.mdb"]),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    args = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="vdv-launcher-")
    failures = []
    try:
        prefix = os.path.join(scratch, "opt", "with space")
        os.makedirs(os.path.join(prefix, "bin"))
        private = os.path.join(prefix, "lib", "vantor-diagnostic-viewer")
        os.makedirs(private)
        launcher = os.path.join(prefix, "bin", "vantor-diagnostic-viewer")
        shutil.copy(args.launcher, launcher)
        os.chmod(launcher, 0o755)
        # A stand-in program that reports where it runs and what it was given.
        program = os.path.join(private, "VantorDiagnosticViewer")
        with open(program, "w") as f:
            f.write('#!/bin/sh\nprintf "%s\\n" "$0"\nfor a in "$@"; do printf "[%s]\\n" "$a"; done\n')
        os.chmod(program, 0o755)
        # Reached through a link elsewhere on PATH, the launcher still finds its own program.
        elsewhere = os.path.join(scratch, "usr-local-bin")
        os.makedirs(elsewhere)
        link = os.path.join(elsewhere, "vdv")
        os.symlink(launcher, link)

        for entry in (launcher, link):
            for given, expected in CASES:
                out = subprocess.run([entry] + given, capture_output=True, text=True)
                lines = out.stdout.splitlines()
                ran = os.path.realpath(lines[0]) if lines else None
                received = [line[1:-1] for line in lines[1:]]
                if out.returncode != 0 or ran != os.path.realpath(program) or received != expected:
                    failures.append("%s %r: ran %s with %r (status %d) %s" % (
                        os.path.basename(entry), given, ran, received, out.returncode, out.stderr))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print("launcher: all cases passed")


if __name__ == "__main__":
    main()
