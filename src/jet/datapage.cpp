// jet/datapage.cpp — checked access to the row slots of a data page.
#include "jet/datapage.h"

#include <algorithm>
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
    return rowSlot(page, row, rowSlotCount(page, where), where, readDeleted);
}

uint16_t soundSlotCount(std::span<const uint8_t> page) {
    size_t end = page.size();
    uint16_t n = 0;
    while (n < kMaxRowsPerPage) {
        const size_t tableEnd = kDataPageHeader + 2 * (static_cast<size_t>(n) + 1);
        if (tableEnd > page.size()) {
            break;
        }
        const uint16_t raw = rd16(page.data() + kDataPageHeader + 2 * n);
        const size_t start = raw & kRowOffsetMask;
        // A live row holds at least its column count; a deleted one may have given its
        // bytes up (a page laid out anew keeps deleted slots empty).
        const bool deleted = (raw & kRowDeleted) != 0;
        if (start < tableEnd || start > end || (start == end && !deleted)) {
            break;
        }
        end = start;
        ++n;
    }
    return n;
}

size_t freeSpaceOf(std::span<const uint8_t> page) {
    uint16_t count = rd16(page.data() + 12);
    if (kDataPageHeader + 2 * static_cast<size_t>(count) > page.size()) {
        count = soundSlotCount(page);
    }
    const size_t tableEnd = kDataPageHeader + 2 * static_cast<size_t>(count);
    size_t lowest = page.size();
    for (uint16_t i = 0; i < count; ++i) {
        lowest =
            std::min<size_t>(lowest, rd16(page.data() + kDataPageHeader + 2 * i) & kRowOffsetMask);
    }
    return lowest > tableEnd ? lowest - tableEnd : 0;
}

RowSlot rowSlot(std::span<const uint8_t> page, uint16_t row, uint16_t count, const Where& where,
                bool readDeleted) {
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

std::vector<Slot> loadSlots(std::span<const uint8_t> page, const Where& where) {
    uint16_t count = rowSlotCount(page, where);
    std::vector<Slot> slots(count);
    for (uint16_t i = 0; i < count; ++i) {
        RowSlot s = rowSlot(page, i, where, true);
        slots[i].bytes.assign(s.bytes.begin(), s.bytes.end());
        slots[i].flags = s.flags;
    }
    return slots;
}

bool layoutSlots(std::span<uint8_t> page, const std::vector<Slot>& slots) {
    size_t total = 0;
    for (const auto& s : slots) {
        total += s.bytes.size();
    }
    size_t tableEnd = kDataPageHeader + 2 * slots.size();
    if (tableEnd + total > kPageSize || slots.size() > kMaxRowsPerPage) {
        return false;
    }
    std::fill(page.begin() + static_cast<std::ptrdiff_t>(kDataPageHeader), page.end(), 0);
    size_t at = kPageSize;
    for (size_t i = 0; i < slots.size(); ++i) {
        at -= slots[i].bytes.size();
        std::copy(slots[i].bytes.begin(), slots[i].bytes.end(),
                  page.begin() + static_cast<std::ptrdiff_t>(at));
        put16(page.data() + kDataPageHeader + 2 * i, static_cast<uint16_t>(at | slots[i].flags));
    }
    put16(page.data() + 12, static_cast<uint16_t>(slots.size()));
    put16(page.data() + 2, static_cast<uint16_t>(at - tableEnd));
    return true;
}

}  // namespace jet
