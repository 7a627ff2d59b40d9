// jet/datapage.h — data pages and the rows on them.
//
// A data page (type 0x01): 0 type, 1 always 0x01, 2 free space, 4 the table definition
// page it belongs to (or the text "LVAL" on a long-value page), 8 write stamp,
// 12 number of row slots, 14.. two bytes per slot. A slot holds the row's start offset
// in its low 13 bits; 0x8000 marks a deleted row, 0x4000 an overflow row, whose 4 bytes
// are a row pointer to where the row now lives. Rows fill the page from its end: slot 0
// runs to the end of the page, slot N to the start of slot N-1.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "jet/bytes.h"

namespace jet {

inline constexpr uint8_t kDataPage = 0x01;
inline constexpr size_t kDataPageHeader = 14;
inline constexpr uint16_t kRowDeleted = 0x8000;
inline constexpr uint16_t kRowOverflow = 0x4000;
inline constexpr uint16_t kRowOffsetMask = 0x1FFF;

struct RowSlot {
    std::span<const uint8_t> bytes;  // empty for a deleted row
    uint16_t flags = 0;              // kRowDeleted, kRowOverflow
    bool deleted() const { return (flags & kRowDeleted) != 0; }
    bool overflow() const { return (flags & kRowOverflow) != 0; }
};

// True when PAGE is a data page of the table defined on TABLE_PAGE.
inline bool isDataPageOf(std::span<const uint8_t> page, uint32_t tablePage) {
    return page[0] == kDataPage && rd32(page.data() + 4) == tablePage;
}
inline bool isLongValuePage(std::span<const uint8_t> page) {
    return page[0] == kDataPage && page[4] == 'L' && page[5] == 'V' && page[6] == 'A' &&
           page[7] == 'L';
}

// Number of row slots on a data page; throws kCorrupt if the slot table leaves the page.
uint16_t rowSlotCount(std::span<const uint8_t> page, const Where& where);
// The bytes of slot ROW (checked against the page); a deleted row comes back with
// empty bytes unless READ_DELETED. Throws kCorrupt for a slot past the count or offsets
// outside the page.
RowSlot rowSlot(std::span<const uint8_t> page, uint16_t row, const Where& where,
                bool readDeleted = false);
// The same with the page's slot count given (soundSlotCount's, for a page whose own count
// is impossible).
RowSlot rowSlot(std::span<const uint8_t> page, uint16_t row, uint16_t count, const Where& where,
                bool readDeleted = false);
// For a page whose row count is impossible (0xFFFF, a count whose slot table leaves the
// page): how many slots from slot 0 on look sound, each starting below the one before it
// (slot 0 below the page's end) and above the slot table as far as it reaches. The row
// area ends where the real slots end: the next two bytes are free space (zeros) or a row's
// bytes, which break the rule. At most kMaxRowsPerPage.
uint16_t soundSlotCount(std::span<const uint8_t> page);
// The free space a data page has between its slot table and its rows, counted from the
// slots: the stored free-space field (bytes 2-3) is not trusted, a damaged page may say
// anything there (0xFFFF).
size_t freeSpaceOf(std::span<const uint8_t> page);

// Where a row's bytes are: its own slot, or the slot its overflow pointers lead to.
struct RowHome {
    uint32_t page = 0;
    uint16_t row = 0;
    RowSlot slot;
};

// An overflow row points to where the row now lives; a row moved twice leaves a second
// pointer there. Jet never chains them deeper than that, so a longer chain is damage.
inline constexpr int kMaxOverflowHops = 8;

// Follows the overflow pointers from SLOT (row ROW of page PAGE, a data page of the table
// defined on TABLE_PAGE) to the row's bytes; PAGE_AT reads a page, PAGE_COUNT is the
// file's. A row that is not an overflow row is its own home. The moved row is marked
// deleted in its new slot (so that a scan of that page skips it); reached through the
// pointer it is read all the same. Throws kCorrupt (naming PATH and the page) for a
// pointer too short, leaving the file, or leading to a page that is not a data page of
// the table, and for a chain longer than kMaxOverflowHops.
RowHome followOverflow(const std::function<std::span<const uint8_t>(uint32_t)>& pageAt,
                       uint32_t pageCount, const std::string* path, uint32_t tablePage,
                       uint32_t page, uint16_t row, RowSlot slot);
// A row pointer's row number is one byte.
inline constexpr size_t kMaxRowsPerPage = 255;

// A row slot copied off its page, for writers that lay a page out anew.
struct Slot {
    std::vector<uint8_t> bytes;  // empty for a deleted row
    uint16_t flags = 0;
    bool deleted() const { return (flags & kRowDeleted) != 0; }
};

// Every slot of a data page, deleted ones included. Throws kCorrupt like rowSlot.
std::vector<Slot> loadSlots(std::span<const uint8_t> page, const Where& where);

// Lays SLOTS out anew on PAGE (its header kept), slot 0 at the page's end and each next
// one below it, and sets the row count and free space; false when they do not fit.
bool layoutSlots(std::span<uint8_t> page, const std::vector<Slot>& slots);

}  // namespace jet
