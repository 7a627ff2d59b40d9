"""jetsql --create: a new, empty database that jetsql fills and that every reader reads.

    create_test.py --jetsql PATH --jetdump PATH --compare compare.py --node-dir DIR --fixtures DIR

A name in use is refused and left as it was (the statements given with it do not run); a
new database, bare and after a script of tables, rows and indexes run into it (at its
creation and in a later run), checks clean and reads alike in jetdump, mdb-export and
mdb-reader (the cross-reader comparison, every table and value); on a terminal --create
with nothing to run makes the file and ends, without a shell."""
import argparse
import os
import pty
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import expect  # noqa: E402


def run(args, stdin=None):
    p = subprocess.run(args, input=stdin, stdin=None if stdin is not None else subprocess.DEVNULL,
                       capture_output=True, timeout=300)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


# Every column kind the writer makes, rows with nulls, a long text, values near their
# limits, a primary key, unique and ordinary indexes (one over two columns, descending).
SCHEMA = """
CREATE TABLE Kinds (Id COUNTER, Code TEXT(12) NOT NULL, Amount DECIMAL(10, 3), Rate DOUBLE,
  Note MEMO, At DATETIME, Flag BIT, Small BYTE, Blob LONGBINARY, Raw BINARY(16),
  Price CURRENCY, Tag GUID, Count SHORT, Big LONG, Ratio REAL,
  CONSTRAINT pk PRIMARY KEY (Id));
CREATE UNIQUE INDEX ByCode ON Kinds (Code);
INSERT INTO Kinds (Code, Amount, Rate, Note, At, Flag, Small, Price, Count, Big, Ratio)
  VALUES ('first', 1234567.891, -0.5, 'a short note', #2027-01-04 13:45:10#, True, 255,
          -12345.6789, -32768,
          2147483647, 1.5);
INSERT INTO Kinds (Code) VALUES ('nulls');
INSERT INTO Kinds (Code, Price, Tag, Raw, Blob) VALUES ('top', 922337203685477.5807,
  {guid {6F9619FF-8B86-D011-B42D-00C04FC964FF}}, 0x0102ABFF, 0xDEADBEEF);
INSERT INTO Kinds (Code, Price, Tag, Raw) VALUES ('bottom', -922337203685477.5808,
  '{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}', 0x7);
INSERT INTO Kinds (Code, Price) VALUES ('rounded', '1.23455');
INSERT INTO Kinds (Code, Note, Rate) VALUES ('long', '%s', 1E300);
CREATE INDEX ByRateAt ON Kinds (Rate DESC, At);
""" % ("Jet 4 " * 2000 + "\u00e9\u4e2d")

LATER = """
CREATE TABLE Later (Name TEXT(50), Count LONG);
INSERT INTO Later (Name, Count) VALUES ('O''Brien', 1);
INSERT INTO Later (Name, Count) VALUES ('Cfg "A"', 2);
CREATE INDEX ByName ON Later (Name);
"""


def readers_agree(args, db, label):
    code, out, err = run([sys.executable, args.compare, "--jetdump", args.jetdump,
                          "--node-dir", args.node_dir, db])
    expect(code == 0, "%s: the readers differ:\n%s%s" % (label, out, err))
    code, out, err = run([args.jetdump, "--check", db])
    expect(code == 0 and out.startswith("ok\n"), "%s: jetdump --check: %s%s" % (label, out, err))


def check_refusal(args, scratch):
    taken = os.path.join(scratch, "taken.mdb")
    shutil.copy(os.path.join(args.fixtures, "traces", "newer-format.mdb"), taken)
    with open(taken, "rb") as f:
        before = f.read()
    for extra in ([], ["CREATE TABLE Sneaked (A LONG)"]):
        code, out, err = run([args.jetsql, "--create", taken] + extra)
        expect(code == 1 and out == "", "--create on a name in use: exit %d, %r" % (code, out))
        expect(err.startswith("jetsql: 0x80040E4A ") and "already exists" in err,
               "--create on a name in use: %r" % err)
        with open(taken, "rb") as f:
            expect(f.read() == before, "--create changed the file it refused")
    expect(sorted(os.listdir(scratch)) == ["taken.mdb"], "left: %r" % os.listdir(scratch))


