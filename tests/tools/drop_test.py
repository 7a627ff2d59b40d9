"""DROP INDEX and ALTER TABLE ... DROP COLUMN through jetsql, as other readers see the
result. Each case drops an index or a column of a table whose rows fill many pages (texts,
numbers, Yes/No, dates, Memo values in the row, on a page of their own and chained over
pages) and compares the result with the same table made without that index or column and
given the same rows: equal to mdbtools (mdb-export, mdb-schema with its indexes), to
mdb-reader and to jetdump (rows, --schema, and the counts of its whole-file check: long
values freed, index entries); jetdump --ddl of the result rebuilds it. Drops in Access files
(columns Access deleted before, rows that moved to other pages, a table in relationships)
leave the other columns' values as they were. The refusals (an index's key column, a
relationship's index, the last column, unknown names) leave the file as it was."""
import argparse
import csv
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import expect  # noqa: E402


def run(args, stdin=None):
    p = subprocess.run(args, input=stdin, capture_output=True, timeout=300)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


class Tools:
    def __init__(self, args, scratch):
        self.jetsql = args.jetsql
        self.jetdump = args.jetdump
        self.fixtures = args.fixtures
        self.reader = os.path.join(args.node_dir, "mdbreader-dump.mjs")
        self.scratch = scratch

    def copy(self, fixture, name):
        path = os.path.join(self.scratch, name)
        shutil.copy(os.path.join(self.fixtures, fixture), path)
        os.chmod(path, 0o644)
        return path

    def sql(self, db, statements, unit=True):
        script = "".join(s + ";\n" for s in statements)
        return run([self.jetsql] + (["--unit"] if unit else []) + [db], stdin=script.encode())

    def dump(self, *args):
        code, out, err = run([self.jetdump] + list(args))
        expect(code == 0, "jetdump %s: %s" % (" ".join(args), err))
        return out

    def check(self, db):
        """The whole-file check's counts that do not depend on where pages lie."""
        out = self.dump("--check", db)
        expect(out.startswith("ok\n"), "jetdump --check %s: %s" % (db, out))
        # Every page a drop lets go of is in the free map: none is left owned by nothing.
        expect(" 0 unused but not free)" in out, "jetdump --check %s: %s" % (db, out))
        m = re.search(r"(\d+) tables, (\d+) rows, (\d+) long values, (\d+) indexes with (\d+) entries",
                      out)
        expect(m is not None, "--check summary: %r" % out)
        return m.groups()

    def views(self, db, table):
        """What each reader makes of TABLE."""
        _, schema, err = run(["mdb-schema", "--indexes", "-T", table, db, "postgres"])
        schema = "\n".join(l for l in schema.splitlines() if l and not l.startswith("--"))
        _, exported, _ = run(["mdb-export", db, table])
        _, read, _ = run(["node", self.reader, db, table])
        return {"mdb-schema": schema, "mdb-export": exported, "mdb-reader": read,
                "jetdump rows": self.dump(db, table), "jetdump --schema": self.dump("--schema", db, table)}


# The table: (column, Jet SQL type, value of row I as a literal). Rows fill many pages;
# every seventh Note is Null, most are short (in the row or on a shared page), every third
# is long (chained over pages of its own).
COLUMNS = [
    ("Id", "COUNTER", lambda i: str(i + 1)),
    ("Code", "TEXT(20) NOT NULL", lambda i: "'c%04d'" % i),
    ("Amount", "DOUBLE", lambda i: "NULL" if i % 5 == 0 else repr(i * 1.5)),
    ("Flag", "BIT", lambda i: "True" if i % 2 else "False"),
    ("Note", "MEMO", lambda i: "NULL" if i % 7 == 0 else "'%s'" % (("n%d " % i) * (900 if i % 3 == 0 else 4))),
    ("Small", "BYTE", lambda i: str(i % 256)),
    ("At", "DATETIME", lambda i: "#2024-01-%02d 10:%02d:00#" % (i % 28 + 1, i % 60)),
    ("Tag", "TEXT(50)", lambda i: "NULL" if i % 4 == 0 else "'tag%d'" % (i % 10)),
    ("Blob", "LONGBINARY", lambda i: "NULL"),
]
INDEXES = [
    ("pk", None),  # the primary key, a constraint of CREATE TABLE
    ("ByCode", "CREATE UNIQUE INDEX ByCode ON T (Code)"),
    ("ByTwo", "CREATE INDEX ByTwo ON T (Small, At DESC)"),
    ("ByTag", "CREATE INDEX ByTag ON T (Tag)"),
]
ROWS = 600


