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

RowHome followOverflow(const std::function<std::span<const uint8_t>(uint32_t)>& pageAt,
                       uint32_t pageCount, const std::string* path, uint32_t tablePage,
                       uint32_t page, uint16_t row, RowSlot slot) {
    RowHome home{page, row, slot};
    int hops = 0;
    while (home.slot.overflow()) {
        Where w{path, home.page};
        if (++hops > kMaxOverflowHops) {
            throwCorrupt(w, "overflow row pointers form a loop");
        }
        if (home.slot.bytes.size() < 4) {
            throwCorrupt(w, "overflow row " + std::to_string(home.row) + " is too short");
        }
        RowPointer ptr = RowPointer::decode(rd32(home.slot.bytes.data()));
        uint32_t target = ptr.page;
        if (target == 0 || target >= pageCount) {
            throwCorrupt(w, "overflow row points to page " + std::to_string(target) +
                                ", which is not in the file");
        }
        auto targetPage = pageAt(target);
        home.page = target;
        home.row = ptr.row;
        Where tw{path, target};
        if (!isDataPageOf(targetPage, tablePage)) {
            throwCorrupt(tw, "overflow row points to a page that is not a data page of its table");
        }
        home.slot = rowSlot(targetPage, home.row, tw, true);
    }
    return home;
}

}  // namespace jet
