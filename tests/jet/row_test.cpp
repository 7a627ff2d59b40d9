// row_test.cpp — the row decoder on hand-made rows: fixed and variable columns, the null
// mask, Booleans held in it, rows that carry fewer columns than the table has now, and
// frames whose offsets leave the row.
#include <gtest/gtest.h>

#include "jet/columnvalue.h"
#include "jet/error.h"
#include "jet/pagefile.h"
#include "jet/row.h"
#include "jet_test_util.h"

#include <climits>
#include <functional>

namespace {

jet::ColumnDef column(jet::ColumnType type, uint16_t number, bool fixed, uint16_t offset) {
    jet::ColumnDef c;
    c.name = "c" + std::to_string(number);
    c.type = type;
    c.number = number;
    c.flags = fixed ? jet::ColumnDef::kFixedLength : 0;
    if (fixed) {
        c.fixedOffset = offset;
    } else {
        c.varIndex = offset;
    }
    c.length = jet::fixedSizeOf(type);
    return c;
}

// A row: column count, fixed bytes, variable data, then end of data, the variable offsets
// (last slot first), their count and the null mask.
std::vector<uint8_t> makeRow(uint16_t columns, const std::vector<uint8_t>& fixed,
                             const std::vector<std::vector<uint8_t>>& vars, uint8_t nullMask) {
    std::vector<uint8_t> row = {static_cast<uint8_t>(columns), static_cast<uint8_t>(columns >> 8)};
    row.insert(row.end(), fixed.begin(), fixed.end());
    std::vector<uint16_t> starts;
    for (const auto& v : vars) {
        starts.push_back(static_cast<uint16_t>(row.size()));
        row.insert(row.end(), v.begin(), v.end());
    }
    auto put16 = [&row](size_t v) {
        row.push_back(static_cast<uint8_t>(v));
        row.push_back(static_cast<uint8_t>(v >> 8));
    };
    put16(row.size());  // end of data
    for (size_t i = starts.size(); i-- > 0;) {
        put16(starts[i]);
    }
    put16(starts.size());
    for (size_t i = 0; i < (columns + 7u) / 8u; ++i) {
        row.push_back(i == 0 ? nullMask : 0xFF);
    }
    return row;
}

const jet::PageFile& anyFile() {
    static auto file = jet::PageFile::open(jettest::fixture("traces/no-macro-table.mdb"));
    return *file;
}

jet::Value decode(const std::vector<uint8_t>& row, const jet::ColumnDef& c) {
    jet::RowView view(row, true, jet::Where{});
    return jet::decodeColumn(anyFile(), view, c, jet::Where{});
}

}  // namespace

TEST(RowDecoder, FixedVariableNullAndBoolean) {
    // Columns: 0 Long (fixed @0), 1 Text (slot 0), 2 Boolean, 3 Integer (fixed @4),
    // 4 Text (slot 1). Mask: 0, 1, 2 set; 3 and 4 null.
    auto row = makeRow(5, {0x2A, 0, 0, 0, 0x07, 0}, {{'h', 0, 'i', 0}, {}}, 0b00111);
    EXPECT_EQ(std::get<int32_t>(decode(row, column(jet::ColumnType::Long, 0, true, 0))), 42);
    EXPECT_EQ(std::get<std::string>(decode(row, column(jet::ColumnType::Text, 1, false, 0))), "hi");
    EXPECT_EQ(std::get<bool>(decode(row, column(jet::ColumnType::Boolean, 2, true, 0))), true);
    EXPECT_TRUE(jet::isNull(decode(row, column(jet::ColumnType::Integer, 3, true, 4))));
    EXPECT_TRUE(jet::isNull(decode(row, column(jet::ColumnType::Text, 4, false, 1))));

    auto off = makeRow(5, {0, 0, 0, 0, 0, 0}, {{}, {}}, 0b00011);
    EXPECT_EQ(std::get<bool>(decode(off, column(jet::ColumnType::Boolean, 2, true, 0))), false);
    // A present Text of no bytes is the empty text, not null.
    EXPECT_EQ(std::get<std::string>(decode(off, column(jet::ColumnType::Text, 1, false, 0))), "");
}

