#!/usr/bin/env python3
"""Cross-reader conformance: what jetdump prints from a Jet file against what two independent
readers read from the same file, mdbtools' mdb-export and the npm package mdb-reader.

    compare.py --jetdump PATH --node-dir DIR FILE.mdb
    compare.py --references-only --node-dir DIR FILE.mdb   (the two references against each other)
    (--tables A,B limits the row comparison to those tables; the table lists are always compared)

The table lists (user and system) are compared, then every user table and every system table
both references can read: its column types and lengths (jetdump --schema), its column order,
and its rows value by value, row by row in the order each reader returns them (a reader that
returns the same rows in another order shows as one difference of order). Values are brought
to one typed form first, keeping all the
information each reader prints: whole numbers as integers, Currency and Numeric as exact
decimals, Double as the parsed 64-bit value, Single as its 32-bit pattern, Date/Time as
milliseconds since 1970 (mdb-export prints whole seconds, so against it the other side is
rounded to the second), binary as bytes, GUIDs as their 32 hex digits.

A difference fails the run unless it is one of the listed deviations of a reference reader
(KNOWN_DEVIATIONS) and our value agrees with the other reference there. Exit status 0 when
everything agrees, 1 with one line per difference otherwise, 2 when a tool cannot be run.
"""

import argparse
import base64
import binascii
import datetime
import decimal
import fnmatch
import json
import os
import re
import struct
import subprocess
import sys

MDB_EXPORT = "mdb-export"
MDB_TABLES = "mdb-tables"
TIMEOUT = 300  # seconds per reader call; a hang is a failure, not a stuck ctest run

# Reference readers' own bugs and limits (KNOWN_DEVIATIONS below), each excusing a difference
# only for that reader, that file, table and column, and for a value only where our value
# matches the other reference. Fields are fnmatch patterns; "what" is "value" (a value
# differs), "order" (the same rows in another order), "rows" (another number of rows),
# "table" (the reader cannot read the table), "list" (the table lists differ). "check", where
# given, must also hold for the two values: it says that the difference is exactly the
# documented fault and nothing else.


def cut_at_first_zero(ours, theirs):
    """Binary: the other value is ours up to its first zero byte (null when that is the first)."""
    if ours is None or ours[0] != "bytes" or b"\0" not in ours[1]:
        return False
    head = ours[1][: ours[1].index(b"\0")]
    return theirs == ("bytes", head) or (theirs is None and head == b"")


def cut_at_first_nul(ours, theirs):
    """Text: the other value is ours up to its first U+0000."""
    return (ours is not None and ours[0] == "str" and "\0" in ours[1]
            and theirs == ("str", ours[1][: ours[1].index("\0")]))


def empty_as_null(ours, theirs):
    """Text: ours is the empty text, theirs null."""
    return ours == ("str", "") and theirs is None


