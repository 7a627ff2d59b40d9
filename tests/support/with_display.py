#!/usr/bin/env python3
"""Runs a command on a virtual X display of its own and ends with the command's status.

The X server picks a free display number itself (Xvfb -displayfd) and says which, so tests
that start displays at the same moment never race for one: xvfb-run -a guesses a number
from the lock files, and two starts in the same instant can guess the same one, the loser's
program then failing with "could not connect to display".

    with_display.py [--screen WxHxD] [--] COMMAND [ARG...]
"""
import os
import subprocess
import sys


def run(cmd, screen="1280x1024x24", env=None):
    read_end, write_end = os.pipe()
    # Only the local socket, and no access control on it: a test display of our own. No
    # reset when the last client leaves: an X server resetting refuses new clients for a
    # moment, and on a busy machine a program started just after a screenshot tool or an
    # earlier program ended then fails with "could not connect to display" (1 start in 5
    # with the processor shared, none with -noreset).
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-ac", "-nolisten", "tcp", "-noreset",
         "-screen", "0", screen], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    try:
        if not number.isdigit():
            print("with_display: Xvfb gave no display", file=sys.stderr)
            return 1
        child_env = dict(os.environ if env is None else env, DISPLAY=":" + number)
        child_env.pop("WAYLAND_DISPLAY", None)
        return subprocess.run(cmd, env=child_env).returncode
    finally:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


def main(argv):
    screen = "1280x1024x24"
    if argv[:1] == ["--screen"]:
        screen, argv = argv[1], argv[2:]
    if argv[:1] == ["--"]:
        argv = argv[1:]
    if not argv:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    return run(argv, screen)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
