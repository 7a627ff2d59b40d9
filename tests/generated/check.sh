#!/usr/bin/env bash
# One generated trace database, checked as a whole file and against the two reference
# readers; with "upgraded", the same again after the viewer's upgrade has run on it.
#   check.sh MAKE_TRACES JETDUMP JETSQL UPGRADE_STATEMENTS NODE_DIR KIND ROWS [upgraded]
set -euo pipefail
[ $# -ge 7 ] || { echo "usage: check.sh MAKE_TRACES JETDUMP JETSQL UPGRADE_STATEMENTS NODE_DIR KIND ROWS [upgraded]" >&2; exit 2; }
make_traces=$1 jetdump=$2 jetsql=$3 statements=$4 node_dir=$5 kind=$6 rows=$7 mode=${8:-}
here=$(cd "$(dirname "$0")" && pwd)
compare=$here/../conformance/compare.py
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
file=$tmp/$kind.mdb

"$make_traces" "$kind" "$rows" "$file" 7

# The whole file: page types, usage maps, every row, long value and index; then every table
# value by value against mdb-export and mdb-reader.
verify() {
  "$jetdump" --check "$file" || { echo "jetdump --check failed on $1" >&2; exit 1; }
  python3 "$compare" --jetdump "$jetdump" --node-dir "$node_dir" "$file" ||
    { echo "the readers disagree on $1" >&2; exit 1; }
}
verify "the generated $kind file"
[ "$mode" = upgraded ] || exit 0

"$jetdump" "$file" tblTraces >"$tmp/before.jsonl"
"$statements" >"$tmp/upgrade.sql"
"$jetsql" --unit --stop "$file" -f "$tmp/upgrade.sql" >/dev/null ||
  { echo "the upgrade failed on the $kind file" >&2; exit 1; }
"$jetdump" "$file" tblTraces >"$tmp/after.jsonl"
"$jetdump" "$file" tblUniqueFilters >"$tmp/filters.jsonl"
python3 "$here/upgraded.py" "$tmp/before.jsonl" "$tmp/after.jsonl" "$tmp/filters.jsonl" ||
  { echo "the upgrade of the $kind file did not do what it should" >&2; exit 1; }
verify "the upgraded $kind file"
