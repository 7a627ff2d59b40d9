#!/usr/bin/env bash
# The scan benchmark: our engine (bench_scan), mdbtools' mdb-export and the npm reader
# mdb-reader each read every row and value of one table of one file, in the same run; the
# table shows the best wall time of RUNS runs, rows per second and the peak resident memory,
# measured alike for all three around the whole process.
#   bench/scan/scan.sh [--bin DIR] [--runs N] [--threads N] FILE TABLE
# It builds nothing: DIR (default build/bin) must hold a built bench_scan.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/bench/timing.sh"
bin=$here/build/bin
runs=3
threads=$(nproc)
while [ $# -gt 2 ]; do
  case $1 in
    --bin) bin=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 2 ]; then
  echo "usage: bench/scan/scan.sh [--bin DIR] [--runs N] [--threads N] FILE TABLE" >&2
  exit 1
fi
file=$1 table=$2
scan=$bin/bench_scan
node_dir=$here/tests/node
[ -x "$scan" ] || { echo "scan.sh: no $scan (build the target bench_scan first)" >&2; exit 1; }
need_mdb_reader "$node_dir"
need_mdb_export
need_gnu_time

rows=$("$scan" "$file" "$table" | sed -n 's/^rows=\([0-9]*\).*/\1/p')
[ -n "$rows" ] || { echo "scan.sh: bench_scan could not read $table" >&2; exit 1; }

# row NAME COMMAND...: one line of the table, NAME, the best wall time of RUNS runs and the
# peak RSS of that run, tab-separated.
row() {
  local name=$1 secs rss
  shift
  read -r secs rss < <(measure "$runs" "$name" "$@") || return 1
  printf '%s\t%s\t%s\n' "$name" "$secs" "$rss"
}

results=$(
  row "jet (1 thread)" "$scan" "$file" "$table"
  [ "$threads" -gt 1 ] && row "jet ($threads threads)" "$scan" "$file" "$table" --threads "$threads"
  row "mdb-export" mdb-export "$file" "$table"
  row "mdb-reader" node "$node_dir/mdbreader-scan.mjs" "$file" "$table"
)

echo "scan of $table in $file: $rows rows, best of $runs runs (whole process: start, open, read)"
awk -F'\t' -v rows="$rows" '
  { name[NR] = $1; secs[NR] = $2; rss[NR] = $3 }
  END {
    for (i = 1; i <= NR; i++) t[i] = (secs[i] > 0 ? secs[i] : 0.000001)
    fastest_ref = 0
    for (i = 1; i <= NR; i++) if (name[i] !~ /^jet/ && (fastest_ref == 0 || t[i] < fastest_ref)) fastest_ref = t[i]
    printf "%-20s %10s %14s %12s %14s\n", "reader", "seconds", "rows/second", "peak MB", "vs fastest ref"
    for (i = 1; i <= NR; i++)
      printf "%-20s %10.4f %14.0f %12.1f %13.1fx\n", name[i], secs[i], rows / t[i], rss[i] / 1024, fastest_ref / t[i]
    # The goal on a large trace database: 15 times the fastest reference, in less memory
    # than mdb-reader.
    for (i = 1; i <= NR; i++) {
      if (name[i] == "mdb-reader") reader_rss = rss[i]
      if (name[i] ~ /^jet/ && (best == 0 || t[i] < best)) { best = t[i]; best_rss = rss[i] }
    }
    met = (fastest_ref / best >= 15 && best_rss < reader_rss) ? "met" : "not met"
    printf "goal (>= 15x the fastest reference, peak memory below mdb-reader): %s (%.1fx, %.1f MB vs %.1f MB)\n", met, fastest_ref / best, best_rss / 1024, reader_rss / 1024
  }' <<<"$results"
inproc=$("$scan" "$file" "$table" --repeat "$runs")
echo "bench_scan inside its process (open and read only, best of $runs): $inproc"
