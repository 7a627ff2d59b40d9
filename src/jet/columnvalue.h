// jet/columnvalue.h — one column of one row as a jet::Value.
//
// Fixed-length encodings (little-endian): Byte 1 byte; Integer 2, signed; Long 4,
// signed; Currency 8, signed, scaled by 10,000; Single and Double IEEE 754; Date/Time a
// Double of days since 1899-12-30; GUID 16 bytes; Numeric 17 bytes: a sign byte
// (non-zero = negative), then the 128-bit magnitude as four 32-bit little-endian words,
// most significant word first, with precision and scale from the column definition.
// Text and Binary are variable-length unless the column is marked fixed; Memo and OLE
// are long values (see longvalue.h). Boolean has no data: its null-mask bit is the value.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "jet/bytes.h"
#include "jet/row.h"
#include "jet/tabledef.h"
#include "jet/value.h"

namespace jet {

class PageFile;

// The fixed storage size of TYPE, 0 for types without one (Text, Binary, Memo, OLE, Boolean).
constexpr uint16_t fixedSizeOf(ColumnType type) {
    return columnTypeFacts(type).fixedSize;
}

// The raw bytes of COLUMN in ROW, and whether it has a value at all. Long values come back
// as their 12-byte field (plus inline data). Boolean columns give empty bytes. Inline: it
// runs for every column of every row a scan reads.
inline bool columnBytes(const RowView& row, const ColumnDef& column, const Where& where,
                        std::span<const uint8_t>& bytes) {
    bytes = {};
    if (column.type == ColumnType::Boolean) {
        return row.present(column.number);
    }
    if (!row.present(column.number)) {
        return false;
    }
    if (column.fixedLength()) {
        uint16_t size = fixedSizeOf(column.type);
        if (size == 0) {
            size = column.length;  // fixed-length Text or Binary
        }
        bytes = row.fixed(column.fixedOffset, size, where);
        return true;
    }
    if (!row.hasVariable(column.varIndex)) {
        return false;
    }
    bytes = row.variable(column.varIndex, where);
    return true;
}

// Text and Memo: replaces OUT with the text of COLUMN (keeping OUT's capacity, so a caller
// that reuses it allocates nothing per row); SCRATCH holds a long value's bytes on the way.
// Returns false when the value is null.
bool decodeText(const PageFile& file, const RowView& row, const ColumnDef& column,
                const Where& where, std::string& out, std::vector<uint8_t>& scratch);

// Decodes COLUMN of ROW. FILE is needed for long values stored outside the row.
Value decodeColumn(const PageFile& file, const RowView& row, const ColumnDef& column,
                   const Where& where);

}  // namespace jet
