#!/usr/bin/env python3
"""A WHERE that an index can serve gives exactly the rows a pass over every row gives.

    where_index.py --jetsql PATH --jetdump PATH --fixture newer-format.mdb ACCESS.mdb...

Each condition runs twice: as written, where the engine may seek an index, and as
NOT NOT (condition), which no index serves, so every row is read and tested. The two
must agree, for SELECT row by row in order, and for UPDATE and DELETE in the whole table
afterwards (rows, their order, and jetdump --check on the file, so that indexes changed
row by row stay exact).

Two sources of cases:
  - a table made here in a copy of a trace database, with indexes on text (ascending,
    descending, and the leading column of a two-column one), whole numbers, Double,
    Date/Time, Currency and Integer; values with letter case, accents, punctuation, LIKE's
    own characters, blanks at the end, empty texts, Nulls and the types' extremes; the
    conditions a table of cases below (=, <, <=, >, >=, BETWEEN, LIKE 'prefix*', IN, OR
    and AND of them, and ones no index serves);
  - the Access-made files given: for each table's indexes, conditions on the leading
    column built from values in its rows (SELECT only: the keys there are Access's own).

Exit status 0 when all agree, 1 with one line per difference, 2 when a tool cannot be run.
"""

import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

SEED = 20270104
CUT = "SELECT TOP 1 'cut' AS cut_marker FROM {table}"
CUT_LINE = '{"cut_marker":"cut"}'


class ToolError(Exception):
    pass


def run(cmd, ok_codes=(0,)):
    p = subprocess.run(cmd, capture_output=True, timeout=300)
    if p.returncode not in ok_codes:
        err = p.stderr.decode("utf-8", "replace").strip()
        raise ToolError(f"{os.path.basename(cmd[0])}: exit {p.returncode}: {err[-400:]}")
    return p


def literal(text):
    return "'" + text.replace("'", "''") + "'"


def name(n):
    return "[" + n + "]"


TEXTS = ["abc", "ABC", "Abc", "abc ", "abcd", "ab", "a-b", "ab-c", "a'b", "o'Brien", "O'BRIEN",
         "é", "e", "É", "ée", "x*y", "x?y", "x#1", "x[1]", "%_", "", " lead", "zz", "Zz",
         "Mail_Srv.exe_3_Misc", "mail_srv.exe_3_misc", "受信", "ポート", "a\u00e9b", "straße",
         "x" * 40, "x" * 39 + "y"]
WHOLE = [0, 1, -1, 2, 3, 5, 10, 11, 19, 20, 100, 101, -3, -100, 2147483647, -2147483648, 7]
REALS = [0.0, 0.1, -0.1, 0.5, 1.5, -1.5, 2.25, 1e10, -1e-10, 3.0]
DATES = ["#1/1/2020#", "#12/31/2019 11:59:59 PM#", "#6/15/2020 12:00:00 PM#", "#1/1/1900#",
         "#2/29/2024#"]
MONEY = ["0.5", "1.2345", "1.2346", "-3", "-3.0001", "0", "214748.3647", "-214748"]
SMALL = [0, 1, 3, -3, 32767, -32768, 100]

TABLE = "tblIdx"
CREATE = [
    f"CREATE TABLE {TABLE} (Id Long, Txt Text(60), TxtD Text(60), Num Long, Dbl Double,"
    " Dt DateTime, Cur Currency, Sm Integer, A Text(20), B Long, Mark Long)",
]
INDEXES = [
    f"CREATE INDEX ixTxt ON {TABLE} (Txt)",
    f"CREATE INDEX ixTxtD ON {TABLE} (TxtD DESC)",
    f"CREATE INDEX ixNum ON {TABLE} (Num)",
    f"CREATE INDEX ixDbl ON {TABLE} (Dbl DESC)",
    f"CREATE INDEX ixDt ON {TABLE} (Dt)",
    f"CREATE INDEX ixCur ON {TABLE} (Cur DESC)",
    f"CREATE INDEX ixSm ON {TABLE} (Sm)",
    f"CREATE INDEX ixAB ON {TABLE} (A, B DESC)",
]

