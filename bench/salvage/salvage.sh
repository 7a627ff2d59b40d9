#!/usr/bin/env bash
# The salvage figures: damaged copies of a trace database, each read by mdbtools' mdb-export
# (the anchor) and by jetdump --salvage; the table shows the rows each reads and what the
# salvage passed over. The copies: cut at several page boundaries (as a copy taken while the
# collecting tool was still writing is), cut mid-page at 10, 50 and 90 % (an interrupted
# download or copy), 3 bytes appended, and the first data page of TABLE with a row count of
# 0xFFFF. The target is at least as many rows as mdb-export on every copy, counting those
# of its rows that are rows of the undamaged file ("genuine"): from the page cut off mid-way
# and from the 0xFFFF page mdb-export also prints rows made of bytes that hold no row (empty
# rows, the page's free space). On the 0xFFFF copy the mark is every row of the file.
#   bench/salvage/salvage.sh [--bin DIR] FILE [TABLE]
# It builds nothing: DIR (default build/bin) must hold jetdump. The copies go to a scratch
# folder in /tmp, removed at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
bin=$here/build/bin
if [ "${1:-}" = --bin ]; then bin=$2; shift 2; fi
[ $# -ge 1 ] || { echo "usage: bench/salvage/salvage.sh [--bin DIR] FILE [TABLE]" >&2; exit 1; }
file=$1 table=${2:-tblTraces}
[ -x "$bin/jetdump" ] || { echo "salvage.sh: no $bin/jetdump" >&2; exit 1; }
command -v mdb-export >/dev/null || { echo "salvage.sh: mdb-export is not installed" >&2; exit 1; }
scratch=$(mktemp -d /tmp/vdv-salvage.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
size=$(stat -c %s "$file")
pages=$(( size / 4096 ))
whole=$("$bin/jetdump" "$file" "$table" | wc -l)
mdb-export -H -R '@ROW@' "$file" "$table" > "$scratch/whole.txt" 2>/dev/null

# How many of the rows mdb-export printed (file $1) are rows of the undamaged file.
genuine() {
  python3 - "$scratch/whole.txt" "$1" <<'EOF'
import collections, sys
read = lambda p: open(p, encoding='utf-8', errors='replace').read().split('@ROW@')[:-1]
whole = collections.Counter(read(sys.argv[1]))
n = 0
for r in read(sys.argv[2]):
    if whole[r] > 0:
        whole[r] -= 1
        n += 1
print(n)
EOF
}

# The first data page of TABLE: the page of the first row jetdump --salvage reports is not
# known to it, so it is found as the first page of type 1 owned by the table's definition.
first_data_page() {
  python3 - "$1" "$2" <<'EOF'
import struct, subprocess, sys
path, table = sys.argv[1], sys.argv[2]
data = open(path, 'rb').read()
# The table's definition page: the one whose data pages hold its rows; taken as the owner
# that most data pages name (the trace table is by far the largest).
owners = {}
for p in range(3, len(data) // 4096):
    page = data[p * 4096:(p + 1) * 4096]
    if page[0] == 1 and page[4:8] != b'LVAL':
        owner = struct.unpack_from('<I', page, 4)[0]
        owners.setdefault(owner, []).append(p)
print(max(owners.values(), key=len)[0])
EOF
}

printf '%-26s %11s %9s %9s %9s  %s\n' "copy" "mdb-export" "genuine" "salvage" "target" "passed over"
row() {  # NAME COPY [MARK]
  local name=$1 copy=$2 mark=${3:-}
  local printed anchor ours over target
  mdb-export -H -R '@ROW@' "$copy" "$table" > "$scratch/rows.txt" 2>/dev/null || true
  printed=$(grep -o '@ROW@' "$scratch/rows.txt" | wc -l || true)
  anchor=$(genuine "$scratch/rows.txt")
  ours=$("$bin/jetdump" --salvage "$copy" "$table" 2>"$scratch/err" | wc -l || true)
  over=$(grep 'passed over' "$scratch/err" | sed 's/.*passed over //' || true)
  [ -n "$over" ] || over="(cannot be read: $(tail -1 "$scratch/err" | cut -c1-60))"
  if [ -n "$mark" ]; then
    target=met; [ "$ours" -ge "$mark" ] || target=MISSED
    target="$target(all)"
  else
    target=met; [ "$ours" -ge "$anchor" ] || target=MISSED
  fi
  printf '%-26s %11s %9s %9s %9s  %s\n' "$name" "$printed" "$anchor" "$ours" "$target" "$over"
}
for pct in 10 25 40 50 60 75 90 99; do
  cut=$(( pages * pct / 100 ))
  head -c $(( cut * 4096 )) "$file" > "$scratch/cut.mdb"
  row "page $cut/$pages" "$scratch/cut.mdb"
done
for pct in 10 50 90; do
  at=$(( size * pct / 100 + 5 ))
  head -c "$at" "$file" > "$scratch/cut.mdb"
  row "mid-page, $pct % + 5 B" "$scratch/cut.mdb"
done
{ cat "$file"; printf '\r\n\032'; } > "$scratch/padded.mdb"
row "3 bytes appended" "$scratch/padded.mdb"
cp "$file" "$scratch/count.mdb"
page=$(first_data_page "$file" "$table")
printf '\377\377' | dd of="$scratch/count.mdb" bs=1 seek=$(( page * 4096 + 12 )) conv=notrunc status=none
row "row count 0xFFFF (p. $page)" "$scratch/count.mdb" "$whole"
