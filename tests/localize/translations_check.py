#!/usr/bin/env python3
"""Every text of the windows in every language the program ships.

The windows write their texts that have no string id with tr() or
QCoreApplication::translate(); lupdate lists them (the same extraction that
scripts/translations writes into the tables). Each shipped table must hold each of them
with a finished translation that keeps what the program relies on: the same placeholders
(%1, %n), a menu accelerator where the English has one, an ellipsis where the English
opens a dialog, the blanks at either end (texts are joined with others). A class that
calls tr() without a translation context of its own is a fault too: its tr() looks in
its Qt base class's context at run time, so nothing it says would ever be translated.

    translations_check.py --sources SRC [--modules resources/lang] TABLE.ts ...
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# The language of each module code the program ships, as the table names it.
LANGUAGES = {"DEU": "de", "FRA": "fr", "ESN": "es", "ESP": "es", "JPN": "ja"}
PLACEHOLDER = re.compile(r"%L?\d+|%n")
ACCELERATOR = re.compile(r"&[^&\s]")


def lupdate():
    found = shutil.which("lupdate") or "/usr/lib/qt6/bin/lupdate"
    if not os.access(found, os.X_OK):
        sys.exit("lupdate missing: bash scripts/deps (qt6-l10n-tools)")
    return found


def messages(ts_path):
    """(context, source, comment) -> (type, [translation forms]) of a table."""
    out = {}
    root = ET.parse(ts_path).getroot()
    for context in root.iter("context"):
        name = context.findtext("name", "")
        for m in context.iter("message"):
            key = (name, m.findtext("source", ""), m.findtext("comment", ""))
            t = m.find("translation")
            if t is None:
                out[key] = ("unfinished", [])
                continue
            forms = [f.text or "" for f in t.iter("numerusform")] if m.get("numerus") == "yes" \
                else [t.text or ""]
            out[key] = (t.get("type", ""), forms)
    return out, root.get("language", "")


def extract(sources):
    """The texts of the sources, and lupdate's complaints about tr() calls."""
    with tempfile.TemporaryDirectory() as tmp:
        ts = os.path.join(tmp, "sources.ts")
        r = subprocess.run([lupdate(), "-locations", "none", "-extensions", "cpp,h", sources,
                            "-ts", ts], capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit("lupdate failed: " + r.stdout + r.stderr)
        complaints = [line for line in (r.stdout + r.stderr).splitlines()
                      if re.match(r"^\S+:\d+: ", line)]
        found, _ = messages(ts)
    return found, complaints


def check_translation(source, form):
    why = []
    # A plural form may say "one" in words instead of %n; every numbered one must stay.
    numbered = lambda s: sorted(p for p in PLACEHOLDER.findall(s) if p != "%n")
    if numbered(source) != numbered(form):
        why.append("placeholders differ")
    if bool(ACCELERATOR.search(source)) != bool(ACCELERATOR.search(form)):
        why.append("accelerator (&) differs")
    if (source.endswith("...") or source.endswith("\u2026")) and \
            not (form.endswith("...") or form.endswith("\u2026") or form.endswith("...)")
                 or re.search(r"(\.\.\.|\u2026)\(&.\)$", form)):
        why.append("the ellipsis is missing")
    for end, test in (("leading", lambda s: s[:1].isspace()),
                      ("trailing", lambda s: s[-1:].isspace())):
        if test(source) != test(form):
            why.append(end + " blank differs")
    return why


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sources", required=True)
    parser.add_argument("--modules", help="folder of the language modules' scripts")
    parser.add_argument("tables", nargs="+")
    args = parser.parse_args()

    wanted, problems = extract(args.sources)
    if not wanted:
        problems.append("lupdate found no text in " + args.sources)
    codes = {}
    for table in args.tables:
        m = re.match(r"VantorDiagnosticViewer_([A-Za-z]{3})\.ts$", os.path.basename(table))
        if not m:
            problems.append(table + ": not named VantorDiagnosticViewer_CODE.ts")
            continue
        codes[m.group(1)] = table
    if args.modules:
        for name in sorted(os.listdir(args.modules)):
            m = re.match(r"JOLbrandingres_([A-Za-z]{3})\.rc$", name)
            if m and m.group(1) not in codes:
                problems.append("the language module %s has no translation table" % name)

    for code, table in sorted(codes.items()):
        shipped, language = messages(table)
        base = os.path.basename(table)
        if LANGUAGES.get(code) != language.split("_")[0]:
            problems.append("%s: language %r is not that of the code %s" % (base, language, code))
        for key in sorted(wanted):
            context, source, _ = key
            where = "%s: [%s] %r" % (base, context, source)
            if key not in shipped:
                problems.append(where + ": missing (run bash scripts/translations)")
                continue
            kind, forms = shipped[key]
            if kind in ("unfinished", "vanished", "obsolete") or not forms or \
                    not all(f.strip() for f in forms):
                problems.append(where + ": not translated")
                continue
            for form in forms:
                for why in check_translation(source, form):
                    problems.append("%s -> %r: %s" % (where, form, why))

    for p in problems:
        print(p)
    if problems:
        print("%d problem(s) in the translation tables" % len(problems))
        return 1
    print("%d texts, each translated in %s" % (len(wanted), ", ".join(sorted(codes))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