# Conditions on the table made here. Texts through both text indexes (ascending and
# descending): @ stands for the column.
CASES = [
    "@ = 'abc'", "@ = 'ABC'", "@ = 'abc '", "@ = 'é'", "@ = 'E'", "@ = ''", "@ = 'a-b'",
    "@ = 'ab'", "@ = 'o''brien'", "@ = 'STRASSE'", "@ = 'straße'", "@ = '受信'", "'zz' = @",
    "@ = '" + "x" * 40 + "'",
    "@ LIKE 'ab*'", "@ LIKE 'AB*'", "@ LIKE 'a-*'", "@ LIKE 'x[*]*'", "@ LIKE 'x?y'",
    "@ LIKE 'x*'", "@ LIKE 'é*'", "@ LIKE 'abc'", "@ LIKE 'O''*'", "@ LIKE '*b'", "@ LIKE '%*'",
    "@ LIKE '[a]*'", "@ LIKE 'mail_srv.exe_3_*'", "@ NOT LIKE 'ab*'",
    "@ IN ('abc', 'zz', 'nothing')", "@ = 'abc' OR @ = 'ZZ'", "@ = 'abc' OR @ LIKE 'x*'",
    "@ < 'b'", "@ BETWEEN 'a' AND 'b'", "@ = NULL", "@ IS NULL", "@ <> 'abc'",
    "@ = 'abc' AND Num > 3", "Num > 3 AND @ LIKE 'a*'", "@ = 'abc' OR Num = 5",
]
OTHER = [
    "Num = 5", "Num = 2.5", "Num < 2.5", "Num > -2.5", "Num <= -3", "Num < 0", "Num > 100",
    "Num >= 2147483647", "Num <= -2147483648", "Num > 2147483647", "Num < -3000000000",
    "Num BETWEEN 10 AND 1", "Num BETWEEN 1 AND 10", "5 < Num", "10 >= Num", "Num IN (1, 2, 3, 99)",
    "Num >= 10 AND Num < 20", "Num > 10 AND Num > 15", "Num = '5'", "Num = 5 OR Num = 11",
    "Num = TRUE", "Num IS NULL", "Num NOT BETWEEN 1 AND 10",
    "Dbl = 0.1", "Dbl < 0.5", "Dbl BETWEEN -1.5 AND 2.25", "Dbl > 1e9", "Dbl >= -1e-10",
    "Dbl = 3", "Dbl IN (0.5, 1.5)",
    "Dt >= #1/1/2020#", "Dt < #1/1/2020#", "Dt BETWEEN #1/1/1900# AND #6/15/2020#",
    "Dt = #2/29/2024#", "Dt > 43831",
    "Cur > 1.2345", "Cur = 0.5", "Cur <= -3", "Cur >= 1.2345 AND Cur <= 1.2346", "Cur < 1",
    "Sm = 3", "Sm > 32766", "Sm < -40000", "Sm > 40000", "Sm < 40000", "Sm >= -32768",
    "A = 'k'", "A LIKE 'k*' AND B > 3", "A = 'K' AND B = 3", "B = 3", "B > 3",
    "Id = 7", "Mark = 0",
]


def make_rows(rng, count):
    rows = []
    for i in range(count):
        def maybe(values, null=0.08):
            return None if rng.random() < null else rng.choice(values)
        rows.append({
            "Id": i, "Txt": maybe(TEXTS), "TxtD": maybe(TEXTS), "Num": maybe(WHOLE),
            "Dbl": maybe(REALS), "Dt": maybe(DATES), "Cur": maybe(MONEY), "Sm": maybe(SMALL),
            "A": maybe(["k", "K", "kk", "j", "l", ""]), "B": maybe(list(range(6))), "Mark": 0,
        })
    return rows


