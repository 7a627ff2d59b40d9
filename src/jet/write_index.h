// jet/write_index.h — building an index B-tree from a table's rows.
//
// The page format is index.h's. The tree is built bottom-up from the sorted entries:
// leaves filled in key order and linked both ways; above them intermediate pages with
// one entry per child (the child's greatest entry and its page), except that the last
// child of the last page of a level is its "tail" and has no entry, as Jet lays out an
// index. Sibling pages of every level name each other as previous and next. Keys come
// from the sort-key encoder (sortkey.h); a text whose key cannot be encoded with
// certainty fails the build (kUnsupported) instead of writing a wrong entry.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "jet/tabledef.h"

namespace jet {

class Database;
class PageAllocator;
class Transaction;

struct BuiltIndex {
    uint32_t root = 0;
    std::vector<uint32_t> pages;
    uint32_t uniqueKeys = 0;
    size_t entries = 0;
};

// Builds the B-tree of INDEX over the rows of TABLE as DB (the transaction's current
// view) has them, on pages from ALLOC. Throws kDuplicate when a unique index would hold
// a key twice, kUnsupported for a key that cannot be encoded.
BuiltIndex buildIndex(Transaction& txn, PageAllocator& alloc, const Database& db,
                      const std::shared_ptr<const TableDef>& table, const RealIndexDef& index);

// A new, empty inline usage map row for an index's pages, placed on the page of the
// table's own usage map when there is room (else on a new page). Returns its pointer.
uint32_t newUsageMapRow(Transaction& txn, PageAllocator& alloc, const TableDef& table);

}  // namespace jet
