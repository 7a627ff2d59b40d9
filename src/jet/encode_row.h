// jet/encode_row.h — building the bytes of one Jet 4 row (the inverse of row.h and
// columnvalue.h), and the stored form of text values.
//
// A row is laid out as row.h describes: column count, fixed-length area (each fixed
// column at its definition's offset), variable-length data in slot order, the offsets
// table written from the end (end of data, one entry per slot, last slot first, the slot
// count) and the null mask. Boolean columns live only in the null mask. Every row is
// written with the table's full column count, so it carries every column.
//
// Long values (Memo, OLE) are not placed here: the caller stores what does not stay in
// the row and hands in the finished 12-byte field (plus inline data) as raw bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "jet/tabledef.h"
#include "jet/value.h"

namespace jet {

// Jet 4 limits a row to 4060 bytes so that it fits a data page with its slot.
inline constexpr size_t kMaxRowSize = 4060;
// An overflow pointer replaces a moved row in place, so no row may be shorter.
inline constexpr size_t kMinRowSize = 4;
// Texts longer than this are stored uncompressed, as Jet itself does.
inline constexpr size_t kMaxCompressedTextUnits = 1024;

// The stored form of a text: UCS-2, or with the FF FE marker when COMPRESS is asked and
// the compressed form is shorter (runs of one-byte characters U+0001..U+00FF, runs of
// UCS-2 for the rest, each 00 byte switching between them). No two-byte run holds a 00
// byte, so every reader splits the runs alike: a text with a character that has a 00 byte
// and is not one-byte (U+0000, U+0100, U+3000, U+4E00 ...) is stored uncompressed.
// Characters outside the BMP become surrogate pairs; invalid UTF-8 becomes U+FFFD.
//
// A text whose first character is U+FEFF is the exception: uncompressed it would begin
// with the bytes FF FE, the marker, and every reader would take it for compressed text.
// It is always stored compressed (U+FEFF sits in a two-byte run), whatever COMPRESS says
// and however long it is; one that also holds a character no run can hold has no stored
// form that reads back, and is refused (kInvalidArgument).
Bytes encodeText(std::string_view utf8, bool compress);
// Plain UCS-2 of UTF8, for names in table definitions and property blocks (read as UCS-2,
// never as compressed text).
Bytes encodeUcs2(std::string_view utf8);
// Number of UTF-16 units of UTF8 (what a Text column's length limits).
size_t textUnits(std::string_view utf8);

// One column's input to the row encoder: a value to encode, or bytes already in stored
// form (a long-value field, or a column copied unchanged from an existing row).
struct RawColumn {
    Bytes bytes;
};
using ColumnInput = std::variant<Value, RawColumn>;

// The fixed-length bytes of VALUE for COLUMN (Byte to Numeric, GUID, fixed Text/Binary).
// Throws kInvalidArgument when the value does not fit the column's type.
Bytes encodeFixed(const ColumnDef& column, const Value& value);

// Builds the row. INPUTS holds one entry per column of TABLE, in TableDef::columns()
// order. Throws kInvalidArgument for a value of the wrong type and for a row past
// kMaxRowSize, kDataOverflow for a value longer than its column.
Bytes encodeRow(const TableDef& table, std::span<const ColumnInput> inputs);

// The frame of TABLE's rows, worked out once for a run of rows: the column count written,
// the fixed area's size and, per variable-length slot, the column stored in it.
struct RowLayout {
    size_t count = 0;
    size_t fixedSize = 0;
    bool hasVariable = false;
    std::vector<int> slotColumn;  // position in TableDef::columns(), -1 for an unused slot
};
RowLayout rowLayout(const TableDef& table);

// One column's part of a row being built without copying: a value to encode, or the
// column's bytes as a stored row has them (columnBytes' form: Boolean columns give no
// bytes, PRESENT is their value; a long value is its finished field).
struct RowPiece {
    const Value* value = nullptr;  // when set, encoded; otherwise STORED is copied
    std::span<const uint8_t> stored;
    bool present = false;
};

// encodeRow over PIECES (one per column), into OUT (its capacity reused). Throws as
// encodeRow does.
void encodeRowInto(const TableDef& table, const RowLayout& layout, std::span<const RowPiece> pieces,
                   Bytes& out);

// The variable-length stored bytes of VALUE for a Text or Binary column (not long values).
Bytes encodeVariable(const ColumnDef& column, const Value& value);

}  // namespace jet
