// jet/alloc.cpp — usage-map bits in place, and the allocator over the global map.
#include "jet/alloc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "jet/bytes.h"
#include "jet/datapage.h"
#include "jet/error.h"
#include "jet/txn.h"
#include "jet/usagemap.h"

namespace jet {

namespace {

bool bit(const uint8_t* bits, uint32_t n) {
    return (bits[n >> 3] >> (n & 7)) & 1;
}
using PageBytes = std::array<uint8_t, 4096>;

// The first set bit of BITS in [FROM, END), or END; whole zero bytes are passed at once (a
// global map with no free page is mostly zeros).
uint32_t firstSet(const uint8_t* bits, uint32_t from, uint32_t end) {
    uint32_t n = from;
    while (n < end) {
        if ((n & 7) == 0 && end - n >= 8 && bits[n >> 3] == 0) {
            n += 8;
            continue;
        }
        if (bit(bits, n)) {
            return n;
        }
        ++n;
    }
    return end;
}

void setBit(uint8_t* bits, uint32_t n, bool on) {
    auto m = static_cast<uint8_t>(1u << (n & 7));
    bits[n >> 3] = static_cast<uint8_t>(on ? (bits[n >> 3] | m) : (bits[n >> 3] & ~m));
}

}  // namespace

UsageMap::UsageMap(Transaction& txn, uint32_t rowPointer)
    : txn_(txn), page_(rowPointer >> 8), slot_(static_cast<uint16_t>(rowPointer & 0xFF)) {}

UsageMap::Row UsageMap::row(bool forWrite) {
    Where where{&txn_.path(), page_};
    if (page_ == 0 || page_ >= txn_.pageCount()) {
        throwCorrupt(where, "usage map on a page outside the file");
    }
    auto page = txn_.read(page_);
    if (page[0] != kDataPage) {
        throwCorrupt(where, "the page holding a usage map is not a data page");
    }
    RowSlot s = rowSlot(page, slot_, where, true);
    if (s.bytes.size() < 5 || (s.bytes[0] != 0 && s.bytes[0] != 1)) {
        throwCorrupt(where, "usage map row " + std::to_string(slot_) + " is not a usage map");
    }
    auto offset = static_cast<size_t>(s.bytes.data() - page.data());
    size_t size = s.bytes.size();
    if (forWrite) {
        return Row{txn_.modify(page_).data() + offset, size};
    }
    // read-only access; the const is dropped only for the shared Row type.
    return Row{const_cast<uint8_t*>(page.data()) + offset, size};
}

bool UsageMap::inlineCovers(const Row& r, uint32_t page) const {
    uint32_t start = rd32(r.data + 1);
    return page >= start && page - start < (r.size - 5) * 8;
}

bool UsageMap::contains(uint32_t page) {
    Row r = row(false);
    if (r.data[0] == 0) {
        return inlineCovers(r, page) && bit(r.data + 5, page - rd32(r.data + 1));
    }
    size_t entry = page / kPagesPerUsageMapPage;
    if (entry >= (r.size - 1) / 4) {
        return false;
    }
    uint32_t mapPage = mapPageOf(r, entry);
    if (mapPage == 0) {
        return false;
    }
    auto map = txn_.read(mapPage);
    return bit(map.data() + 4, page % kPagesPerUsageMapPage);
}

std::vector<uint32_t> UsageMap::pages() {
    std::vector<uint32_t> out;
    Row r = row(false);
    if (r.data[0] == 0) {
        uint32_t start = rd32(r.data + 1);
        for (uint32_t n = 0; n < (r.size - 5) * 8; ++n) {
            if (bit(r.data + 5, n)) {
                out.push_back(start + n);
            }
        }
        return out;
    }
    std::vector<uint32_t> mapPages;
    for (size_t e = 0; e < (r.size - 1) / 4; ++e) {
        mapPages.push_back(mapPageOf(r, e));
    }
    for (size_t e = 0; e < mapPages.size(); ++e) {
        if (mapPages[e] == 0) {
            continue;
        }
        auto map = txn_.read(mapPages[e]);
        for (uint32_t n = 0; n < kPagesPerUsageMapPage; ++n) {
            if (bit(map.data() + 4, n)) {
                out.push_back(static_cast<uint32_t>(e) * kPagesPerUsageMapPage + n);
            }
        }
    }
    return out;
}

std::vector<uint32_t> UsageMap::lastListed(size_t count) {
    std::vector<uint32_t> out;
    auto fromEnd = [&](const uint8_t* bits, size_t bytes, uint64_t first) {
        for (size_t i = bytes; i-- > 0 && out.size() < count;) {
            for (int k = 7; k >= 0 && bits[i] != 0 && out.size() < count; --k) {
                if (((bits[i] >> k) & 1) != 0) {
                    out.push_back(static_cast<uint32_t>(first + i * 8 + static_cast<size_t>(k)));
                }
            }
        }
    };
    Row r = row(false);
    if (r.data[0] == 0) {
        fromEnd(r.data + 5, r.size - 5, rd32(r.data + 1));
        return out;
    }
    for (size_t e = (r.size - 1) / 4; e-- > 0 && out.size() < count;) {
        if (uint32_t mapPage = mapPageOf(r, e); mapPage != 0) {
            auto map = txn_.read(mapPage);
            fromEnd(map.data() + 4, kPageSize - 4, uint64_t{kPagesPerUsageMapPage} * e);
        }
    }
    return out;
}

uint32_t UsageMap::firstFrom(uint32_t from, uint32_t limit) {
    Row r = row(false);
    if (r.data[0] == 0) {
        uint32_t start = rd32(r.data + 1);
        uint32_t bits = static_cast<uint32_t>((r.size - 5) * 8);
        uint32_t first = std::max(from, start);
        if (first >= limit || first - start >= bits) {
            return 0;
        }
        uint32_t end = std::min(bits, limit - start);
        uint32_t n = firstSet(r.data + 5, first - start, end);
        return n < end ? start + n : 0;
    }
    size_t entries = (r.size - 1) / 4;
    for (uint32_t p = from; p < limit;) {
        size_t e = p / kPagesPerUsageMapPage;
        if (e >= entries) {
            return 0;
        }
        uint32_t mapPage = mapPageOf(r, e);
        uint32_t end =
            std::min<uint32_t>(limit, static_cast<uint32_t>(e + 1) * kPagesPerUsageMapPage);
        if (mapPage != 0) {
            auto map = txn_.read(mapPage);
            uint32_t base = static_cast<uint32_t>(e) * kPagesPerUsageMapPage;
            uint32_t n = firstSet(map.data() + 4, p - base, end - base);
            if (n < end - base) {
                return base + n;
            }
        }
        p = end;
    }
    return 0;
}

uint32_t UsageMap::mapPageOf(const Row& r, size_t e) {
    uint32_t n = rd32(r.data + 1 + 4 * e);
    if (n < 3 || n >= txn_.pageCount() || txn_.read(n)[0] != kUsageMapPage) {
        return 0;
    }
    return n;
}

bool UsageMap::isMapPage(uint32_t page) {
    Row r = row(false);
    if (r.data[0] != 1) {
        return false;
    }
    for (size_t e = 0; e < (r.size - 1) / 4; ++e) {
        if (mapPageOf(r, e) == page) {
            return true;
        }
    }
    return false;
}

void UsageMap::clear(PageAllocator& alloc) {
    std::vector<uint32_t> mapPages;
    if (Row r = row(false); r.data[0] == 1) {
        for (size_t e = 0; e < (r.size - 1) / 4; ++e) {
            if (uint32_t p = mapPageOf(r, e); p != 0) {
                mapPages.push_back(p);
            }
        }
    }
    Row w = row(true);
    std::memset(w.data, 0, w.size);
    // (Released after the row is written: releasing edits the global map, whose page may
    // be the one holding this row.)
    for (uint32_t p : mapPages) {
        alloc.release(p);
    }
}

void UsageMap::moveMapPage(uint32_t from, uint32_t to) {
    PageBytes copy{};
    auto source = txn_.read(from);
    std::copy(source.begin(), source.end(), copy.begin());
    auto target = txn_.modify(to);
    std::copy(copy.begin(), copy.end(), target.begin());
    Row r = row(false);
    for (size_t e = 0; e < (r.size - 1) / 4; ++e) {
        if (rd32(r.data + 1 + 4 * e) == from) {
            Row w = row(true);
            put32(w.data + 1 + 4 * e, to);
        }
    }
    auto old = txn_.modify(from);
    std::fill(old.begin(), old.end(), 0);
}

uint32_t UsageMap::newMapPage(PageAllocator* alloc) {
    uint32_t n = alloc != nullptr ? alloc->allocate() : txn_.append();
    auto page = txn_.modify(n);
    std::fill(page.begin(), page.end(), 0);
    page[0] = kUsageMapPage;
    page[1] = 0x01;
    return n;
}

void UsageMap::toReference(PageAllocator* alloc) {
    std::vector<uint32_t> listed = pages();
    // Map pages are made before the row is rewritten: making one may change the page
    // that holds this row (the allocator edits the global map).
    size_t entries = (row(false).size - 1) / 4;
    std::vector<uint32_t> mapPages(entries, 0);
    for (uint32_t p : listed) {
        size_t e = p / kPagesPerUsageMapPage;
        if (e >= entries) {
            throw Error(err::kTooLarge,
                        txn_.path() + ": a usage map cannot list page " + std::to_string(p));
        }
        if (mapPages[e] == 0) {
            mapPages[e] = newMapPage(alloc);
        }
        auto map = txn_.modify(mapPages[e]);
        setBit(map.data() + 4, p % kPagesPerUsageMapPage, true);
    }
    Row r = row(true);
    std::memset(r.data, 0, r.size);
    r.data[0] = 1;
    for (size_t e = 0; e < entries; ++e) {
        put32(r.data + 1 + 4 * e, mapPages[e]);
    }
    if (global()) {
        // The global map's own pages were appended, perhaps where the inline map said
        // "free" (it may mark the pages past the end so).
        for (uint32_t p : mapPages) {
            if (p != 0) {
                set(p, false, nullptr);
            }
        }
    }
}

void UsageMap::set(uint32_t page, bool on, PageAllocator* alloc) {
    Row r = row(false);
    if (r.data[0] == 0) {
        if (inlineCovers(r, page)) {
            Row w = row(true);
            setBit(w.data + 5, page - rd32(w.data + 1), on);
            return;
        }
        if (!on) {
            return;  // not listed, and nothing to list
        }
        std::vector<uint32_t> listed = pages();
        listed.push_back(page);
        auto [lo, hi] = std::minmax_element(listed.begin(), listed.end());
        uint32_t bits = static_cast<uint32_t>((r.size - 5) * 8);
        if (!global() && *hi - *lo < bits) {
            // Move the window so that it starts at the lowest listed page.
            uint32_t start = *lo;
            Row w = row(true);
            std::memset(w.data + 5, 0, w.size - 5);
            put32(w.data + 1, start);
            for (uint32_t p : listed) {
                setBit(w.data + 5, p - start, true);
            }
            return;
        }
        toReference(global() ? nullptr : alloc);
        r = row(false);
    }
    size_t entries = (r.size - 1) / 4;
    size_t e = page / kPagesPerUsageMapPage;
    if (e >= entries) {
        if (!on || global()) {
            return;  // the global map: past what it can list, a page just stays "in use"
        }
        throw Error(err::kTooLarge,
                    txn_.path() + ": a usage map cannot list page " + std::to_string(page));
    }
    uint32_t mapPage = mapPageOf(r, e);
    uint32_t appended = 0;
    if (mapPage == 0) {
        if (!on) {
            return;
        }
        mapPage = newMapPage(global() ? nullptr : alloc);
        if (global()) {
            appended = mapPage;
        }
        Row w = row(true);
        put32(w.data + 1 + 4 * e, mapPage);
    }
    auto map = txn_.modify(mapPage);
    setBit(map.data() + 4, page % kPagesPerUsageMapPage, on);
    if (appended != 0) {
        set(appended, false, nullptr);
    }
}

PageAllocator::PageAllocator(Transaction& txn) : txn_(txn), global_(txn, kGlobalUsageMapRow) {}

uint32_t PageAllocator::appendPage() {
    uint32_t n = txn_.append();
    // Pages past the old end read as free in the global map; this one no longer is.
    global_.set(n, false, nullptr);
    return n;
}

uint32_t PageAllocator::allocate() {
    uint32_t p = global_.firstFrom(searchFrom_, txn_.pageCount());
    if (p >= 3) {
        global_.set(p, false, nullptr);
        released_.erase(p);
        searchFrom_ = p + 1;
        auto page = txn_.overwrite(p);  // a free page's old bytes do not matter
        std::fill(page.begin(), page.end(), 0);
        return p;
    }
    searchFrom_ = txn_.pageCount() + 1;
    return appendPage();
}

void PageAllocator::release(uint32_t page) {
    auto bytes = txn_.overwrite(page);
    std::fill(bytes.begin(), bytes.end(), 0);
    global_.set(page, true, nullptr);
    released_.insert(page);
    freedAny_ = true;
    searchFrom_ = std::min(searchFrom_, page);
}

void PageAllocator::trimTail() {
    if (!freedAny_) {
        return;  // nothing was freed, and no map page of the global map was made for it
    }
    uint32_t end = txn_.pageCount();
    while (end > 3) {
        uint32_t last = end - 1;
        if (released_.count(last) != 0 && global_.contains(last)) {
            auto bytes = txn_.read(last);
            if (std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; })) {
                break;
            }
            --end;
            continue;
        }
        if (global_.isMapPage(last)) {
            // Made when pages were freed, it was appended after them.
            uint32_t to = global_.firstFrom(3, last);
            if (to < 3) {
                break;
            }
            global_.set(to, false, nullptr);
            released_.erase(to);
            global_.moveMapPage(last, to);
            --end;
            continue;
        }
        break;
    }
    if (end < txn_.pageCount()) {
        for (uint32_t p = end; p < txn_.pageCount(); ++p) {
            released_.erase(p);
        }
        txn_.truncate(end);
        searchFrom_ = std::min(searchFrom_, end);
    }
}

}  // namespace jet
