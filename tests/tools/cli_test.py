"""jetdump and jetsql on the command line as users of the usual database tools expect:
exit status and first line for good and wrong command lines, --help/--version on standard
output, CSV that reads back (Python's csv module) as the same rows as the JSON Lines,
scripts (from a file and from standard input), the output options, and output that
cannot be written."""
import argparse
import csv
import glob
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import expect, fail  # noqa: E402


def run(tool, args, stdin=None):
    p = subprocess.run([tool] + args, input=stdin, capture_output=True, timeout=120)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


def first_line(text):
    return text.split("\n", 1)[0].rstrip("\r")


def check_command_lines(jetdump, jetsql, db):
    # (tool, arguments, exit status, where the first line is, how it starts)
    cases = [
        (jetdump, ["--bogus", db], 2, "err", "jetdump: unknown option '--bogus'"),
        (jetdump, ["-x", db], 2, "err", "jetdump: unknown option '-x'"),
        (jetdump, [], 2, "err", "jetdump: no FILE given"),
        (jetdump, [db, "a", "b"], 2, "err", "jetdump: too many operands"),
        (jetdump, ["--schema", db], 2, "err", "jetdump: --schema needs FILE and TABLE"),
        (jetdump, ["--csv", "--check", db], 2, "err", "jetdump: --schema, --ddl, --queries, --check"),
        (jetdump, ["--csv", "--tsv", db, "t"], 2, "err", "jetdump: --csv and --tsv do not go"),
        (jetdump, ["--null", "-", db, "t"], 2, "err", "jetdump: --null goes with --csv or --tsv"),
        (jetsql, ["--no-header", db, "x"], 2, "err", "jetsql: --no-header goes with --csv"),
        (jetdump, ["--help"], 0, "out", "usage: jetdump [--system] FILE"),
        (jetdump, ["-h"], 0, "out", "usage: jetdump [--system] FILE"),
        (jetdump, ["--version"], 0, "out", "jetdump (Vantor Diagnostic Viewer) "),
        (jetdump, [db], 0, "out", "tblTraces"),
        (jetdump, [db, "--system"], 0, "out", "MSys"),  # options after operands
        (jetdump, ["--", db], 0, "out", "tblTraces"),
        (jetdump, ["/nonexistent/x.mdb"], 1, "err", "jetdump: "),
        (jetsql, ["--bogus", db], 2, "err", "jetsql: unknown option '--bogus'"),
        (jetsql, ["-f"], 2, "err", "jetsql: option '-f' needs an argument"),
        (jetsql, ["--file"], 2, "err", "jetsql: option '--file' needs an argument"),
        (jetsql, [], 2, "err", "jetsql: no DATABASE given"),
        (jetsql, ["--help"], 0, "out", "usage: jetsql [--unit]"),
        (jetsql, ["--version"], 0, "out", "jetsql (Vantor Diagnostic Viewer) "),
        (jetsql, ["-f", "/nonexistent/s.sql", db], 1, "err", "jetsql: cannot read /nonexistent"),
        (jetsql, [db, "SELECT COUNT(*) AS n FROM tblTraces"], 0, "out", '{"n":400}'),
    ]
    for tool, args, status, where, start in cases:
        code, out, err = run(tool, args)
        label = "%s %s" % (os.path.basename(tool), " ".join(args))
        expect(code == status, "%s: exit %d, expected %d (%s)" % (label, code, status, err))
        text = out if where == "out" else err
        expect(first_line(text).startswith(start),
               "%s: first line %r, expected %r" % (label, first_line(text), start))
        if status == 2:
            expect(out == "" and err.count("\n") == 1, "%s: a usage error is one line: %r" % (label, err))
        if args in (["--help"], ["-h"]):
            for option in (["--system", "--schema", "--csv", "--check"] if tool == jetdump
                           else ["--file", "--unit", "--stop", "--csv"]):
                expect(option in out, "%s: --help does not name %s" % (label, option))


def csv_rows(text):
    expect(text.endswith("\r\n") or text == "", "CSV lines end in CR LF")
    return list(csv.reader(io.StringIO(text, newline="")))


def as_csv_cell(value):
    if value is None:
        return ""
    if value is True or value is False:
        return "true" if value else "false"
    if isinstance(value, str):
        return value
    return json.dumps(value)


