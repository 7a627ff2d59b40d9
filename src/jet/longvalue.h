// jet/longvalue.h — Memo and OLE values ("long values").
//
// In the row, a long value is a 12-byte field followed, when inline, by the data:
//   0  4  length in the low 30 bits; the top two bits say where the data lives:
//         0x80000000 inline, right after this field
//         0x40000000 in one row of a long-value page (its whole row is the data)
//         0x00000000 in a chain of rows on long-value pages: each row begins with the
//                    row pointer of the next part (0 at the end), then data
//   4  4  row pointer to the (first) long-value row
//   8  4  unused
// Long-value pages are data pages with "LVAL" in place of the table definition page.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/bytes.h"

namespace jet {

class PageFile;

inline constexpr size_t kLongValueHeader = 12;

// Appends the data of the long value whose row field is FIELD to OUT. Throws kCorrupt
// for a field that is too short, a pointer to something that is not a long-value row,
// lengths that do not add up, or a chain that loops.
void readLongValue(const PageFile& file, std::span<const uint8_t> field, const Where& where,
                   std::vector<uint8_t>& out);
// For inline values: the data in place, without a copy (empty span if not inline).
bool inlineLongValue(std::span<const uint8_t> field, const Where& where,
                     std::span<const uint8_t>& data);
// For values stored in one piece (inline, or the whole of one long-value row): the data in
// place, without a copy. False for a value stored in a chain of rows (readLongValue copies
// those together). Throws kCorrupt as readLongValue does.
bool longValueInPlace(const PageFile& file, std::span<const uint8_t> field, const Where& where,
                      std::span<const uint8_t>& data);

}  // namespace jet
