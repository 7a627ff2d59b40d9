// jet/properties.h — the Required property of columns, kept where Access keeps the
// properties of a table: the long binary column LvProp of its row in MSysObjects; and a
// dropped column's properties taken out of it.
//
// LvProp layout (Jet 4): the 4 bytes "MR2\0", then blocks. A block: 4 length (its own
// 6-byte header included), 2 kind, then its data. Kind 0x80 lists the property names,
// each as 2 byte length + UCS-2 text; the other blocks hold the properties of one object,
// kind 0 the table itself, kind 1 a column: 4 length of the object's name part (these 4
// bytes included), 2 byte length + UCS-2 name, then per property 2 record length, 1 flag
// (1 for a property the engine itself enforces, such as Required), 1 data type
// (1 Yes/No), 2 index into the name list, 2 value length, the value.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "jet/value.h"

namespace jet {

class Database;

// An LvProp value with the property Required = Yes for each of COLUMNS, and no other
// property.
Bytes requiredColumnsProperties(const std::vector<std::string>& columns);

// The columns whose Required property is Yes in the LvProp value BLOB. A value this
// reading does not understand gives no columns (a property list never makes a table
// unreadable).
std::vector<std::string> requiredColumnsIn(std::span<const uint8_t> blob);

// BLOB (an LvProp value) without the block of the properties of the column COLUMN (its
// name compared as Jet compares names); BLOB as it is when it has no such block or is a
// value this reading does not understand.
Bytes withoutColumnProperties(std::span<const uint8_t> blob, const std::string& column);

// requiredColumnsIn for the table TABLE of DB, read from its catalogue row.
std::vector<std::string> requiredColumns(const Database& db, const std::string& table);

}  // namespace jet