def build(tools, name, without_columns=(), without_indexes=()):
    db = tools.copy("access/empty2000.mdb", name)
    columns = [c for c in COLUMNS if c[0] not in without_columns]
    parts = ["[%s] %s" % (c, t) for c, t, _ in columns]
    if "pk" not in without_indexes:
        parts.append("CONSTRAINT pk PRIMARY KEY (Id)")
    statements = ["CREATE TABLE T (%s)" % ", ".join(parts)]
    statements += [sql for n, sql in INDEXES if sql and n not in without_indexes]
    names = ", ".join("[%s]" % c for c, _, _ in columns)
    for i in range(ROWS):
        statements.append("INSERT INTO T (%s) VALUES (%s)" % (names, ", ".join(v(i) for _, _, v in columns)))
    code, _, err = tools.sql(db, statements)
    expect(code == 0, "building %s: %s" % (name, err))
    return db


def rebuilt_schema(tools, db, table):
    """jetdump --schema of TABLE as jetdump --ddl of DB rebuilds it in an empty database."""
    ddl = tools.dump("--ddl", db, table)
    new = tools.copy("access/empty2000.mdb", "rebuilt.mdb")
    code, _, err = run([tools.jetsql, "--unit", new], stdin=ddl.encode())
    expect(code == 0, "the --ddl script of %s failed: %s\n%s" % (db, err, ddl))
    return tools.dump("--schema", new, table)


# (what, statements, columns gone, indexes gone)
CASES = [
    ("an index of one column", ["DROP INDEX ByTag ON T"], [], ["ByTag"]),
    ("an index of two columns", ["DROP INDEX ByTwo ON T"], [], ["ByTwo"]),
    ("the primary key", ["DROP INDEX pk ON T"], [], ["pk"]),
    ("a unique index, as a constraint", ["ALTER TABLE T DROP CONSTRAINT ByCode"], [], ["ByCode"]),
    ("a fixed-length column in the middle", ["ALTER TABLE T DROP COLUMN Amount"], ["Amount"], []),
    ("a Yes/No column", ["ALTER TABLE T DROP Flag"], ["Flag"], []),
    ("a Memo column", ["ALTER TABLE T DROP COLUMN Note"], ["Note"], []),
    ("the last column (OLE)", ["ALTER TABLE T DROP COLUMN Blob"], ["Blob"], []),
    ("the first column (AutoNumber) after its key",
     ["DROP INDEX pk ON T", "ALTER TABLE T DROP COLUMN Id"], ["Id"], ["pk"]),
    ("a required text column after its index",
     ["DROP INDEX ByCode ON T", "ALTER TABLE T DROP COLUMN Code"], ["Code"], ["ByCode"]),
    ("several columns and indexes",
     ["DROP INDEX ByTwo ON T", "ALTER TABLE T DROP Small", "ALTER TABLE T DROP At",
      "DROP INDEX ByTag ON T", "ALTER TABLE T DROP Tag", "ALTER TABLE T DROP Note"],
     ["Small", "At", "Tag", "Note"], ["ByTwo", "ByTag"]),
]


def check_cases(tools):
    made = build(tools, "made.mdb")
    for what, statements, columns, indexes in CASES:
        db = os.path.join(tools.scratch, "case.mdb")
        shutil.copy(made, db)
        code, _, err = tools.sql(db, statements)
        expect(code == 0, "%s: %s" % (what, err))
        reference = build(tools, "reference.mdb", columns, indexes)
        counts, wanted_counts = tools.check(db), tools.check(reference)
        expect(counts == wanted_counts, "%s: the whole-file check counts %r, made without it %r"
               % (what, counts, wanted_counts))
        seen = tools.views(db, "T")
        wanted = tools.views(reference, "T")
        for reader in seen:
            expect(seen[reader] == wanted[reader], "%s: %s reads\n%s\nof the table made without it:\n%s"
                   % (what, reader, seen[reader][:3000], wanted[reader][:3000]))
        expect(rebuilt_schema(tools, db, "T") == seen["jetdump --schema"],
               "%s: jetdump --ddl does not rebuild the table" % what)
        if "Code" in columns:
            # A column added again by that name is not Required: the property left with
            # the column.
            code, _, err = tools.sql(db, ["ALTER TABLE T ADD COLUMN Code TEXT(20)",
                                          "INSERT INTO T (Code) VALUES (NULL)"])
            expect(code == 0, "the column added again refuses a Null: %s" % err)
            expect("column\tCode\tText\t20\t-" in tools.dump("--schema", db, "T"),
                   "the column added again: %s" % tools.dump("--schema", db, "T"))