def check_csv(jetdump, jetsql, fixtures):
    # Every table of a few files whose values cover every form (texts with quotes, commas
    # and line breaks; numbers; dates; binary; null).
    for name in ("traces/newer-format.mdb", "access/testV2000.mdb", "access/test2V2003.mdb",
                 "access/fixedNumericTestV2000.mdb"):
        db = os.path.join(fixtures, name)
        code, tables, err = run(jetdump, [db])
        expect(code == 0, "%s: %s" % (name, err))
        for table in tables.split():
            code, jl, err = run(jetdump, [db, table])
            expect(code == 0, "%s %s: %s" % (name, table, err))
            code, text, err = run(jetdump, ["--csv", db, table])
            expect(code == 0, "%s %s --csv: %s" % (name, table, err))
            rows = csv_rows(text)
            records = [json.loads(line) for line in jl.splitlines()]
            heading = list(records[0].keys()) if records else rows[0]
            expect(rows[0] == heading, "%s %s: heading %r, expected %r" % (name, table, rows[0], heading))
            expect(len(rows) - 1 == len(records), "%s %s: %d CSV rows, %d JSON rows"
                   % (name, table, len(rows) - 1, len(records)))
            for i, (row, record) in enumerate(zip(rows[1:], records)):
                wanted = [as_csv_cell(v) for v in record.values()]
                if row != wanted:
                    fail("%s %s row %d: CSV %r, JSON %r" % (name, table, i, row, wanted))
    # jetsql's --csv gives the same table as jetdump's.
    db = os.path.join(fixtures, "traces/newer-format.mdb")
    _, dumped, _ = run(jetdump, ["--csv", db, "tblTraces"])
    code, selected, err = run(jetsql, ["--csv", db, "SELECT * FROM tblTraces"])
    expect(code == 0, "jetsql --csv: " + err)
    expect(csv_rows(selected) == csv_rows(dumped), "jetsql --csv differs from jetdump --csv")


def fresh_copy(fixtures, scratch):
    db = os.path.join(scratch, "s.mdb")
    shutil.copy(os.path.join(fixtures, "traces/newer-format.mdb"), db)
    os.chmod(db, 0o644)
    return db


# Scripts as people write them, each with what jetsql prints for it: statements over
# several lines ended by ';', several on a line, "--" comments (also after a statement
# and inside one), ';' and "--" inside literals and names, a last statement without ';'.
SCRIPTS = [
    ("UPDATE tblTraces SET Notes = 'x' WHERE TraceNumber = 100000;\r\n\n"
     "SELECT Notes FROM tblTraces WHERE TraceNumber = 100000;\n",
     ["1", '{"Notes":"x"}']),
    ("SELECT COUNT(*)\n  AS n -- how many\nFROM tblTraces\n;",
     ['{"n":400}']),
    ("-- a script's heading\n-- another comment line\n\n"
     "SELECT TraceNumber FROM tblTraces WHERE TraceNumber = 100001; SELECT 2 AS [b;--c] "
     "FROM tblTraces WHERE TraceNumber = 100000",
     ['{"TraceNumber":100001}', '{"b;--c":2}']),
    ("UPDATE tblTraces SET Notes = 'a;b -- not a comment'\n"
     "  WHERE TraceNumber = 100002; -- after\n;;\n"
     "SELECT Notes FROM tblTraces WHERE TraceNumber = 100002 -- no ';' at the end\n",
     ["1", '{"Notes":"a;b -- not a comment"}']),
    ("-- only comments\n", []),
]


def check_scripts(jetsql, fixtures, scratch):
    script_file = os.path.join(scratch, "script.sql")
    for script, wanted in SCRIPTS:
        with open(script_file, "w", newline="") as f:
            f.write(script)
        for how, args, stdin in (("-f FILE", ["-f", script_file], None),
                                 ("-f -", ["-f", "-"], script.encode()),
                                 ("< script", [], script.encode())):
            db = fresh_copy(fixtures, scratch)
            code, out, err = run(jetsql, args + [db], stdin=stdin)
            expect(code == 0, "%s %r: exit %d: %s" % (how, script, code, err))
            expect(out.splitlines() == wanted, "%s %r: printed %r" % (how, script, out))
    # A failing statement of a script is named by its place in the run.
    db = fresh_copy(fixtures, scratch)
    code, out, err = run(jetsql, [db], stdin=b"SELECT 1 AS a FROM tblTraces WHERE 1 = 0;\n"
                         b"SELECT Nope\n  FROM tblTraces;\n")
    expect(code == 1 and "[statement 2: SELECT Nope\n  FROM tblTraces]" in err, "script error: %r" % err)


