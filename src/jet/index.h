// jet/index.h — Jet 4 index B-trees: the page format (reading and writing one page) and a
// cursor that walks an index in key order or seeks a key. Keys are compared byte-wise
// (see sortkey.h for how they are made); the format is described in index.cpp.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "jet/bytes.h"
#include "jet/value.h"

namespace jet {

class Database;
struct RealIndexDef;

// Returns the 4096 bytes of a page; throws jet::Error for a page it cannot give.
using PageFetch = std::function<std::span<const uint8_t>(uint32_t pageNumber)>;

namespace indexpage {

inline constexpr size_t kPageSize = 4096;
inline constexpr uint8_t kIntermediate = 0x03;
inline constexpr uint8_t kLeaf = 0x04;

inline constexpr size_t kOffsetFreeSpace = 2;
inline constexpr size_t kOffsetOwner = 4;
inline constexpr size_t kOffsetPrev = 12;
inline constexpr size_t kOffsetNext = 16;
inline constexpr size_t kOffsetTail = 20;
inline constexpr size_t kOffsetPrefix = 24;
inline constexpr size_t kOffsetMask = 27;
inline constexpr size_t kMaskSize = 453;
inline constexpr size_t kOffsetEntries = kOffsetMask + kMaskSize;  // 480
inline constexpr size_t kEntryArea = kPageSize - kOffsetEntries;   // 3616

// Bytes after the key in an entry: the row pointer (3-byte page, 1-byte row), and on
// intermediate pages the 4-byte child page.
inline constexpr size_t kLeafTrailer = 4;
inline constexpr size_t kNodeTrailer = 8;

// One entry, its key rebuilt in full.
struct Entry {
    std::span<const uint8_t> key;
    RowPointer row;
    uint32_t child = 0;  // intermediate pages only
};

// Orders entries as an index does: by key bytes (unsigned, a prefix first), then by row.
std::strong_ordering compare(std::span<const uint8_t> keyA, RowPointer rowA,
                             std::span<const uint8_t> keyB, RowPointer rowB);
std::strong_ordering compareKeys(std::span<const uint8_t> a, std::span<const uint8_t> b);

// One index page read from its bytes. Reusable: load() keeps the buffers.
class Page {
  public:
    // Parses BYTES, the page numbered NUMBER of FILE (both for error descriptions).
    // Throws kCorrupt for anything the format does not allow.
    void load(std::span<const uint8_t> bytes, uint32_t number, const std::string& file);

    uint32_t number() const { return number_; }
    bool leaf() const { return leaf_; }
    uint32_t owner() const { return owner_; }  // the table definition's page
    uint32_t prev() const { return prev_; }    // leaf pages: the previous leaf, 0 = none
    uint32_t next() const { return next_; }    // leaf pages: the next leaf, 0 = none
    uint32_t tail() const { return tail_; }    // intermediate: the last child, 0 = none
    size_t prefixLength() const { return prefix_; }
    size_t size() const { return ends_.size(); }
    Entry entry(size_t i) const;

  private:
    uint32_t number_ = 0;
    bool leaf_ = true;
    uint32_t owner_ = 0, prev_ = 0, next_ = 0, tail_ = 0;
    size_t prefix_ = 0;
    Bytes bytes_;                 // the entries, each in full, one after another
    std::vector<uint32_t> ends_;  // end of each entry in bytes_
};

// What writePage lays out. Entries are given in full (key and trailer) and in order.
struct PageImage {
    bool leaf = true;
    uint32_t owner = 0, prev = 0, next = 0, tail = 0;
    std::vector<Bytes> entries;
};

// Bytes ENTRIES take on a page once their common prefix is stored only once; they fit on
// a page when that is at most kEntryArea.
size_t storedSize(const std::vector<Bytes>& entries, bool leaf);

// Lays out IMAGE as a 4096-byte page into OUT. Throws kInvalidArgument when the entries
// do not fit or are too short to be entries.
void writePage(const PageImage& image, std::span<uint8_t> out);

// Packs ENTRIES (full entries, in order) into pages, filling each in turn: the [begin, end)
// ranges of entries that fit one page each (their shared prefix stored once).
std::vector<std::pair<size_t, size_t>> pack(const std::vector<Bytes>& entries, bool leaf);

// Builds a full entry from its parts.
Bytes makeEntry(std::span<const uint8_t> key, RowPointer row, uint32_t child, bool leaf);

}  // namespace indexpage

// Walks one index. Every page number is checked against the file, every page is read at
// most once per walk (a loop in the tree is a kCorrupt error, not a hang), entries must
// rise strictly, and neighbouring leaves must name each other as previous and next.
class IndexCursor {
  public:
    // FILE names the database in error descriptions; ROOT is the index's first page. Like
    // reset() and seek(), construction goes down to a leaf and so may throw kCorrupt.
    IndexCursor(PageFetch fetch, uint32_t pageCount, uint32_t root, std::string file);
    // Reads the pages of DB, which must outlive the cursor.
    IndexCursor(const Database& db, const RealIndexDef& index);

    // Places the cursor before the first entry.
    void reset();
    // Places the cursor before the first entry whose key is >= KEY (row ignored), found
    // by descending from the root.
    void seek(std::span<const uint8_t> key);
    // Moves to the next entry; false at the end.
    bool next();

    std::span<const uint8_t> key() const { return key_; }
    RowPointer row() const { return row_; }
    // The leaf page holding the current entry.
    uint32_t leafPage() const;

  private:
    struct Level {
        indexpage::Page page;
        size_t pos = 0;  // intermediate: child being walked (size() = the tail)
    };

    indexpage::Page& push(uint32_t pageNumber, uint32_t parent);
    void descend(uint32_t pageNumber, const std::span<const uint8_t>* key, uint32_t parent);
    bool settle();
    void enterLeaf(const indexpage::Page& leaf);
    [[noreturn]] void corrupt(uint32_t page, const std::string& what) const;

    PageFetch fetch_;
    uint32_t pageCount_;
    uint32_t root_;
    std::string file_;

    std::vector<Level> levels_;
    size_t depth_ = 0;  // levels_ in use
    std::vector<bool> seen_;
    uint32_t lastLeaf_ = 0;      // the leaf walked last, 0 = none yet
    uint32_t lastLeafNext_ = 0;  // the next leaf it names
    bool fromStart_ = true;
    bool started_ = false;
    bool atEnd_ = false;
    Bytes key_;
    RowPointer row_;
    bool haveEntry_ = false;
};

}  // namespace jet
