#!/usr/bin/env bash
# The recordset benchmark: the trace recordset as the viewer uses it (bench_recordset),
# beside mdbtools' mdb-export (all rows to /dev/null) and the npm reader mdb-reader (the
# whole table read into memory) on the same file, in the same run. Each figure is the best
# of RUNS runs; memory is the peak resident size, measured alike (GNU time) for all three.
#   bench/recordset/recordset.sh [--bin DIR] [--runs N] FILE
# It builds nothing: DIR (default build/bin) must hold a built bench_recordset.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/bench/timing.sh"
bin=$here/build/bin
runs=3
while [ $# -gt 1 ]; do
  case $1 in
    --bin) bin=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 1 ]; then
  echo "usage: bench/recordset/recordset.sh [--bin DIR] [--runs N] FILE" >&2
  exit 1
fi
file=$1
bench=$bin/bench_recordset
node_dir=$here/tests/node
[ -x "$bench" ] || { echo "recordset.sh: no $bench (build the target bench_recordset)" >&2; exit 1; }
need_mdb_reader "$node_dir"
need_mdb_export
need_gnu_time

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Our figures: the best of each over the runs (least time, most rows per second).
for ((i = 0; i < runs; i++)); do
  /usr/bin/time -f "%M" -o "$tmp/rss.$i" "$bench" "$file" >"$tmp/ours.$i"
done
best() { best_of "$1" "$2" "$tmp"/ours.*; }
rows=$(best rows max)
first=$(best first100 min)
fetch=$(best fetch max)
sort=$(best sort min)
find=$(best find min)
text=$(best text max)
anon=$(best rss_anon min)
ours_rss=$(sort -n "$tmp"/rss.* | head -n 1)

read -r exp_s exp_rss < <(measure "$runs" mdb-export mdb-export "$file" tblTraces)
read -r rdr_s rdr_rss < <(measure "$runs" node node "$node_dir/mdbreader-scan.mjs" "$file" tblTraces)

awk -v rows="$rows" -v first="$first" -v fetch="$fetch" -v sort="$sort" -v find="$find" \
    -v text="$text" -v rss="$ours_rss" -v anon="$anon" -v es="$exp_s" -v erss="$exp_rss" \
    -v rs="$rdr_s" -v rrss="$rdr_rss" -v file="$file" 'BEGIN {
  er = rows / es; rr = rows / rs; fast = er > rr ? er : rr
  printf "file %s, %d rows\n\n", file, rows
  printf "%-26s %14s %14s %14s   %s\n", "", "recordset", "mdb-export", "mdb-reader", "target"
  printf "%-26s %14.1f %14s %14s   < 30 ms: %s\n", "first 100 rows (ms)", first, "-", "-", (first < 30) ? "met" : "NOT met"
  printf "%-26s %14.0f %14.0f %14.0f   >= 15x faster anchor (%.1fx): %s\n", "complete fetch (rows/s)", fetch, er, rr, fetch / fast, (fetch >= 15 * fast) ? "met" : "NOT met"
  printf "%-26s %14.1f %14s %14s   < 150 ms: %s\n", "sort by Date (ms)", sort, "-", "-", (sort < 150) ? "met" : "NOT met"
  printf "%-26s %14.1f %14s %14s   < 300 ms: %s\n", "find, no match (ms)", find, "-", "-", (find < 300) ? "met" : "NOT met"
  printf "%-26s %14.0f %14.0f %14s   >= 5x mdb-export (%.1fx): %s\n", "all rows as text (rows/s)", text, er, "-", text / er, (text >= 5 * er) ? "met" : "NOT met"
  printf "%-26s %14d %14d %14d   < 1/4 mdb-reader (%.2f): %s\n", "peak memory (kB)", rss, erss, rrss, rss / rrss, (rss * 4 < rrss) ? "met" : "NOT met"
  printf "%-26s %14d %14s %14s   (the rest is the mapped database file)\n", "  of it the process own (kB)", anon, "", ""
}'
