// jet/index_update.cpp — entry-by-entry upkeep of an index B-tree (see index_update.h).
#include "jet/index_update.h"

#include <algorithm>

#include "jet/alloc.h"
#include "jet/error.h"
#include "jet/txn.h"

namespace jet {

namespace {

using indexpage::kLeafTrailer;
using indexpage::kNodeTrailer;

size_t trailerOf(bool leaf) {
    return leaf ? kLeafTrailer : kNodeTrailer;
}

std::span<const uint8_t> keyOf(const Bytes& entry, bool leaf) {
    return {entry.data(), entry.size() - trailerOf(leaf)};
}

RowPointer rowOf(const Bytes& entry, bool leaf) {
    const uint8_t* t = entry.data() + entry.size() - trailerOf(leaf);
    return RowPointer{
        (static_cast<uint32_t>(t[0]) << 16) | (static_cast<uint32_t>(t[1]) << 8) | t[2], t[3]};
}

uint32_t childOf(const Bytes& entry) {
    const uint8_t* t = entry.data() + entry.size() - 4;
    return (static_cast<uint32_t>(t[0]) << 24) | (static_cast<uint32_t>(t[1]) << 16) |
           (static_cast<uint32_t>(t[2]) << 8) | t[3];
}

// The entry of an intermediate page for CHILD, whose greatest entry is GREATEST (an
// entry of a page of the level below, leaf or not).
Bytes parentEntry(const Bytes& greatest, bool childLeaf, uint32_t child) {
    return indexpage::makeEntry(keyOf(greatest, childLeaf), rowOf(greatest, childLeaf), child,
                                false);
}

bool fits(const indexpage::PageImage& image) {
    return indexpage::storedSize(image.entries, image.leaf) <= indexpage::kEntryArea;
}

}  // namespace

IndexUpdater::IndexUpdater(Transaction& txn, PageAllocator& alloc, uint32_t owner,
                           const RealIndexDef& index)
    : txn_(txn), alloc_(alloc), owner_(owner), index_(index) {}

IndexUpdater::Level IndexUpdater::load(uint32_t page) const {
    indexpage::Page p;
    p.load(txn_.read(page), page, txn_.path());
    if (p.owner() != owner_) {
        throwCorrupt(Where{&txn_.path(), page}, "index page belongs to another table");
    }
    Level level;
    level.page = page;
    level.image.leaf = p.leaf();
    level.image.owner = p.owner();
    level.image.prev = p.prev();
    level.image.next = p.next();
    level.image.tail = p.tail();
    level.image.entries.reserve(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
        indexpage::Entry e = p.entry(i);
        level.image.entries.push_back(indexpage::makeEntry(e.key, e.row, e.child, p.leaf()));
    }
    return level;
}

// From the root to the leaf where KEY, ROW is or would be: at each intermediate page the
// first child whose entry is not below it, else the tail.
void IndexUpdater::descend(std::span<const uint8_t> key, RowPointer row) {
    path_.clear();
    uint32_t page = index_.firstPage;
    for (size_t depth = 0;; ++depth) {
        if (depth > 32 || page < 3 || page >= txn_.pageCount()) {
            throwCorrupt(Where{&txn_.path(), index_.firstPage},
                         "index tree leads to page " + std::to_string(page));
        }
        path_.push_back(load(page));
        Level& level = path_.back();
        const auto& entries = level.image.entries;
        const bool leaf = level.image.leaf;
        size_t pos = 0;
        while (pos < entries.size() &&
               indexpage::compare(keyOf(entries[pos], leaf), rowOf(entries[pos], leaf), key, row) <
                   0) {
            ++pos;
        }
        level.pos = pos;
        if (leaf) {
            return;
        }
        if (pos < entries.size()) {
            page = childOf(entries[pos]);
        } else if (level.image.tail != 0) {
            page = level.image.tail;
        } else {
            throwCorrupt(Where{&txn_.path(), level.page},
                         "index page has no child for an entry above all of its own");
        }
    }
}

// Whether an entry next to position POS of LEAF (before it, or at it and after) has KEY;
// at the ends of the leaf its siblings are asked.
bool IndexUpdater::neighbourHasKey(const Level& leaf, size_t pos,
                                   std::span<const uint8_t> key) const {
    const auto& entries = leaf.image.entries;
    auto same = [&](const Bytes& e, bool isLeaf) {
        return indexpage::compareKeys(keyOf(e, isLeaf), key) == 0;
    };
    if (pos > 0 && same(entries[pos - 1], true)) {
        return true;
    }
    if (pos < entries.size() && same(entries[pos], true)) {
        return true;
    }
    if (pos == 0 && leaf.image.prev != 0) {
        Level prev = load(leaf.image.prev);
        if (!prev.image.entries.empty() && same(prev.image.entries.back(), true)) {
            return true;
        }
    }
    if (pos == entries.size() && leaf.image.next != 0) {
        Level next = load(leaf.image.next);
        if (!next.image.entries.empty() && same(next.image.entries.front(), true)) {
            return true;
        }
    }
    return false;
}

void IndexUpdater::insert(std::span<const uint8_t> key, RowPointer row, bool allNull) {
    descend(key, row);
    Level& leaf = path_.back();
    auto& entries = leaf.image.entries;
    if (leaf.pos < entries.size() &&
        indexpage::compare(keyOf(entries[leaf.pos], true), rowOf(entries[leaf.pos], true), key,
                           row) == 0) {
        throwCorrupt(Where{&txn_.path(), leaf.page}, "index holds the entry already");
    }
    if (!neighbourHasKey(leaf, leaf.pos, key)) {
        ++uniqueDelta_;
    } else if (index_.unique() && !allNull) {
        throw Error(err::kDuplicate, "the unique index would hold a value twice");
    }
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(leaf.pos),
                   indexpage::makeEntry(key, row, 0, true));
    leaf.dirty = true;
    settle(path_.size() - 1);
}

