// jet/datapage.cpp — checked access to the row slots of a data page.
#include "jet/datapage.h"

#include <string>

#include "jet/pagefile.h"

namespace jet {

uint16_t rowSlotCount(std::span<const uint8_t> page, const Where& where) {
    uint16_t count = rd16(page.data() + 12);
    if (kDataPageHeader + 2 * static_cast<size_t>(count) > page.size()) {
        throwCorrupt(where, "row count " + std::to_string(count) + " does not fit the page");
    }
    return count;
}

RowSlot rowSlot(std::span<const uint8_t> page, uint16_t row, const Where& where, bool readDeleted) {
    uint16_t count = rowSlotCount(page, where);
    if (row >= count) {
        throwCorrupt(where, "row " + std::to_string(row) + " past the page's " +
                                std::to_string(count) + " rows");
    }
    uint16_t raw = rd16(page.data() + kDataPageHeader + 2 * row);
    RowSlot slot;
    slot.flags = static_cast<uint16_t>(raw & (kRowDeleted | kRowOverflow));
    if (slot.deleted() && !readDeleted) {
        return slot;
    }
    size_t start = raw & kRowOffsetMask;
    size_t end = page.size();
    if (row > 0) {
        end = rd16(page.data() + kDataPageHeader + 2 * (row - 1)) & kRowOffsetMask;
    }
    if (start < kDataPageHeader + 2 * static_cast<size_t>(count) || start > end ||
        end > page.size()) {
        throwCorrupt(where, "row " + std::to_string(row) + " has offsets " + std::to_string(start) +
                                ".." + std::to_string(end) + " outside the page's row area");
    }
    slot.bytes = page.subspan(start, end - start);
    return slot;
}

}  // namespace jet
