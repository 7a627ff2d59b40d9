// jet/encode_row.cpp — text, fixed values and the row frame in their stored form.
#include "jet/encode_row.h"

#include "base/utf8.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "jet/columnvalue.h"
#include "jet/error.h"

namespace jet {

namespace {

[[noreturn]] void badValue(const ColumnDef& column, const std::string& what) {
    throw Error(err::kInvalidArgument, "column " + column.name + ": " + what);
}

// Jet refuses a value longer than its column rather than cut it.
[[noreturn]] void tooLong() {
    throw Error(err::kDataOverflow, err::kFieldTooSmallText);
}

void put16(Bytes& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void putLe(uint8_t* p, uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// UTF-8 to UTF-16 units; each byte that begins no well-formed sequence becomes U+FFFD
// (base/utf8.h, as the windows show it).
std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp = base::nextCodePoint(s, i);
        if (cp == base::kInvalidCodePoint) {
            cp = base::kReplacementCharacter;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

bool oneByte(char16_t u) {
    return u >= 0x01 && u <= 0xFF;
}

// A unit a two-byte run can hold: neither of its bytes is 00. Readers differ in how they
// find the 00 byte that ends a run (Jet and most readers take any 00 byte, mdbtools only
// one where a character would start), so a run that held a 00 byte would read two ways.
bool twoByte(char16_t u) {
    return (u & 0xFF) != 0 && (u >> 8) != 0;
}

// The compressed form: runs alternate, one-byte first; a 00 byte switches. Every unit is
// either one-byte (U+0001..U+00FF, always written in a one-byte run: in a two-byte run its
// high byte would be 00) or twoByte; the caller has checked that.
Bytes compress(const std::u16string& units) {
    Bytes out{0xFF, 0xFE};
    out.reserve(2 + 2 * units.size());
    bool single = true;
    for (const char16_t u : units) {
        if (oneByte(u) != single) {
            out.push_back(0x00);
            single = !single;
        }
        out.push_back(static_cast<uint8_t>(u));
        if (!single) {
            out.push_back(static_cast<uint8_t>(u >> 8));
        }
    }
    return out;
}

Bytes ucs2Bytes(const std::u16string& units) {
    Bytes out(2 * units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        out[2 * i] = static_cast<uint8_t>(units[i]);
        out[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
    }
    return out;
}

int64_t integerOf(const ColumnDef& column, const Value& v, int64_t lo, int64_t hi) {
    int64_t x = 0;
    if (auto* b = std::get_if<bool>(&v)) {
        x = *b ? -1 : 0;
    } else if (auto* u8 = std::get_if<uint8_t>(&v)) {
        x = *u8;
    } else if (auto* i16 = std::get_if<int16_t>(&v)) {
        x = *i16;
    } else if (auto* i32 = std::get_if<int32_t>(&v)) {
        x = *i32;
    } else {
        badValue(column, "expected a whole number for a " +
                             std::string(columnTypeName(column.type)) + " column");
    }
    if (x < lo || x > hi) {
        badValue(column, "the value " + std::to_string(x) + " is out of range");
    }
    return x;
}

double doubleOf(const ColumnDef& column, const Value& v) {
    if (auto* d = std::get_if<double>(&v)) {
        return *d;
    }
    if (auto* f = std::get_if<float>(&v)) {
        return *f;
    }
    if (auto* t = std::get_if<DateTime>(&v)) {
        return t->days;
    }
    return static_cast<double>(integerOf(column, v, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max()));
}

}  // namespace

namespace {

// Text of characters U+0001..U+007F only: one UTF-16 unit per byte, and its compressed
// form is its bytes (the common case, worth doing without the UTF-16 detour).
bool plainAscii(std::string_view utf8) {
    return std::all_of(utf8.begin(), utf8.end(), [](char ch) {
        auto c = static_cast<uint8_t>(ch);
        return c >= 0x01 && c < 0x80;
    });
}

}  // namespace

size_t textUnits(std::string_view utf8) {
    if (plainAscii(utf8)) {
        return utf8.size();
    }
    return toUtf16(utf8).size();
}

Bytes encodeText(std::string_view utf8, bool compressIt) {
    if (plainAscii(utf8)) {
        const size_t n = utf8.size();
        // The compressed form (marker plus one byte each) is shorter from 3 characters on.
        if (compressIt && n <= kMaxCompressedTextUnits && n + 2 < 2 * n) {
            Bytes packed(n + 2);
            packed[0] = 0xFF;
            packed[1] = 0xFE;
            std::memcpy(packed.data() + 2, utf8.data(), n);
            return packed;
        }
        Bytes out(2 * n, 0);
        for (size_t i = 0; i < n; ++i) {
            out[2 * i] = static_cast<uint8_t>(utf8[i]);
        }
        return out;
    }
    std::u16string units = toUtf16(utf8);
    // A unit with a 00 byte that is not one-byte (U+0000, U+0100, U+4E00, U+3000 ...) fits
    // no run: such a text is stored uncompressed.
    bool storable = std::all_of(units.begin(), units.end(),
                                [](char16_t u) { return oneByte(u) || twoByte(u); });
    if (!units.empty() && units[0] == u'\uFEFF') {
        // Uncompressed, this text would start FF FE and read as compressed text.
        if (!storable) {
            throw Error(err::kInvalidArgument,
                        "a text that begins with U+FEFF cannot also hold U+0000 or a character "
                        "whose low byte is 00 (such as U+0100 or U+4E00): Jet 4 has no stored "
                        "form of it that reads back");
        }
        return compress(units);
    }
    if (compressIt && storable && units.size() <= kMaxCompressedTextUnits && !units.empty()) {
        Bytes packed = compress(units);
        if (packed.size() < 2 * units.size()) {
            return packed;
        }
    }
    return ucs2Bytes(units);
}

Bytes encodeUcs2(std::string_view utf8) {
    return ucs2Bytes(toUtf16(utf8));
}

Bytes encodeFixed(const ColumnDef& column, const Value& value) {
    Bytes out(fixedSizeOf(column.type) ? fixedSizeOf(column.type) : column.length, 0);
    uint8_t* p = out.data();
    switch (column.type) {
        case ColumnType::Byte:
            p[0] = static_cast<uint8_t>(integerOf(column, value, 0, 255));
            break;
        case ColumnType::Integer:
            putLe(p, static_cast<uint64_t>(integerOf(column, value, -32768, 32767)), 2);
            break;
        case ColumnType::Long:
            putLe(
                p,
                static_cast<uint64_t>(integerOf(column, value, std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::max())),
                4);
            break;
        case ColumnType::Currency: {
            int64_t scaled = 0;
            if (auto* c = std::get_if<Currency>(&value)) {
                scaled = c->scaled;
            } else {
                scaled = integerOf(column, value, std::numeric_limits<int32_t>::min(),
                                   std::numeric_limits<int32_t>::max()) *
                         10000;
            }
            putLe(p, static_cast<uint64_t>(scaled), 8);
            break;
        }
        case ColumnType::Single: {
            auto f = static_cast<float>(doubleOf(column, value));
            putLe(p, std::bit_cast<uint32_t>(f), 4);
            break;
        }
        case ColumnType::Double:
        case ColumnType::DateTime:
            putLe(p, std::bit_cast<uint64_t>(doubleOf(column, value)), 8);
            break;
        case ColumnType::GUID: {
            auto* g = std::get_if<Guid>(&value);
            if (g == nullptr) {
                badValue(column, "expected a GUID");
            }
            std::memcpy(p, g->bytes.data(), 16);
            break;
        }
        case ColumnType::Numeric: {
            auto* d = std::get_if<Decimal>(&value);
            if (d == nullptr) {
                badValue(column, "expected a decimal number");
            }
            p[0] = d->negative ? 0x80 : 0x00;
            uint32_t words[4] = {
                static_cast<uint32_t>(d->high >> 32), static_cast<uint32_t>(d->high),
                static_cast<uint32_t>(d->low >> 32), static_cast<uint32_t>(d->low)};
            for (size_t i = 0; i < 4; ++i) {
                putLe(p + 1 + 4 * i, words[i], 4);
            }
            break;
        }
        case ColumnType::Text:
        case ColumnType::Binary: {
            Bytes v = encodeVariable(column, value);
            if (v.size() > out.size()) {
                tooLong();
            }
            std::copy(v.begin(), v.end(), out.begin());
            break;
        }
        default:
            badValue(column, "a " + std::string(columnTypeName(column.type)) +
                                 " value has no fixed-length form");
    }
    return out;
}

Bytes encodeVariable(const ColumnDef& column, const Value& value) {
    if (column.type == ColumnType::Text) {
        auto* s = std::get_if<std::string>(&value);
        if (s == nullptr) {
            badValue(column, "expected a text");
        }
        if (column.length != 0 && textUnits(*s) * 2 > column.length) {
            tooLong();
        }
        return encodeText(*s, column.compressedUnicode());
    }
    if (column.type == ColumnType::Binary) {
        auto* b = std::get_if<Bytes>(&value);
        if (b == nullptr) {
            badValue(column, "expected binary data");
        }
        if (column.length != 0 && b->size() > column.length) {
            tooLong();
        }
        return *b;
    }
    badValue(column, "a " + std::string(columnTypeName(column.type)) +
                         " value has no variable-length form");
}

RowLayout rowLayout(const TableDef& table) {
    RowLayout layout;
    layout.count = table.maxColumns();
    int maxSlot = -1;
    for (const auto& c : table.columns()) {
        layout.count = std::max<size_t>(layout.count, static_cast<size_t>(c.number) + 1);
        if (c.type == ColumnType::Boolean) {
            continue;
        }
        if (c.fixedLength()) {
            layout.fixedSize =
                std::max<size_t>(layout.fixedSize, static_cast<size_t>(c.fixedOffset) + c.length);
        } else {
            maxSlot = std::max<int>(maxSlot, c.varIndex);
        }
    }
    layout.hasVariable = table.variableColumnSlots() > 0;
    if (layout.hasVariable) {
        layout.slotColumn.assign(static_cast<size_t>(maxSlot + 1), -1);
        const auto& columns = table.columns();
        for (size_t i = 0; i < columns.size(); ++i) {
            const ColumnDef& c = columns[i];
            if (c.type != ColumnType::Boolean && !c.fixedLength()) {
                layout.slotColumn[c.varIndex] = static_cast<int>(i);
            }
        }
    }
    return layout;
}

Bytes encodeRow(const TableDef& table, std::span<const ColumnInput> inputs) {
    const auto& columns = table.columns();
    if (inputs.size() != columns.size()) {
        throw Error(err::kInvalidArgument,
                    "table " + table.name() + ": " + std::to_string(inputs.size()) +
                        " values given for " + std::to_string(columns.size()) + " columns");
    }
    std::vector<RowPiece> pieces(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (const auto* raw = std::get_if<RawColumn>(&inputs[i])) {
            pieces[i].stored = raw->bytes;
            pieces[i].present = columns[i].type != ColumnType::Boolean ||
                                (!raw->bytes.empty() && raw->bytes[0] != 0);
        } else {
            pieces[i].value = &std::get<Value>(inputs[i]);
        }
    }
    Bytes row;
    encodeRowInto(table, rowLayout(table), pieces, row);
    return row;
}

void encodeRowInto(const TableDef& table, const RowLayout& layout, std::span<const RowPiece> pieces,
                   Bytes& row) {
    const auto& columns = table.columns();
    if (pieces.size() != columns.size()) {
        throw Error(err::kInvalidArgument,
                    "table " + table.name() + ": " + std::to_string(pieces.size()) +
                        " values given for " + std::to_string(columns.size()) + " columns");
    }
    // The null mask: one bit per column, set for a value (for Boolean: for true).
    const size_t maskSize = (layout.count + 7) / 8;
    uint8_t maskSmall[32] = {};
    std::vector<uint8_t> maskLarge;
    uint8_t* mask = maskSmall;
    if (maskSize > sizeof maskSmall) {
        maskLarge.assign(maskSize, 0);
        mask = maskLarge.data();
    }
    auto setBit = [mask](uint16_t n) {
        mask[n >> 3] = static_cast<uint8_t>(mask[n >> 3] | (1u << (n & 7)));
    };

    row.assign(2 + layout.fixedSize, 0);
    put16(row, 0, static_cast<uint16_t>(layout.count));
    Bytes encoded;
    // A column's bytes, or false for null. Boolean columns are only their bit.
    auto bytesOf = [&](size_t i, std::span<const uint8_t>& bytes) {
        const ColumnDef& c = columns[i];
        const RowPiece& piece = pieces[i];
        if (piece.value == nullptr) {
            bytes = piece.stored;
            return piece.present;
        }
        const Value& value = *piece.value;
        if (isNull(value)) {
            return false;
        }
        if (c.isLongValue()) {
            throw Error(err::kInvalidArgument,
                        "column " + c.name + ": a long value must be stored before the row");
        }
        encoded = c.fixedLength() ? encodeFixed(c, value) : encodeVariable(c, value);
        bytes = encoded;
        return true;
    };
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnDef& c = columns[i];
        if (c.type == ColumnType::Boolean) {
            bool on = pieces[i].present;
            if (const Value* value = pieces[i].value) {
                on = false;
                if (auto* b = std::get_if<bool>(value)) {
                    on = *b;
                } else if (!isNull(*value)) {
                    on = integerOf(c, *value, std::numeric_limits<int32_t>::min(),
                                   std::numeric_limits<int32_t>::max()) != 0;
                }
            }
            if (on) {
                setBit(c.number);
            }
            continue;
        }
        if (!c.fixedLength()) {
            continue;  // placed in slot order below
        }
        std::span<const uint8_t> bytes;
        if (!bytesOf(i, bytes)) {
            continue;
        }
        setBit(c.number);
        // A stored value shorter than the column is padded with zeros.
        std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), c.length),
                    row.begin() + 2 + c.fixedOffset);
    }
    const size_t slots = layout.slotColumn.size();
    uint16_t offsetsSmall[256];
    std::vector<uint16_t> offsetsLarge;
    uint16_t* offsets = offsetsSmall;
    if (slots > 256) {
        offsetsLarge.resize(slots);
        offsets = offsetsLarge.data();
    }
    for (size_t s = 0; s < slots; ++s) {
        offsets[s] = static_cast<uint16_t>(row.size());
        int col = layout.slotColumn[s];
        std::span<const uint8_t> bytes;
        if (col < 0 || !bytesOf(static_cast<size_t>(col), bytes)) {
            continue;
        }
        setBit(columns[static_cast<size_t>(col)].number);
        row.insert(row.end(), bytes.begin(), bytes.end());
        if (row.size() > kMaxRowSize) {
            break;
        }
    }
    size_t dataEnd = row.size();
    size_t tail = maskSize + (layout.hasVariable ? 2 + 2 * slots + 2 : 0);
    while (row.size() + tail < kMinRowSize) {
        row.push_back(0);
    }
    if (row.size() + tail > kMaxRowSize) {
        throw Error(err::kInvalidArgument, "table " + table.name() + ": the row needs " +
                                               std::to_string(row.size() + tail) +
                                               " bytes, more than the 4060 a row can have");
    }
    if (layout.hasVariable) {
        size_t at = row.size();
        row.resize(at + 2 + 2 * slots + 2);
        put16(row, at, static_cast<uint16_t>(dataEnd));
        for (size_t s = slots; s-- > 0;) {
            at += 2;
            put16(row, at, offsets[s]);
        }
        put16(row, at + 2, static_cast<uint16_t>(slots));
    }
    row.insert(row.end(), mask, mask + maskSize);
}

}  // namespace jet
