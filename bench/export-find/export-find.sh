#!/usr/bin/env bash
# The export and find benchmark: File ▸ Export Data (its pauses left out) beside mdbtools'
# mdb-export on the same table, each writing a file in the same folder, and a Find Next that
# matches nothing, over a trace database of ROWS rows (default 1,000,000) that make-traces
# writes once into the build folder. Each figure is the best of RUNS runs.
#   bench/export-find/export-find.sh [--bin DIR] [--runs N] [--rows N] [--paused] [FILE]
# It builds nothing: DIR (default build/bin) must hold bench_export_find and make-traces.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/bench/timing.sh"
bin=$here/build/bin
runs=3
rows=1000000
paused=()
while [ $# -gt 0 ]; do
  case $1 in
    --bin) bin=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --rows) rows=$2; shift 2 ;;
    --paused) paused=(--paused); shift ;;
    *) break ;;
  esac
done
bench=$bin/bench_export_find
[ -x "$bench" ] || { echo "export-find.sh: no $bench (build the target bench_export_find)" >&2; exit 1; }
need_mdb_export
if [ $# -ge 1 ]; then
  file=$1
else
  file=$bin/../bench-traces-$rows.mdb
  if [ ! -f "$file" ]; then
    [ -x "$bin/make-traces" ] || { echo "export-find.sh: no $bin/make-traces" >&2; exit 1; }
    "$bin/make-traces" newer "$rows" "$file" >/dev/null
  fi
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for ((i = 0; i < runs; i++)); do
  "$bench" "${paused[@]}" "$file" >"$tmp/run.$i" 2>/dev/null
done
best() { best_of "$1" "$2" "$tmp"/run.*; }
n=$(best rows max)
exp_ms=$(best export_ms min)
mdb_ms=$(best mdb_export_ms min)
find_ms=$(best find_ms min)
paused_ms=$(best paused_ms min)
awk -v file="$file" -v n="$n" -v e="$exp_ms" -v m="$mdb_ms" -v f="$find_ms" -v p="$paused_ms" 'BEGIN {
  printf "file %s, %d rows, best of the runs\n\n", file, n
  printf "%-36s %12s %14s   %s\n", "", "ms", "rows/s", "target"
  printf "%-36s %12.1f %14.0f   >= 5x mdb-export (%.1fx): %s\n", "export, pauses left out", e, n / (e / 1000), m / e, (m >= 5 * e) ? "met" : "NOT met"
  if (p != "") printf "%-36s %12.1f %14.0f\n", "export with the 1 ms pauses", p, n / (p / 1000)
  printf "%-36s %12.1f %14.0f\n", "mdb-export", m, n / (m / 1000)
  printf "%-36s %12.1f %14s   < 300 ms: %s\n", "find, no match", f, "-", (f < 300) ? "met" : "NOT met"
}'
