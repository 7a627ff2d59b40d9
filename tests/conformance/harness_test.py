#!/usr/bin/env python3
"""The comparison must see a wrong value: each case runs compare.py against a stand-in for
jetdump that prints the real rows with one fault put in, and expects the run to fail and
name the table, row and column (or the row count or order). A last case checks that the
unchanged rows pass, so that the faults, not the set-up, are what fails.

    harness_test.py --jetdump PATH --node-dir DIR --fixtures DIR
"""

import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# The stand-in: runs the real jetdump, then changes its row output as FAULT says.
STAND_IN = r'''#!/usr/bin/env python3
import json, os, subprocess, sys
real = subprocess.run([os.environ["REAL_JETDUMP"]] + sys.argv[1:], capture_output=True, text=True)
out = real.stdout
fault = json.loads(os.environ["FAULT"])
if len(sys.argv) == 3 and sys.argv[2] == fault["table"]:
    lines = out.split("\n")[:-1]
    if fault["kind"] == "replace":
        assert fault["old"] in lines[fault["row"]], (fault, lines[fault["row"]])
        lines[fault["row"]] = lines[fault["row"]].replace(fault["old"], fault["new"], 1)
    elif fault["kind"] == "drop":
        del lines[fault["row"]]
    elif fault["kind"] == "swap":
        lines[0], lines[1] = lines[1], lines[0]
    out = "".join(l + "\n" for l in lines)
sys.stdout.write(out)
sys.stderr.write(real.stderr)
sys.exit(real.returncode)
'''

# testV2003.mdb Table1: two rows of Text, Byte, Integer, Long, Double, Date/Time, Currency,
# Boolean. Each fault is the smallest change of its kind.
CASES = [
    ("text", dict(kind="replace", row=0, old='"abcdefg"', new='"abcdefh"'), "row 0 column 'A'"),
    ("whole number", dict(kind="replace", row=0, old='"D":222', new='"D":223'), "row 0 column 'D'"),
    ("double, one unit in the last place",
     dict(kind="replace", row=0, old="444.555", new="444.55500000000006"), "row 0 column 'F'"),
    ("date, one millisecond", dict(kind="replace", row=0, old='"1974-09-21T00:00:00"',
                                   new='"1974-09-21T00:00:00.001"'), "row 0 column 'G'"),
    ("currency, the fourth decimal", dict(kind="replace", row=0, old='"3.5000"', new='"3.5001"'),
     "row 0 column 'H'"),
    ("currency as a number, not a decimal string",
     dict(kind="replace", row=0, old='"3.5000"', new="3.5"), "row 0 column 'H'"),
    ("boolean", dict(kind="replace", row=0, old='"I":true', new='"I":false'), "row 0 column 'I'"),
    ("null for a value", dict(kind="replace", row=1, old='"B":"b"', new='"B":null'),
     "row 1 column 'B'"),
    ("a missing row", dict(kind="drop", row=1), "jetdump reads 1 rows"),
    ("rows swapped", dict(kind="swap"), "returns the same rows as jetdump in another order"),
]


def run_case(args, fixture, fault):
    with tempfile.TemporaryDirectory() as tmp:
        stand_in = os.path.join(tmp, "jetdump")
        with open(stand_in, "w") as f:
            f.write(STAND_IN)
        os.chmod(stand_in, 0o755)
        env = dict(os.environ, REAL_JETDUMP=args.jetdump, FAULT=__import__("json").dumps(fault))
        return subprocess.run(
            [sys.executable, os.path.join(HERE, "compare.py"), "--jetdump", stand_in,
             "--node-dir", args.node_dir, "--tables", fault["table"], fixture],
            capture_output=True, text=True, env=env)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--jetdump", required=True)
    ap.add_argument("--node-dir", required=True)
    ap.add_argument("--fixtures", required=True)
    args = ap.parse_args()
    fixture = os.path.join(args.fixtures, "access", "testV2003.mdb")

    failed = 0
    for name, fault, expected in CASES:
        fault = dict(fault, table="Table1")
        p = run_case(args, fixture, fault)
        hit = [l for l in p.stdout.split("\n") if l.startswith("DIFFERENCE:") and expected in l]
        if p.returncode != 1 or not hit:
            failed += 1
            print(f"FAIL {name}: exit {p.returncode}, no difference naming {expected!r}\n{p.stdout}{p.stderr}")
        else:
            print(f"ok   {name}: {hit[0]}")

    p = run_case(args, fixture, dict(kind="none", table="Table1"))
    if p.returncode != 0:
        failed += 1
        print(f"FAIL unchanged rows: exit {p.returncode}\n{p.stdout}{p.stderr}")
    else:
        print("ok   unchanged rows pass")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