TEST(RowDecoder, EveryFixedTypeFromItsBytes) {
    struct Case {
        jet::ColumnType type;
        std::vector<uint8_t> bytes;
        std::function<void(const jet::Value&)> check;
    };
    const Case cases[] = {
        {jet::ColumnType::Byte,
         {0xFE},
         [](const jet::Value& v) { EXPECT_EQ(std::get<uint8_t>(v), 254); }},
        {jet::ColumnType::Integer,
         {0xFE, 0xFF},
         [](const jet::Value& v) { EXPECT_EQ(std::get<int16_t>(v), -2); }},
        {jet::ColumnType::Long,
         {0x00, 0x00, 0x00, 0x80},
         [](const jet::Value& v) { EXPECT_EQ(std::get<int32_t>(v), INT32_MIN); }},
        {jet::ColumnType::Currency,
         {0xF0, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         [](const jet::Value& v) { EXPECT_EQ(std::get<jet::Currency>(v).scaled, -10000); }},
        {jet::ColumnType::Single,
         {0xCD, 0xCC, 0xCC, 0x3D},
         [](const jet::Value& v) { EXPECT_EQ(std::get<float>(v), 0.1f); }},
        {jet::ColumnType::Double,
         {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F},
         [](const jet::Value& v) { EXPECT_EQ(std::get<double>(v), 0.1); }},
        {jet::ColumnType::DateTime,
         {0, 0, 0, 0, 0, 0x80, 0x46, 0x40},
         [](const jet::Value& v) { EXPECT_EQ(std::get<jet::DateTime>(v).days, 45.0); }},
        {jet::ColumnType::GUID,
         {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E,
          0x1F},
         [](const jet::Value& v) { EXPECT_EQ(std::get<jet::Guid>(v).bytes[15], 0x1F); }},
        // Sign byte, then four little-endian words, most significant first: -(2^64 + 2^32 + 5).
        {jet::ColumnType::Numeric,
         {0x80, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0},
         [](const jet::Value& v) {
             const auto& d = std::get<jet::Decimal>(v);
             EXPECT_TRUE(d.negative);
             EXPECT_EQ(d.high, 1u);
             EXPECT_EQ(d.low, (uint64_t{1} << 32) + 5);
             EXPECT_EQ(d.scale, 2);
         }},
    };
    for (const auto& c : cases) {
        auto row = makeRow(1, c.bytes, {}, 0b1);
        auto col = column(c.type, 0, true, 0);
        col.scale = 2;
        c.check(decode(row, col));
    }
}

TEST(RowDecoder, ColumnsAddedAfterTheRowWasWrittenReadAsNullOrFalse) {
    // The row was written when the table had two columns; it has seven now.
    auto row = makeRow(2, {0x01, 0, 0, 0}, {{'a', 0}}, 0b11);
    EXPECT_EQ(std::get<int32_t>(decode(row, column(jet::ColumnType::Long, 0, true, 0))), 1);
    EXPECT_EQ(std::get<std::string>(decode(row, column(jet::ColumnType::Text, 1, false, 0))), "a");
    EXPECT_EQ(std::get<bool>(decode(row, column(jet::ColumnType::Boolean, 5, true, 0))), false);
    EXPECT_TRUE(jet::isNull(decode(row, column(jet::ColumnType::Long, 6, true, 0))));
    EXPECT_TRUE(jet::isNull(decode(row, column(jet::ColumnType::Memo, 4, false, 3))));
    // Bit set for a column whose variable slot this row does not store: null too.
    auto fewer = makeRow(8, {}, {{'x', 0}}, 0xFF);
    EXPECT_TRUE(jet::isNull(decode(fewer, column(jet::ColumnType::Text, 7, false, 3))));
}

TEST(RowDecoder, FramesThatLeaveTheRowAreCorrupt) {
    auto good = makeRow(2, {0x01, 0, 0, 0}, {{'a', 0}}, 0b11);
    const std::pair<const char*, std::function<void(std::vector<uint8_t>&)>> cases[] = {
        {"too short", [](std::vector<uint8_t>& r) { r.resize(1); }},
        {"null mask bigger than the row",
         [](std::vector<uint8_t>& r) {
             r[0] = 0xFF;
             r[1] = 0x7F;
         }},
        {"more variable offsets than fit", [](std::vector<uint8_t>& r) { r[r.size() - 3] = 0x7F; }},
        {"end of data past its field", [](std::vector<uint8_t>& r) { r[8] = 0xF0; }},
        {"variable offset past the end of data", [](std::vector<uint8_t>& r) { r[10] = 0x40; }},
    };
    for (const auto& [label, damage] : cases) {
        auto row = good;
        damage(row);
        EXPECT_THROW(jet::RowView(row, true, jet::Where{}), jet::Error) << label;
    }
    // A fixed column that reaches past the fixed area.
    EXPECT_THROW(jet::decodeColumn(anyFile(), jet::RowView(good, true, jet::Where{}),
                                   column(jet::ColumnType::Double, 0, true, 0), jet::Where{}),
                 jet::Error);
}