def check_output_options(jetdump, jetsql, fixtures):
    db = os.path.join(fixtures, "traces/newer-format.mdb")
    query = ("SELECT TraceNumber, Port, CallId, Date FROM tblTraces "
             "WHERE TraceNumber <= 100002 ORDER BY TraceNumber")
    # (options, lines printed) for jetsql's SELECT; the same options on jetdump's table
    # give the same forms.
    cases = [
        (["--tsv"], ["TraceNumber\tPort\tCallId\tDate",
                     "100000\t89\t\t2024-12-12T10:40:00",
                     "100001\t55\tC0\t2024-12-12T10:40:00",
                     "100002\t\tC0\t2024-12-12T10:40:00"]),
        (["--tsv", "--no-header", "--null", "NULL", "--date-format", "%d.%m.%Y %H:%M (%a)"],
         ["100000\t89\tNULL\t12.12.2024 10:40 (Thu)",
          "100001\t55\tC0\t12.12.2024 10:40 (Thu)",
          "100002\tNULL\tC0\t12.12.2024 10:40 (Thu)"]),
        (["--csv", "--null", "a,b"], ["TraceNumber,Port,CallId,Date",
                                      '100000,89,"a,b",2024-12-12T10:40:00',
                                      "100001,55,C0,2024-12-12T10:40:00",
                                      '100002,"a,b",C0,2024-12-12T10:40:00']),
        (["--date-format", "%Y/%j"], ['{"TraceNumber":100000,"Port":89,"CallId":null,"Date":"2024/347"}',
                                      '{"TraceNumber":100001,"Port":55,"CallId":"C0","Date":"2024/347"}',
                                      '{"TraceNumber":100002,"Port":null,"CallId":"C0","Date":"2024/347"}']),
    ]
    for options, wanted in cases:
        code, out, err = run(jetsql, options + [db, query])
        expect(code == 0, "jetsql %s: %s" % (options, err))
        expect(out.splitlines() == wanted, "jetsql %s: printed %r" % (options, out))
    # jetdump: the whole table in the same forms, heading and null text included; a tab,
    # line break or backslash in a value is escaped, so every line is one row.
    code, selected, _ = run(jetsql, ["--tsv", "--null", "-", db, "SELECT * FROM tblTraces"])
    code, dumped, err = run(jetdump, ["--tsv", "--null", "-", db, "tblTraces"])
    expect(code == 0, "jetdump --tsv: " + err)
    expect(dumped == selected, "jetdump --tsv differs from jetsql --tsv")
    lines = dumped.split("\n")
    expect(len(lines) == 402 and lines[-1] == "" and all(l.count("\t") == 12 for l in lines[:-1]),
           "jetdump --tsv: not one line of 13 fields per row")
    expect(any("\\t" in l for l in lines) and any("\\r\\n" in l for l in lines),
           "jetdump --tsv: tabs and line breaks of the traces are not escaped")


def check_write_failures(jetdump, jetsql, fixtures):
    """Output that cannot be written ends with status 1 and its cause, long or short."""
    db = os.path.join(fixtures, "traces/newer-format.mdb")
    for tool, args in ((jetsql, [db, "SELECT TOP 1 TraceNumber FROM tblTraces"]),
                       (jetsql, [db, "SELECT * FROM tblTraces"]),
                       (jetdump, [db]),
                       (jetdump, [db, "tblTraces"]),
                       (jetdump, ["--check", db])):
        with open("/dev/full", "wb") as full:
            p = subprocess.run([tool] + args, stdout=full, stderr=subprocess.PIPE, timeout=120)
        err = p.stderr.decode()
        label = "%s %s > /dev/full" % (os.path.basename(tool), " ".join(args[1:]))
        expect(p.returncode == 1, "%s: exit %d" % (label, p.returncode))
        expect(err.endswith("standard output: write failed: No space left on device\n"),
               "%s: %r" % (label, err))


