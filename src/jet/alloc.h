// jet/alloc.h — page allocation and keeping usage maps true while pages come and go.
//
// Usage maps are described in usagemap.h. The global usage map is the map in row 0 of
// page 1; a set bit there means the page is free, and a page it does not list is in use
// (pages past the end of the file count as free whatever it says). A table's maps (its
// pages, and its pages with free space) list pages by set bits. An inline map covers a
// window of (row length - 5) x 8 pages from its first page; a page outside the window
// either moves the window (when every listed page still fits) or turns the map into a
// reference map in the same row: (row length - 1) / 4 entries, each the page number of a
// usage-map page (type 0x05, bitmap from byte 4) covering 32,736 pages. The global map's
// window never moves (the pages it would leave would silently turn "in use"); a free page
// outside it turns it into a reference map, as Access stores the global map of a larger
// file, so that pages freed anywhere in the file can be found again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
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
    // Sets or clears PAGE's bit; a page to be listed that the map cannot cover yet makes
    // it grow. ALLOC gives new usage-map pages when a reference map needs one (the global
    // map appends its own, with nullptr). Clearing a page the map does not cover does
    // nothing.
    void set(uint32_t page, bool on, PageAllocator* alloc);
    // Every page listed, ascending.
    std::vector<uint32_t> pages();
    // The last COUNT pages listed (fewer when it lists fewer), descending; only the end of
    // the map is read.
    std::vector<uint32_t> lastListed(size_t count);
    // The first listed page at or after FROM, below LIMIT; 0 if none.
    uint32_t firstFrom(uint32_t from, uint32_t limit);
    // Whether PAGE is one of the usage-map pages this map (stored by reference) is kept on.
    bool isMapPage(uint32_t page);
    // Empties a map nothing will name any more (that of a dropped index or column): the
    // row becomes an empty inline map, and the usage-map pages it was kept on (stored by
    // reference) are released to ALLOC. The pages it listed are the caller's to free.
    void clear(PageAllocator& alloc);
    // Moves the usage-map page FROM of this map to page TO (a page no one uses).
    void moveMapPage(uint32_t from, uint32_t to);

  private:
    struct Row {
        uint8_t* data;
        size_t size;
    };
    Row row(bool forWrite);
    bool inlineCovers(const Row& r, uint32_t page) const;
    // The usage-map page of reference entry E, 0 when there is none: an entry naming a
    // page outside the file or not a usage-map page (Access leaves stray numbers in the
    // global map's unused entries) counts as none.
    uint32_t mapPageOf(const Row& r, size_t e);
    void toReference(PageAllocator* alloc);
    uint32_t newMapPage(PageAllocator* alloc);
    bool global() const { return page_ == 1 && slot_ == 0; }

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
    void reset() {
        searchFrom_ = 3;
        released_.clear();
        freedAny_ = false;
    }
    // Gives the free pages at the end of the file back: the file is cut after its last
    // page in use. Only pages this allocator released go (zeroed, and taken out of every
    // map by whoever released them): a page the file listed free before may still be
    // named by a map of a damaged file, and a map naming a page past the end would make
    // the file unreadable to other readers. A usage-map page of the global map in the
    // way moves to a free page further down first.
    void trimTail();

  private:
    Transaction& txn_;
    UsageMap global_;
    uint32_t searchFrom_ = 3;
    std::unordered_set<uint32_t> released_;
    bool freedAny_ = false;  // a page was released (so the tail may have pages to give back)
};

}  // namespace jet
