// jet/value.h — the Jet 4 column types and what the engine knows of each, and the values
// (base/value.h) as the engine names them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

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

// The values themselves are the program's (base/value.h); the engine names them here.
using base::Bytes;
using base::Currency;
using base::DateTime;
using base::Decimal;
using base::Guid;
using base::isNull;
using base::kValueIndex;
using base::Value;

// What the engine knows of each column type, in one table: its name as Access shows it,
// its fixed storage size in a row (0 for the types without one: Text, Binary, Memo, OLE,
// and Boolean, whose value is its null-mask bit), and the Value alternative it reads as
// (Memo as Text, OLE as Binary). An unknown code reads as Text, with no fixed size.
struct ColumnTypeFacts {
    const char* name = "Unknown";
    uint16_t fixedSize = 0;
    size_t valueIndex = kValueIndex<std::string>;
};

namespace detail {
inline constexpr ColumnTypeFacts kColumnTypes[] = {
    {},  // 0x00
    {"Boolean", 0, kValueIndex<bool>},
    {"Byte", 1, kValueIndex<uint8_t>},
    {"Integer", 2, kValueIndex<int16_t>},
    {"Long", 4, kValueIndex<int32_t>},
    {"Currency", 8, kValueIndex<Currency>},
    {"Single", 4, kValueIndex<float>},
    {"Double", 8, kValueIndex<double>},
    {"DateTime", 8, kValueIndex<DateTime>},
    {"Binary", 0, kValueIndex<Bytes>},
    {"Text", 0, kValueIndex<std::string>},
    {"OLE", 0, kValueIndex<Bytes>},
    {"Memo", 0, kValueIndex<std::string>},
    {},  // 0x0D
    {},  // 0x0E
    {"GUID", 16, kValueIndex<Guid>},
    {"Numeric", 17, kValueIndex<Decimal>},
};
}  // namespace detail

constexpr const ColumnTypeFacts& columnTypeFacts(ColumnType type) {
    const auto code = static_cast<size_t>(type);
    return code < std::size(detail::kColumnTypes) ? detail::kColumnTypes[code]
                                                  : detail::kColumnTypes[0];
}

inline const char* columnTypeName(ColumnType type) {
    return columnTypeFacts(type).name;
}

}  // namespace jet
