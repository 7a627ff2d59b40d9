// jet/index.cpp — Jet 4 index pages and the index cursor.
//
// An index is a B-tree of 4096-byte pages. Header (little-endian, like the rest of the
// file):
//   0  1  page type: 0x03 intermediate, 0x04 leaf      1  1  always 0x01
//   2  2  free space                                    4  4  page of the owning table's
//                                                              definition
//   12 4  previous page on the same level (0 = first)   16 4  next page (0 = last)
//   20 4  intermediate pages: the "tail" child, holding the entries above the last
//         entry's key; 0 when there is none
//   24 2  length of the prefix that all entries on the page share
//   27 453 entry mask: bit n (byte n / 8, bit n % 8) set means an entry ends n bytes into
//         the entry area
//   480   the entry area, entries back to back. The first entry is stored in full; the
//         others without the shared prefix.
// An entry (big-endian, unlike the header) is the sort key, then the row it stands for
// as a 3-byte data page number and a 1-byte row number; on an intermediate page, then a
// 4-byte child page. An intermediate entry carries the greatest entry (key and row) of
// its child's subtree, so a search takes the first child whose entry is >= the key,
// and the tail child when there is none. Entries on a page rise strictly, by key bytes
// and then by row.
#include "jet/index.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "jet/database.h"
#include "jet/error.h"
#include "jet/tabledef.h"

