#!/usr/bin/env bash
# The timeline and marks figures on one file of 1,000,000 rows and on four of 250,000
# merged (overlapping times: seeds 1 to 4 start at the same moment), each beside its
# target; the files are made in a new folder under /tmp and removed at the end.
#   bench/timeline/run.sh [--bin DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
bin=$here/build/bin
[ "${1:-}" = --bin ] && bin=$(cd "$2" && pwd)
for tool in make-traces bench_timeline; do
  [ -x "$bin/$tool" ] || { echo "run.sh: no $bin/$tool (build it first)" >&2; exit 1; }
done
dir=$(mktemp -d /tmp/vdv-timeline.XXXXXX)
trap 'rm -rf "$dir"' EXIT
"$bin/make-traces" newer 1000000 "$dir/one.mdb" 7 >/dev/null
for i in 1 2 3 4; do
  "$bin/make-traces" newer 250000 "$dir/server$i.mdb" "$i" >/dev/null
done
echo "== one file of 1,000,000 rows"
"$bin/bench_timeline" "$dir/one.mdb" 2>/dev/null
echo "== four files of 250,000 rows, merged"
"$bin/bench_timeline" "$dir"/server{1,2,3,4}.mdb 2>/dev/null