def csv_without(text, column):
    rows = list(csv.reader(io.StringIO(text)))
    at = rows[0].index(column)
    return [r[:at] + r[at + 1:] for r in rows]


def check_access_files(tools):
    """Columns dropped from files Access wrote: the other columns read as before."""
    for fixture, table, column, statements in [
            # Access deleted columns of this table before (their numbers are gaps).
            ("access/delColTestV2000.mdb", "Table1", "data", []),
            # Rows that grew past their page live on another one (overflow rows).
            ("access/overflowTestV2003.mdb", "Table1", "data5", []),
            # A Memo column of a trace file, with Memo values of every size.
            ("traces/newer-format.mdb", "tblTraces", "Trace", []),
            # A table in relationships, after an index before its foreign keys went.
            ("access/indexTestV2003.mdb", "Table1", "otherfk3", ["DROP INDEX id ON Table1"])]:
        db = tools.copy(fixture, "access.mdb")
        _, before, _ = run(["mdb-export", db, table])
        _, schema_before, _ = run(["mdb-schema", "--indexes", "--relations", db, "postgres"])
        code, _, err = tools.sql(db, statements + ["ALTER TABLE [%s] DROP COLUMN [%s]" % (table, column)])
        label = "%s: %s.%s" % (fixture, table, column)
        expect(code == 0, "%s: %s" % (label, err))
        tools.check(db)
        _, after, _ = run(["mdb-export", db, table])
        # (Sorted: mdbtools reads a moved row where it lives, the rewrite puts it in its
        # slot's place.)
        expect(sorted(csv.reader(io.StringIO(after))) == sorted(csv_without(before, column)),
               "%s: mdb-export reads other values" % label)
        _, schema_after, _ = run(["mdb-schema", "--indexes", "--relations", db, "postgres"])
        # Only the column's line (and the index dropped) leave the schema, relationships too
        # still read.
        lines = lambda text: [l.strip().rstrip(",").rstrip() for l in text.splitlines()]
        gone = [l for l in lines(schema_before) if l not in lines(schema_after)]
        expect(all(('"%s"' % column.lower()) in l or "_id_idx" in l for l in gone),
               "%s: mdb-schema lost %r" % (label, gone))
        expect(len(lines(schema_before)) - len(gone) == len(lines(schema_after)),
               "%s: mdb-schema reads more: %s" % (label, schema_after))


