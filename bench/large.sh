#!/usr/bin/env bash
# Every benchmark on million-row trace databases, in one run:
#   bench/large.sh [--bin DIR] [--rows N] [--runs N] [--dir DIR]
# makes an older-format and a newer-format database of N rows (default 1,000,000) with
# make-traces into a scratch folder (DIR, else $BENCH_DIR, else a new folder in /tmp; never
# inside the checkout), checks them (jetdump --check, and mdbtools and mdb-reader reading
# every table value for value as jetdump does), then runs the scan, recordset, write, open,
# export-find and text filter benchmarks on them and prints their figures, each beside its anchor and
# target, in one table at the end. It takes minutes; ctest and CI never run it.
# It builds nothing: DIR (default build/bin) must hold make-traces, jetdump, bench_scan,
# bench_recordset, bench_write, bench_open, bench_export_find and bench_filter (those missing are skipped
# and named).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$here/build/bin
rows=1000000
runs=3
dir=${BENCH_DIR:-}
while [ $# -gt 0 ]; do
  case $1 in
    --bin) bin=$(cd "$2" && pwd); shift 2 ;;
    --rows) rows=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    *) echo "usage: bench/large.sh [--bin DIR] [--rows N] [--runs N] [--dir DIR]" >&2; exit 1 ;;
  esac
done
for tool in make-traces jetdump; do
  [ -x "$bin/$tool" ] || { echo "large.sh: no $bin/$tool (build it first)" >&2; exit 1; }
done
command -v mdb-export >/dev/null || { echo "large.sh: mdb-export is not installed" >&2; exit 1; }
[ -d "$here/tests/node/node_modules/mdb-reader" ] || { echo "large.sh: run npm ci in tests/node" >&2; exit 1; }