def schema_lines(jetdump, db, table):
    code, out, err = run(jetdump, ["--schema", db, table])
    expect(code == 0, "--schema %s %s: %s" % (db, table, err))
    return out.splitlines()


def check_ddl_round_trip(jetdump, jetsql, fixtures, scratch):
    """jetdump --ddl of every fixture, run by jetsql in a database it makes new (--create),
    rebuilds the same tables: the same columns (types, sizes, Required, AutoNumber, precision and scale) and
    indexes, as --schema prints them. Left out, and said so in the script: relationships
    (they name another table) and the AutoNumber of a GUID column (Jet SQL has no words for
    it); fixed-length text, which the writer does not make, is refused by jetsql."""
    names = sorted(glob.glob(os.path.join(fixtures, "access", "*.mdb")) +
                   glob.glob(os.path.join(fixtures, "traces", "*.mdb")))
    expect(len(names) > 30, "fixtures: %d" % len(names))
    # And a file with what the fixtures hold little of: Required columns, an AutoNumber,
    # Decimals, a descending key of two columns, unique and Null-refusing indexes.
    made = os.path.join(scratch, "made.mdb")
    shutil.copy(os.path.join(fixtures, "access", "empty2000.mdb"), made)
    os.chmod(made, 0o644)
    code, _, err = run(jetsql, ["--unit", made], stdin=b"""
        CREATE TABLE [Orders and more] (Id COUNTER, Code TEXT(12) NOT NULL, Amount DECIMAL(10, 3),
          Rate DOUBLE, Note MEMO, At DATETIME NOT NULL, Flag BIT, Small BYTE, Blob LONGBINARY,
          Raw BINARY(16), Price CURRENCY, Tag GUID, Count SHORT,
          CONSTRAINT pk PRIMARY KEY (Id));
        CREATE UNIQUE INDEX ByCode ON [Orders and more] (Code DESC, At) WITH IGNORE NULL;
        CREATE INDEX ByRate ON [Orders and more] (Rate) WITH DISALLOW NULL;
        """)
    expect(code == 0, "the table with every kind: %s" % err)
    names.append(made)
    required = schema_lines(jetdump, made, "Orders and more")
    for wanted in ("column\tId\tLong\t4\tautonumber", "column\tCode\tText\t12\trequired",
                   "column\tAmount\tNumeric\t17\tprecision=10,scale=3",
                   "index\tByCode\tCode DESC, At ASC\tunique,ignore-nulls"):
        expect(wanted in required, "--schema: no line %r in %r" % (wanted, required))
    rebuilt = 0
    for name in names:
        label = os.path.basename(name)
        code, ddl, err = run(jetdump, ["--ddl", name])
        expect(code == 0, "--ddl %s: %s" % (label, err))
        new = os.path.join(scratch, "new.mdb")
        if os.path.exists(new):
            os.remove(new)
        code, out, err = run(jetsql, ["--create", "--unit", new], stdin=ddl.encode())
        if "CHAR(" in ddl:
            expect(code == 1 and "fixed-length text is not supported" in err,
                   "%s: fixed-length text: %s" % (label, err))
            continue
        expect(code == 0, "%s: the --ddl script failed: %s" % (label, err))
        _, tables, _ = run(jetdump, [name])
        _, tables_after, _ = run(jetdump, [new])
        expect(tables_after.splitlines() == tables.splitlines(),
               "%s: tables %r after, %r before" % (label, tables_after, tables))
        for table in tables.splitlines():
            before = [l for l in schema_lines(jetdump, name, table) if "\tforeign" not in l
                      and ",foreign" not in l]
            if "AutoNumber GUID" in ddl:
                before = [l.replace("\tGUID\t16\tautonumber", "\tGUID\t16\t-") for l in before]
            after = schema_lines(jetdump, new, table)
            expect(after == before, "%s %s: schema after the rebuild:\n%s\nbefore:\n%s"
                   % (label, table, "\n".join(after), "\n".join(before)))
        rebuilt += 1
    expect(rebuilt == len(names) - 2, "rebuilt %d of %d" % (rebuilt, len(names)))