def check_first_variable_column(tools):
    """A table whose columns are all of fixed length (made so, or left so by a drop) stores
    rows without a variable-length part; the first Text or Memo column added to it must not
    leave its rows unreadable: every reader reads the old rows with the new column Null."""
    made = tools.copy("access/empty2000.mdb", "fixed.mdb")
    rows = 400  # several data pages
    statements = ["CREATE TABLE F (A LONG, B DOUBLE, Y BIT, CONSTRAINT pk PRIMARY KEY (A))"]
    statements += ["INSERT INTO F VALUES (%d, %d.5, %s)" % (i, i, "True" if i % 2 else "False")
                   for i in range(rows)]
    statements += ["ALTER TABLE F ADD COLUMN T TEXT(10)", "ALTER TABLE F ADD COLUMN M MEMO",
                   "INSERT INTO F VALUES (%d, 0, True, 'x', 'memo')" % rows]
    code, _, err = tools.sql(made, statements)
    expect(code == 0, "columns added to a table of fixed columns: %s" % err)
    wanted = ["A,B,Y,T,M"] + ["%d,%d.5,%d,," % (i, i, i % 2) for i in range(rows)] + \
        ['%d,0,1,"x","memo"' % rows]
    dropped = tools.copy("traces/newer-format.mdb", "dropped.mdb")
    _, macros, _ = run(["mdb-export", dropped, "tblMacroTraces"])
    ids = sorted(int(r[0]) for r in list(csv.reader(io.StringIO(macros)))[1:])
    code, _, err = tools.sql(dropped, ["ALTER TABLE tblMacroTraces DROP COLUMN Data",
                                       "ALTER TABLE tblMacroTraces ADD COLUMN Data TEXT(10)"])
    expect(code == 0, "a column dropped and added again: %s" % err)
    for db, table, want in [(made, "F", wanted),
                            (dropped, "tblMacroTraces", ["ID,Data"] + [str(i) + "," for i in ids])]:
        tools.check(db)
        _, exported, _ = run(["mdb-export", db, table])
        expect(sorted(exported.splitlines()) == sorted(want), "%s: mdb-export reads\n%s" % (db, exported[:2000]))
        code, read, err = run(["node", tools.reader, db, table])
        expect(code == 0 and len(read.splitlines()) == len(want),  # its column line and the rows
                "%s: mdb-reader: %s%s" % (db, read[:2000], err))
    code, out, err = run([tools.jetsql, "--csv", "--no-header", made, "SELECT B FROM F WHERE A = 7"])
    expect(code == 0 and out.splitlines() == ["7.5"], "the key after the rows moved: %r %s" % (out, err))


def check_refusals(tools):
    made = build(tools, "made.mdb")
    code, _, err = tools.sql(made, ["CREATE TABLE One (A LONG)"])
    expect(code == 0, "CREATE TABLE One: " + err)
    related = tools.copy("access/indexTestV2003.mdb", "related.mdb")
    for db, statement, says in [
            (made, "ALTER TABLE T DROP COLUMN Tag", "0x80004005 Cannot delete a field that is part of an index"),
            (made, "ALTER TABLE T DROP COLUMN At", "0x80004005 Cannot delete a field that is part of an index"),
            (made, "ALTER TABLE T DROP COLUMN Id", "0x80004005 Cannot delete a field that is part of an index"),
            (made, "ALTER TABLE One DROP COLUMN A", "0x80004005 Cannot delete the last field"),
            (made, "ALTER TABLE T DROP COLUMN Nope", "0x80040E10 "),
            (made, "DROP INDEX Nope ON T", "0x80004005 Cannot find table or constraint"),
            (made, "ALTER TABLE T DROP CONSTRAINT Nope", "0x80004005 Cannot find table or constraint"),
            (made, "DROP INDEX pk ON Nope", "0x80040E37 "),
            (made, "DROP INDEX Id ON MSysObjects", "0x80004005 "),
            (related, "DROP INDEX PrimaryKey ON Table2", "0x80004005 Cannot delete this index"),
            (related, "DROP INDEX Table2Table1 ON Table1", "0x80004005 Cannot delete this index"),
            (related, "ALTER TABLE Table1 DROP COLUMN otherfk1", "0x80004005 Cannot delete a field")]:
        before = open(db, "rb").read()
        code, out, err = tools.sql(db, [statement], unit=False)
        expect(code == 1 and says in err, "%s: %d %r" % (statement, code, err))
        expect(open(db, "rb").read() == before, "%s: the refused statement changed the file" % statement)
    # A drop inside a unit that is rolled back leaves nothing dropped.
    before = open(made, "rb").read()
    code, _, _ = tools.sql(made, ["ALTER TABLE T DROP COLUMN Note", "DROP INDEX ByTag ON T",
                                  "SELECT Nope FROM T"])
    expect(code == 1 and open(made, "rb").read() == before, "a unit rolled back dropped something")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--jetdump", required=True)
    ap.add_argument("--jetsql", required=True)
    ap.add_argument("--fixtures", required=True)
    ap.add_argument("--node-dir", required=True)
    args = ap.parse_args()
    scratch = tempfile.mkdtemp(prefix="drop_test_")
    try:
        tools = Tools(args, scratch)
        check_cases(tools)
        check_access_files(tools)
        check_first_variable_column(tools)
        check_refusals(tools)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("drop_test: ok")


if __name__ == "__main__":
    main()