def hour_24(ours, theirs):
    """Date: ours is within a second of a midnight that mdb-export writes as hour 24 of the
    day before."""
    if ours is None or ours[0] != "ms" or theirs is None or theirs[0] != "bad":
        return False
    m = re.search(r"'(\d{4})-(\d\d)-(\d\d)T24:00:00'", theirs[1])
    if not m:
        return False
    midnight = datetime.datetime(int(m[1]), int(m[2]), int(m[3])) + datetime.timedelta(days=1)
    return abs(ours[1] - (midnight - EPOCH) // datetime.timedelta(milliseconds=1)) < 1000


MDB_EXPORT_HOUR_24 = ("mdb-export rounds a time to whole seconds without carrying into the date:"
                      " a value just before midnight prints as hour 24 of the day before"
                      " (2026-01-24T24:00:00), which is no date")
MDB_EXPORT_EMPTY = ("mdb-export takes a value of length 0 for null and prints it unquoted, so"
                    " an empty text reads back as null (the trace databases the benchmarks"
                    " generate have empty Source texts; the fixtures have none)")
MDB_EXPORT_BINARY = ("mdb-export prints a Binary (type 9) value as a C string: it stops at the"
                     " first zero byte, and prints null when the value starts with one (OLE"
                     " values are printed whole)")
MDB_EXPORT_NUL = ("mdb-export converts text through C strings: a text ends at its first U+0000;"
                  " Access stores these names and SQL texts with a closing U+0000")

OVERFLOW_ORDER = ("reads a moved (overflow) row where its bytes now lie, on a later page,"
                  " instead of at the slot that points to it, where the row has its place"
                  " (slot flag 0x4000: the slot holds a pointer; the row it points to is"
                  " flagged 0x8000 and is read only through that pointer)")
OVERFLOW_TABLES = [("overflowTestV200[03].mdb", "Table1"),
                   ("indexTestV2000.mdb", "MSysNavPaneGroupCategories"),
                   ("indexTestV2003.mdb", "MSysAccessStorage"),
                   ("testPromotionV2003.mdb", "MSysAccessStorage"),
                   ("testUnicodeCompV2003.mdb", "MSysAccessStorage")]

KNOWN_DEVIATIONS = [
    *(dict(reader=r, what="order", file=f, table=t, why=f"{r} {OVERFLOW_ORDER}")
      for r in ("mdb-export", "mdb-reader") for f, t in OVERFLOW_TABLES),
    dict(reader="mdb-export", what="value", file="*", table="MSysACEs", column="SID",
         check=cut_at_first_zero, why=MDB_EXPORT_BINARY),
    # The owners are SIDs too, masked with a key that changes with the file's creation date,
    # so that any of their bytes may be zero.
    dict(reader="mdb-export", what="value", file="*", table="MSysObjects", column="Owner",
         check=cut_at_first_zero, why=MDB_EXPORT_BINARY),
    dict(reader="mdb-export", what="value", file="queryTestV200[03].mdb", table="MSysQueries",
         column="Order", check=cut_at_first_zero, why=MDB_EXPORT_BINARY),
    dict(reader="mdb-export", what="value", file="queryTestV200[03].mdb", table="MSysQueries",
         column="Expression", check=cut_at_first_nul, why=MDB_EXPORT_NUL),
    dict(reader="mdb-export", what="value", file="*", table="MSysNameMap", column="Name",
         check=cut_at_first_nul, why=MDB_EXPORT_NUL),
    dict(reader="mdb-export", what="value", file="*", table="*", column="*",
         check=empty_as_null, why=MDB_EXPORT_EMPTY),
    dict(reader="mdb-export", what="value", file="*", table="*", column="*",
         check=hour_24, why=MDB_EXPORT_HOUR_24),
]

EPOCH = datetime.datetime(1970, 1, 1)
DATE_RE = re.compile(r"^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(?:\.(\d{3}))?$")


class ToolError(Exception):
    pass


def run(cmd, what):
    env = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8")
    try:
        p = subprocess.run(cmd, capture_output=True, timeout=TIMEOUT, env=env)
    except subprocess.TimeoutExpired:
        raise ToolError(f"{what}: no answer after {TIMEOUT} s: {' '.join(cmd)}")
    except OSError as e:
        raise ToolError(f"{what}: cannot run {cmd[0]}: {e}")
    if p.returncode != 0:
        err = p.stderr.decode("utf-8", "replace").strip().splitlines()
        raise ToolError(f"{what}: exit {p.returncode}: {err[-1] if err else '(no message)'}")
    return p.stdout.decode("utf-8", "surrogateescape")


def lines_of(out):
    """Lines ended by LF only: str.splitlines would also split at U+2028, U+0085 and other
    characters that JSON leaves unescaped inside strings."""
    lines = out.split("\n")
    return lines[:-1] if lines and lines[-1] == "" else lines


# --- typed canonical values ----------------------------------------------------------------
# A canonical value is None or a tuple (kind, payload). Kinds: bool, int, dec, f64, f32, ms
# (date, milliseconds), s (date, whole seconds: mdb-export), bytes, str, guid, and bad (a value
# that does not have the form its column type calls for; it never equals anything).


def bad(why, raw):
    return ("bad", f"{why}: {raw!r}")


def date_ms_from_text(text):
    m = DATE_RE.match(text)
    if not m:
        return None
    y, mo, d, h, mi, s, frac = m.groups()
    try:
        dt = datetime.datetime(int(y), int(mo), int(d), int(h), int(mi), int(s))
    except ValueError:
        return None
    delta = dt - EPOCH
    return (delta.days * 86400 + delta.seconds) * 1000 + (int(frac) if frac else 0)


def float32_bits(x):
    try:
        return struct.unpack("<I", struct.pack("<f", x))[0]
    except OverflowError:
        return None


def guid_digits(text):
    digits = re.sub(r"[{}\-]", "", text).lower()
    return digits if re.fullmatch(r"[0-9a-f]{32}", digits) else None


def as_decimal(text):
    try:
        return decimal.Decimal(text)
    except decimal.InvalidOperation:
        return None


def from_json_value(v, ctype, reader):
    """jetdump's or mdb-reader's JSON value of a column of mdb-reader's type name ctype."""
    if v is None:
        return None
    if ctype == "boolean":
        return ("bool", v) if isinstance(v, bool) else bad("not a Boolean", v)
    if ctype in ("byte", "integer", "long", "bigint"):
        return ("int", v) if isinstance(v, int) and not isinstance(v, bool) else bad("not a whole number", v)
    if ctype in ("currency", "numeric"):
        d = as_decimal(v) if isinstance(v, str) else None
        return ("dec", d) if d is not None else bad("not a decimal string", v)
    if ctype in ("float", "double"):
        if isinstance(v, str) and v in ("NaN", "Infinity", "-Infinity"):
            x = float(v.lower().replace("infinity", "inf"))
        elif isinstance(v, (int, float)) and not isinstance(v, bool):
            x = float(v)
        else:
            return bad("not a number", v)
        if ctype == "float":
            bits = float32_bits(x)
            return ("f32", bits) if bits is not None else bad("not a 32-bit float", v)
        return ("f64", x)
    if ctype == "datetime":
        if not isinstance(v, str):
            return bad("not a date string", v)
        text = v
        if reader == "mdb-reader":  # ISO text in UTC with milliseconds
            if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", text):
                return bad("not an ISO date", v)
            text = text[:-1]
        ms = date_ms_from_text(text)
        return ("ms", ms) if ms is not None else bad("not a YYYY-MM-DDTHH:MM:SS[.fff] date", v)
    if ctype in ("binary", "ole"):
        try:
            return ("bytes", base64.b64decode(v, validate=True)) if isinstance(v, str) else bad("not base64", v)
        except binascii.Error:
            return bad("not base64", v)
    if ctype in ("text", "memo"):
        return ("str", v) if isinstance(v, str) else bad("not a string", v)
    if ctype == "repid":
        g = guid_digits(v) if isinstance(v, str) else None
        return ("guid", g) if g else bad("not a GUID", v)
    return ("raw", json.dumps(v))


def from_export_field(text, quoted, ctype):
    """One mdb-export field (text and whether it was quoted) of a column of type ctype."""
    if not quoted and text == "":
        return None
    if ctype == "boolean":
        return ("bool", text == "1") if text in ("0", "1") else bad("not 0/1", text)
    if ctype in ("byte", "integer", "long", "bigint"):
        return ("int", int(text)) if re.fullmatch(r"-?\d+", text) else bad("not a whole number", text)
    if ctype in ("currency", "numeric"):
        d = as_decimal(text)
        return ("dec", d) if d is not None else bad("not a decimal", text)
    if ctype in ("float", "double"):
        try:
            x = float(text)
        except ValueError:
            return bad("not a number", text)
        if ctype == "float":
            bits = float32_bits(x)
            return ("f32", bits) if bits is not None else bad("not a 32-bit float", text)
        return ("f64", x)
    if ctype == "datetime":
        ms = date_ms_from_text(text)
        return ("s", ms // 1000) if ms is not None else bad("not a date", text)
    if ctype in ("binary", "ole"):
        try:
            return ("bytes", bytes.fromhex(text))
        except ValueError:
            return bad("not hex", text)
    if ctype in ("text", "memo"):
        return ("str", text)
    if ctype == "repid":
        # With -b hex mdb-export prints its GUID text ("{8-4-4-16}", one dash short of the
        # usual form) in hex; the 32 digits are what is compared.
        if re.fullmatch(r"7[Bb](?:[0-9A-Fa-f]{2})+7[Dd]", text):
            text = bytes.fromhex(text).decode("ascii", "replace")
        g = guid_digits(text)
        return ("guid", g) if g else bad("not a GUID", text)
    return ("raw", text)


def same(a, b):
    if a is None or b is None:
        return a is None and b is None
    if a[0] == "bad" or b[0] == "bad":
        return False
    if {a[0], b[0]} == {"ms", "s"}:
        # mdb-export prints whole seconds, rounded to the nearest one; at exactly half a
        # second either neighbour is a faithful rounding.
        ms, s = (a[1], b[1]) if a[0] == "ms" else (b[1], a[1])
        return s * 1000 - 500 <= ms <= s * 1000 + 500
    if a[0] == "f64" and b[0] == "f64" and a[1] != a[1] and b[1] != b[1]:
        return True  # NaN read as NaN
    return a == b


def show(v):
    if v is None:
        return "null"
    kind, payload = v
    if kind == "bytes":
        hexed = payload.hex()
        return f"bytes[{len(payload)}]:{hexed[:64]}{'…' if len(hexed) > 64 else ''}"
    if kind == "ms":
        dt = EPOCH + datetime.timedelta(milliseconds=payload)
        return dt.isoformat(timespec="milliseconds")
    if kind == "s":
        return (EPOCH + datetime.timedelta(seconds=payload)).isoformat() + " (whole seconds)"
    if kind == "str":
        return json.dumps(payload if len(payload) <= 120 else payload[:120] + "…", ensure_ascii=False)
    if kind == "f32":
        return f"{struct.unpack('<f', struct.pack('<I', payload))[0]!r} (float32 0x{payload:08x})"
    return f"{payload}" if kind != "bad" else f"<{payload}>"


# --- the readers -----------------------------------------------------------------------------


class MdbReader:
    name = "mdb-reader"

    def __init__(self, node_dir):
        self.script = os.path.join(node_dir, "mdbreader-dump.mjs")
        if not os.path.isdir(os.path.join(node_dir, "node_modules", "mdb-reader")):
            raise ToolError(f"mdb-reader is not installed: run npm ci in {node_dir}")

    def tables(self, path):
        t = json.loads(run(["node", self.script, path], "mdb-reader"))
        return set(t["user"]), set(t["system"])

    def read(self, path, table):
        lines = lines_of(run(["node", self.script, path, table], f"mdb-reader {table}"))
        columns = json.loads(lines[0])["columns"]
        names = [c["name"] for c in columns]
        types = [c["type"] for c in columns]
        self.sizes = {c["name"]: c["size"] for c in columns}
        rows = [[from_json_value(v, t, self.name) for v, t in zip(json.loads(l), types)] for l in lines[1:]]
        return names, types, rows


class MdbExport:
    name = "mdb-export"

    def tables(self, path):
        user = set(lines_of(run([MDB_TABLES, "-1", path], "mdb-tables")))
        everything = set(lines_of(run([MDB_TABLES, "-S", "-1", path], "mdb-tables -S")))
        return user, everything - user

    def read(self, path, table, types):
        fmt = "%Y-%m-%dT%H:%M:%S"
        out = run([MDB_EXPORT, "-b", "hex", "-D", fmt, "-T", fmt, path, table], f"mdb-export {table}")
        records = parse_csv(out)
        if not records:
            raise ToolError(f"mdb-export {table}: no header line")
        names = [text for text, _ in records[0]]
        rows = []
        for rec in records[1:]:
            if len(rec) != len(types):
                raise ToolError(f"mdb-export {table}: a row of {len(rec)} fields, {len(types)} columns")
            rows.append([from_export_field(text, q, t) for (text, q), t in zip(rec, types)])
        return names, rows


def parse_csv(out):
    """mdb-export's CSV: comma-separated, text-like fields in double quotes with quotes doubled,
    rows ended by LF. Text may hold any character (LF, commas, control characters), so quoting
    decides; an unquoted empty field is null, a quoted one an empty text."""
    records, rec, i, n = [], [], 0, len(out)
    while i < n:
        if out[i] == '"':
            j, parts = i + 1, []
            while True:
                k = out.find('"', j)
                if k < 0:
                    raise ToolError("mdb-export: unterminated quoted field")
                parts.append(out[j:k])
                if k + 1 < n and out[k + 1] == '"':
                    parts.append('"')
                    j = k + 2
                    continue
                i = k + 1
                break
            rec.append(("".join(parts), True))
        else:
            k = i
            while k < n and out[k] not in ",\n":
                k += 1
            rec.append((out[i:k], False))
            i = k
        if i >= n or out[i] == "\n":
            records.append(rec)
            rec = []
        elif out[i] != ",":
            raise ToolError(f"mdb-export: unexpected {out[i]!r} after a quoted field")
        elif i + 1 == n:
            rec.append(("", False))  # a last field, empty, with no row end after it
            records.append(rec)
        i += 1
    return records


# mdb-reader's type names and jetdump's, for the schema check.
SCHEMA_TYPES = {"boolean": "Boolean", "byte": "Byte", "integer": "Integer", "long": "Long",
                "currency": "Currency", "float": "Single", "double": "Double",
                "datetime": "DateTime", "binary": "Binary", "text": "Text", "ole": "OLE",
                "memo": "Memo", "repid": "GUID", "numeric": "Numeric"}


class JetDump:
    name = "jetdump"

    def __init__(self, exe):
        self.exe = exe

    def tables(self, path):
        user = set(lines_of(run([self.exe, path], "jetdump")))
        everything = set(lines_of(run([self.exe, "--system", path], "jetdump --system")))
        return user, everything - user

    def schema(self, path, table):
        """{column name: (type name, length)} from --schema (Text lengths in characters; the
        fifth field, the column's properties, is not compared here)."""
        columns = {}
        for line in lines_of(run([self.exe, "--schema", path, table], f"jetdump --schema {table}")):
            fields = line.split("\t")
            if fields[0] == "column":
                if len(fields) != 5 or not fields[3].isdigit():
                    raise ToolError(f"jetdump --schema {table}: bad line {line!r}")
                columns[fields[1]] = (fields[2], int(fields[3]))
        return columns

    def read(self, path, table, names, types):
        """Rows in the references' column order, and the key order jetdump printed."""
        printed, rows = None, []
        for n, line in enumerate(lines_of(run([self.exe, path, table], f"jetdump {table}"))):
            obj = json.loads(line, object_pairs_hook=list)
            keys = [k for k, _ in obj]
            if printed is None:
                printed = keys
            elif keys != printed:
                raise ToolError(f"jetdump {table}: row {n} has keys {keys}, the first row {printed}")
            if sorted(keys) != sorted(names):
                raise ToolError(f"jetdump {table}: row {n} has keys {keys}, the columns are {names}")
            values = dict(obj)
            rows.append([from_json_value(values[c], t, self.name) for c, t in zip(names, types)])
        return printed, rows


# --- the comparison --------------------------------------------------------------------------


class Report:
    def __init__(self, fixture):
        self.fixture = fixture
        self.failures = []
        self.excused = []

    def deviation(self, reader, what, table, column="*", ours=None, theirs=None):
        for d in KNOWN_DEVIATIONS:
            if (d["reader"] == reader and d["what"] == what
                    and fnmatch.fnmatchcase(self.fixture, d["file"])
                    and fnmatch.fnmatchcase(table, d["table"])
                    and fnmatch.fnmatchcase(column, d.get("column", "*"))
                    and ("check" not in d or d["check"](ours, theirs))):
                return d
        return None

    def fail(self, text):
        self.failures.append(text)

    def excuse(self, text, dev):
        self.excused.append(f"{text}  [known {dev['reader']} deviation: {dev['why']}]")


def compare_lists(rep, ours, refs):
    """Our user and system table lists against each reference's."""
    for ref_name, (ref_user, ref_system) in refs.items():
        for kind, mine, theirs in (("user", ours[0], ref_user), ("system", ours[1], ref_system)):
            for t in sorted(mine ^ theirs):
                side = "only we list" if t in mine else f"only {ref_name} lists"
                text = f"{rep.fixture}: {kind} table {t!r}: {side} it"
                dev = rep.deviation(ref_name, "list", t)
                if dev:
                    rep.excuse(text, dev)
                else:
                    rep.fail(text)


def compare_schema(rep, table, names, types, sizes, ours):
    """Our column types and lengths against mdb-reader's (its Text sizes are in bytes). A
    Boolean has no bytes in the row (its value is the null-mask bit): its length is left out."""
    if isinstance(ours, ToolError):
        rep.fail(f"{rep.fixture} {table}: {ours}")
        return
    if sorted(ours) != sorted(names):
        rep.fail(f"{rep.fixture} {table}: jetdump --schema columns {sorted(ours)}, mdb-reader {sorted(names)}")
        return
    for name, t in zip(names, types):
        want_type = SCHEMA_TYPES.get(t, t)
        want_len = sizes[name] // 2 if t == "text" else sizes[name]
        if t == "boolean":
            want_len = ours[name][1]
        if ours[name] != (want_type, want_len):
            rep.fail(f"{rep.fixture} {table} column {name!r}: jetdump --schema says"
                     f" {ours[name][0]} {ours[name][1]}, mdb-reader {want_type} {want_len}")


def row_pairing(ours, theirs, cell_ok):
    """For each of our rows the index of its partner among theirs: row by row when that
    works, else (for tables of a size the fixtures have) by content, so that a reader
    returning the same rows in another order shows as one difference, not hundreds."""
    n = len(ours)
    in_order = list(range(n))
    def row_ok(a, b):
        return all(cell_ok(c, x, y) for c, (x, y) in enumerate(zip(a, b)))
    if all(row_ok(ours[i], theirs[i]) for i in in_order) or n > 5000:
        return in_order
    free, pairing = list(range(n)), []
    for mine in ours:
        k = next((k for k, j in enumerate(free) if row_ok(mine, theirs[j])), None)
        if k is None:
            return in_order  # not the same rows: report them row by row
        pairing.append(free.pop(k))
    return pairing


def compare_table(rep, table, names, ours_name, ours, refs):
    """ours: rows of the reader under test; refs: {name: rows or ToolError}."""
    readable = {n: r for n, r in refs.items() if not isinstance(r, ToolError)}
    for n, r in refs.items():
        if isinstance(r, ToolError):
            dev = rep.deviation(n, "table", table)
            text = f"{rep.fixture} {table}: {n} cannot read it ({r})"
            rep.excuse(text, dev) if dev else rep.fail(text)
    if isinstance(ours, ToolError):
        rep.fail(f"{rep.fixture} {table}: {ours_name} fails: {ours}")
        return
    pairings = {}
    for ref_name, ref_rows in readable.items():
        if len(ref_rows) != len(ours):
            text = f"{rep.fixture} {table}: {ours_name} reads {len(ours)} rows, {ref_name} {len(ref_rows)}"
            dev = rep.deviation(ref_name, "rows", table)
            rep.excuse(text, dev) if dev else rep.fail(text)
            continue
        def cell_ok(c, x, y, ref_name=ref_name):
            return same(x, y) or rep.deviation(ref_name, "value", table, names[c], x, y) is not None
        pairings[ref_name] = row_pairing(ours, ref_rows, cell_ok)
        if pairings[ref_name] != list(range(len(ours))):
            moved = sum(1 for i, j in enumerate(pairings[ref_name]) if i != j)
            text = (f"{rep.fixture} {table}: {ref_name} returns the same rows as {ours_name} in another order"
                    f" ({moved} of {len(ours)} rows elsewhere)")
            dev = rep.deviation(ref_name, "order", table)
            rep.excuse(text, dev) if dev else rep.fail(text)
    for ref_name, pairing in pairings.items():
        ref_rows = readable[ref_name]
        others = {n: p for n, p in pairings.items() if n != ref_name}
        for i, j in enumerate(pairing):
            mine, theirs = ours[i], ref_rows[j]
            for c, name in enumerate(names):
                if same(mine[c], theirs[c]):
                    continue
                third = "; ".join(f"{n}={show(readable[n][p[i]][c])}" for n, p in others.items())
                text = (f"{rep.fixture} {table} row {i} column {name!r}: {ours_name}={show(mine[c])}"
                        f" {ref_name}={show(theirs[c])}" + (f" ({third})" if third else ""))
                dev = rep.deviation(ref_name, "value", table, name, mine[c], theirs[c])
                agrees = all(same(mine[c], readable[n][p[i]][c]) for n, p in others.items())
                if dev and agrees:
                    rep.excuse(text, dev)
                else:
                    rep.fail(text)


def print_grouped(prefix, lines, keep=5):
    """All lines, except that of many about one column only the first few are printed."""
    seen = {}
    for line in lines:
        key = re.sub(r" row \d+ ", " row # ", line.split(": ")[0] if " row " in line else line)
        seen[key] = seen.get(key, 0) + 1
        if seen[key] <= keep:
            print(prefix + line)
    for key, count in seen.items():
        if count > keep:
            print(f"{prefix}... {count - keep} more like: {key}")


def try_read(fn, *args):
    try:
        return fn(*args)
    except ToolError as e:
        return e


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--jetdump", help="our jetdump executable")
    ap.add_argument("--references-only", action="store_true",
                    help="compare mdb-export against mdb-reader (no jetdump)")
    ap.add_argument("--node-dir", required=True, help="folder with mdbreader-dump.mjs and node_modules")
    ap.add_argument("--tables", help="compare only these tables (comma-separated)")
    ap.add_argument("fixture")
    args = ap.parse_args()
    if not args.references_only and not args.jetdump:
        ap.error("give --jetdump PATH or --references-only")

    path = args.fixture
    rep = Report(os.path.basename(path))
    try:
        mr = MdbReader(args.node_dir)
        me = MdbExport()
        lists = {mr.name: mr.tables(path), me.name: me.tables(path)}
    except ToolError as e:
        print(f"cannot run a reference reader: {e}", file=sys.stderr)
        return 2

    if args.references_only:
        # mdb-reader stands in for the reader under test, so that mdb-export's listed
        # deviations apply as they do against jetdump.
        reader = None
        compare_lists(rep, lists[mr.name], {me.name: lists[me.name]})
    else:
        reader = JetDump(args.jetdump)
        ours_name = reader.name
        ours_lists = try_read(reader.tables, path)
        if isinstance(ours_lists, ToolError):
            rep.fail(f"{rep.fixture}: {ours_lists}")
            ours_lists = (set(), set())
        compare_lists(rep, ours_lists, lists)

    # Every user table either reference lists; system tables only where both can read them.
    user = lists[mr.name][0] | lists[me.name][0]
    system = (lists[mr.name][1] & lists[me.name][1]) - user
    only = set(args.tables.split(",")) if args.tables else None
    compared = 0
    for table in sorted(user) + sorted(system):
        if only is not None and table not in only:
            continue
        got = try_read(mr.read, path, table)
        if isinstance(got, ToolError):
            if table in system:
                print(f"  skip {table}: mdb-reader cannot read it ({got})")
                continue
            refs, names, types = {mr.name: got}, None, None
            rep.fail(f"{rep.fixture} {table}: mdb-reader cannot read it ({got}); no column types")
            continue
        names, types, mr_rows = got
        exported = try_read(me.read, path, table, types)
        if isinstance(exported, ToolError):
            if table in system:
                print(f"  skip {table}: mdb-export cannot read it ({exported})")
                continue
            me_rows = exported
        else:
            me_names, me_rows = exported
            if me_names != names:
                rep.fail(f"{rep.fixture} {table}: mdb-export columns {me_names}, mdb-reader {names}")
                continue
        if reader is None:
            compare_table(rep, table, names, mr.name, mr_rows, {me.name: me_rows})
        else:
            compare_schema(rep, table, names, types, mr.sizes, try_read(reader.schema, path, table))
            ours = try_read(reader.read, path, table, names, types)
            if not isinstance(ours, ToolError):
                printed, ours = ours
                if printed is not None and printed != names:
                    rep.fail(f"{rep.fixture} {table}: jetdump prints the columns in the order"
                             f" {printed}; both references give them by column number: {names}")
            compare_table(rep, table, names, reader.name, ours, {mr.name: mr_rows, me.name: me_rows})
        compared += 1

    print_grouped("  known: ", rep.excused)
    print_grouped("DIFFERENCE: ", rep.failures)
    print(f"{rep.fixture}: {compared} tables compared, {len(rep.failures)} differences,"
          f" {len(rep.excused)} known reader deviations")
    return 1 if rep.failures else 0


if __name__ == "__main__":
    sys.exit(main())
