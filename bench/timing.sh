# bench/timing.sh — what the benchmark scripts share, sourced by them (not run): the checks
# for the reference readers they compare against, the best wall time of RUNS runs of a
# command with that run's peak resident size, and the best of one figure over the runs of a
# benchmark program that prints "NAME VALUE" lines. Messages begin with the calling
# script's name.

# need_mdb_export: mdbtools' mdb-export, the reference reader every benchmark sets beside ours.
need_mdb_export() {
  command -v mdb-export >/dev/null || { echo "${0##*/}: mdb-export is not installed" >&2; exit 1; }
}

# need_mdb_reader NODE_DIR: the npm reader mdb-reader, installed in NODE_DIR.
need_mdb_reader() {
  [ -d "$1/node_modules/mdb-reader" ] || { echo "${0##*/}: run npm ci in $1" >&2; exit 1; }
}

# need_gnu_time: GNU time, which measures the peak resident size alike for every reader.
need_gnu_time() {
  [ -x /usr/bin/time ] || { echo "${0##*/}: GNU time (/usr/bin/time) is not installed" >&2; exit 1; }
}

# best_of NAME min|max FILE...: the least (min) or greatest (max) VALUE of the lines
# "NAME VALUE" in the FILEs; empty when none has NAME.
best_of() {
  local name=$1 mode=$2
  shift 2
  cat "$@" | awk -v n="$name" -v m="$mode" '$1 == n { v = $2 + 0; if (b == "" || (m == "min" ? v < b : v > b)) b = v } END { print b }'
}

# measure RUNS NAME COMMAND...: the best wall time (seconds, from bash's microsecond clock)
# of RUNS runs of COMMAND, its output dropped, and the peak RSS (kB, from GNU time) of that
# run, printed as "SECONDS KB". A run that fails is reported under NAME and ends it.
measure() {
  local runs=$1 name=$2
  shift 2
  local stats best="" best_rss="" i t0 t1 secs
  stats=$(mktemp)
  for ((i = 0; i < runs; i++)); do
    t0=$EPOCHREALTIME
    /usr/bin/time -f "%M" -o "$stats" "$@" >/dev/null 2>&1 || { echo "${0##*/}: $name failed" >&2; rm -f "$stats"; return 1; }
    t1=$EPOCHREALTIME
    secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.6f", b - a}')
    if [ -z "$best" ] || awk -v a="$secs" -v b="$best" 'BEGIN{exit !(a < b)}'; then
      best=$secs best_rss=$(tail -n 1 "$stats")
    fi
  done
  rm -f "$stats"
  echo "$best $best_rss"
}