own_dir=""
if [ -z "$dir" ]; then
  dir=$(mktemp -d /tmp/vdv-large.XXXXXX)
  own_dir=$dir
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
case "$dir/" in
  "$here"/*) echo "large.sh: $dir is inside the checkout; give a scratch folder" >&2; exit 1 ;;
esac
logs=$dir/logs
mkdir -p "$logs"
cleanup() {
  [ -n "$own_dir" ] && rm -rf "$own_dir"
  return 0
}
trap cleanup EXIT

older=$dir/older-$rows.mdb
newer=$dir/newer-$rows.mdb
upgraded=$dir/older-$rows-upgraded.mdb
missing=()
failures=()
section() { printf '\n=== %s\n' "$*"; }

section "making the databases ($rows rows) in $dir"
for kind in older newer; do
  out=$dir/$kind-$rows.mdb
  rm -f "$out"
  t0=$EPOCHREALTIME
  "$bin/make-traces" "$kind" "$rows" "$out" >/dev/null
  printf '%-8s %s: %d bytes, made in %.1f s\n' "$kind" "$out" "$(stat -c %s "$out")" \
    "$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN{print b - a}')"
done

# The write benchmark first: it leaves its upgraded copy, which is checked with the others.
section "write: the upgrade of the older database"
if [ -x "$bin/bench_write" ]; then
  "$bin/bench_write" --runs "$runs" --work "$dir" --keep "$upgraded" "$older" | tee "$logs/write"
else
  missing+=(bench_write)
fi

# check NAME FILE: the whole file, then every table against both reference readers (the
# conformance comparer: value by value, row by row in each reader's order).
check() {
  local name=$1 file=$2 ok=1
  if ! "$bin/jetdump" --check "$file" >"$logs/check.$name" 2>&1; then ok=0; fi
  if ! python3 "$here/tests/conformance/compare.py" --jetdump "$bin/jetdump" \
      --node-dir "$here/tests/node" "$file" >"$logs/compare.$name" 2>&1; then ok=0; fi
  echo "$ok" >"$logs/ok.$name"
}
section "checking the files (jetdump --check; jetdump, mdb-export and mdb-reader read alike)"
checked=(older newer)
check older "$older" &
check newer "$newer" &
if [ -f "$upgraded" ]; then
  checked+=(upgraded)
  check upgraded "$upgraded" &
fi
wait
for name in "${checked[@]}"; do
  printf '%-9s jetdump --check: %s\n' "$name" "$(tail -n 1 "$logs/check.$name")"
  printf '%-9s readers: %s\n' "$name" "$(tail -n 1 "$logs/compare.$name")"
  if [ "$(cat "$logs/ok.$name")" != 1 ]; then
    failures+=("check of $name (see $logs/check.$name, $logs/compare.$name)")
    grep -v '^  known:' "$logs/compare.$name" | head -n 20 || true
  fi
done

# run NAME LOG COMMAND...: one benchmark, its output shown and kept; a failure is named at
# the end and the others still run.
run() {
  local name=$1 log=$2; shift 2
  section "$name"
  if ! "$@" 2>&1 | tee "$logs/$log"; then failures+=("$name"); fi
}
for kind in older newer; do
  file=$dir/$kind-$rows.mdb
  if [ -x "$bin/bench_scan" ]; then
    run "scan, $kind" "scan.$kind" "$here/bench/scan/scan.sh" --bin "$bin" --runs "$runs" "$file" tblTraces
  fi
  if [ -x "$bin/bench_recordset" ]; then
    run "recordset, $kind" "recordset.$kind" "$here/bench/recordset/recordset.sh" --bin "$bin" --runs "$runs" "$file"
  fi
done
[ -x "$bin/bench_scan" ] || missing+=(bench_scan)
[ -x "$bin/bench_recordset" ] || missing+=(bench_recordset)

# The main window's loading. On the older file the first opening upgrades it, so each run
# opens a fresh copy; the newer file is only read.
if [ -x "$bin/bench_open" ]; then
  for kind in older newer; do
    file=$dir/$kind-$rows.mdb
    : >"$logs/open.$kind"
    for ((i = 0; i < runs; i++)); do
      target=$file
      if [ "$kind" = older ]; then
        target=$dir/open-copy.mdb
        cp "$file" "$target"
      fi
      if ! QT_QPA_PLATFORM=offscreen "$bin/bench_open" "$target" >>"$logs/open.$kind" 2>"$logs/open.$kind.err"; then
        failures+=("open, $kind (see $logs/open.$kind.err)")
        break
      fi
      [ "$kind" = older ] && rm -f "$target"
    done
    section "open, $kind (all $runs runs)"
    cat "$logs/open.$kind"
  done
else
  missing+=(bench_open)
fi

if [ -x "$bin/bench_export_find" ] && [ -x "$here/bench/export-find/export-find.sh" ]; then
  run "export and find, newer" "export-find.newer" "$here/bench/export-find/export-find.sh" --bin "$bin" --runs "$runs" "$newer"
else
  missing+=(bench_export_find)
fi

# The text filter in the main window over every row of the newer file (it prints its
# figures beside its one-thread anchors and targets itself).
if [ -x "$bin/bench_filter" ]; then
  run "text filter, newer" "filter.newer" env QT_QPA_PLATFORM=offscreen "$bin/bench_filter" "$newer"
else
  missing+=(bench_filter)
fi

# --- the one table ---------------------------------------------------------------------
# Every figure with its anchor (the reference reader it is set against, or the fixed bound)
# and whether its target is met, read from the benchmarks' own lines above.
section "summary ($rows rows, best of $runs runs)"
printf '%-44s %16s %22s   %s\n' "figure" "ours" "anchor" "target"
row() { printf '%-44s %16s %22s   %s\n' "$@"; }

for kind in older newer; do
  log=$logs/scan.$kind
  [ -f "$log" ] || continue
  awk -v kind="$kind" '
    # the table: a 20-wide reader name, seconds, rows/second, peak MB, times the fastest ref
    /^(jet|mdb-)/ && NF >= 5 {
      name = substr($0, 1, 20); sub(/ +$/, "", name); split(substr($0, 21), f, " ")
      if (name ~ /^jet/) { jet[++k] = name; rps[k] = f[2]; mb[k] = f[3]; x[k] = f[4] }
      else { ref[name] = f[2]; mbr[name] = f[3] }
    }
    /^goal/ { goal = $0; sub(/^goal \(/, "(", goal) }
    END {
      anchor = "exp " ref["mdb-export"] " / rdr " ref["mdb-reader"]
      for (i = 1; i <= k; i++)
        printf "%-44s %16s %22s   %s\n", "scan " kind ", " jet[i] " (rows/s)", rps[i], anchor, x[i] " the faster, " mb[i] " MB"
      printf "%-44s %16s %22s   %s\n", "scan " kind ", peak MB", mb[k], "exp " mbr["mdb-export"] " / rdr " mbr["mdb-reader"], goal
    }' "$log"
done

for kind in older newer; do
  log=$logs/recordset.$kind
  [ -f "$log" ] || continue
  awk -v kind="$kind" '
    # the table lines: NAME (UNIT)  ours  mdb-export  mdb-reader  target...
    / target$/ { next }
    /^[a-z].*\) +[0-9.-]/ {
      name = $0; sub(/\) .*/, ")", name)
      rest = substr($0, length(name) + 1); split(rest, f, " ")
      target = rest; sub(/^ *[^ ]+ +[^ ]+ +[^ ]+ +/, "", target)
      anchor = (f[2] == "-" ? "-" : f[3] == "-" ? "mdb-export " f[2] : "exp " f[2] " / rdr " f[3])
      printf "%-44s %16s %22s   %s\n", "recordset " kind ", " name, f[1], anchor, target
    }' "$log"
