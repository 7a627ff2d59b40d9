// jet/index_update.h — keeping an index B-tree exact entry by entry, so that a one-row
// change touches a few index pages instead of building the index anew.
//
// The tree is the one write_index.h builds and index.cpp reads: leaves and intermediate
// pages linked to their siblings on each level, an intermediate entry per child carrying
// the greatest entry of the child's subtree, except the last child of the last page of a
// level (its "tail"). The upkeep keeps every one of these facts exact:
//   - an entry goes into the leaf where a search for it ends, in order; a page that no
//     longer fits splits in two by bytes, the right half on a new page linked between the
//     page and its next sibling, and the parent gains an entry for the left half (the
//     root splits into two new pages and stays on its page, so the definition's root
//     pointer never changes);
//   - after any change the parent's entry for a child is the child's greatest entry again,
//     up the tree as far as it changed;
//   - every page is laid out anew with writePage, so the shared prefix of its entries is
//     recomputed exactly (index.cpp);
//   - emptied pages: a page left without entries is taken out of the tree (its siblings
//     linked past it, its entry or the tail dropped from its parent, which goes the same way
//     when it empties) and given back as free; the root stays, as an empty leaf for an
//     empty index, and a root left with a tail only takes over that child's contents.
//     Pages are not merged otherwise: a page that is part empty stays as it is, as Jet
//     leaves them between compactions.
// The count of distinct keys in the table definition follows each change (the neighbours
// of the entry tell whether its key is new or gone).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "jet/bytes.h"
#include "jet/index.h"
#include "jet/tabledef.h"
#include "jet/value.h"

namespace jet {

class PageAllocator;
class Transaction;

class IndexUpdater {
  public:
    // INDEX of the table defined on OWNER (its root and usage map as the definition has
    // them), changed through TXN, new pages from ALLOC.
    IndexUpdater(Transaction& txn, PageAllocator& alloc, uint32_t owner, const RealIndexDef& index);

    // Adds the entry KEY, ROW. Throws kDuplicate when the index is unique and holds KEY
    // already (unless ALL_NULL: rows without a value may share the all-null key).
    void insert(std::span<const uint8_t> key, RowPointer row, bool allNull);
    // Removes the entry KEY, ROW; throws kCorrupt when the index does not hold it.
    void remove(std::span<const uint8_t> key, RowPointer row);

    // Distinct keys added (positive) or gone (negative) so far.
    int64_t uniqueKeysDelta() const { return uniqueDelta_; }

  private:
    struct Level {
        uint32_t page = 0;
        indexpage::PageImage image;
        size_t pos = 0;  // intermediate: the child taken (entries.size() = the tail)
        bool dirty = false;
    };

    Level load(uint32_t page) const;
    void descend(std::span<const uint8_t> key, RowPointer row);
    bool neighbourHasKey(const Level& leaf, size_t pos, std::span<const uint8_t> key) const;
    void settle(size_t from);
    void refreshParentEntry(size_t level);
    void split(size_t level);
    void unlinkEmpty(size_t level);
    void setSibling(uint32_t page, size_t offset, uint32_t value);
    uint32_t newPage();
    void freePage(uint32_t page);
    void store(Level& level);

    Transaction& txn_;
    PageAllocator& alloc_;
    uint32_t owner_;
    RealIndexDef index_;
    std::vector<Level> path_;  // root to leaf, of the last descent
    int64_t uniqueDelta_ = 0;
};

}  // namespace jet