def check_bare(args, scratch):
    bare = os.path.join(scratch, "bare.mdb")
    code, out, err = run([args.jetsql, "--create", bare])
    expect(code == 0 and out == "" and err == "", "--create: exit %d %r %r" % (code, out, err))
    code, out, _ = run(["mdb-ver", bare])
    expect(out == "JET4\n", "mdb-ver: %r" % out)
    code, out, _ = run([args.jetdump, bare])
    expect(code == 0 and out == "", "user tables of a new database: %r" % out)
    readers_agree(args, bare, "a new database")


def check_filled(args, scratch):
    filled = os.path.join(scratch, "filled.mdb")
    script = os.path.join(scratch, "schema.sql")
    with open(script, "w", encoding="utf-8") as f:
        f.write(SCHEMA)
    code, out, err = run([args.jetsql, "--create", "--unit", filled, "-f", script])
    expect(code == 0, "--create -f schema.sql: %s" % err)
    expect(out.splitlines() == ["0", "0", "1", "1", "1", "1", "1", "1", "0"], "printed %r" % out)
    code, out, err = run([args.jetsql, filled], stdin=LATER.encode())
    expect(code == 0, "a later run on the new database: %s" % err)
    code, out, _ = run([args.jetdump, filled])
    expect(out.splitlines() == ["Kinds", "Later"], "tables: %r" % out)
    # The indexes serve lookups (their keys are what the rows hold).
    code, out, err = run([args.jetsql, "--csv", "--no-header", filled,
                          "SELECT Code FROM Kinds WHERE Code = 'long'",
                          "SELECT Count FROM Later WHERE Name = 'O''Brien'"])
    expect(code == 0 and out.splitlines() == ["long", "1"], "lookups: %r %s" % (out, err))
    # Currency's ends, Jet's GUID literal and a GUID's text, 0x binary literals: stored
    # exactly (the readers' comparison below checks mdb-export and mdb-reader agree).
    code, out, err = run([args.jetsql, "--csv", "--no-header", filled,
                          "SELECT Code, Price, Tag, Raw, Blob FROM Kinds WHERE Price >= 922337203685477"
                          " OR Price < -922337203685477.5807 OR Price = 1.2346 ORDER BY Price"])
    expect(code == 0 and out.splitlines() == [
        "bottom,-922337203685477.5808,{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9},Bw==,",
        "rounded,1.2346,,,",
        "top,922337203685477.5807,{6F9619FF-8B86-D011-B42D-00C04FC964FF},AQKr/w==,3q2+7w=="],
        "exact values: %r %s" % (out, err))
    for literal in ("922337203685477.5808", "-922337203685477.5809"):
        code, out, err = run([args.jetsql, filled,
                              "INSERT INTO Kinds (Code, Price) VALUES ('over', %s)" % literal])
        expect(code == 1 and "Overflow" in err, "%s into Currency: %d %r" % (literal, code, err))
    readers_agree(args, filled, "a new database with tables")


def check_terminal(args, scratch):
    made = os.path.join(scratch, "tty.mdb")
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.execv(args.jetsql, [args.jetsql, "--create", made])
        finally:
            os._exit(127)  # never run the test's own code in the child
    # Read until the terminal's other end closes (the program ended): no time limit of our
    # own, since making the file syncs it and a loaded machine's disk can take long; a
    # program that never ends is caught by the test's own timeout.
    seen = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    _, status = os.waitpid(pid, 0)
    expect(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0 and seen == b"",
           "--create on a terminal: status %d, printed %r" % (status, seen))
    expect(os.path.isfile(made), "--create on a terminal made nothing")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--jetsql", required=True)
    ap.add_argument("--jetdump", required=True)
    ap.add_argument("--compare", required=True)
    ap.add_argument("--node-dir", required=True)
    ap.add_argument("--fixtures", required=True)
    args = ap.parse_args()
    scratch = tempfile.mkdtemp(prefix="create_test_")
    try:
        check_refusal(args, scratch)
        check_bare(args, scratch)
        check_filled(args, scratch)
        check_terminal(args, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("create_test: ok")


if __name__ == "__main__":
    main()
