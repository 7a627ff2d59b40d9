#!/usr/bin/env bash
# Four newer-format trace databases of 250,000 rows with overlapping times, opened together,
# against one newer-format database of 1,000,000 rows, in the same run:
#   bench/multidb/run.sh [--bin DIR] [--dir DIR] [--runs N]
# makes the files with make-traces (seeds 1 to 4 for the four: the generator starts every
# file at the same time, so their times overlap) in DIR (else a new folder in /tmp), runs
# bench_multidb on each scenario N times (default 3; the best run counts) and prints the
# figures beside the targets: first rows under 300 ms, the merged sorted view within 1.5x
# of the single file's, peak memory within 1.2x of the single file's.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
bin=$here/build/bin
dir=""
runs=3
while [ $# -gt 0 ]; do
  case $1 in
    --bin) bin=$(cd "$2" && pwd); shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: bench/multidb/run.sh [--bin DIR] [--dir DIR] [--runs N]" >&2; exit 1 ;;
  esac
done
for tool in make-traces bench_multidb; do
  [ -x "$bin/$tool" ] || { echo "run.sh: no $bin/$tool (build it first)" >&2; exit 1; }
done
own_dir=""
if [ -z "$dir" ]; then
  dir=$(mktemp -d /tmp/vdv-multidb.XXXXXX)
  own_dir=$dir
fi
mkdir -p "$dir"
trap '[ -n "$own_dir" ] && rm -rf "$own_dir"' EXIT

[ -f "$dir/one.mdb" ] || "$bin/make-traces" newer 1000000 "$dir/one.mdb" 7 >/dev/null
for i in 1 2 3 4; do
  [ -f "$dir/server$i.mdb" ] || "$bin/make-traces" newer 250000 "$dir/server$i.mdb" "$i" >/dev/null
done

# The best of RUNS for each figure of one scenario: "first sorted peak".
best() {
  local first=999999 sorted=999999 peak=999999 out f s p
  for _ in $(seq "$runs"); do
    out=$(timeout 600 "$bin/bench_multidb" "$@")
    f=$(sed -n 's/^first rows \([0-9]*\) ms$/\1/p' <<<"$out")
    s=$(sed -n 's/^sorted view \([0-9]*\) ms$/\1/p' <<<"$out")
    p=$(sed -n 's/^peak memory \([0-9]*\) MB$/\1/p' <<<"$out")
    (( f < first )) && first=$f
    (( s < sorted )) && sorted=$s
    (( p < peak )) && peak=$p
  done
  echo "$first $sorted $peak"
}
read -r one_first one_sorted one_peak < <(best "$dir/one.mdb")
read -r four_first four_sorted four_peak < <(best "$dir"/server{1,2,3,4}.mdb)

printf '%-28s %14s %14s %s\n' "" "4 x 250,000" "1 x 1,000,000" "target (4 files)"
printf '%-28s %11s ms %11s ms %s\n' "first rows" "$four_first" "$one_first" "< 300 ms"
printf '%-28s %11s ms %11s ms %s\n' "merged sorted view" "$four_sorted" "$one_sorted" \
  "<= 1.5 x = $(( one_sorted * 3 / 2 )) ms"
printf '%-28s %11s MB %11s MB %s\n' "peak memory" "$four_peak" "$one_peak" \
  "<= 1.2 x = $(( one_peak * 6 / 5 )) MB"
