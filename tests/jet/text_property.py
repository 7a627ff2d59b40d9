#!/usr/bin/env python3
"""Texts of every kind written by jetsql and read back by three readers.

    text_property.py --jetsql PATH --jetdump PATH --node-dir DIR --fixture newer-format.mdb

A seeded generator makes texts that mix ASCII, Latin-1, characters with a 00 byte (U+0100,
U+3000, U+4E00), CJK, kana, Arabic, characters past U+FFFF and control characters (TAB,
CR and LF among them), 0 to 70,000 characters long. jetsql writes them with UPDATE into a
copy of a trace database, into its trace table and into a table made here: into Notes
(Text 255), jolIndex (Text 160, indexed) and Trace (Memo, stored in the row or on pages of
its own by length); then copies them with UPDATE. Then jetdump --check must accept the
file, and jetdump, mdb-reader and mdb-export must each read every value back as written,
mdb-export within its documented limits (MDBTOOLS_LIMITS).

Also: a text longer than its column is refused with Jet's error, and leaves the file
exactly as it was, even when the rows before it in the statement fit.

Exit status 0 when all holds, 1 with one line per difference, 2 when a tool cannot be run.
"""

import argparse
import hashlib
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "conformance"))
import compare  # noqa: E402  (the readers and their value forms)

SEED = 20261218
FIRST_NUMBER = 100000  # the fixture's TraceNumbers run from here, one per row
# The trace table as the collection tool's writer made it (its text columns without the
# compression flag), and one made here, whose columns have it: the texts go into both.
TABLE = "tblTraces"
OWN_TABLE = "tblTexts"
OWN_TABLE_SQL = [
    f"CREATE TABLE {OWN_TABLE} (TraceNumber Long, Notes Text(255), jolIndex Text(160), Trace Memo)",
    f"INSERT INTO {OWN_TABLE} (TraceNumber) SELECT TraceNumber FROM {TABLE}",
    f"CREATE INDEX jolIndex ON {OWN_TABLE} (jolIndex)",
]
COPY_SQL = [
    f"UPDATE {OWN_TABLE} SET Trace = Trace & '', Notes = '' & Notes, jolIndex = jolIndex & ''"
    f" WHERE TraceNumber <= {FIRST_NUMBER + 200}",
    f"UPDATE {OWN_TABLE} SET TraceNumber = TraceNumber + 0",
]
COLUMNS = {"Notes": 255, "jolIndex": 160, "Trace": None}  # Text lengths in UTF-16 units
FIELD_TOO_SMALL = ("0x80040E57 The field is too small to accept the amount of data you"
                   " attempted to add. Try inserting or pasting less data.")

# mdbtools 1.0 turns each UTF-16 unit into a character on its own, so a character past
# U+FFFF prints as two "?" (one per surrogate); it takes an empty text for null; and it
# reads a value into a buffer of MDB_BIND_SIZE (200,000) bytes, its UTF-8 and a closing
# zero byte, so a longer value is cut after its last whole character that fits.
MDBTOOLS_LIMITS = ("characters past U+FFFF as ?? (one ? per surrogate unit); empty text as"
                   " null; values cut to 199,999 bytes of UTF-8")
MDB_BIND_SIZE = 200000


def mdbtools_view(text):
    if text == "":
        return None
    text = "".join("??" if ord(c) > 0xFFFF else c for c in text)
    room = MDB_BIND_SIZE - 1
    if len(text.encode("utf-8")) > room:
        text = text.encode("utf-8")[:room].decode("utf-8", "ignore")
    return text


HARD = "\u0020\u0100\u4e00\u3000\u00ff\u0101\uff00\u1000\u0009'"
LINE_ENDS = "\r\n"
CONTROLS = "".join(chr(c) for c in range(0x01, 0x20) if chr(c) not in LINE_ENDS)
KINDS = [
    (3, lambda r: chr(r.randint(0x20, 0x7E))),         # ASCII
    (1, lambda r: chr(r.randint(0xA0, 0xFF))),         # Latin-1
    (1, lambda r: r.choice(HARD)),                     # 00 bytes, blanks, line ends, quote
    (1, lambda r: chr(r.randint(0x4E00, 0x9FFF))),     # CJK ideographs
    (1, lambda r: chr(r.randint(0x3040, 0x30FF))),     # kana
    (1, lambda r: chr(r.randint(0x0600, 0x06FF))),     # Arabic
    (1, lambda r: chr(r.randint(0x1F300, 0x1F6FF))),   # past U+FFFF
    (1, lambda r: r.choice(CONTROLS)),                 # control characters but CR, LF
]
WEIGHTS = [w for w, _ in KINDS]