def insert_sql(row):
    cols, vals = [], []
    for c, v in row.items():
        cols.append(c)
        if v is None:
            vals.append("NULL")
        elif c in ("Txt", "TxtD", "A"):
            vals.append(literal(v))
        else:
            vals.append(str(v))
    return f"INSERT INTO {TABLE} ({', '.join(cols)}) VALUES ({', '.join(vals)})"


def conditions_made_here():
    out = []
    for c in CASES:
        out += [c.replace("@", "Txt"), c.replace("@", "TxtD")]
    return out + OTHER


def split_output(text, count):
    """The output of COUNT statements, each followed by the cut marker."""
    chunks, current = [], []
    for line in text.split("\n")[:-1]:
        if line == CUT_LINE:
            chunks.append(current)
            current = []
        else:
            current.append(line)
    if len(chunks) != count:
        raise ToolError(f"jetsql: {len(chunks)} outputs for {count} statements")
    return chunks


def compare_selects(args, path, table, conditions, failures, what):
    statements = []
    for cond in conditions:
        for form in (cond, f"NOT NOT ({cond})"):
            statements.append(f"SELECT * FROM {table} WHERE {form}")
            statements.append(CUT.format(table=table))
    sql = os.path.join(os.path.dirname(path), "selects.sql")
    with open(sql, "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(s + ";\n" for s in statements))
    p = run([args.jetsql, "-f", sql, path], ok_codes=(0, 1))
    chunks = split_output(p.stdout.decode("utf-8"), 2 * len(conditions))
    # Only the selects print rows; the markers print one line each (split off above), and a
    # failed statement prints nothing (its error names it on standard error).
    errors = p.stderr.decode("utf-8", "replace")
    for i, cond in enumerate(conditions):
        seek, scan = chunks[2 * i], chunks[2 * i + 1]
        if seek != scan:
            failures.append(f"{what}: SELECT WHERE {cond}: {len(seek)} rows by the condition as"
                            f" written, {len(scan)} by every row"
                            f" (first difference: {first_difference(seek, scan)})")
        if (f"WHERE {cond}\n" in errors) != (f"WHERE NOT NOT ({cond})\n" in errors):
            failures.append(f"{what}: SELECT WHERE {cond}: fails one way only: {errors[-300:]}")
    return len(conditions)


def first_difference(a, b):
    for x, y in zip(a, b):
        if x != y:
            return f"{x} against {y}"
    return "one is longer"


def table_rows(args, path, table):
    return run([args.jetdump, path, table]).stdout.decode("utf-8").split("\n")[:-1]


def compare_changes(args, base, table, conditions, failures):
    """UPDATE and DELETE by each condition on copies of BASE, both ways."""
    tmp = os.path.dirname(base)
    for n, cond in enumerate(conditions):
        results = []
        for form in (cond, f"NOT NOT ({cond})"):
            path = os.path.join(tmp, f"change{n % 2}.mdb")
            shutil.copyfile(base, path)
            # The update changes indexed columns of the rows it takes; the deletion judges
            # the rows as the update left them.
            p = run([args.jetsql, "--unit", path,
                     f"UPDATE {table} SET Mark = Mark + 1, Txt = Txt & 'u', Num = Num + 1"
                     f" WHERE {form}",
                     f"DELETE FROM {table} WHERE ({form}) AND Id MOD 3 = 0"], ok_codes=(0, 1))
            check = run([args.jetdump, "--check", path], ok_codes=(0, 1)).stdout.decode()
            if not check.startswith("ok"):
                failures.append(f"UPDATE/DELETE WHERE {form}: jetdump --check: {check[:300]}")
            results.append((p.returncode, p.stdout, table_rows(args, path, table)))
        if results[0] != results[1]:
            (c1, o1, r1), (c2, o2, r2) = results
            failures.append(f"UPDATE/DELETE WHERE {cond}: exit {c1} {o1.split()} and {len(r1)} rows"
                            f" as written, exit {c2} {o2.split()} and {len(r2)} rows by every row"
                            f" (first difference: {first_difference(r1, r2)})")


def access_conditions(args, path, rng):
    """(table, conditions) for each table of PATH with indexes, from values in its rows."""
    out = []
    for table in run([args.jetdump, path]).stdout.decode("utf-8").split("\n")[:-1]:
        schema = run([args.jetdump, "--schema", path, table]).stdout.decode("utf-8").split("\n")[:-1]
        types = {}
        leading = []
        for line in schema:
            f = line.split("\t")
            if f[0] == "column":
                types[f[1]] = f[2]
            elif f[0] == "index":
                leading.append(f[2].split(",")[0].rsplit(" ", 1)[0].strip())
        leading = [c for c in dict.fromkeys(leading) if c in types]
        if not leading:
            continue
        rows = [json.loads(x) for x in table_rows(args, path, table)]
        conds = []
        for column in leading:
            kind = types[column]
            values = [r[column] for r in rows if r.get(column) is not None]
            if not values:
                continue
            picks = rng.sample(values, min(4, len(values)))
            col = name(column)
            for v in picks:
                lit = value_literal(kind, v)
                if lit is None:
                    continue
                conds += [f"{col} = {lit}", f"{col} < {lit}", f"{col} >= {lit}"]
                if kind == "Text" and v:
                    conds += [f"{col} = {literal(v.upper())}", f"{col} LIKE {literal(v[:1] + '*')}",
                              f"{col} LIKE {literal(v[:3] + '*')}"]
            if len(picks) >= 2:
                a, b = (value_literal(kind, p) for p in picks[:2])
                if a is not None and b is not None and kind != "Text":
                    conds.append(f"{col} BETWEEN {a} AND {b}")
        if conds:
            out.append((name(table), conds))
    return out


def value_literal(kind, v):
    if kind == "Text":
        return None if any(c in v for c in "\r\n") else literal(v)
    if kind in ("Byte", "Integer", "Long", "Double", "Single"):
        return repr(v) if isinstance(v, (int, float)) else None
    if kind == "Currency":
        return str(v)
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--jetsql", required=True)
    ap.add_argument("--jetdump", required=True)
    ap.add_argument("--fixture", required=True)
    ap.add_argument("access", nargs="*")
    args = ap.parse_args()
    rng = random.Random(SEED)
    failures = []
    served = 0
    with tempfile.TemporaryDirectory(prefix="where_index_") as tmp:
        try:
            base = os.path.join(tmp, "t.mdb")
            shutil.copyfile(args.fixture, base)
            os.chmod(base, 0o600)
            rows = make_rows(rng, 1500)
            sql = os.path.join(tmp, "make.sql")
            # Half the rows before the indexes are made (built from the rows), half after
            # (kept by each insert).
            with open(sql, "w", encoding="utf-8", newline="\n") as f:
                lines = CREATE + [insert_sql(r) for r in rows[:750]] + INDEXES + \
                    [insert_sql(r) for r in rows[750:]]
                f.write("".join(s + ";\n" for s in lines))
            run([args.jetsql, "--unit", "--stop", "-f", sql, base])
            conditions = conditions_made_here()
            served += compare_selects(args, base, TABLE, conditions, failures, TABLE)
            compare_changes(args, base, TABLE, conditions, failures)
            for access in args.access:
                copy = os.path.join(tmp, "access.mdb")
                shutil.copyfile(access, copy)
                for table, conds in access_conditions(args, copy, rng):
                    served += compare_selects(args, copy, table, conds, failures,
                                              f"{os.path.basename(access)} {table}")
        except ToolError as e:
            print(e)
            return 2
    for line in failures[:40]:
        print(line)
    if failures:
        print(f"{len(failures)} differences; seed {SEED}")
        return 1
    print(f"ok: {served} conditions agree with a pass over every row")
    return 0


if __name__ == "__main__":
    sys.exit(main())
