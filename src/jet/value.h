// jet/value.h — the Jet 4 column types, and the values (base/value.h) as the engine names
// them.
#pragma once

#include <cstdint>

#include "base/value.h"

namespace jet {

// Column type codes as stored in a Jet 4 table definition.
enum class ColumnType : uint8_t {
    Boolean = 0x01,
    Byte = 0x02,
    Integer = 0x03,   // 16-bit signed
    Long = 0x04,      // 32-bit signed
    Currency = 0x05,  // 64-bit signed, scaled by 10,000
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,  // double: days since 1899-12-30, fraction = time of day
    Binary = 0x09,
    Text = 0x0A,
    OLE = 0x0B,
    Memo = 0x0C,
    GUID = 0x0F,
    Numeric = 0x10,  // 17 bytes: precision, scale, sign, 128-bit magnitude
};

const char* columnTypeName(ColumnType type);

// The values themselves are the program's (base/value.h); the engine names them here.
using base::Bytes;
using base::Currency;
using base::DateTime;
using base::Decimal;
using base::Guid;
using base::isNull;
using base::Value;

}  // namespace jet
