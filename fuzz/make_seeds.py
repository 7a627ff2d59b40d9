#!/usr/bin/env python3
"""Seeds a fuzz corpus for one target from the inputs the repository holds or builds:

  jet          the test databases: every whole file small enough for the fuzzer's -max_len,
               and of every file its first pages (1 to 32 of 4096 bytes), where the header,
               the catalogue and the first table definitions lie;
  chm          the help files the build compiles (the user guide, the test help files);
  pe           the language modules the build links (the program's and the tests');
  reg          the registry exports in the store's tests, also as UTF-16LE with a mark;
  macrotraces  the Data values of tblMacroTraces in the test databases, one row alone and
               all rows of a database joined by form feeds;
  sql          the SQL statements in the program's and the SQL tests' string literals;
  cmdline      the string literals of the command-line tests;
  qm           the translation tables the build compiles, and the damaged ones kept in
               fuzz/regressions/qm.

    make_seeds.py TARGET CORPUS_DIR REPO_DIR BUILD_DIR [MAX_LEN]
"""

import glob
import hashlib
import json
import os
import re
import subprocess
import sys

PAGE = 4096
PREFIX_PAGES = (1, 2, 3, 4, 6, 8, 12, 16, 24, 32)
LITERAL = re.compile(r'(?:R"\((.*?)\)"|"((?:[^"\\\n]|\\.)*)")', re.S)
SQL_START = re.compile(r"\s*(SELECT|UPDATE|INSERT|ALTER|CREATE|DELETE)\b", re.I)


def unescape(text):
    return (text.replace("\\\\", "\x00").replace('\\"', '"').replace("\\n", "\n")
            .replace("\\t", "\t").replace("\\r", "\r").replace("\x00", "\\"))


def literals(paths):
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as f:
            source = f.read()
        for raw, plain in LITERAL.findall(source):
            yield raw if raw else unescape(plain)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def jet(repo, build, max_len):
    for path in sorted(glob.glob(os.path.join(repo, "tests/fixtures/*/*.mdb"))):
        data = read(path)
        yield from (data[: n * PAGE] for n in PREFIX_PAGES if n * PAGE < len(data))
        if len(data) <= max_len:
            yield data


def chm(repo, build, max_len):
    for path in sorted(glob.glob(os.path.join(build, "bin/*.chm")) +
                       glob.glob(os.path.join(build, "tests/help/fixtures/*.chm"))):
        yield read(path)


def pe(repo, build, max_len):
    for path in sorted(glob.glob(os.path.join(build, "**/*.dll"), recursive=True)):
        yield read(path)


def reg(repo, build, max_len):
    for text in literals(glob.glob(os.path.join(repo, "tests/platform/regstore_test.cpp"))):
        if "REGEDIT4" in text or "Registry Editor" in text or "HKEY_" in text:
            yield text.encode("utf-8")
            yield b"\xff\xfe" + text.encode("utf-16-le")


def macrotraces(repo, build, max_len):
    for path in sorted(glob.glob(os.path.join(repo, "tests/fixtures/*/*.mdb"))):
        result = subprocess.run(["mdb-json", path, "tblMacroTraces"], capture_output=True)
        if result.returncode != 0:
            continue
        rows = [json.loads(line).get("Data") or "" for line in
                result.stdout.decode("utf-8", "replace").splitlines() if line.strip()]
        for row in rows:
            yield row.encode("utf-8")
        if rows:
            yield "\f".join(rows).encode("utf-8")


def sql(repo, build, max_len):
    sources = (glob.glob(os.path.join(repo, "src/**/*.cpp"), recursive=True) +
               glob.glob(os.path.join(repo, "tests/jetsql/*.cpp")) +
               glob.glob(os.path.join(repo, "tests/ado/*.cpp")))
    for text in literals(sorted(sources)):
        if SQL_START.match(text):
            yield text.encode("utf-8")


def cmdline(repo, build, max_len):
    for text in literals(glob.glob(os.path.join(repo, "tests/app/commandline_test.cpp"))):
        if text.strip():
            yield text.encode("utf-8")


def qm(repo, build, max_len):
    for path in sorted(glob.glob(os.path.join(build, "bin/*.qm")) +
                       glob.glob(os.path.join(repo, "fuzz/regressions/qm/*.qm"))):
        yield read(path)


def main():
    target, corpus, repo, build = sys.argv[1:5]
    max_len = int(sys.argv[5]) if len(sys.argv) > 5 else 600000
    os.makedirs(corpus, exist_ok=True)
    seen = set()
    for piece in globals()[target](repo, build, max_len):
        piece = piece[:max_len]
        digest = hashlib.sha1(piece).hexdigest()
        if piece and digest not in seen:
            seen.add(digest)
            with open(os.path.join(corpus, digest), "wb") as out:
                out.write(piece)
    if not seen:
        sys.exit(f"make_seeds.py: no seeds for {target}")
    print(f"make_seeds.py: {len(seen)} seeds for {target}")


if __name__ == "__main__":
    main()
