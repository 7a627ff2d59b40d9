#!/usr/bin/env bash
# Select all of a million rows and toggle the bookmark, then again, in the main window
# (offscreen), set beside another build of the program taken in the same run:
#   bench/jobs/run.sh [--bin DIR] [--anchor-bin DIR] [--dir DIR] [--rows N] [--runs N] [--marks-panel]
# makes a newer-format trace database of N rows (default 1,000,000) with make-traces in DIR
# (else a new folder in /tmp, removed at the end), runs bench_jobs on a fresh copy of it
# N times (default 3; the best run of each figure counts) with the binaries in --bin
# (default build/bin) and, with --anchor-bin, with those in DIR (a build of the program as
# it was, e.g. main built the same way), and prints each figure beside its target: the
# time each way under 2 s, the window's longest stall under 100 ms, the process's own
# memory (anonymous resident pages) after both within 50 MB of before. A build that
# prints only its resident size (the mapped file's pages counted too) is shown by that.
# With --marks-panel the same figures follow with View > Marks shown (its list holding
# every marked row at the end of each way), beside those with it closed, in the same run.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
bin=$here/build/bin
anchor=""
dir=""
rows=1000000
runs=3
panel=""
while [ $# -gt 0 ]; do
  case $1 in
    --bin) bin=$(cd "$2" && pwd); shift 2 ;;
    --anchor-bin) anchor=$(cd "$2" && pwd); shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --rows) rows=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --marks-panel) panel=1; shift ;;
    *) echo "usage: bench/jobs/run.sh [--bin DIR] [--anchor-bin DIR] [--dir DIR] [--rows N] [--runs N] [--marks-panel]" >&2; exit 1 ;;
  esac
done
for b in "$bin" ${anchor:+"$anchor"}; do
  for tool in make-traces bench_jobs; do
    [ -x "$b/$tool" ] || { echo "run.sh: no $b/$tool (build it first)" >&2; exit 1; }
  done
done
own_dir=""
if [ -z "$dir" ]; then
  dir=$(mktemp -d /tmp/vdv-jobs.XXXXXX)
  own_dir=$dir
fi
mkdir -p "$dir"
trap '[ -n "$own_dir" ] && rm -rf "$own_dir"; rm -f "$dir/run.mdb"' EXIT
[ -f "$dir/traces.mdb" ] || "$bin/make-traces" newer "$rows" "$dir/traces.mdb" 7 >/dev/null

# The best of RUNS runs of BIN's bench_jobs (toggle only; with a second argument, the marks
# panel shown), each on a fresh copy of the file:
# "on_ms on_stall off_ms off_stall memory_mb memory_kind".
best() {
  local b=$1 flag=${2:-} on=999999 on_stall=999999 off=999999 off_stall=999999 mem=999999 kind=own out v
  for _ in $(seq "$runs"); do
    cp "$dir/traces.mdb" "$dir/run.mdb"
    out=$(BENCH_TOGGLE_ONLY=1 QT_QPA_PLATFORM=offscreen timeout 900 "$b/bench_jobs" $flag "$dir/run.mdb" 2>/dev/null) || true
    v=$(sed -n 's/^select all + Toggle Bookmark (set[^)]*): done in \([0-9]*\) ms.*/\1/p' <<<"$out")
    [ -n "$v" ] && (( v < on )) && on=$v
    v=$(sed -n 's/^select all + Toggle Bookmark (set[^)]*):.*longest stall \([0-9.]*\) ms.*/\1/p' <<<"$out")
    [ -n "$v" ] && awk -v a="$v" -v b="$on_stall" 'BEGIN{exit !(a < b)}' && on_stall=$v
    v=$(sed -n 's/^select all + Toggle Bookmark (cleared[^)]*): done in \([0-9]*\) ms.*/\1/p' <<<"$out")
    [ -n "$v" ] && (( v < off )) && off=$v
    v=$(sed -n 's/^select all + Toggle Bookmark (cleared[^)]*):.*longest stall \([0-9.]*\) ms.*/\1/p' <<<"$out")
    [ -n "$v" ] && awk -v a="$v" -v b="$off_stall" 'BEGIN{exit !(a < b)}' && off_stall=$v
    v=$(sed -n 's/^own memory before .*: \([-+0-9]*\) MB.*/\1/p' <<<"$out")
    if [ -z "$v" ]; then
      v=$(sed -n 's/^resident memory before .*: \([-+0-9]*\) MB.*/\1/p' <<<"$out")
      kind=resident
    fi
    [ -n "$v" ] && (( v < mem )) && mem=$(( v ))
  done
  echo "$on $on_stall $off $off_stall $mem $kind"
}

# One table: this build beside the anchor, with CASE (empty: the panel closed) in the title.
report() {
  local title=$1 o_on o_on_stall o_off o_off_stall o_mem o_kind a_on a_on_stall a_off a_off_stall a_mem a_kind
  read -r o_on o_on_stall o_off o_off_stall o_mem o_kind <<<"$2"
  if [ -n "$3" ]; then
    read -r a_on a_on_stall a_off a_off_stall a_mem a_kind <<<"$3"
  else
    a_on=- a_on_stall=- a_off=- a_off_stall=- a_mem=- a_kind=""
  fi
  echo "== select all of $rows rows, Toggle Bookmark on then off, $title (best of $runs; a shared machine: timings are noisy)"
  printf '%-34s %14s %14s   %s\n' "figure" "this build" "anchor" "target"
  printf '%-34s %11s ms %11s ms   %s\n' "toggle on: done in" "$o_on" "$a_on" "< 2000 ms"
  printf '%-34s %11s ms %11s ms   %s\n' "toggle on: longest stall" "$o_on_stall" "$a_on_stall" "< 100 ms"
  printf '%-34s %11s ms %11s ms   %s\n' "toggle off: done in" "$o_off" "$a_off" "< 2000 ms"
  printf '%-34s %11s ms %11s ms   %s\n' "toggle off: longest stall" "$o_off_stall" "$a_off_stall" "< 100 ms"
  printf '%-34s %8s MB %-5s %8s MB %-5s  %s\n' "memory after both, beside before" "$o_mem" "($o_kind)" \
    "$a_mem" "${a_kind:+($a_kind)}" "within 50 MB (own)"
}

closed=$(best "$bin")
closed_anchor=${anchor:+$(best "$anchor")}
if [ -n "$panel" ]; then
  shown=$(best "$bin" --marks-panel)
  shown_anchor=${anchor:+$(best "$anchor" --marks-panel)}
fi
report "marks panel closed" "$closed" "$closed_anchor"
[ -n "$panel" ] && report "marks panel shown" "$shown" "$shown_anchor"
exit 0
