#!/usr/bin/env bash
# The salvage figures: copies of a trace database cut at several page boundaries (as a copy
# taken while the collecting tool was still writing is), each read by mdbtools' mdb-export
# (the anchor) and by jetdump --salvage; the table shows the rows each reads and what the
# salvage passed over. The target is at least as many rows as mdb-export on every copy.
#   bench/salvage/salvage.sh [--bin DIR] FILE [TABLE]
# It builds nothing: DIR (default build/bin) must hold jetdump. The cut copies go to a
# scratch folder in /tmp, removed at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
bin=$here/build/bin
if [ "${1:-}" = --bin ]; then bin=$2; shift 2; fi
[ $# -ge 1 ] || { echo "usage: bench/salvage/salvage.sh [--bin DIR] FILE [TABLE]" >&2; exit 1; }
file=$1 table=${2:-tblTraces}
[ -x "$bin/jetdump" ] || { echo "salvage.sh: no $bin/jetdump" >&2; exit 1; }
command -v mdb-export >/dev/null || { echo "salvage.sh: mdb-export is not installed" >&2; exit 1; }
scratch=$(mktemp -d /tmp/vdv-salvage.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
pages=$(( $(stat -c %s "$file") / 4096 ))
printf '%-12s %12s %12s %7s  %s\n' "cut at page" "mdb-export" "salvage" "target" "passed over"
for pct in 10 25 40 50 60 75 90 99; do
  cut=$(( pages * pct / 100 ))
  head -c $(( cut * 4096 )) "$file" > "$scratch/cut.mdb"
  anchor=$(mdb-export -H -R '@ROW@' "$scratch/cut.mdb" "$table" 2>/dev/null | grep -o '@ROW@' | wc -l || true)
  ours=$("$bin/jetdump" --salvage "$scratch/cut.mdb" "$table" 2>"$scratch/err" | wc -l || true)
  over=$(grep 'passed over' "$scratch/err" | sed 's/.*passed over //' || true)
  [ -n "$over" ] || over="(cannot be read: $(tail -1 "$scratch/err" | cut -c1-60))"
  target=met; [ "$ours" -ge "$anchor" ] || target=MISSED
  printf '%-12s %12s %12s %7s  %s\n' "$cut/$pages" "$anchor" "$ours" "$target" "$over"
done
