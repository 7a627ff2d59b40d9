// jet/writer_pages.h — building data pages for the writer: a page laid out anew, a row
// appended below the page's lowest row, and a page of inline usage maps (layout of data
// pages, and the row slots of a page read and laid out again, in datapage.h).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jet/bytes.h"
#include "jet/datapage.h"
#include "jet/value.h"

namespace jet {

class PageAllocator;
class Transaction;

// A page with less free space than this is not offered as having space.
inline constexpr size_t kFreeSpaceWorthListing = 64;

// An empty data page of the table defined on OWNER, or a long-value page ("LVAL").
void initDataPage(std::span<uint8_t> page, uint32_t owner, bool longValues);

// Appends a row below the page's lowest row; returns its slot, -1 when it does not fit.
// Rows must lie in slot order downwards from the page end (slot N ends where slot N-1
// starts).
int appendRow(std::span<uint8_t> page, const uint8_t* data, size_t size, uint16_t flags);

// A data page (of no table) holding COUNT empty inline usage maps; returns their pointers.
std::vector<uint32_t> newMapPage(Transaction& txn, PageAllocator& alloc, size_t count);

}  // namespace jet
