"""jetsql's interactive shell, driven through a pseudo-terminal as a user types: a statement
over two lines, the output modes (json, table, line, csv without headings), .output to a
file, .tables and .schema, a failing statement that leaves the shell running, .quit, and
the history kept in the user's state folder. Each line is sent once the shell's prompt for
it has come, however slow the machine."""
import argparse
import os
import pty
import select
import shutil
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import expect, fail  # noqa: E402

PROMPTS = (b"jetsql> ", b"   ...> ")


class Terminal:
    def __init__(self, argv, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(argv[0], argv, env)
        self.out = b""

    def read_until(self, done, what, seconds=60):
        deadline = time.time() + seconds
        while not done():
            if time.time() > deadline:
                fail("timed out waiting for %s; the terminal shows:\n%s"
                     % (what, self.out.decode(errors="replace")[-2000:]))
            ready, _, _ = select.select([self.fd], [], [], 0.2)
            if ready:
                try:
                    chunk = os.read(self.fd, 65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    return
                self.out += chunk

    def prompts(self):
        return sum(self.out.count(p) for p in PROMPTS)

    def type(self, line):
        """Sends LINE once the shell asks for a line, and returns what it printed for it."""
        before = len(self.out)
        self.read_until(lambda: self.prompts() > self.sent, "the prompt for " + repr(line))
        self.sent += 1
        os.write(self.fd, line.encode() + b"\r")
        return self.out[before:]

    sent = 0

    def wait(self):
        self.read_until(lambda: False, "the end", 60)
        _, status = os.waitpid(self.pid, 0)
        return os.waitstatus_to_exitcode(status)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--jetsql", required=True)
    ap.add_argument("--fixtures", required=True)
    args = ap.parse_args()
    scratch = tempfile.mkdtemp(prefix="shell_test_")
    try:
        db = os.path.join(scratch, "s.mdb")
        shutil.copy(os.path.join(args.fixtures, "traces/newer-format.mdb"), db)
        os.chmod(db, 0o644)
        state = os.path.join(scratch, "state")
        env = dict(os.environ, TERM="dumb", XDG_STATE_HOME=state, HOME=scratch)
        t = Terminal([args.jetsql, db], env)
        rows = os.path.join(scratch, "rows.csv")
        lines = [
            "SELECT COUNT(*)",
            "  AS n FROM tblTraces;",
            ".mode table",
            "SELECT TOP 2 TraceNumber, Port FROM tblTraces ORDER BY TraceNumber;",
            ".mode line",
            "SELECT TraceNumber, Process FROM tblTraces WHERE TraceNumber = 100000;",
            ".mode csv",
            ".headers off",
            ".output " + rows,
            "SELECT TraceNumber FROM tblTraces WHERE TraceNumber < 100003 ORDER BY TraceNumber;",
            ".output",
            "UPDATE tblTraces SET Notes = 'seen' WHERE TraceNumber = 100001;",
            ".tables",
            ".schema tblUniqueFilters",
            "SELECT Nope FROM tblTraces;",
            ".mode json",
            "SELECT Notes FROM tblTraces WHERE TraceNumber = 100001; SELECT 1 AS one FROM tblTraces WHERE TraceNumber = 100001;",
            ".quit",
        ]
        for line in lines:
            t.type(line)
        status = t.wait()
        screen = t.out.decode(errors="replace").replace("\r\n", "\n")
        expect(status == 0, "the shell ended with status %d" % status)
        for wanted in ['{"n":400}',
                       "+-------------+------+\n| TraceNumber | Port |\n+-------------+------+\n"
                       "| 100000      | 89   |\n| 100001      | 55   |\n+-------------+------+\n",
                       "TraceNumber = 100000\n    Process = ",
                       "1 rows changed",
                       "tblTraces\ntblUniqueFilters\ntblMacroTraces\n",
                       "CREATE TABLE [tblUniqueFilters] (\n    [Component] TEXT(50),",
                       "jetsql: 0x80040E10 ",
                       '{"Notes":"seen"}\n{"one":1}\n']:
            expect(wanted in screen, "the terminal lacks %r:\n%s" % (wanted, screen))
        with open(rows, encoding="utf-8", newline="") as f:
            written = f.read()
        expect(written == "100000\r\n100001\r\n100002\r\n", ".output wrote %r" % written)
        expect("100002" not in screen, ".output's rows also reached the terminal")
        history = os.path.join(state, "vantor-diagnostic-viewer", "jetsql_history")
        with open(history, encoding="utf-8", errors="replace") as f:
            kept = f.read()
        expect("COUNT(*)" in kept and ".mode\\040table" in kept, "history: %r" % kept[:400])
        expect(os.stat(history).st_mode & 0o077 == 0, "the history is readable by others")
        print("shell_test: ok")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
