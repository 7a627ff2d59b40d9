// jet/columnvalue.cpp — turning column bytes into values.
#include "jet/columnvalue.h"

#include <bit>
#include <cstring>

#include "jet/longvalue.h"
#include "jet/pagefile.h"
#include "jet/text.h"

namespace jet {

namespace {

template <typename T>
T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void requireSize(std::span<const uint8_t> b, size_t n, const ColumnDef& c, const Where& where) {
    if (b.size() < n) {
        throwCorrupt(where, "column " + c.name + " holds " + std::to_string(b.size()) +
                                " bytes, its type needs " + std::to_string(n));
    }
}

}  // namespace

bool decodeText(const PageFile& file, const RowView& row, const ColumnDef& column,
                const Where& where, std::string& out, std::vector<uint8_t>& scratch) {
    out.clear();
    std::span<const uint8_t> b;
    if (!columnBytes(row, column, where, b)) {
        return false;
    }
    if (column.type == ColumnType::Text) {
        appendJetText(out, b);
        return true;
    }
    if (column.type != ColumnType::Memo) {
        throwCorrupt(where, "column " + column.name + " is not a text column");
    }
    if (b.empty()) {
        return true;
    }
    std::span<const uint8_t> data;
    if (longValueInPlace(file, b, where, data)) {
        appendJetText(out, data);
        return true;
    }
    scratch.clear();
    readLongValue(file, b, where, scratch);
    appendJetText(out, scratch);
    return true;
}

Value decodeColumn(const PageFile& file, const RowView& row, const ColumnDef& column,
                   const Where& where) {
    std::span<const uint8_t> b;
    bool present = columnBytes(row, column, where, b);
    if (column.type == ColumnType::Boolean) {
        return present;
    }
    if (!present) {
        return std::monostate{};
    }
    const uint8_t* p = b.data();
    switch (column.type) {
        case ColumnType::Boolean:
            return present;
        case ColumnType::Byte:
            requireSize(b, 1, column, where);
            return p[0];
        case ColumnType::Integer:
            requireSize(b, 2, column, where);
            return static_cast<int16_t>(rd16(p));
        case ColumnType::Long:
            requireSize(b, 4, column, where);
            return static_cast<int32_t>(rd32(p));
        case ColumnType::Currency:
            requireSize(b, 8, column, where);
            return Currency{static_cast<int64_t>(rd64(p))};
        case ColumnType::Single:
            requireSize(b, 4, column, where);
            return std::bit_cast<float>(rd32(p));
        case ColumnType::Double:
            requireSize(b, 8, column, where);
            return std::bit_cast<double>(rd64(p));
        case ColumnType::DateTime:
            requireSize(b, 8, column, where);
            return DateTime{std::bit_cast<double>(rd64(p))};
        case ColumnType::GUID: {
            requireSize(b, 16, column, where);
            Guid g;
            std::memcpy(g.bytes.data(), p, 16);
            return g;
        }
        case ColumnType::Numeric: {
            requireSize(b, 17, column, where);
            Decimal d;
            d.negative = p[0] != 0;
            d.high = (static_cast<uint64_t>(rd32(p + 1)) << 32) | rd32(p + 5);
            d.low = (static_cast<uint64_t>(rd32(p + 9)) << 32) | rd32(p + 13);
            d.precision = column.precision;
            d.scale = column.scale;
            return d;
        }
        case ColumnType::Text:
            return decodeJetText(b);
        case ColumnType::Binary:
            return Bytes(b.begin(), b.end());
        case ColumnType::Memo: {
            if (b.empty()) {
                return std::string();
            }
            std::span<const uint8_t> data;
            if (longValueInPlace(file, b, where, data)) {
                return decodeJetText(data);
            }
            // A chain's parts are put together once per thread in the same buffer; one
            // that grew for a very long value gives its memory back.
            thread_local Bytes chain;
            chain.clear();
            readLongValue(file, b, where, chain);
            Value text = decodeJetText(chain);
            if (chain.capacity() > (size_t{256} << 10)) {
                Bytes().swap(chain);
            }
            return text;
        }
        case ColumnType::OLE: {
            Bytes raw;
            if (b.empty()) {
                return raw;
            }
            readLongValue(file, b, where, raw);
            return raw;
        }
    }
    return std::monostate{};
}

}  // namespace jet