namespace jet {

namespace indexpage {

namespace {

uint32_t be24(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
}
uint32_t be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | be24(p + 1);
}
// Index page fields hold sizes and offsets below 4096.
void put16(uint8_t* p, size_t v) {
    jet::put16(p, static_cast<uint16_t>(v));
}

size_t commonPrefix(const std::vector<Bytes>& entries, bool leaf) {
    if (entries.empty()) {
        return 0;
    }
    const size_t trailer = leaf ? kLeafTrailer : kNodeTrailer;
    const Bytes& first = entries.front();
    size_t prefix = first.size() > trailer ? first.size() - trailer : 0;
    for (const Bytes& e : entries) {
        const size_t keyLen = e.size() > trailer ? e.size() - trailer : 0;
        prefix = std::min(prefix, keyLen);
        const auto diff =
            std::mismatch(first.begin(), first.begin() + static_cast<long>(prefix), e.begin());
        prefix = static_cast<size_t>(diff.first - first.begin());
    }
    return prefix;
}

}  // namespace

std::strong_ordering compareKeys(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    const size_t n = std::min(a.size(), b.size());
    if (n > 0) {
        const int c = std::memcmp(a.data(), b.data(), n);
        if (c != 0) {
            return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
        }
    }
    return a.size() <=> b.size();
}

std::strong_ordering compare(std::span<const uint8_t> keyA, RowPointer rowA,
                             std::span<const uint8_t> keyB, RowPointer rowB) {
    if (const auto c = compareKeys(keyA, keyB); c != 0) {
        return c;
    }
    if (const auto c = rowA.page <=> rowB.page; c != 0) {
        return c;
    }
    return rowA.row <=> rowB.row;
}

void Page::load(std::span<const uint8_t> bytes, uint32_t number, const std::string& file) {
    const Where where{&file, number};
    if (bytes.size() != kPageSize) {
        throwCorrupt(where, "index page has " + std::to_string(bytes.size()) + " bytes");
    }
    const uint8_t type = bytes[0];
    if (type != kIntermediate && type != kLeaf) {
        throwCorrupt(where, "not an index page (page type " + std::to_string(type) + ")");
    }
    number_ = number;
    leaf_ = type == kLeaf;
    owner_ = rd32(&bytes[kOffsetOwner]);
    prev_ = rd32(&bytes[kOffsetPrev]);
    next_ = rd32(&bytes[kOffsetNext]);
    tail_ = rd32(&bytes[kOffsetTail]);
    prefix_ = rd16(&bytes[kOffsetPrefix]);
    bytes_.clear();
    ends_.clear();

    const size_t trailer = leaf_ ? kLeafTrailer : kNodeTrailer;
    const uint8_t* area = &bytes[kOffsetEntries];
    size_t lastEnd = 0;
    for (size_t i = 0; i < kMaskSize; ++i) {
        unsigned m = bytes[kOffsetMask + i];
        while (m != 0) {
            const size_t end = i * 8 + static_cast<size_t>(std::countr_zero(m));
            m &= m - 1;
            if (end > kEntryArea) {
                throwCorrupt(where, "index entry mask points past the end of the page");
            }
            if (end == lastEnd) {
                throwCorrupt(where, "index entry of no bytes");
            }
            const size_t stored = end - lastEnd;
            if (ends_.empty()) {
                if (prefix_ > stored) {
                    throwCorrupt(where, "index prefix is longer than the first entry");
                }
            } else {
                // The shared prefix is the start of the first entry.
                const size_t at = bytes_.size();
                bytes_.resize(at + prefix_);
                std::memcpy(bytes_.data() + at, bytes_.data(), prefix_);
            }
            bytes_.insert(bytes_.end(), area + lastEnd, area + end);
            const size_t full = bytes_.size() - (ends_.empty() ? 0 : ends_.back());
            if (full <= trailer) {
                throwCorrupt(where, "index entry too short for its row pointer");
            }
            ends_.push_back(static_cast<uint32_t>(bytes_.size()));
            lastEnd = end;
        }
    }
    if (ends_.empty()) {
        prefix_ = 0;
    }
}

Entry Page::entry(size_t i) const {
    const size_t start = i == 0 ? 0 : ends_[i - 1];
    const size_t end = ends_[i];
    const size_t trailer = leaf_ ? kLeafTrailer : kNodeTrailer;
    const uint8_t* t = bytes_.data() + end - trailer;
    Entry e;
    e.key = std::span<const uint8_t>(bytes_.data() + start, end - trailer - start);
    e.row.page = be24(t);
    e.row.row = t[3];
    if (!leaf_) {
        e.child = be32(t + 4);
    }
    return e;
}

size_t storedSize(const std::vector<Bytes>& entries, bool leaf) {
    const size_t prefix = commonPrefix(entries, leaf);
    size_t total = entries.empty() ? 0 : prefix;
    for (const Bytes& e : entries) {
        total += e.size() - prefix;
    }
    return total;
}

void writePage(const PageImage& image, std::span<uint8_t> out) {
    if (out.size() != kPageSize) {
        throw Error(err::kInvalidArgument, "an index page is written into 4096 bytes");
    }
    const size_t trailer = image.leaf ? kLeafTrailer : kNodeTrailer;
    for (const Bytes& e : image.entries) {
        if (e.size() <= trailer) {
            throw Error(err::kInvalidArgument, "index entry too short for its row pointer");
        }
    }
    const size_t used = storedSize(image.entries, image.leaf);
    if (used > kEntryArea) {
        throw Error(err::kInvalidArgument, "index entries do not fit on one page");
    }
    const size_t prefix = commonPrefix(image.entries, image.leaf);
    std::fill(out.begin(), out.end(), uint8_t{0});
    out[0] = image.leaf ? kLeaf : kIntermediate;
    out[1] = 0x01;
    put16(&out[kOffsetFreeSpace], kEntryArea - used);
    put32(&out[kOffsetOwner], image.owner);
    put32(&out[kOffsetPrev], image.prev);
    put32(&out[kOffsetNext], image.next);
    put32(&out[kOffsetTail], image.tail);
    put16(&out[kOffsetPrefix], prefix);
    size_t pos = 0;
    for (size_t i = 0; i < image.entries.size(); ++i) {
        const Bytes& e = image.entries[i];
        const size_t skip = i == 0 ? 0 : prefix;
        std::memcpy(&out[kOffsetEntries + pos], e.data() + skip, e.size() - skip);
        pos += e.size() - skip;
        out[kOffsetMask + pos / 8] =
            static_cast<uint8_t>(out[kOffsetMask + pos / 8] | (1u << (pos % 8)));
    }
}

std::vector<std::pair<size_t, size_t>> pack(const std::vector<Bytes>& entries, bool leaf) {
    const size_t trailer = leaf ? kLeafTrailer : kNodeTrailer;
    std::vector<std::pair<size_t, size_t>> groups;
    size_t begin = 0;
    while (begin < entries.size()) {
        size_t sum = 0;
        size_t prefix = 0;
        size_t end = begin;
        while (end < entries.size()) {
            const Bytes& e = entries[end];
            size_t newPrefix = prefix;
            if (end == begin) {
                newPrefix = e.size() - trailer;
            } else {
                const Bytes& first = entries[begin];
                size_t limit = std::min({newPrefix, e.size() - trailer, first.size() - trailer});
                size_t k = 0;
                while (k < limit && first[k] == e[k]) {
                    ++k;
                }
                newPrefix = k;
            }
            size_t count = end - begin + 1;
            size_t stored = sum + e.size() - (count - 1) * newPrefix;
            if (stored > kEntryArea && end > begin) {
                break;
            }
            sum += e.size();
            prefix = newPrefix;
            ++end;
        }
        groups.emplace_back(begin, end);
        begin = end;
    }
    return groups;
}

Bytes makeEntry(std::span<const uint8_t> key, RowPointer row, uint32_t child, bool leaf) {
    Bytes e(key.begin(), key.end());
    e.push_back(static_cast<uint8_t>(row.page >> 16));
    e.push_back(static_cast<uint8_t>(row.page >> 8));
    e.push_back(static_cast<uint8_t>(row.page));
    e.push_back(row.row);
    if (!leaf) {
        for (int i = 3; i >= 0; --i) {
            e.push_back(static_cast<uint8_t>(child >> (8 * i)));
        }
    }
    return e;
}

}  // namespace indexpage