def units(text):
    return len(text.encode("utf-16-le")) // 2


def make_text(rng, length, limit, line_ends):
    """A text of about LENGTH characters, of one script or of several, within LIMIT units;
    with CR and LF among them when LINE_ENDS."""
    kinds = rng.choices(KINDS, WEIGHTS, k=rng.choice([1, 2, 4]))
    chars = []
    for _ in range(length):
        if line_ends and rng.random() < 0.05:
            chars.append(rng.choice(LINE_ENDS))
        else:
            chars.append(rng.choice(kinds)[1](rng))
    text = "".join(chars)
    while limit is not None and units(text) > limit:
        text = text[:-1]
    return text


def memo_length(rng, i):
    # Short memos mostly (stored in the row, compressed where they can be), some that
    # need pages of their own, and two of 70,000 characters.
    if i in (7, 9):
        return 70000
    if i % 25 == 3 and not with_line_ends(i):
        return rng.randint(1000, 20000)
    return rng.randint(0, 300)


def with_line_ends(i):
    # Statements with CR or LF go on jetsql's command line, so only short ones have them.
    return i % 6 == 0


def literal(text):
    return "'" + text.replace("'", "''") + "'"


def run(cmd, ok_codes=(0,)):
    p = subprocess.run(cmd, capture_output=True, timeout=300)
    if p.returncode not in ok_codes:
        err = p.stderr.decode("utf-8", "replace").strip()
        raise compare.ToolError(f"{os.path.basename(cmd[0])}: exit {p.returncode}: {err[-400:]}")
    return p


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def write_texts(args, path, table, rows):
    """rows: {TraceNumber: {column: text}}. Most go into a -f script, each ended by ';';
    those with a line end come on the command line, so that both ways are used."""
    in_file, on_line = [], []
    for number, values in rows.items():
        sets = ", ".join(f"{c} = {literal(v)}" for c, v in values.items())
        statement = f"UPDATE {table} SET {sets} WHERE TraceNumber = {number}"
        (on_line if any(ch in statement for ch in "\r\n") else in_file).append(statement)
    sql = os.path.join(os.path.dirname(path), "texts.sql")
    with open(sql, "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(statement + ";\n" for statement in in_file))
    p = run([args.jetsql, "--unit", "--stop", "-f", sql, path] + on_line)
    changed = p.stdout.decode().split()
    if changed != ["1"] * len(rows):
        raise compare.ToolError(f"jetsql: expected {len(rows)} rows changed one each, got {changed[:5]}…")


def check_read_back(args, path, table, rows, failures):
    refs = compare.MdbReader(args.node_dir)
    names, types, theirs = refs.read(path, table)
    at = {c: names.index(c) for c in ["TraceNumber", *COLUMNS]}
    _, ours = compare.JetDump(args.jetdump).read(path, table, names, types)
    exported_names, exported = compare.MdbExport().read(path, table, types)
    if exported_names != names:
        raise compare.ToolError(f"mdb-export: columns {exported_names}, mdb-reader {names}")
    for reader, got_rows, view in (("jetdump", ours, lambda t: t),
                                   ("mdb-reader", theirs, lambda t: t),
                                   ("mdb-export", exported, mdbtools_view)):
        seen = 0
        for row in got_rows:
            number = row[at["TraceNumber"]][1]
            if number not in rows:
                continue
            seen += 1
            for column, want in rows[number].items():
                got = row[at[column]]
                expected = view(want)
                expected = None if expected is None else ("str", expected)
                if got != expected:
                    failures.append(f"{reader}: {table} row {number} {column}: {compare.show(got)},"
                                    f" written {compare.show(('str', want))}")
        if seen != len(rows):
            failures.append(f"{reader}: {table}: {seen} of the {len(rows)} written rows")


def check_refusals(args, path, failures):
    """Jet's error for a text longer than its column, and not a byte changed."""
    before = digest(path)
    cases = [
        ("65 characters into Text(50)",
         f"UPDATE {TABLE} SET Source = {literal('x' * 65)} WHERE TraceNumber = {FIRST_NUMBER}"),
        ("51 units, the last a surrogate pair",
         f"UPDATE {TABLE} SET Source = {literal('y' * 49 + chr(0x1F600))}"
         f" WHERE TraceNumber = {FIRST_NUMBER}"),
        # Every row's Source grows by 45: short ones still fit, the longer ones do not.
        ("some rows of an UPDATE too long",
         f"UPDATE {TABLE} SET Source = Source & {literal('z' * 45)}"),
    ]
    for what, statement in cases:
        p = run([args.jetsql, path, statement], ok_codes=(1,))
        err = p.stderr.decode("utf-8", "replace")
        if FIELD_TOO_SMALL not in err:
            failures.append(f"{what}: expected {FIELD_TOO_SMALL!r}, got {err.strip()!r}")
        if digest(path) != before:
            failures.append(f"{what}: the refused statement changed the file")
            before = digest(path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--jetsql", required=True)
    ap.add_argument("--jetdump", required=True)
    ap.add_argument("--node-dir", required=True)
    ap.add_argument("--fixture", required=True)
    args = ap.parse_args()

    rng = random.Random(SEED)
    count = 120
    rows = {}
    for i in range(count):
        values = {}
        for column, limit in COLUMNS.items():
            length = memo_length(rng, i) if limit is None else rng.randint(0, limit)
            values[column] = make_text(rng, length, limit, with_line_ends(i))
        rows[FIRST_NUMBER + i] = values
    # The issue's own example, a blank between two-byte characters, in every column.
    rows[FIRST_NUMBER + count] = {c: "Port 受信 ポート" for c in COLUMNS}
    # Texts that begin with U+FEFF: uncompressed they would begin with the compression
    # marker. Short texts, memos in the row and on pages of their own.
    bom = "\ufeff"
    bom_cases = [
        {c: bom + "BOM first" for c in COLUMNS},
        {c: bom for c in COLUMNS},
        {"Notes": bom + "受信 ポート", "jolIndex": bom + bom + "x", "Trace": bom + "x" * 2000},
        {"Notes": bom + "é" * 254, "jolIndex": bom + "Ä", "Trace": bom + ("ab受" * 25000)},
    ]
    for i, values in enumerate(bom_cases):
        rows[FIRST_NUMBER + count + 1 + i] = values

    failures = []
    with tempfile.TemporaryDirectory(prefix="text_property_") as tmp:
        path = os.path.join(tmp, "t.mdb")
        shutil.copyfile(args.fixture, path)
        os.chmod(path, 0o600)
        try:
            run([args.jetsql, "--unit", "--stop", path] + OWN_TABLE_SQL)
            for table in (TABLE, OWN_TABLE):
                write_texts(args, path, table, rows)
            # Copies: texts through the SQL layer's values, then rows rewritten with their
            # texts unchanged (copied as stored).
            run([args.jetsql, "--unit", "--stop", path] + COPY_SQL)
            p = run([args.jetdump, "--check", path], ok_codes=(0, 1))
            if p.returncode != 0 or not p.stdout.startswith(b"ok"):
                failures.append("jetdump --check: " + p.stdout.decode("utf-8", "replace").strip()[:400])
            for table in (TABLE, OWN_TABLE):
                check_read_back(args, path, table, rows, failures)
            check_refusals(args, path, failures)
        except compare.ToolError as e:
            print(e)
            return 2
    for line in failures[:40]:
        print(line)
    if failures:
        print(f"{len(failures)} differences; seed {SEED}; mdb-export limits allowed: {MDBTOOLS_LIMITS}")
        return 1
    print(f"ok: {len(rows)} rows of texts read back alike by jetdump, mdb-reader and mdb-export")
    return 0


if __name__ == "__main__":
    sys.exit(main())
