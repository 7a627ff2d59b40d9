#!/usr/bin/env bash
# Several trace databases opened together against one of their size, in the same run:
#   bench/multidb/run.sh [--bin DIR] [--anchor-bin DIR] [--dir DIR] [--runs N] [--site]
# makes the files with make-traces in DIR (else a new folder in /tmp, removed at the end):
# four newer-format databases of 250,000 rows with overlapping times (seeds 1 to 4: the
# generator starts every file at the same time) and one of 1,000,000 rows, runs
# bench_multidb on each scenario N times (default 3; the best run counts) and prints the
# figures beside the targets: first rows under 300 ms, the merged sorted view within 1.5x
# of the single file's, the process's own memory (anonymous resident pages, not the mapped
# files' pages) within 1.2x of the single file's, the single file's under 100 MB.
# --anchor-bin DIR runs the same scenarios with the binaries in DIR (a build of the
# program as it was) and prints its figures beside. --site adds a whole site: ten files of
# 2,000,000 rows (about 10 GB of disk while it runs; removed at the end), opened merged:
# first rows under 1 s, sorted by date under 10 s, own memory under 2 GB, the window
# answering throughout (stall under 100 ms), and bench_filter's plain filter under 2 s and
# regular expression under 4 s over the 20,000,000 rows; with --anchor-bin the anchor's
# figures for the site stand beside.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
bin=$here/build/bin
anchor=""
dir=""
runs=3
site=0
while [ $# -gt 0 ]; do
  case $1 in
    --bin) bin=$(cd "$2" && pwd); shift 2 ;;
    --anchor-bin) anchor=$(cd "$2" && pwd); shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --site) site=1; shift ;;
    *) echo "usage: bench/multidb/run.sh [--bin DIR] [--anchor-bin DIR] [--dir DIR] [--runs N] [--site]" >&2; exit 1 ;;
  esac
done
for tool in make-traces bench_multidb bench_filter; do
  [ -x "$bin/$tool" ] || { echo "run.sh: no $bin/$tool (build it first)" >&2; exit 1; }
done
own_dir=""
if [ -z "$dir" ]; then
  dir=$(mktemp -d /tmp/vdv-multidb.XXXXXX)
  own_dir=$dir
fi
mkdir -p "$dir"
trap '[ -n "$own_dir" ] && rm -rf "$own_dir"; rm -f "$dir"/site*.mdb' EXIT

[ -f "$dir/one.mdb" ] || "$bin/make-traces" newer 1000000 "$dir/one.mdb" 7 >/dev/null
for i in 1 2 3 4; do
  [ -f "$dir/server$i.mdb" ] || "$bin/make-traces" newer 250000 "$dir/server$i.mdb" "$i" >/dev/null
done

# The best of RUNS for each figure of one scenario run with BIN: "first sorted peak loaded
# stall".
best() {
  local b=$1 first=999999 sorted=999999 peak=999999 loaded=999999 stall=999999 work=999999 out v
  shift
  for _ in $(seq "$runs"); do
    out=$(timeout 900 "$b/bench_multidb" "$@" 2>/dev/null) || true  # its status: the view not sorted
    v=$(sed -n 's/^first rows \([0-9]*\) ms$/\1/p' <<<"$out"); (( v < first )) && first=$v
    v=$(sed -n 's/^sorted view \([0-9]*\) ms$/\1/p' <<<"$out"); (( v < sorted )) && sorted=$v
    v=$(sed -n 's/^own memory peak \([0-9]*\) MB$/\1/p' <<<"$out"); (( v < peak )) && peak=$v
    v=$(sed -n 's/^own memory loaded \([0-9]*\) MB$/\1/p' <<<"$out"); (( v < loaded )) && loaded=$v
    v=$(sed -n 's/^longest stall \([0-9]*\) ms$/\1/p' <<<"$out"); (( v < stall )) && stall=$v
    v=$(sed -n 's/^longest stall in thread time \([0-9]*\) ms$/\1/p' <<<"$out"); (( v < work )) && work=$v
  done
  (( work == 999999 )) && work=-  # a build whose bench does not print it
  echo "$first $sorted $peak $loaded $stall $work"
}

