// Jet's scalar functions and literals, each case with the value Jet documents for it
// (the functions' reference examples and VBA's rules: banker's rounding, boundaries
// counted by DateDiff, month ends kept by DateAdd, US forms of dates).
#include <gtest/gtest.h>

#include "jet/valuetext.h"
#include "jetsql/functions.h"
#include "testdb.h"

namespace jetsql {
namespace {

using jet::ColumnType;
using jet::Value;

class Functions : public ::testing::Test {
  protected:
    void SetUp() override {
        auto t = std::make_shared<MemoryTable>(
            "t", std::vector<ColumnInfo>{{"N", ColumnType::Text, 50},
                                         {"T", ColumnType::Text, 50},
                                         {"I", ColumnType::Long, 0},
                                         {"D", ColumnType::Double, 0},
                                         {"Dt", ColumnType::DateTime, 0}});
        // 12/31/2024 1:05:09 PM, a Tuesday in a leap year.
        const double dt = static_cast<double>(jet::serialDay(2024, 12, 31)) +
                          (13 * 3600 + 5 * 60 + 9) / 86400.0;
        t->addRow({Value{}, std::string("Abc"), int32_t{5}, 2.5, jet::DateTime{dt}});
        db.add(t);
    }
    Value eval(const std::string& expr) {
        RowBatch r = test::run(db, "SELECT " + expr + " AS x FROM t");
        EXPECT_EQ(r.rowCount, 1u);
        return r.columns.at(0).at(0);
    }
    MemoryCatalog db;
};

const Value kNull;
Value text(const char* s) {
    return Value{std::string(s)};
}

TEST_F(Functions, GiveTheValuesJetGives) {
    struct Case {
        const char* expr;
        Value want;
    };
    const Case cases[] = {
        // text
        {"Len('Hello')", int32_t{5}},
        {"Len(N)", kNull},
        {"Len(12.5)", int32_t{4}},
        {"Left('Vantor', 3)", text("Van")},
        {"Left('ab', 5)", text("ab")},
        {"Right('Vantor', 3)", text("tor")},
        {"Left(N, 2)", kNull},
        {"Mid('Vantor', 2, 3)", text("ant")},
        {"Mid('Vantor', 4)", text("tor")},
        {"Mid('abc', 5)", text("")},
        {"Mid('Grüße', 3, 2)", text("üß")},
        {"InStr('Vantor', 'T')", int32_t{4}},
        {"InStr(1, 'Vantor', 'T', 0)", int32_t{0}},
        {"InStr(5, 'abcabc', 'b')", int32_t{5}},
        {"InStr('abc', '')", int32_t{1}},
        {"InStr('abc', N)", kNull},
        {"UCase('äbc')", text("ÄBC")},
        {"LCase('ABC Ω')", text("abc ω")},
        {"Trim('  a b  ')", text("a b")},
        {"LTrim('  a ')", text("a ")},
        {"RTrim(' a  ')", text(" a")},
        {"Replace('a-b-c', '-', '+')", text("a+b+c")},
        {"Replace('aXbxc', 'x', '')", text("abc")},
        {"Replace('a-b-c', '-', '+', 3)", text("b+c")},
        {"Replace('a-b-c', '-', '+', 1, 1)", text("a+b-c")},
        {"Replace('aXbxc', 'x', '', 1, -1, 0)", text("aXbc")},
        // choice and Null
        {"IIf(I > 3, 'big', 'small')", text("big")},
        {"IIf(N, 1, 2)", int32_t{2}},
        {"Nz(N, 0)", int32_t{0}},
        {"Nz(N)", text("")},
        {"Nz(I, 0)", int32_t{5}},
        {"IsNull(N)", true},
        {"IsNull(I)", false},
        // parts of dates
        {"Year(Dt)", int16_t{2024}},
        {"Month(Dt)", int16_t{12}},
        {"Day(Dt)", int16_t{31}},
        {"Hour(Dt)", int16_t{13}},
        {"Minute(Dt)", int16_t{5}},
        {"Second(Dt)", int16_t{9}},
        {"Year('2/29/2024')", int16_t{2024}},
        {"Month(N)", kNull},
        {"Weekday(Dt)", int16_t{3}},
        {"Weekday(Dt, 2)", int16_t{2}},
        {"DatePart('q', Dt)", int16_t{4}},
        {"DatePart('y', Dt)", int16_t{366}},
        {"DatePart('w', Dt)", int16_t{3}},
        {"DatePart('ww', Dt)", int16_t{53}},
        {"DatePart('ww', #1/1/2025#)", int16_t{1}},
        {"DatePart('h', #13:45#)", int16_t{13}},
        // date arithmetic: a month end stays in its month; DateDiff counts boundaries
        {"CStr(DateAdd('m', 1, #1/31/2024#))", text("2/29/2024")},
        {"CStr(DateAdd('yyyy', 1, #2/29/2024#))", text("2/28/2025")},
        {"CStr(DateAdd('q', -1, #5/31/2024#))", text("2/29/2024")},
        {"CStr(DateAdd('d', -1, #3/1/2024#))", text("2/29/2024")},
        {"CStr(DateAdd('ww', 2, #12/20/2024#))", text("1/3/2025")},
        {"CStr(DateAdd('h', 12, Dt))", text("1/1/2025 1:05:09 AM")},
        {"CStr(DateAdd('n', -90, #1/1/2025#))", text("12/31/2024 10:30:00 PM")},
        {"CStr(DateAdd('s', 51, Dt))", text("12/31/2024 1:06:00 PM")},
        {"CStr(DateAdd('d', 1, #12/29/1899 6:00#))", text("6:00:00 AM")},  // day 0: the time alone
        {"DateDiff('yyyy', #12/31/2024#, #1/1/2025#)", int32_t{1}},
        {"DateDiff('d', #1/1/2024#, #12/31/2024#)", int32_t{365}},
        {"DateDiff('d', #12/31/2024 23:59#, #1/1/2025 0:01#)", int32_t{1}},
        {"DateDiff('m', #1/31/2024#, #2/1/2024#)", int32_t{1}},
        {"DateDiff('q', #3/31/2024#, #4/1/2024#)", int32_t{1}},
        {"DateDiff('h', #1/1/2024 10:59#, #1/1/2024 11:01#)", int32_t{1}},
        {"DateDiff('n', #1/1/2024 10:00#, #1/1/2024 9:30#)", int32_t{-30}},
        {"DateDiff('s', #1/1/2024#, #1/1/2024 0:01#)", int32_t{60}},
        {"DateDiff('w', #12/28/2024#, #1/5/2025#)", int32_t{1}},
        {"DateDiff('ww', #12/28/2024#, #1/5/2025#)", int32_t{2}},
        {"DateDiff('d', N, Dt)", kNull},
        {"CStr(DateSerial(2024, 13, 1))", text("1/1/2025")},
        {"CStr(DateSerial(2024, 3, 0))", text("2/29/2024")},
        {"CStr(DateSerial(24, 1, 1))", text("1/1/2024")},
        {"CStr(DateSerial(99, 1, 1))", text("1/1/1999")},
        {"CStr(TimeSerial(13, 45, 0))", text("1:45:00 PM")},
        {"CStr(TimeSerial(0, 90, 0))", text("1:30:00 AM")},
        // Format: named and custom forms of dates
        {"Format(Dt, 'yyyy-mm-dd hh:nn:ss')", text("2024-12-31 13:05:09")},
        {"Format(Dt, 'dddd, mmmm d, yyyy')", text("Tuesday, December 31, 2024")},
        {"Format(Dt, 'Long Date')", text("Tuesday, December 31, 2024")},
        {"Format(Dt, 'Medium Date')", text("31-Dec-24")},
        {"Format(Dt, 'Short Date')", text("12/31/2024")},
        {"Format(Dt, 'General Date')", text("12/31/2024 1:05:09 PM")},
        {"Format(Dt, 'Long Time')", text("1:05:09 PM")},
        {"Format(Dt, 'Medium Time')", text("01:05 PM")},
        {"Format(Dt, 'Short Time')", text("13:05")},
        {"Format(Dt, 'h:mm AM/PM')", text("1:05 PM")},
        {"Format(Dt, 'h:mm a/p')", text("1:05 p")},
        {"Format(Dt, 'ddd d mmm yy')", text("Tue 31 Dec 24")},
        {"Format(Dt, '\"Q\"q yyyy')", text("Q4 2024")},
        {"Format(Dt, 'y ww w')", text("366 53 3")},
        {"Format(#13:45#, 'hh:nn')", text("13:45")},
        {"Format('12/31/2024', 'mmm yyyy')", text("Dec 2024")},
        // Format: named and custom forms of numbers
        {"Format(1234.5, '#,##0.00')", text("1,234.50")},
        {"Format(1234.5, 'Currency')", text("$1,234.50")},
        {"Format(-1234.5, 'Currency')", text("($1,234.50)")},
        {"Format(1234.5678, 'Fixed')", text("1234.57")},
        {"Format(1234.5, 'Standard')", text("1,234.50")},
        {"Format(0.125, 'Percent')", text("12.50%")},
        {"Format(12345, 'Scientific')", text("1.23E+04")},
        {"Format(0.000123, '0.0E-00')", text("1.2E-04")},
        {"Format(1234567, 'General Number')", text("1234567")},
        {"Format(0, 'Yes/No')", text("No")},
        {"Format(-1, 'True/False')", text("True")},
        {"Format(1, 'On/Off')", text("On")},
        {"Format(5, '000')", text("005")},
        {"Format(0.5, '#.##')", text(".5")},
        {"Format(3.14159, '0.00')", text("3.14")},
        {"Format(-5, '0;(0)')", text("(5)")},
        {"Format(0, '0;(0);\"zero\"')", text("zero")},
        {"Format(5551234, '000-0000')", text("555-1234")},
        {"Format(I)", text("5")},
        {"Format(N, '0')", kNull},
        // conversions
        {"CStr(2.5)", text("2.5")},
        {"CStr(True)", text("True")},
        {"CLng(2.5)", int32_t{2}},
        {"CLng(3.5)", int32_t{4}},
        {"CLng('12')", int32_t{12}},
        {"CInt(-2.5)", int16_t{-2}},
        {"CDbl('1.5')", 1.5},
        {"CStr(CDate('12/31/2024 13:05'))", text("12/31/2024 1:05:00 PM")},
        {"CStr(CDate(45657))", text("12/31/2024")},
        {"CBool('True')", true},
        {"CBool(0)", false},
        {"Val('12abc')", 12.0},
        {"Val('  1 2 3')", 123.0},
        {"Val('&H1F')", 31.0},
        {"Val('x')", 0.0},
        // numbers
        {"Abs(-3)", int32_t{3}},
        {"Abs(-2.5)", 2.5},
        {"Int(-2.5)", -3.0},
        {"Fix(-2.5)", -2.0},
        {"Int(2.7)", 2.0},
        {"Round(2.5)", 2.0},
        {"Round(3.5)", 4.0},
        {"Round(-2.5)", -2.0},
        {"Round(1.2345, 2)", 1.23},
        {"Round(2.675, 2)", 2.68},
        {"Sgn(-4)", int16_t{-1}},
        {"Sgn(0)", int16_t{0}},
        // literals
        {"Yes", true},
        {"No", false},
        {"True = Yes", true},
        {"&H1F", int16_t{31}},
        {"&HFFFF", int16_t{-1}},
        {"&H8000", int16_t{-32768}},
        {"&H10000", int32_t{65536}},
        {"&HFFFFFFFF", int32_t{-1}},
        {"&H1F + 1", int32_t{32}},
        {"CStr(#13:45#)", text("1:45:00 PM")},
        {"#1:45 PM# = #13:45:00#", true},
        // functions by any letter case, nested, and in conditions over the row
        {"ucase(left(T, 2)) & LEN(T)", text("AB3")},
        {"IIf(Year(Dt) = 2024 AND Month(Dt) = 12, 'end', 'no')", text("end")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(eval(c.expr), c.want);
    }
}

TEST_F(Functions, RefuseWhatJetRefuses) {
    struct Case {
        const char* expr;
        int32_t number;
        const char* says;
    };
    const Case cases[] = {
        {"Left('a', -1)", jet::err::kInvalidArgument, "Invalid procedure call"},
        {"Mid('abc', 0)", jet::err::kInvalidArgument, "Invalid procedure call"},
        {"DateAdd('x', 1, Dt)", jet::err::kInvalidArgument, "Invalid procedure call"},
        {"Len()", jet::err::kSyntax, "Wrong number of arguments"},
        {"Left('a')", jet::err::kSyntax, "Wrong number of arguments"},
        {"Nope(1)", jet::err::kSyntax, "Undefined function 'Nope'"},
        {"CLng(N)", kTypeMismatch, "Invalid use of Null"},
        {"CInt(40000)", kDataOverflow, "Overflow"},
        {"Year('soon')", kTypeMismatch, "Data type mismatch"},
        {"&H123456789", jet::err::kSyntax, "does not fit a Long"},
        {"#2/30/2024#", jet::err::kSyntax, "is not a date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        try {
            test::run(db, std::string("SELECT ") + c.expr + " AS x FROM t");
            ADD_FAILURE() << "no failure";
        } catch (const jet::Error& e) {
            EXPECT_EQ(e.number(), c.number) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST_F(Functions, TopZeroGivesTheColumnsAndNoRows) {
    RowBatch r = test::run(db, "SELECT TOP 0 T, I FROM t");
    EXPECT_EQ(r.rowCount, 0u);
    EXPECT_EQ(r.columns.size(), 2u);
    EXPECT_EQ(test::run(db, "SELECT TOP 0 * FROM t ORDER BY I").rowCount, 0u);
}

TEST_F(Functions, InWhereAndGroupBy) {
    EXPECT_EQ(test::run(db, "SELECT T FROM t WHERE Left(T, 1) = 'a' AND Year(Dt) = 2024").rowCount,
              1u);
    RowBatch r = test::run(db, "SELECT Year(Dt) AS y, COUNT(*) AS n FROM t GROUP BY Year(Dt)");
    ASSERT_EQ(r.rowCount, 1u);
    EXPECT_EQ(r.columns[0][0], Value{int16_t{2024}});
    r = test::run(db, "SELECT Format(MAX(Dt), 'yyyy') AS y FROM t");
    EXPECT_EQ(r.columns[0][0], text("2024"));
}

}  // namespace
}  // namespace jetsql
