// The client cursor over rows held in memory: positions and their failures, sort, clone,
// find and rows as text.
#include <gtest/gtest.h>

#include <thread>

#include "ado/textsearch.h"
#include "adotest.h"

namespace {

using ado::FieldInfo;
using ado::Recordset;
using ado::SearchDirection;
using adotest::failureOf;
using jet::ColumnType;
using jet::Value;
namespace err = jet::err;

Value date(double days) {
    return jet::DateTime{days};
}
Value text(const char* s) {
    return std::string(s);
}

// Rows: (Date, Name, N, Flag, Trace). Dates repeat so that stability shows; Name differs
// in letter case only between some rows; one Date and one Name are null.
class Cursor : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<FieldInfo> fields = {{"Date", ColumnType::DateTime, 0, {}},
                                         {"Name", ColumnType::Text, 50, {}},
                                         {"N", ColumnType::Long, 0, {}},
                                         {"Flag", ColumnType::Boolean, 0, {}},
                                         {"Trace", ColumnType::Memo, 0, {}}};
        jetsql::RowBatch b;
        b.columns.resize(5);
        auto add = [&](Value d, Value name, int32_t n, bool flag, Value trace) {
            b.columns[0].push_back(std::move(d));
            b.columns[1].push_back(std::move(name));
            b.columns[2].push_back(n);
            b.columns[3].push_back(flag);
            b.columns[4].push_back(std::move(trace));
            ++b.rowCount;
        };
        add(date(45000.5), text("beta"), 1, true, text("Open port 3"));
        add(date(44999.0), text("Alpha"), 2, false, text("close\tport"));
        add(date(45000.5), text("ALPHA"), 3, false, Value{});
        add(Value{}, text("gamma"), 4, true, text("timeout *?'x"));
        add(date(44999.0), Value{}, 5, false, text("Café OPEN"));
        rs.openRows(std::move(fields), b);
    }

    // The N column, row by row in the current order.
    std::vector<int32_t> order() {
        std::vector<int32_t> ns;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            ns.push_back(std::get<int32_t>(rs.field("n")));
        }
        return ns;
    }

    Recordset rs;
};

TEST_F(Cursor, MovesPositionsAndTheirFailures) {
    EXPECT_EQ(rs.recordCount(), 5);
    EXPECT_EQ(rs.absolutePosition(), 1);
    EXPECT_FALSE(rs.bof());
    EXPECT_EQ(failureOf([&] { rs.movePrevious(); }), 0);
    EXPECT_TRUE(rs.bof());
    EXPECT_EQ(rs.absolutePosition(), ado::kPositionBof);
    EXPECT_EQ(failureOf([&] { rs.movePrevious(); }), err::kBofEof);
    EXPECT_EQ(failureOf([&] { rs.field("N"); }), err::kBofEof);
    rs.moveLast();
    EXPECT_EQ(rs.absolutePosition(), 5);
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(rs.absolutePosition(), ado::kPositionEof);
    EXPECT_EQ(failureOf([&] { rs.moveNext(); }), err::kBofEof);
    rs.movePrevious();  // from EOF back onto the last row
    EXPECT_EQ(std::get<int32_t>(rs.field("N")), 5);
    rs.setAbsolutePosition(3);
    EXPECT_EQ(std::get<int32_t>(rs.field("N")), 3);
    for (long bad : {0L, 6L, -2L}) {
        EXPECT_EQ(failureOf([&] { rs.setAbsolutePosition(bad); }), err::kInvalidArgument) << bad;
    }
    EXPECT_EQ(failureOf([&] { rs.field("Nope"); }), err::kInvalidArgument);
    EXPECT_EQ(rs.fieldNames(), (std::vector<std::string>{"Date", "Name", "N", "Flag", "Trace"}));
}

TEST_F(Cursor, AnEmptyRecordsetIsAtBothEnds) {
    Recordset empty;
    jetsql::RowBatch none;
    none.columns.resize(1);
    empty.openRows({{"A", ColumnType::Long, 0, {}}}, none);
    EXPECT_TRUE(empty.bof());
    EXPECT_TRUE(empty.eof());
    EXPECT_EQ(empty.recordCount(), 0);
    EXPECT_EQ(failureOf([&] { empty.moveFirst(); }), 0);
    EXPECT_EQ(failureOf([&] { empty.moveNext(); }), err::kBofEof);
    EXPECT_EQ(failureOf([&] { empty.getString(100); }), err::kBofEof);
    empty.find("A", "x");
    EXPECT_TRUE(empty.eof());
}