namespace {
// More levels than any index of a 2 GB file can have; a deeper walk is a damaged tree.
constexpr size_t kMaxDepth = 32;
}  // namespace

IndexCursor::IndexCursor(PageFetch fetch, uint32_t pageCount, uint32_t root, std::string file)
    : fetch_(std::move(fetch)), pageCount_(pageCount), root_(root), file_(std::move(file)) {
    reset();
}

IndexCursor::IndexCursor(const Database& db, const RealIndexDef& index)
    : IndexCursor([&db](uint32_t n) { return db.page(n); }, db.pageCount(), index.firstPage,
                  db.path()) {}

void IndexCursor::corrupt(uint32_t page, const std::string& what) const {
    throwCorrupt(Where{&file_, page}, what);
}

indexpage::Page& IndexCursor::push(uint32_t pageNumber, uint32_t parent) {
    if (pageNumber == 0 || pageNumber >= pageCount_) {
        corrupt(parent,
                "index refers to page " + std::to_string(pageNumber) + ", outside the file");
    }
    if (seen_[pageNumber]) {
        corrupt(parent, "index refers again to page " + std::to_string(pageNumber) +
                            " (a loop in the index)");
    }
    if (depth_ >= kMaxDepth) {
        corrupt(parent, "index tree is deeper than any valid index");
    }
    seen_[pageNumber] = true;
    if (levels_.size() <= depth_) {
        levels_.emplace_back();
    }
    Level& level = levels_[depth_];
    level.page.load(fetch_(pageNumber), pageNumber, file_);
    level.pos = 0;
    if (depth_ > 0 && level.page.owner() != levels_[0].page.owner()) {
        corrupt(pageNumber, "index page belongs to another table");
    }
    ++depth_;
    return level.page;
}

void IndexCursor::reset() {
    seen_.assign(pageCount_, false);
    depth_ = 0;
    lastLeaf_ = 0;
    fromStart_ = true;
    started_ = false;
    atEnd_ = false;
    haveEntry_ = false;
    descend(root_, nullptr, 0);
}