def check_saved_queries(jetdump, jetsql, fixtures):
    """jetdump --queries lists each saved query with its kind and its Jet SQL, rebuilt from
    its parts (joins of one pair of tables merged, a descending order, DISTINCT); jetsql -q
    runs a SELECT query by name and refuses the other kinds and unknown names."""
    db = os.path.join(fixtures, "access", "queryTestV2003.mdb")
    code, out, err = run(jetdump, ["--queries", db])
    expect(code == 0, "--queries: " + err)
    listed = {line.split("\t")[0]: line.split("\t")[1:] for line in out.splitlines()}
    expect(sorted(listed) == sorted(["SelectQuery", "UpdateQuery", "AppendQuery", "DeleteQuery",
                                     "MakeTableQuery", "CrosstabQuery", "UnionQuery",
                                     "PassthroughQuery", "DataDefinitionQuery"]),
           "--queries listed %r" % sorted(listed))
    for name, kind, sql in [
            ("SelectQuery", "SELECT",
             "SELECT DISTINCT Table1.*, Table2.col1, Table2.col2, Table3.col3 FROM ([Table1] "
             "LEFT JOIN [Table3] ON Table1.col1 = Table3.col1) INNER JOIN [Table2] ON "
             "(Table3.col1 = Table2.col1) AND (Table3.col1 = Table2.col2) WHERE "
             "(((Table2.col2)=\"foo\" Or (Table2.col2) In (\"buzz\",\"bazz\"))) ORDER BY Table2.col1"),
            ("DeleteQuery", "DELETE",
             "DELETE Table1.col1, Table1.col2, Table1.col3 FROM [Table1] WHERE "
             "(((Table1.col1)>\"blah\"))"),
            ("UnionQuery", "UNION", "")]:
        expect(listed[name] == [kind, sql], "%s: %r" % (name, listed[name]))
    for args, says in ((["-q", "updatequery"], "UpdateQuery is an UPDATE query: only SELECT"),
                       (["-q", "Nope"], "has no saved query Nope"),
                       (["-q", "SelectQuery"], "[statement 1: SELECT DISTINCT Table1.*")):
        code, out, err = run(jetsql, args + [db])
        expect(code == 1 and says in err, "jetsql %s: %d %r" % (args, code, err))


def check_drops(jetdump, jetsql, fixtures, scratch):
    """DROP TABLE takes the table out of the catalogue (and its pages back), as jetdump,
    its whole-file check and mdbtools see it; a table in a relationship, a system table and
    an unknown one are refused, and so are an unknown index or column and a column an index
    has as a key, each leaving the file as it was; inside a unit rolled back nothing is
    dropped. (DROP INDEX and DROP COLUMN done have tests of their own.)"""
    db = fresh_copy(fixtures, scratch)
    before = open(db, "rb").read()
    for statement, says in (("DROP TABLE MSysObjects", "0x80004005 "),
                            ("DROP TABLE nope", "0x80040E37 "),
                            ("DROP INDEX nope ON tblTraces", "0x80004005 Cannot find table or constraint"),
                            ("DROP INDEX jolIndex ON nope", "0x80040E37 "),
                            ("ALTER TABLE tblTraces DROP COLUMN jolIndex",
                             "0x80004005 Cannot delete a field that is part of an index"),
                            ("ALTER TABLE MSysObjects DROP COLUMN Name", "0x80004005 "),
                            ("ALTER TABLE tblTraces DROP Nope", "0x80040E10 ")):
        code, out, err = run(jetsql, [db, statement])
        expect(code == 1 and says in err, "%s: %d %r" % (statement, code, err))
    expect(open(db, "rb").read() == before, "a refused DROP changed the file")
    code, _, err = run(jetsql, ["--unit", db, "DROP TABLE tblUniqueFilters", "SELECT Nope FROM tblTraces"])
    expect(code == 1 and open(db, "rb").read() == before, "a unit rolled back dropped a table")
    code, out, err = run(jetsql, [db, "DROP TABLE tblUniqueFilters"])
    expect(code == 0, "DROP TABLE: " + err)
    _, tables, _ = run(jetdump, [db])
    expect(tables.splitlines() == ["tblTraces", "tblMacroTraces"], "tables after DROP: %r" % tables)
    code, out, err = run(jetdump, ["--check", db])
    expect(code == 0 and out.startswith("ok\n"), "--check after DROP: %s %s" % (out, err))
    if shutil.which("mdb-tables"):
        p = subprocess.run(["mdb-tables", "-1", db], capture_output=True, text=True, timeout=60)
        expect(p.stdout.split() == ["tblTraces", "tblMacroTraces"], "mdb-tables: %r" % p.stdout)
    code, out, _ = run(jetsql, [db, "SELECT COUNT(*) AS n FROM tblTraces"])
    expect(out == '{"n":400}\n', "the other tables after DROP: %r" % out)
    # A table in a relationship stays.
    rel = os.path.join(scratch, "rel.mdb")
    shutil.copy(os.path.join(fixtures, "access", "indexTestV2003.mdb"), rel)
    os.chmod(rel, 0o644)
    code, _, err = run(jetsql, [rel, "DROP TABLE Table2"])
    expect(code == 1 and "relationships" in err, "DROP TABLE of a related table: %r" % err)