TEST_F(Cursor, SortIsStableWithNullsFirstAscending) {
    struct Case {
        const char* sort;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"Date ASC", {4, 2, 5, 1, 3}},
        {"Date", {4, 2, 5, 1, 3}},
        {"Date DESC", {1, 3, 2, 5, 4}},
        // Text ignores letter case: Alpha and ALPHA are equal and keep arrival order.
        {"Name ASC", {5, 2, 3, 1, 4}},
        {"Name DESC", {4, 1, 2, 3, 5}},
        {"[Date] ASC, Name DESC", {4, 2, 5, 1, 3}},
        {"Flag, N DESC", {4, 1, 5, 3, 2}},
        {"", {1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        rs.setSort(c.sort);
        EXPECT_EQ(rs.sort(), c.sort);
        EXPECT_EQ(order(), c.expected) << c.sort;
    }
    EXPECT_EQ(failureOf([&] { rs.setSort("Nope ASC"); }), err::kInvalidArgument);
}

TEST_F(Cursor, SettingTheSortMovesToTheFirstRow) {
    rs.setAbsolutePosition(4);
    rs.setSort("N DESC");
    EXPECT_EQ(rs.absolutePosition(), 1);
    EXPECT_EQ(std::get<int32_t>(rs.field("N")), 5);
    // The same sort again (as a clone is given its original's): same order, first row.
    rs.setAbsolutePosition(4);
    rs.setSort("N DESC");
    EXPECT_EQ(rs.absolutePosition(), 1);
    EXPECT_EQ(order(), (std::vector<int32_t>{5, 4, 3, 2, 1}));
}

// A sort whose order is computed on another thread: the recordset keeps its order and row
// until the order is put in force, then reads as setSort would have left it; a sort
// prepared for rows the recordset no longer holds is refused, and an unknown field is
// refused when the sort is prepared.
TEST_F(Cursor, PreparedSortComputedElsewhereIsTheSortOnceInForce) {
    rs.setSort("N DESC");
    rs.setAbsolutePosition(2);
    Recordset::PreparedSort sorted = rs.prepareSort("[Date] ASC, Name DESC");
    std::thread([&] { sorted.compute(); }).join();
    EXPECT_EQ(rs.sort(), "N DESC");
    EXPECT_EQ(std::get<int32_t>(rs.field("N")), 4);
    rs.setSort(std::move(sorted));
    EXPECT_EQ(rs.sort(), "[Date] ASC, Name DESC");
    EXPECT_EQ(rs.absolutePosition(), 1);
    EXPECT_EQ(order(), (std::vector<int32_t>{4, 2, 5, 1, 3}));

    EXPECT_EQ(failureOf([&] { (void)rs.prepareSort("Nope"); }), err::kInvalidArgument);
    jetsql::RowBatch none;
    none.columns.resize(5);
    Recordset other;
    other.openRows(rs.fields(), none);
    EXPECT_EQ(failureOf([&] { other.setSort(rs.prepareSort("N")); }), err::kInvalidArgument);
}

TEST_F(Cursor, ACloneHasItsOwnPositionAndSort) {
    rs.setSort("Date ASC");
    rs.setAbsolutePosition(3);
    auto copy = rs.clone();
    EXPECT_EQ(copy->sort(), "Date ASC");
    EXPECT_EQ(copy->absolutePosition(), 1);
    EXPECT_EQ(std::get<int32_t>(copy->field("N")), 4);
    copy->setSort("N DESC");
    copy->setAbsolutePosition(2);
    EXPECT_EQ(std::get<int32_t>(copy->field("N")), 4);
    // The original keeps its order and row.
    EXPECT_EQ(rs.sort(), "Date ASC");
    EXPECT_EQ(rs.absolutePosition(), 3);
    EXPECT_EQ(std::get<int32_t>(rs.field("N")), 5);
    // Closing the original leaves the clone's rows.
    rs.close();
    EXPECT_EQ(copy->recordCount(), 5);
    EXPECT_EQ(std::get<int32_t>(copy->field("N")), 4);
}

TEST_F(Cursor, FindSearchesFromTheCurrentRowInEitherDirection) {
    // Forwards, inclusive of the current row, letter case ignored.
    rs.find("Trace", "PORT");
    EXPECT_EQ(rs.absolutePosition(), 1);
    rs.moveNext();
    rs.find("Trace", "port");
    EXPECT_EQ(rs.absolutePosition(), 2);
    // Literal characters, a non-ASCII letter in another case.
    rs.find("Trace", "*?'");
    EXPECT_EQ(rs.absolutePosition(), 4);
    rs.find("Trace", "CAFÉ");
    EXPECT_EQ(rs.absolutePosition(), 5);
    // No match further on: past the end; from there nothing is found.
    rs.find("Trace", "open port");
    EXPECT_TRUE(rs.eof());
    rs.find("Trace", "Open");
    EXPECT_TRUE(rs.eof());
    // Backwards from EOF starts at the last row; no match leaves it before the first.
    rs.find("Trace", "open", SearchDirection::Backward);
    EXPECT_EQ(rs.absolutePosition(), 5);
    rs.movePrevious();
    rs.find("Trace", "open", SearchDirection::Backward);
    EXPECT_EQ(rs.absolutePosition(), 1);
    rs.find("Trace", "timeout", SearchDirection::Backward);
    EXPECT_TRUE(rs.bof());
    rs.find("Trace", "Open", SearchDirection::Backward);
    EXPECT_TRUE(rs.bof());
    // In the sort order: the first match after the rows that sort before it.
    rs.setSort("N DESC");
    rs.find("Trace", "open");
    EXPECT_EQ(std::get<int32_t>(rs.field("N")), 5);
    rs.moveNext();
    rs.find("Trace", "open");
    EXPECT_EQ(std::get<int32_t>(rs.field("N")), 1);
}

TEST_F(Cursor, GetStringWritesRowsAsTextAndMovesPastThem) {
    rs.setAbsolutePosition(2);
    EXPECT_EQ(rs.getString(2),
              "3/14/2023\tAlpha\t2\tFalse\tclose\tport\r\n"
              "3/15/2023 12:00:00 PM\tALPHA\t3\tFalse\t\r\n");
    EXPECT_EQ(rs.absolutePosition(), 4);
    // Fewer rows than asked at the end; then EOF.
    EXPECT_EQ(rs.getString(100, "|", "\n", "NULL"),
              "NULL|gamma|4|True|timeout *?'x\n3/14/2023|NULL|5|False|Café OPEN\n");
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(failureOf([&] { rs.getString(1); }), err::kBofEof);
}

TEST_F(Cursor, EveryOperationOnAClosedRecordsetFails) {
    rs.close();
    const std::vector<std::function<void()>> ops = {
        [&] { rs.recordCount(); },
        [&] { rs.moveFirst(); },
        [&] { rs.moveNext(); },
        [&] { rs.eof(); },
        [&] { rs.absolutePosition(); },
        [&] { rs.field("N"); },
        [&] { rs.fieldCount(); },
        [&] { rs.setSort("N"); },
        [&] { rs.clone(); },
        [&] { rs.find("Trace", "x"); },
        [&] { rs.getString(1); },
    };
    for (size_t i = 0; i < ops.size(); ++i) {
        EXPECT_EQ(failureOf(ops[i]), err::kObjectClosed) << "operation " << i;
    }
    EXPECT_EQ(rs.state(), ado::kStateClosed);
    EXPECT_NO_THROW(rs.close());
}

// Every kind of value comes back as it went in: the compact cells (one-byte to 16-byte
// numbers, 4-byte cells of short texts with their length in the arena, 8-byte cells of
// long ones), empty text apart from null, a text longer than an arena block, and texts
// that repeat (stored once).
TEST(RowStore, EveryValueComesBackAsItWentIn) {
    jet::Decimal dec;
    dec.low = 12345;
    dec.scale = 2;
    dec.precision = 10;
    dec.negative = true;
    jet::Guid guid;
    guid.bytes[0] = 0xAB;
    guid.bytes[15] = 0x01;
    const std::vector<std::pair<FieldInfo, std::vector<Value>>> columns = {
        {{"B", ColumnType::Boolean, 0, {}}, {true, false, true}},
        {{"Y", ColumnType::Byte, 0, {}}, {uint8_t{255}, Value{}, uint8_t{0}}},
        {{"I", ColumnType::Integer, 0, {}}, {int16_t{-32768}, int16_t{7}, Value{}}},
        {{"L", ColumnType::Long, 0, {}}, {int32_t{-5}, Value{}, int32_t{2147483647}}},
        {{"C", ColumnType::Currency, 0, {}}, {jet::Currency{-123456}, jet::Currency{1}, Value{}}},
        {{"S", ColumnType::Single, 0, {}}, {0.1f, Value{}, -2.5f}},
        {{"D", ColumnType::Double, 0, {}}, {1e300, -0.0, Value{}}},
        {{"T", ColumnType::DateTime, 0, {}}, {date(-1.25), Value{}, date(45000.999)}},
        {{"G", ColumnType::GUID, 0, {}}, {guid, Value{}, jet::Guid{}}},
        {{"N", ColumnType::Numeric, 0, {}}, {dec, Value{}, jet::Decimal{}}},
        {{"Name", ColumnType::Text, 50, {}}, {text(""), Value{}, text("Srv.exe")}},
        {{"Key", ColumnType::Text, 255, {}}, {std::string(70000, 'k'), text("Srv.exe"), text("Ä")}},
        {{"Memo", ColumnType::Memo, 0, {}}, {std::string(5 << 20, 'm'), text(""), text("Srv.exe")}},
        {{"Bin", ColumnType::Binary, 16, {}}, {jet::Bytes{0, 1, 2}, Value{}, jet::Bytes{}}},
    };
    std::vector<FieldInfo> fields;
    jetsql::RowBatch b;
    for (const auto& [field, values] : columns) {
        fields.push_back(field);
        b.columns.push_back(values);
    }
    b.rowCount = 3;
    Recordset rs;
    rs.openRows(fields, b);
    for (long r = 1; r <= 3; ++r) {
        rs.setAbsolutePosition(r);
        for (size_t c = 0; c < columns.size(); ++c) {
            const Value& expected = columns[c].second[static_cast<size_t>(r - 1)];
            EXPECT_EQ(rs.field(c), expected) << columns[c].first.name << " row " << r;
        }
    }
}

// Past the first few thousand rows the search runs over ranges side by side: the match
// nearest the start must still win, in either direction, in a sorted order too.
TEST(Find, FarRowsInEitherDirection) {
    constexpr int32_t kRows = 300000;
    jetsql::RowBatch b;
    b.columns.resize(2);
    for (int32_t i = 0; i < kRows; ++i) {
        b.columns[0].push_back(i);
        b.columns[1].push_back(std::string("row text ") + std::to_string(i));
    }
    // Matches at 5000 (inside the first range of a wave), 70000 and 70001 (two neighbouring
    // ranges of the same wave), 299999 (the very last row).
    for (int32_t at : {5000, 70000, 70001, kRows - 1}) {
        b.columns[1][static_cast<size_t>(at)] = std::string("the NEEDLE here");
    }
    b.rowCount = kRows;
    Recordset rs;
    rs.openRows({{"N", ColumnType::Long, 0, {}}, {"Trace", ColumnType::Memo, 0, {}}}, b);
    auto at = [&] { return std::get<int32_t>(rs.field("N")); };
    rs.find("Trace", "needle");
    EXPECT_EQ(at(), 5000);
    rs.moveNext();
    rs.find("Trace", "needle");
    EXPECT_EQ(at(), 70000);
    rs.moveNext();
    rs.find("Trace", "needle");
    EXPECT_EQ(at(), 70001);
    rs.moveNext();
    rs.find("Trace", "needle");
    EXPECT_EQ(at(), kRows - 1);
    rs.moveNext();
    rs.find("Trace", "needle");
    EXPECT_TRUE(rs.eof());
    rs.find("Trace", "needle", SearchDirection::Backward);
    EXPECT_EQ(at(), kRows - 1);
    rs.setAbsolutePosition(kRows - 1);
    rs.find("Trace", "needle", SearchDirection::Backward);
    EXPECT_EQ(at(), 70001);
    rs.setAbsolutePosition(70000);
    rs.find("Trace", "needle", SearchDirection::Backward);
    EXPECT_EQ(at(), 5000);
    rs.movePrevious();
    rs.find("Trace", "needle", SearchDirection::Backward);
    EXPECT_TRUE(rs.bof());
    // Reversed order: from the first row (N = 299999) on, the next is 70001.
    rs.setSort("N DESC");
    rs.moveNext();
    rs.find("Trace", "needle");
    EXPECT_EQ(at(), 70001);
    rs.find("Trace", "no such text");
    EXPECT_TRUE(rs.eof());
}

// The search at every offset around the 16-byte steps of the fast path, and candidates
// that match at both ends but not in the middle.
TEST(TextSearch, FindsAtEveryOffsetAndRejectsNearMisses) {
    for (size_t len = 1; len <= 40; ++len) {
        for (size_t at = 0; at + 3 <= len; ++at) {
            std::string hay(len, 'x');
            hay.replace(at, 3, "AbC");
            EXPECT_TRUE(ado::TextSearch("abc").in(hay)) << len << " " << at;
            EXPECT_TRUE(ado::TextSearch("ABC").in(hay)) << len << " " << at;
            EXPECT_FALSE(ado::TextSearch("abd").in(hay)) << len << " " << at;
        }
    }
    EXPECT_FALSE(ado::TextSearch("a-c").in(std::string(64, 'a') + "aXc" + std::string(20, 'c')));
    // '@' and '`' differ from a letter's case bit only: no false match.
    EXPECT_FALSE(ado::TextSearch("[x").in("{x {X"));
    EXPECT_TRUE(ado::TextSearch("").in("anything"));
    EXPECT_FALSE(ado::TextSearch("abc").in("ab"));
    EXPECT_TRUE(ado::TextSearch("ÄRGER").in("großer ärger"));
}

}  // namespace
