// jet/alloc.h — page allocation and keeping usage maps true while pages come and go.
//
// Usage maps are described in usagemap.h. The global usage map is the map in row 0 of
// page 1; a set bit there means the page is free (pages past the end of the file read as
// free too). A table's maps (its pages, and its pages with free space) list pages by set
// bits. An inline map covers a window of (row length - 5) × 8 pages from its first page;
// a page outside the window either moves the window (when every listed page still fits)
// or turns the map into a reference map in the same row: (row length - 1) / 4 entries,
// each the page number of a usage-map page (type 0x05, bitmap from byte 4) covering
// 32,736 pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jet {

class Transaction;

inline constexpr uint32_t kGlobalUsageMapRow = (1u << 8) | 0u;  // page 1, row 0
inline constexpr uint32_t kPagesPerUsageMapPage = (4096 - 4) * 8;

class PageAllocator;

// Edits the usage map whose row is at ROW_POINTER.
class UsageMap {
  public:
    UsageMap(Transaction& txn, uint32_t rowPointer);

    bool contains(uint32_t page);
    // Sets or clears PAGE's bit. ALLOC gives new usage-map pages when a reference map
    // needs one (nullptr: such a page is appended). With STRICT false, a page the map
    // cannot cover is left out (right for the global map, where "not listed" only means
    // "not known to be free"); with STRICT true the map grows to cover it.
    void set(uint32_t page, bool on, PageAllocator* alloc, bool strict = true);
    // Every page listed, ascending.
    std::vector<uint32_t> pages();
    // The first listed page at or after FROM, below LIMIT; 0 if none.
    uint32_t firstFrom(uint32_t from, uint32_t limit);

  private:
    struct Row {
        uint8_t* data;
        size_t size;
    };
    Row row(bool forWrite);
    bool inlineCovers(const Row& r, uint32_t page) const;
    void toReference(PageAllocator* alloc);
    uint32_t newMapPage(PageAllocator* alloc);

    Transaction& txn_;
    uint32_t page_;
    uint16_t slot_;
};

// Hands out pages: free pages listed by the global usage map first, else new pages at
// the end of the file. Every page handed out is zeroed and no longer listed as free.
class PageAllocator {
  public:
    explicit PageAllocator(Transaction& txn);
    uint32_t allocate();
    // PAGE no longer used: zeroed and listed free in the global map.
    void release(uint32_t page);
    // Appends a page without looking for free ones (usage-map pages of the global map).
    uint32_t appendPage();
    // Forgets what it learnt of the free pages (after a statement was undone).
    void reset() { searchFrom_ = 3; }

  private:
    Transaction& txn_;
    UsageMap global_;
    uint32_t searchFrom_ = 3;
};

}  // namespace jet