done

if [ -f "$logs/write" ]; then
  total=$(awk '/^whole upgrade/ { print $(NF-1) }' "$logs/write")
  export_s=$(awk '/^mdb-export/ { print $(NF-1) }' "$logs/write")
  row "write, whole upgrade (s)" "$total" "mdb-export $export_s" "$(sed -n 's/^goal: whole upgrade faster than mdb-export reads the rows: //p' "$logs/write")"
  growth=$(sed -n 's/^file size before \([0-9]*\) bytes, after \([0-9]*\) bytes (\(.*\))$/\2 \1 \3/p' "$logs/write")
  read -r after before pct <<<"$growth"
  row "write, file size after (bytes)" "$after" "before $before" "<= +15%: $(sed -n 's/^goal: upgraded file at most 15% larger: //p' "$logs/write")"
fi

for kind in older newer; do
  log=$logs/open.$kind
  [ -s "$log" ] || continue
  # the best (least) of the runs for each figure
  # the anchor: mdb-export reading the same file, from the recordset benchmark
  export_rps=$(awk '/^complete fetch/ { print $5 }' "$logs/recordset.$kind" 2>/dev/null || true)
  awk -v kind="$kind" -v rps="${export_rps:-}" '
    /^rows [0-9]/ { rows = $2 }
    /^open / { v = $(NF-1); if (open == "" || v < open) open = v }
    /^load complete / { v = $(NF-1); if (load == "" || v < load) load = v }
    # stalls: the worst of the runs, per step
    # "longest stall, STEP: N ms (target < 100 ms)"
    /^longest stall, / {
      step = $0; sub(/^longest stall, /, "", step); v = step
      sub(/: [0-9]+ ms.*$/, "", step); sub(/^.*: /, "", v); sub(/ ms.*$/, "", v)
      if (!(step in stall)) order[++steps] = step
      if (!(step in stall) || v + 0 > stall[step] + 0) stall[step] = v
    }
    /^first painted status window / {
      v = $0; sub(/^first painted status window /, "", v); sub(/ ms.*$/, "", v)
      if (paint == "" || v > paint + 0) paint = v
    }
    /^date sort / { v = $(NF-1); if (sort == "" || v < sort) sort = v }
    END {
      printf "%-44s %16s %22s   %s\n", "open " kind ", first rows shown (ms)", open, "-", "(" rows " rows)"
      printf "%-44s %16s %22s   %s\n", "open " kind ", load complete (ms)", load,
             (rps > 0 ? sprintf("mdb-export %.0f", rows / rps * 1000) : "-"), ""
      printf "%-44s %16s %22s   %s\n", "open " kind ", first painted status (ms)", paint, "-", "< 200"
      for (i = 1; i <= steps; i++)
        printf "%-44s %16s %22s   %s\n", "open " kind ", stall: " order[i] " (ms)", stall[order[i]], "-", "< 100"
      printf "%-44s %16s %22s   %s\n", "open " kind ", date sort (ms)", sort, "-", ""
    }' "$log"
done

log=$logs/export-find.newer
if [ -f "$log" ]; then
  awk '
    # a 36-wide label, then ms, rows/s (or -) and the target
    { label = substr($0, 1, 36); sub(/ +$/, "", label); rest = substr($0, 37); split(rest, f, " ")
      target = rest; sub(/^ *[^ ]+ +[^ ]+ */, "", target) }
    label == "mdb-export" { mdb = f[1] }
    label == "export, pauses left out" { exp_ms = f[1]; target_e = target }
    label == "export with the 1 ms pauses" { paused = f[1] }
    label == "find, no match" { find = f[1]; target_f = target }
    END {
      printf "%-44s %16s %22s   %s\n", "export newer, pauses left out (ms)", exp_ms, "mdb-export " mdb, target_e
      if (paused != "") printf "%-44s %16s %22s   %s\n", "export newer, with the 1 ms pauses (ms)", paused, "mdb-export " mdb, ""
      printf "%-44s %16s %22s   %s\n", "find newer, no match (ms)", find, "-", target_f
    }' "$log"
fi

for name in "${checked[@]}"; do
  verdict=$([ "$(cat "$logs/ok.$name")" = 1 ] && echo "met" || echo "NOT met")
  row "check $name (--check; readers alike)" "$(head -n 1 "$logs/check.$name" | cut -c1-16)" "mdb-export, mdb-reader" "$verdict"
done

[ ${#missing[@]} -eq 0 ] || echo "not built, skipped: ${missing[*]}"
if [ ${#failures[@]} -gt 0 ]; then
  printf 'failed: %s\n' "${failures[@]}"
  exit 1
fi