def check_statements(jetsql, fixtures, scratch):
    db = fresh_copy(fixtures, scratch)
    before = open(db, "rb").read()
    # A failing statement is named by its number and first 60 characters.
    long_where = "SELECT Nope FROM tblTraces WHERE TraceNumber = 1 AND TraceLevel = 2 AND 1 = 1"
    code, out, err = run(jetsql, [db, "SELECT 1 AS a FROM tblTraces WHERE 1 = 0", long_where])
    expect(code == 1, "failing statement: exit %d" % code)
    expect(first_line(err).startswith("jetsql: 0x80040E10 "), "failing statement: %r" % err)
    expect(first_line(err).endswith("[statement 2: %s...]" % long_where[:60]),
           "failing statement not named: %r" % err)
    # After a failure in a unit: one line says the unit was rolled back and what did not
    # run, and nothing on standard output looks kept (no count of the UPDATE before it).
    code, out, err = run(jetsql, ["--unit", db, "UPDATE tblTraces SET Notes = 'y'",
                                  "SELECT Nope FROM tblTraces", "UPDATE tblTraces SET Notes = 'z'",
                                  "SELECT 1 AS a FROM tblTraces"])
    lines = err.splitlines()
    expect(code == 1, "unit: exit %d" % code)
    expect(out == "", "a unit rolled back printed %r" % out)
    expect(len(lines) == 2 and "[statement 2: SELECT Nope FROM tblTraces]" in lines[0],
           "unit: %r" % err)
    expect(lines[1] == "jetsql: the unit was rolled back; the database is unchanged; "
           "statements 3 to 4 were not run", "unit: %r" % lines[1])
    expect(open(db, "rb").read() == before, "unit: the file changed")
    # A unit kept prints what each statement printed, in order.
    code, out, err = run(jetsql, ["--unit", db, "UPDATE tblTraces SET Notes = 'y' WHERE TraceNumber < 100003",
                                  "SELECT COUNT(*) AS n FROM tblTraces WHERE Notes = 'y'"])
    expect(code == 0 and out.splitlines() == ["3", '{"n":3}'], "unit kept: %r %r" % (out, err))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--jetdump", required=True)
    ap.add_argument("--jetsql", required=True)
    ap.add_argument("--fixtures", required=True)
    args = ap.parse_args()
    scratch = tempfile.mkdtemp(prefix="cli_test_")
    try:
        check_command_lines(args.jetdump, args.jetsql,
                            os.path.join(args.fixtures, "traces/newer-format.mdb"))
        check_csv(args.jetdump, args.jetsql, args.fixtures)
        check_statements(args.jetsql, args.fixtures, scratch)
        check_scripts(args.jetsql, args.fixtures, scratch)
        check_output_options(args.jetdump, args.jetsql, args.fixtures)
        check_write_failures(args.jetdump, args.jetsql, args.fixtures)
        check_ddl_round_trip(args.jetdump, args.jetsql, args.fixtures, scratch)
        check_saved_queries(args.jetdump, args.jetsql, args.fixtures)
        check_drops(args.jetdump, args.jetsql, args.fixtures, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("cli_test: ok")


if __name__ == "__main__":
    main()
