// jet/usagemap.cpp — decoding inline and reference usage maps.
#include "jet/usagemap.h"

#include <string>
#include <unordered_set>

#include "jet/bytes.h"
#include "jet/datapage.h"
#include "jet/pagefile.h"

namespace jet {

namespace {

constexpr uint32_t kPagesPerMapPage = (kPageSize - 4) * 8;

void addBits(std::vector<uint32_t>& pages, const uint8_t* bits, size_t length, uint64_t first,
             uint32_t pageCount, bool pastEndAllowed, const Where& where) {
    for (size_t i = 0; i < length; ++i) {
        uint8_t b = bits[i];
        while (b != 0) {
            int bit = __builtin_ctz(b);
            b = static_cast<uint8_t>(b & (b - 1));
            uint64_t page = first + i * 8 + static_cast<uint64_t>(bit);
            // A page past the end of the file means the file was cut short.
            if (page >= pageCount) {
                if (pastEndAllowed) {
                    return;  // bits rise with the page number: the rest are past the end too
                }
                throwCorrupt(where, "usage map lists page " + std::to_string(page) +
                                        " past the end of the file");
            }
            pages.push_back(static_cast<uint32_t>(page));
        }
    }
}

}  // namespace

std::vector<uint32_t> readUsageMap(const PageFile& file, uint32_t rowPointer, uint32_t fromPage) {
    return readUsageMapLayout(file, rowPointer, fromPage).pages;
}

UsageMapLayout readUsageMapLayout(const PageFile& file, uint32_t rowPointer, uint32_t fromPage,
                                  bool pastEndAllowed) {
    RowPointer ptr = RowPointer::decode(rowPointer);
    Where from{&file.name(), fromPage};
    if (ptr.page == 0 || ptr.page >= file.pageCount()) {
        throwCorrupt(from, "usage map points to page " + std::to_string(ptr.page) +
                               ", which is not in the file");
    }
    Where where{&file.name(), ptr.page};
    auto page = file.page(ptr.page);
    if (page[0] != kDataPage) {
        throwCorrupt(where, "expected the data page holding a usage map, found page type " +
                                std::to_string(page[0]));
    }
    RowSlot slot = rowSlot(page, ptr.row, where);
    if (slot.deleted() || slot.bytes.empty()) {
        throwCorrupt(where, "usage map row " + std::to_string(ptr.row) + " is missing");
    }
    auto row = slot.bytes;
    UsageMapLayout layout;
    layout.rowPage = ptr.page;
    std::vector<uint32_t>& pages = layout.pages;
    if (row[0] == 0) {
        if (row.size() < 5) {
            throwCorrupt(where, "inline usage map is too short");
        }
        addBits(pages, row.data() + 5, row.size() - 5, rd32(row.data() + 1), file.pageCount(),
                pastEndAllowed, where);
    } else if (row[0] == 1) {
        std::unordered_set<uint32_t> seen;
        size_t count = (row.size() - 1) / 4;
        for (size_t i = 0; i < count; ++i) {
            uint32_t mapPage = rd32(row.data() + 1 + 4 * i);
            if (mapPage == 0) {
                continue;
            }
            if (pastEndAllowed && uint64_t{kPagesPerMapPage} * i >= file.pageCount()) {
                break;  // this map page and the ones after it cover only pages past the end
            }
            Where mapWhere{&file.name(), mapPage};
            if (!seen.insert(mapPage).second) {
                throwCorrupt(where,
                             "usage map lists map page " + std::to_string(mapPage) + " twice");
            }
            layout.mapPages.push_back(mapPage);
            auto map = file.page(mapPage);
            if (map[0] != kUsageMapPage) {
                throwCorrupt(mapWhere, "expected a usage map page (type 5), found type " +
                                           std::to_string(map[0]));
            }
            addBits(pages, map.data() + 4, kPageSize - 4, uint64_t{kPagesPerMapPage} * i,
                    file.pageCount(), pastEndAllowed, mapWhere);
        }
    } else {
        throwCorrupt(where, "usage map of unknown kind " + std::to_string(row[0]));
    }
    return layout;
}

}  // namespace jet
