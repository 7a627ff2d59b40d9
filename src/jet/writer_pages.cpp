// jet/writer_pages.cpp — laying out rows on data pages (see writer_pages.h).
#include "jet/writer_pages.h"

#include <algorithm>

#include "jet/alloc.h"
#include "jet/txn.h"

namespace jet {

namespace {

constexpr uint32_t kInlineMapSize = 69;
}  // namespace

void initDataPage(std::span<uint8_t> page, uint32_t owner, bool longValues) {
    std::fill(page.begin(), page.end(), 0);
    page[0] = kDataPage;
    page[1] = 0x01;
    put16(page.data() + 2, static_cast<uint16_t>(kPageSize - kDataPageHeader));
    if (longValues) {
        page[4] = 'L';
        page[5] = 'V';
        page[6] = 'A';
        page[7] = 'L';
    } else {
        put32(page.data() + 4, owner);
    }
}

int appendRow(std::span<uint8_t> page, const uint8_t* data, size_t size, uint16_t flags) {
    uint16_t count = rd16(page.data() + 12);
    if (count >= kMaxRowsPerPage) {
        return -1;
    }
    size_t lowest = kPageSize;
    if (count > 0) {
        lowest = rd16(page.data() + kDataPageHeader + 2 * (count - 1)) & kRowOffsetMask;
    }
    size_t tableEnd = kDataPageHeader + 2 * (static_cast<size_t>(count) + 1);
    if (lowest < tableEnd || lowest - tableEnd < size) {
        return -1;
    }
    size_t start = lowest - size;
    std::copy(data, data + size, page.begin() + static_cast<std::ptrdiff_t>(start));
    put16(page.data() + kDataPageHeader + 2 * count, static_cast<uint16_t>(start | flags));
    put16(page.data() + 12, static_cast<uint16_t>(count + 1));
    put16(page.data() + 2, static_cast<uint16_t>(start - tableEnd));
    return count;
}

std::vector<uint32_t> newMapPage(Transaction& txn, PageAllocator& alloc, size_t count) {
    uint32_t p = alloc.allocate();
    auto page = txn.modify(p);
    initDataPage(page, 0, false);
    Bytes row(kInlineMapSize, 0);
    std::vector<uint32_t> out;
    for (size_t i = 0; i < count; ++i) {
        int r = appendRow(page, row.data(), row.size(), 0);
        out.push_back(p << 8 | static_cast<uint32_t>(r));
    }
    return out;
}

}  // namespace jet
