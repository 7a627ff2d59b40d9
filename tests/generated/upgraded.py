#!/usr/bin/env python3
"""The upgrade's effect on a file, from jetdump's rows before and after it:

    upgraded.py BEFORE_TRACES.jsonl AFTER_TRACES.jsonl AFTER_FILTERS.jsonl

Every row of tblTraces is still there with all its values, in the same order; the four new
columns are there, jolIndex holding Component_Process_TraceLevel_Source (a missing value adds
nothing, at most 160 characters) and the other three empty; tblUniqueFilters holds each
distinct (Component, Process, TraceLevel, Source, jolIndex) exactly once.
Exit status 0 when all holds, 1 with one line per fault otherwise."""

import json
import sys

ADDED = ("Highlight", "jolIndex", "NotePresent", "Notes")
KIND = ("Component", "Process", "TraceLevel", "Source", "jolIndex")


def rows(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def key(row):
    parts = ["" if row.get(c) is None else str(row[c])
             for c in ("Component", "Process", "TraceLevel", "Source")]
    return "_".join(parts)[:160]


def main():
    before, after, filters = (rows(p) for p in sys.argv[1:4])
    faults = []
    if len(before) != len(after):
        faults.append(f"tblTraces: {len(before)} rows before, {len(after)} after")
    for n, (old, new) in enumerate(zip(before, after)):
        kept = {c: v for c, v in new.items() if c not in ADDED}
        if kept != old:
            faults.append(f"tblTraces row {n}: values changed: {old!r} -> {kept!r}")
        if list(new)[-4:] != list(ADDED):
            faults.append(f"tblTraces row {n}: columns {list(new)!r}")
        elif new["jolIndex"] != key(old):
            faults.append(f"tblTraces row {n}: jolIndex {new['jolIndex']!r}, not {key(old)!r}")
        elif new["Highlight"] not in (None, False) or new["NotePresent"] not in (None, False) \
                or new["Notes"] is not None:
            faults.append(f"tblTraces row {n}: an added column is not empty: {new!r}")
    kinds = [tuple(r.get(c) for c in KIND) for r in filters]
    expected = {tuple(r.get(c) for c in KIND) for r in after}
    if len(kinds) != len(set(kinds)):
        faults.append("tblUniqueFilters: a kind appears more than once")
    if set(kinds) != expected:
        faults.append(f"tblUniqueFilters: {len(set(kinds))} kinds, tblTraces has {len(expected)};"
                      f" missing {sorted(expected - set(kinds), key=repr)[:3]!r},"
                      f" extra {sorted(set(kinds) - expected, key=repr)[:3]!r}")
    for fault in faults[:20]:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
