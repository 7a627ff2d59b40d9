#!/usr/bin/env python3
"""Seeds a fuzz corpus from the test databases: every whole file small enough for the
fuzzer's -max_len, and of every file its first pages (1 to 32 of 4096 bytes), where the
header, the catalogue and the first table definitions lie. The short ones let mutations
reach the structures a reader meets first; the whole ones keep long values, indexes and
overflow rows in reach.

    make_seeds.py FIXTURES_DIR CORPUS_DIR [MAX_LEN]
"""

import glob
import hashlib
import os
import sys

PAGE = 4096
PREFIX_PAGES = (1, 2, 3, 4, 6, 8, 12, 16, 24, 32)


def main():
    fixtures, corpus = sys.argv[1], sys.argv[2]
    max_len = int(sys.argv[3]) if len(sys.argv) > 3 else 600000
    os.makedirs(corpus, exist_ok=True)
    files = sorted(glob.glob(os.path.join(fixtures, "*", "*.mdb")))
    if not files:
        sys.exit(f"make_seeds.py: no .mdb files under {fixtures}")
    seen = set()
    for path in files:
        with open(path, "rb") as f:
            data = f.read()
        pieces = [data[: n * PAGE] for n in PREFIX_PAGES if n * PAGE < len(data)]
        if len(data) <= max_len:
            pieces.append(data)
        for piece in pieces:
            digest = hashlib.sha1(piece).hexdigest()
            if digest not in seen:
                seen.add(digest)
                with open(os.path.join(corpus, digest), "wb") as out:
                    out.write(piece)
    print(f"make_seeds.py: {len(seen)} seeds from {len(files)} databases")


if __name__ == "__main__":
    main()