void IndexCursor::seek(std::span<const uint8_t> key) {
    seen_.assign(pageCount_, false);
    depth_ = 0;
    lastLeaf_ = 0;
    fromStart_ = false;
    started_ = false;
    atEnd_ = false;
    haveEntry_ = false;
    descend(root_, &key, 0);
}

// Goes down from PAGE_NUMBER to a leaf: the leftmost one, or with KEY the one where the
// first entry >= KEY would be. Stops early at an intermediate page whose entries are all
// below KEY and that has no tail; settle() then moves on.
void IndexCursor::descend(uint32_t pageNumber, const std::span<const uint8_t>* key,
                          uint32_t parent) {
    for (;;) {
        indexpage::Page& page = push(pageNumber, parent);
        Level& level = levels_[depth_ - 1];
        size_t pos = 0;
        if (key != nullptr) {
            while (pos < page.size() && indexpage::compareKeys(page.entry(pos).key, *key) < 0) {
                ++pos;
            }
        }
        level.pos = pos;
        if (page.leaf()) {
            enterLeaf(page);
            return;
        }
        if (pos < page.size()) {
            pageNumber = page.entry(pos).child;
        } else if (page.tail() != 0) {
            pageNumber = page.tail();
        } else if (page.size() == 0) {
            corrupt(page.number(), "intermediate index page without children");
        } else {
            return;
        }
        parent = page.number();
    }
}

void IndexCursor::enterLeaf(const indexpage::Page& leaf) {
    if (lastLeaf_ != 0) {
        if (lastLeafNext_ != leaf.number() || leaf.prev() != lastLeaf_) {
            corrupt(leaf.number(), "index leaf links disagree with the tree, which puts leaf " +
                                       std::to_string(leaf.number()) + " after leaf " +
                                       std::to_string(lastLeaf_) + " (links: next " +
                                       std::to_string(lastLeafNext_) + ", previous " +
                                       std::to_string(leaf.prev()) + ")");
        }
    } else if (fromStart_ && leaf.prev() != 0) {
        corrupt(leaf.number(), "first index leaf names a previous leaf");
    }
    lastLeaf_ = leaf.number();
    lastLeafNext_ = leaf.next();
}

// Moves up and down the tree until the top level is a leaf with an entry at its position,
// or the walk is over.
bool IndexCursor::settle() {
    for (;;) {
        if (depth_ == 0) {
            if (lastLeaf_ != 0 && lastLeafNext_ != 0) {
                corrupt(lastLeaf_, "last index leaf names a next leaf");
            }
            return false;
        }
        Level& top = levels_[depth_ - 1];
        const indexpage::Page& page = top.page;
        if (page.leaf()) {
            if (top.pos < page.size()) {
                return true;
            }
            --depth_;
            continue;
        }
        // An intermediate page whose child at pos is done: on to the next child.
        ++top.pos;
        if (top.pos < page.size()) {
            descend(page.entry(top.pos).child, nullptr, page.number());
        } else if (top.pos == page.size() && page.tail() != 0) {
            descend(page.tail(), nullptr, page.number());
        } else {
            --depth_;
        }
    }
}

bool IndexCursor::next() {
    if (atEnd_) {
        return false;
    }
    if (started_) {
        ++levels_[depth_ - 1].pos;
    }
    started_ = true;
    if (!settle()) {
        atEnd_ = true;
        return false;
    }
    const Level& leaf = levels_[depth_ - 1];
    const indexpage::Entry e = leaf.page.entry(leaf.pos);
    if (haveEntry_ && indexpage::compare(e.key, e.row, key_, row_) <= 0) {
        corrupt(leaf.page.number(), "index entries out of order");
    }
    key_.assign(e.key.begin(), e.key.end());
    row_ = e.row;
    haveEntry_ = true;
    return true;
}

uint32_t IndexCursor::leafPage() const {
    return depth_ > 0 ? levels_[depth_ - 1].page.number() : 0;
}

}  // namespace jet