void IndexUpdater::remove(std::span<const uint8_t> key, RowPointer row) {
    descend(key, row);
    Level& leaf = path_.back();
    auto& entries = leaf.image.entries;
    if (leaf.pos >= entries.size() ||
        indexpage::compare(keyOf(entries[leaf.pos], true), rowOf(entries[leaf.pos], true), key,
                           row) != 0) {
        throwCorrupt(Where{&txn_.path(), leaf.page}, "index has no entry for row " +
                                                         std::to_string(row.page) + ":" +
                                                         std::to_string(row.row));
    }
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(leaf.pos));
    if (!neighbourHasKey(leaf, leaf.pos, key)) {
        --uniqueDelta_;
    }
    leaf.dirty = true;
    size_t level = path_.size() - 1;
    // An emptied page leaves the tree; its parent may empty in turn.
    while (level > 0 && path_[level].image.entries.empty() && path_[level].image.tail == 0) {
        unlinkEmpty(level);
        --level;
    }
    Level& top = path_[level];
    if (level == 0 && !top.image.leaf && top.image.entries.empty()) {
        if (top.image.tail == 0) {
            top.image = indexpage::PageImage{};  // an empty index: one empty leaf
            top.image.owner = owner_;
        } else {
            // A root with one child only takes over the child's contents.
            uint32_t child = top.image.tail;
            Level only = load(child);
            top.image = only.image;
            top.image.prev = 0;
            top.image.next = 0;
            freePage(child);
        }
        top.dirty = true;
    }
    settle(level);
}

// Takes the empty page at LEVEL (not the root) out of the tree: its siblings are linked past
// it, its parent loses its entry (or, for the tail, the entry before it becomes the tail),
// and the page is freed.
void IndexUpdater::unlinkEmpty(size_t level) {
    Level& gone = path_[level];
    if (gone.image.prev != 0) {
        setSibling(gone.image.prev, indexpage::kOffsetNext, gone.image.next);
    }
    if (gone.image.next != 0) {
        setSibling(gone.image.next, indexpage::kOffsetPrev, gone.image.prev);
    }
    Level& parent = path_[level - 1];
    auto& entries = parent.image.entries;
    if (parent.pos < entries.size()) {
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(parent.pos));
    } else if (!entries.empty()) {
        parent.image.tail = childOf(entries.back());
        entries.pop_back();
        parent.pos = entries.size();
    } else {
        parent.image.tail = 0;
    }
    parent.dirty = true;
    freePage(gone.page);
    path_.resize(level);
}

// Writes the changed pages from FROM up to the root: a page that no longer fits splits, and
// each parent's entry for its child is made the child's greatest entry again.
void IndexUpdater::settle(size_t from) {
    for (size_t level = from + 1; level-- > 0;) {
        if (!path_[level].dirty) {
            continue;
        }
        if (fits(path_[level].image)) {
            store(path_[level]);
            if (level > 0) {
                refreshParentEntry(level);
            }
        } else {
            split(level);
        }
    }
}

