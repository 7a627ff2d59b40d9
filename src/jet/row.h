// jet/row.h — decoding one Jet 4 row from its bytes, without copying or allocating.
//
// Row layout (offsets from the row's start; the tail is read from the row's end):
//   0       2  number of columns stored in this row (rows are not rewritten when a
//              column is added, so old rows carry fewer)
//   2..        fixed-length columns, each at its definition's fixed offset (+2)
//   ..         variable-length column data, in slot order
//   end-M-2-2V-2  2  "end of data": where the last variable column ends
//   end-M-2-2V    2  per variable slot, its start offset, stored last slot first
//   end-M-2    2  number of variable slots stored in this row (only when the table has
//              variable-length columns at all)
//   end-M      M = (columns + 7) / 8 bytes of null mask: bit N (low bit first) is 1 when
//              column N has a value. A Boolean column has no data: its bit is the value.
#pragma once

#include <cstdint>
#include <span>

#include "jet/bytes.h"
#include "jet/tabledef.h"

namespace jet {

class RowView {
  public:
    RowView() = default;
    // Parses the row frame; HAS_VARIABLE says whether the table has variable-length
    // column slots. Throws kCorrupt (naming WHERE) when the frame leaves the row.
    RowView(std::span<const uint8_t> row, bool hasVariable, const Where& where);

    uint16_t columnCount() const { return columnCount_; }
    // The column's null-mask bit; false for columns the row does not carry.
    bool present(uint16_t columnNumber) const {
        if (columnNumber >= columnCount_) {
            return false;
        }
        return (nullMask_[columnNumber >> 3] >> (columnNumber & 7)) & 1;
    }
    // The bytes of a fixed-length column of LENGTH bytes at FIXED_OFFSET; throws kCorrupt
    // if they leave the fixed area.
    std::span<const uint8_t> fixed(uint16_t fixedOffset, uint16_t length,
                                   const Where& where) const {
        size_t start = 2 + static_cast<size_t>(fixedOffset);
        if (start + length > fixedEnd_) {
            throwFixedOutside(fixedOffset, where);
        }
        return row_.subspan(start, length);
    }
    // Whether the row stores variable slot SLOT at all (rows written before a variable
    // column was added store fewer).
    bool hasVariable(uint16_t slot) const { return slot < varCount_; }
    // The bytes of variable slot SLOT; empty if the row stores fewer slots.
    std::span<const uint8_t> variable(uint16_t slot, const Where& where) const {
        if (slot >= varCount_) {
            return {};
        }
        // Slot I's start is stored 2(I+1) bytes before the var-count field, the next
        // slot's (its end) 2 bytes before that; the last slot ends at the end of data.
        const uint8_t* entry = row_.data() + varTable_ - 2 * (static_cast<size_t>(slot) + 1);
        size_t start = rd16(entry);
        size_t end = slot + 1 < varCount_ ? rd16(entry - 2) : dataEnd_;
        if (start > end || end > dataEnd_ || start < fixedEnd_) {
            throwVariableOutside(slot, where);
        }
        return row_.subspan(start, end - start);
    }

    std::span<const uint8_t> bytes() const { return row_; }

  private:
    [[noreturn]] static void throwFixedOutside(uint16_t fixedOffset, const Where& where);
    [[noreturn]] static void throwVariableOutside(uint16_t slot, const Where& where);

    std::span<const uint8_t> row_;
    const uint8_t* nullMask_ = nullptr;
    uint16_t columnCount_ = 0;
    uint16_t varCount_ = 0;
    size_t varTable_ = 0;  // offset of the var-count field; slot i's entry is 2(i+1) before
    size_t dataEnd_ = 0;   // end of data
    size_t fixedEnd_ = 0;  // end of the fixed area
};

}  // namespace jet