scenarios() {  # BIN LABEL
  local one four
  read -r o_first o_sorted o_peak o_loaded o_stall o_work < <(best "$1" "$dir/one.mdb")
  read -r f_first f_sorted f_peak f_loaded f_stall f_work < <(best "$1" "$dir"/server{1,2,3,4}.mdb)
  echo "== $2 (best of $runs; a shared machine: timings are noisy)"
  printf '%-28s %14s %14s %s\n' "" "4 x 250,000" "1 x 1,000,000" "target"
  printf '%-28s %11s ms %11s ms %s\n' "first rows" "$f_first" "$o_first" "< 300 ms (4 files)"
  printf '%-28s %11s ms %11s ms %s\n' "merged sorted view" "$f_sorted" "$o_sorted" \
    "<= 1.5 x = $(( o_sorted * 3 / 2 )) ms"
  printf '%-28s %11s MB %11s MB %s\n' "own memory, loaded" "$f_loaded" "$o_loaded" \
    "<= 1.2 x = $(( o_loaded * 6 / 5 )) MB; one file <= 100 MB"
  printf '%-28s %11s MB %11s MB %s\n' "own memory, peak" "$f_peak" "$o_peak" \
    "<= 1.2 x = $(( o_peak * 6 / 5 )) MB"
  printf '%-28s %11s ms %11s ms %s\n' "longest stall" "$f_stall" "$o_stall" "< 100 ms"
  printf '%-28s %11s ms %11s ms %s\n' "  in the thread's own time" "$f_work" "$o_work" \
    "(without the waits for a processor)"
}
scenarios "$bin" "this build"
[ -n "$anchor" ] && scenarios "$anchor" "anchor: $anchor"

if [ "$site" = 1 ]; then
  for i in $(seq 10); do
    [ -f "$dir/site$i.mdb" ] || "$bin/make-traces" newer 2000000 "$dir/site$i.mdb" "$i" >/dev/null
  done
  sites=("$dir"/site{1,2,3,4,5,6,7,8,9,10}.mdb)
  echo "== a whole site: ten files of 2,000,000 rows merged (best of $runs)"
  read -r s_first s_sorted s_peak s_loaded s_stall s_work < <(best "$bin" "${sites[@]}")
  if [ -n "$anchor" ]; then
    read -r a_first a_sorted a_peak a_loaded a_stall a_work < <(best "$anchor" "${sites[@]}")
  else
    a_first=- a_sorted=- a_peak=- a_loaded=- a_stall=- a_work=-
  fi
  printf '%-28s %14s %14s %s\n' "" "this build" "anchor" "target"
  printf '%-28s %11s ms %11s ms %s\n' "first rows" "$s_first" "$a_first" "< 1000 ms"
  printf '%-28s %11s ms %11s ms %s\n' "sorted view" "$s_sorted" "$a_sorted" "< 10000 ms"
  printf '%-28s %11s MB %11s MB %s\n' "own memory, loaded" "$s_loaded" "$a_loaded" "<= 2048 MB"
  printf '%-28s %11s MB %11s MB %s\n' "own memory, peak" "$s_peak" "$a_peak" "<= 2048 MB"
  printf '%-28s %11s ms %11s ms %s\n' "longest stall" "$s_stall" "$a_stall" "< 100 ms"
  printf '%-28s %11s ms %11s ms %s\n' "  in the thread's own time" "$s_work" "$a_work" \
    "(without the waits for a processor)"
  timeout 1800 "$bin/bench_filter" "${sites[@]}" 2>/dev/null | grep -E '^(rows|own memory|plain|regex|idle)'
fi