void IndexUpdater::refreshParentEntry(size_t level) {
    const Level& child = path_[level];
    Level& parent = path_[level - 1];
    if (parent.pos >= parent.image.entries.size() || child.image.entries.empty()) {
        return;  // the tail has no entry
    }
    Bytes entry = parentEntry(child.image.entries.back(), child.image.leaf, child.page);
    if (parent.image.entries[parent.pos] != entry) {
        parent.image.entries[parent.pos] = std::move(entry);
        parent.dirty = true;
    }
}

// Splits the page at LEVEL over as many pages as its entries need (two, unless one entry
// that shares no prefix with the others undid the page's compression), each filled in
// turn. The first part stays on the page (the root's parts all go to new pages); the
// parent gets an entry for each part but the last, and keeps the one it had for the page
// (now the last part's greatest) pointing to the last part.
void IndexUpdater::split(size_t level) {
    Level& node = path_[level];
    const bool leaf = node.image.leaf;
    const auto& entries = node.image.entries;
    auto groups = indexpage::pack(entries, leaf);
    std::vector<indexpage::PageImage> parts(groups.size(), node.image);
    for (size_t g = 0; g < groups.size(); ++g) {
        parts[g].entries.assign(entries.begin() + static_cast<std::ptrdiff_t>(groups[g].first),
                                entries.begin() + static_cast<std::ptrdiff_t>(groups[g].second));
        if (g + 1 < groups.size()) {
            parts[g].tail = 0;  // the tail stays with the last page of the level
        }
    }
    std::vector<uint32_t> pages(groups.size());
    const bool root = level == 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        pages[g] = (g == 0 && !root) ? node.page : newPage();
    }
    const uint32_t after = node.image.next;
    for (size_t g = 0; g < groups.size(); ++g) {
        parts[g].prev = g > 0 ? pages[g - 1] : (root ? 0 : node.image.prev);
        parts[g].next = g + 1 < groups.size() ? pages[g + 1] : (root ? 0 : after);
    }
    if (!root && after != 0) {
        setSibling(after, indexpage::kOffsetPrev, pages.back());
    }
    std::vector<Bytes> up;  // the parent's entries for every part but the last
    for (size_t g = 0; g + 1 < groups.size(); ++g) {
        up.push_back(parentEntry(parts[g].entries.back(), leaf, pages[g]));
    }
    for (size_t g = root ? 0 : 1; g < groups.size(); ++g) {
        indexpage::writePage(parts[g], txn_.overwrite(pages[g]));
    }
    if (root) {
        indexpage::PageImage top;
        top.leaf = false;
        top.owner = owner_;
        top.tail = pages.back();
        top.entries = std::move(up);
        node.image = std::move(top);
        node.dirty = true;  // settled again: many parts may not fit one root
        if (!fits(node.image)) {
            split(0);
        } else {
            store(node);
        }
        return;
    }
    const indexpage::PageImage last = parts.back();
    node.image = std::move(parts.front());
    store(node);
    Level& parent = path_[level - 1];
    auto& above = parent.image.entries;
    if (parent.pos < above.size()) {
        above[parent.pos] = parentEntry(last.entries.back(), leaf, pages.back());
    } else {
        parent.image.tail = pages.back();
    }
    above.insert(above.begin() + static_cast<std::ptrdiff_t>(parent.pos), up.begin(), up.end());
    parent.dirty = true;
}

void IndexUpdater::setSibling(uint32_t page, size_t offset, uint32_t value) {
    auto bytes = txn_.modify(page);
    put32(bytes.data() + offset, value);
}

uint32_t IndexUpdater::newPage() {
    uint32_t page = alloc_.allocate();
    if ((index_.usageMap >> 8) != 0 && (index_.usageMap >> 8) < txn_.pageCount()) {
        UsageMap(txn_, index_.usageMap).set(page, true, &alloc_);
    }
    return page;
}

void IndexUpdater::freePage(uint32_t page) {
    if ((index_.usageMap >> 8) != 0 && (index_.usageMap >> 8) < txn_.pageCount()) {
        UsageMap(txn_, index_.usageMap).set(page, false, &alloc_);
    }
    alloc_.release(page);
}

void IndexUpdater::store(Level& level) {
    indexpage::writePage(level.image, txn_.overwrite(level.page));
    level.dirty = false;
}

}  // namespace jet
