// jet/row.cpp — the row frame: column count, null mask, variable offset table.
#include "jet/row.h"

#include <string>

namespace jet {

RowView::RowView(std::span<const uint8_t> row, bool hasVariable, const Where& where) : row_(row) {
    if (row.size() < 2) {
        throwCorrupt(where, "row of " + std::to_string(row.size()) + " bytes is too short");
    }
    columnCount_ = rd16(row.data());
    size_t maskLen = (static_cast<size_t>(columnCount_) + 7) / 8;
    if (2 + maskLen > row.size()) {
        throwCorrupt(where, "row's null mask for " + std::to_string(columnCount_) +
                                " columns does not fit its " + std::to_string(row.size()) +
                                " bytes");
    }
    nullMask_ = row.data() + row.size() - maskLen;
    size_t tail = row.size() - maskLen;
    if (!hasVariable) {
        fixedEnd_ = tail;
        dataEnd_ = tail;
        return;
    }
    if (tail < 2 + 2 + 2) {
        throwCorrupt(where, "row too short for its variable-length offsets");
    }
    varTable_ = tail - 2;
    varCount_ = rd16(row.data() + varTable_);
    size_t tableBytes = 2 * static_cast<size_t>(varCount_) + 2;  // entries + end of data
    if (tableBytes + 2 > varTable_) {
        throwCorrupt(where, "row's " + std::to_string(varCount_) +
                                " variable-length offsets do not fit the row");
    }
    size_t eodField = varTable_ - tableBytes;
    dataEnd_ = rd16(row.data() + eodField);
    fixedEnd_ = varCount_ > 0 ? rd16(row.data() + varTable_ - 2) : dataEnd_;
    if (dataEnd_ > eodField || fixedEnd_ > dataEnd_ || fixedEnd_ < 2) {
        throwCorrupt(where, "row's variable-length data offsets lie outside the row");
    }
}

void RowView::throwFixedOutside(uint16_t fixedOffset, const Where& where) {
    throwCorrupt(where, "fixed-length column at offset " + std::to_string(fixedOffset) +
                            " leaves the row's fixed area");
}

void RowView::throwVariableOutside(uint16_t slot, const Where& where) {
    throwCorrupt(where,
                 "variable-length column " + std::to_string(slot) + " has offsets outside the row");
}

}  // namespace jet
