// Expression semantics as Jet has them: -1 is true, three-valued logic with Null, `&`
// with Null and numbers, case-insensitive text, and the hash-set form of the filter.
#include <gtest/gtest.h>

#include <limits>

#include "jetsql/text.h"
#include "testdb.h"

namespace jetsql {
namespace {

using jet::ColumnType;
using jet::Value;
using test::failureOf;

class Eval : public ::testing::Test {
  protected:
    void SetUp() override {
        auto t = std::make_shared<MemoryTable>(
            "t", std::vector<ColumnInfo>{{"N", ColumnType::Text, 50},
                                         {"T", ColumnType::Text, 50},
                                         {"I", ColumnType::Long, 0},
                                         {"D", ColumnType::Double, 0},
                                         {"B", ColumnType::Boolean, 0},
                                         {"S", ColumnType::Integer, 0}});
        t->addRow({Value{}, std::string("Abc"), int32_t{5}, 2.5, true, int16_t{-3}});
        db.add(t);
    }
    Value eval(const std::string& expr) {
        RowBatch r = test::run(db, "SELECT " + expr + " FROM t");
        EXPECT_EQ(r.rowCount, 1u);
        return r.columns.at(0).at(0);
    }
    size_t count(const std::string& where) {
        return test::run(db, "SELECT T FROM t WHERE " + where).rowCount;
    }
    MemoryCatalog db;
};

TEST_F(Eval, ValuesAsJetComputesThem) {
    const Value null;
    struct Case {
        const char* expr;
        Value want;
    };
    const Case cases[] = {
        // & joins text; Null contributes nothing, Null & Null is Null; numbers give
        // their decimal text, Yes/No its -1.
        {"'a' & N & 'b'", std::string("ab")},
        {"N & N", null},
        {"T & '_' & I & '_' & D", std::string("Abc_5_2.5")},
        {"'x' & S & B", std::string("x-3-1")},
        {"'x' & 0.1", std::string("x0.1")},
        {"'x' & 1E+20", std::string("x1E+20")},
        {"#12/12/2024 10:40:00 AM# & ''", std::string("12/12/2024 10:40:00 AM")},
        {"#2024-12-12# & ''", std::string("12/12/2024")},
        // literals
        {"'O''Brien'", std::string("O'Brien")},
        {"\"Cfg \"\"A\"\"\"", std::string("Cfg \"A\"")},
        {"\"it's\"", std::string("it's")},
        {"-1", int32_t{-1}},
        {"3000000000", 3000000000.0},
        {"True", true},
        {"Null", null},
        // -1 is True
        {"True = -1", true},
        {"False = 0", true},
        {"B = -1", true},
        // comparisons: text without regard to case, numbers across kinds, Null is Null
        {"T = 'ABC'", true},
        {"T <> 'abc'", false},
        {"T < 'abd'", true},
        {"'a' >= 'B'", false},
        {"I = 5.0", true},
        {"S < I", true},
        {"I = '5'", true},
        {"N = N", null},
        {"N <> 'x'", null},
        {"N IS NULL", true},
        {"T IS NOT NULL", true},
        // three-valued logic
        {"NOT N", null},
        {"NOT (I = 5)", false},
        {"NOT 0", true},
        {"N AND False", false},
        {"N AND True", null},
        {"N OR True", true},
        {"N OR False", null},
        {"(I = 5) AND (T = 'abc') AND -1", true},
        // arithmetic
        {"-I", int32_t{-5}},
        {"- -1", int32_t{1}},
        {"-S", int32_t{3}},
        {"-D", -2.5},
        {"1 + 2 * 3", int32_t{7}},
        {"(1 + 2) * 3", int32_t{9}},
        {"7 \\ 2", int32_t{3}},
        {"7 MOD 2", int32_t{1}},
        {"1 / 4", 0.25},
        {"2 ^ 10", 1024.0},
        {"I + N", null},
        {"'a' + 'b'", std::string("ab")},
        {"-2147483647 - 1 - 1", -2147483649.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(eval(c.expr), c.want);
    }
}

TEST_F(Eval, ConditionsKeepRowsOnlyWhenTrue) {
    struct Case {
        const char* where;
        size_t rows;
    };
    const Case cases[] = {
        {"-1", 1},        {"-1 = 1", 0},  {"0", 0},       {"5", 1},
        {"N", 0},         {"NOT N", 0},   {"N = 'x'", 0}, {"NOT (N = 'x')", 0},
        {"T = 'aBc'", 1}, {"True", 1},    {"False", 0},   {"'1'", 1},
        {"N IS NULL", 1}, {"-1 OR N", 1}, {"0 OR N", 0},  {"NOT (0 OR N)", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(count(c.where), c.rows);
    }
}

TEST_F(Eval, LikeBetweenAndInAsJetAnswersThem) {
    const Value null;
    struct Case {
        const char* expr;
        Value want;
    };
    const Case cases[] = {
        // LIKE: * any run, ? one character, # one digit, [..] lists and ranges, [!..] not;
        // letter case ignored; a wildcard in brackets stands for itself.
        {"T LIKE 'abc'", true},
        {"T LIKE 'A*'", true},
        {"T LIKE '*C'", true},
        {"T LIKE '*b*'", true},
        {"T LIKE '*'", true},
        {"T LIKE 'A?C'", true},
        {"T LIKE 'A??C'", false},
        {"T LIKE 'Ab'", false},
        {"'a5c' LIKE 'a#c'", true},
        {"'abc' LIKE 'a#c'", false},
        {"T LIKE '[a-c]b[!x-z]'", true},
        {"T LIKE '[!a]*'", false},
        {"T LIKE '[xyzA]bc'", true},
        {"'a*c' LIKE 'a[*]c'", true},
        {"'abc' LIKE 'a[*]c'", false},
        {"'a?c' LIKE 'a[?]c'", true},
        {"'a#c' LIKE 'a[#]c'", true},
        {"'a-c' LIKE 'a[-]c'", true},
        {"'ab' LIKE 'a[]b'", true},
        {"'a]' LIKE 'a]'", true},
        {"'aXbXc' LIKE 'a*b*c'", true},
        {"'aaab' LIKE '*ab'", true},
        {"'ab' LIKE '*a*b*c'", false},
        {"'' LIKE '*'", true},
        {"'' LIKE '?'", false},
        {"'Größe' LIKE 'GRÖ*'", true},
        {"'日本語' LIKE '日?語'", true},
        {"I LIKE '5'", true},  // a number is matched by its text
        {"T NOT LIKE 'A*'", false},
        {"N LIKE '*'", null},
        {"T LIKE N", null},
        // BETWEEN: both ends included, in either order; Null anywhere is Null.
        {"I BETWEEN 1 AND 5", true},
        {"I BETWEEN 5 AND 1", true},
        {"I BETWEEN 6 AND 9", false},
        {"I NOT BETWEEN 6 AND 9", true},
        {"T BETWEEN 'ABA' AND 'abd'", true},
        {"I BETWEEN 1 AND N", null},
        {"N BETWEEN 1 AND 2", null},
        {"1 + 1 BETWEEN 2 AND 2 & ''", true},
        {"I BETWEEN 1 AND 9 AND T = 'abc'", true},
        // IN: equality with any item; Null when nothing matches and an item is Null.
        {"I IN (1, 5)", true},
        {"I IN (1, 2)", false},
        {"I NOT IN (1, 2)", true},
        {"T IN ('x', 'ABC')", true},
        {"I IN (1, N)", null},
        {"I IN (5, N)", true},
        {"I NOT IN (1, N)", null},
        {"N IN (1, 2)", null},
        {"I IN (S + 8)", true},
        {"D IN (2.5)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(eval(c.expr), c.want);
    }
    EXPECT_EQ(failureOf([&] { eval("T LIKE '[a'"); }), jet::err::kSyntax);
    EXPECT_EQ(failureOf([&] { eval("T BETWEEN 1 AND 2"); }), kTypeMismatch);
}

TEST_F(Eval, ValuesThatCannotBeComparedOrComputedFail) {
    EXPECT_EQ(failureOf([&] { count("T = 5"); }), kTypeMismatch);
    EXPECT_EQ(failureOf([&] { count("T"); }), kTypeMismatch);
    EXPECT_EQ(failureOf([&] { eval("-T"); }), kTypeMismatch);
    EXPECT_EQ(failureOf([&] { eval("1 / 0"); }), kDataOverflow);
    EXPECT_EQ(failureOf([&] { eval("1 MOD 0"); }), kDataOverflow);
    // Infinity minus infinity has no whole value for \ to work on.
    EXPECT_EQ(failureOf([&] { eval("(1E+308 * 10 - 1E+308 * 10) \\ 1"); }), kDataOverflow);
}

TEST(TextFold, CaseIsIgnoredAccentsAreNot) {
    EXPECT_TRUE(textEqual("MAIL", "mail"));
    EXPECT_TRUE(textEqual("ÉCOLE", "école"));
    EXPECT_FALSE(textEqual("école", "ecole"));
    EXPECT_EQ(foldCase("Ärger"), foldCase("äRGER"));
    EXPECT_LT(compareText("Mail", "MTA"), 0);  // case-insensitive: 'a' before 't'
}

TEST(Conversion, ForTheColumnsOfUpdateAndInsert) {
    const Value null;
    struct Case {
        Value in;
        ColumnType type;
        uint16_t size;
        Value want;
    };
    const Case cases[] = {
        {std::string("abcd"), ColumnType::Text, 4, std::string("abcd")},
        {std::string("äö"), ColumnType::Text, 2, std::string("äö")},  // characters, not bytes
        {std::string("abcdef"), ColumnType::Memo, 4, std::string("abcdef")},
        {int32_t{3}, ColumnType::Text, 160, std::string("3")},
        {2.5, ColumnType::Integer, 0, int16_t{2}},  // half to even
        {3.5, ColumnType::Long, 0, int32_t{4}},
        {std::string("12"), ColumnType::Long, 0, int32_t{12}},
        {int32_t{-1}, ColumnType::Boolean, 0, true},
        {int32_t{0}, ColumnType::Boolean, 0, false},
        {1.25, ColumnType::Currency, 0, jet::Currency{12500}},
        {int32_t{45000}, ColumnType::DateTime, 0, jet::DateTime{45000}},
        {null, ColumnType::Long, 0, null},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convertForColumn(c.in, c.type, c.size), c.want);
    }
    EXPECT_EQ(failureOf([] { convertForColumn(int32_t{40000}, ColumnType::Integer, 0); }),
              kDataOverflow);
    EXPECT_EQ(failureOf([] { convertForColumn(std::string("x"), ColumnType::Long, 0); }),
              kTypeMismatch);
    // A text longer than its column is refused, as Jet does, not cut; the limit counts
    // UTF-16 units (U+1F600 is two).
    const std::pair<const char*, uint16_t> longer[] = {
        {"abcde", 4}, {"\xC3\xA4\xC3\xB6\xC3\xBC", 2}, {"ab\xF0\x9F\x98\x80", 3}};
    for (const auto& c : longer) {
        EXPECT_EQ(
            failureOf([&] { convertForColumn(std::string(c.first), ColumnType::Text, c.second); }),
            kDataOverflow)
            << c.first;
    }
}

// Currency is a 64-bit integer of ten-thousandths: its ends have 19 digits, more than a
// Double holds, so literals, text and CCur convert digit by digit; places past the fourth
// round half to even.
TEST(Currency, ConvertsExactlyToItsEnds) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    const int32_t overflow = kDataOverflow;
    struct Case {
        const char* text;
        int64_t want;  // or the failure number in `fails`
        int32_t fails = 0;
    };
    const Case cases[] = {
        {"922337203685477.5807", kMax},
        {"-922337203685477.5808", kMin},
        {"922337203685477.58074", kMax},  // rounds down onto the end
        {"922337203685477.58075", 0, overflow},
        {"922337203685477.5808", 0, overflow},
        {"-922337203685477.5809", 0, overflow},
        {"92233720368547758070000", 0, overflow},
        {"1.23455", 12346},  // half to even: 5 after an odd digit rounds up
        {"1.23465", 12346},  // ... after an even one down
        {"-1.23455", -12346},
        {"1.234651", 12347},
        {"0.00005", 0},
        {"0.000051", 1},
        {"0.0000000001", 0},
        {" 12.5 ", 125000},
        {"+3", 30000},
        {"1.5E3", 15000000},
        {"25E-5", 2},
        {"1E400", 0, overflow},
        {"1E-400", 0},
        {"12abc", 0, kTypeMismatch},
        {".", 0, kTypeMismatch},
        {"1E", 0, kTypeMismatch},
    };
    for (const auto& c : cases) {
        if (c.fails != 0) {
            EXPECT_EQ(failureOf([&] { toCurrency(std::string(c.text)); }), c.fails) << c.text;
        } else {
            EXPECT_EQ(toCurrency(std::string(c.text)), jet::Currency{c.want}) << c.text;
        }
    }
    // Numbers of the other kinds: a Double by its shortest text (0.1 is not 0.1000000001),
    // a Decimal by its digits.
    EXPECT_EQ(toCurrency(0.1), jet::Currency{1000});
    EXPECT_EQ(toCurrency(0.1f), jet::Currency{1000});
    EXPECT_EQ(toCurrency(int32_t{-2147483647 - 1}), jet::Currency{-21474836480000});
    EXPECT_EQ(failureOf([] { toCurrency(1e300); }), kDataOverflow);
    EXPECT_EQ(failureOf([] { toCurrency(std::numeric_limits<double>::infinity()); }),
              kDataOverflow);
}

TEST(Currency, LiteralsCCurAndComparisonsKeepEveryDigit) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    MemoryCatalog db;
    auto t = std::make_shared<MemoryTable>(
        "m", std::vector<ColumnInfo>{{"Id", ColumnType::Long, 0}, {"C", ColumnType::Currency, 0}});
    t->addRow({int32_t{1}, jet::Currency{kMax}});
    t->addRow({int32_t{2}, jet::Currency{kMax - 1}});
    t->addRow({int32_t{3}, jet::Currency{kMin}});
    t->addRow({int32_t{4}, jet::Currency{12345}});
    t->addRow({int32_t{5}, jet::Currency{922337203685477969}});  // 18 digits
    db.add(t);
    auto ids = [&](const std::string& where) {
        RowBatch r = test::run(db, "SELECT Id FROM m WHERE " + where);
        std::string out;
        for (size_t i = 0; i < r.rowCount; ++i) {
            out += std::to_string(std::get<int32_t>(r.columns[0][i]));
        }
        return out;
    };
    const std::pair<const char*, const char*> cases[] = {
        {"C = 922337203685477.5807", "1"},
        {"C = 922337203685477.5806", "2"},
        {"C > 922337203685477.5806", "1"},
        {"C >= 922337203685477", "12"},
        {"C > 92233720368547", "125"},
        {"C = -922337203685477.5808", "3"},
        {"C < -922337203685477.5807", "3"},
        {"C = 1.2345", "4"},
        {"C = '1.2345'", "4"},
        {"C BETWEEN 1 AND 2", "4"},
        {"C = CCur('922337203685477.5807')", "1"},
        {"C = 1.23450000000000000001", ""},
        // The Double nearest 92233720368547.8 is also the one nearest this amount; the
        // amounts still differ (an OR list of one column's equalities included).
        {"C = 92233720368547.8", ""},
        {"C = 92233720368547.8 OR C = 2", ""},
        {"C = 92233720368547.7969 OR C = 2", "5"},
    };
    for (const auto& [where, want] : cases) {
        EXPECT_EQ(ids(where), want) << where;
    }
    auto one = [&](const std::string& expr) {
        return test::run(db, "SELECT " + expr + " FROM m WHERE Id = 4").columns.at(0).at(0);
    };
    EXPECT_EQ(one("CCur(922337203685477.5807)"), Value(jet::Currency{kMax}));
    EXPECT_EQ(one("CCur(-922337203685477.5808)"), Value(jet::Currency{kMin}));
    EXPECT_EQ(one("CCur(C)"), Value(jet::Currency{12345}));
    EXPECT_EQ(one("CCur(2.00005)"), Value(jet::Currency{20000}));
    EXPECT_EQ(one("CCur(2.00015)"), Value(jet::Currency{20002}));
    EXPECT_EQ(failureOf([&] { one("CCur(922337203685477.5808)"); }), kDataOverflow);
    EXPECT_EQ(failureOf([&] { one("CCur('x')"); }), kTypeMismatch);
    EXPECT_EQ(failureOf([&] { one("CCur(Null)"); }), kTypeMismatch);  // Invalid use of Null
    EXPECT_EQ(valueToText(one("CCur(-1.5)")), "-1.5");
}

// Jet's GUID literal and a GUID's text, the 0x binary literal: as values, into their
// columns and compared with them.
TEST(Conversion, GuidAndBinaryLiterals) {
    MemoryCatalog db;
    auto t = std::make_shared<MemoryTable>(
        "g", std::vector<ColumnInfo>{{"Id", ColumnType::Long, 0}, {"G", ColumnType::GUID, 0}});
    jet::Guid stored;
    // {6F9619FF-8B86-D011-B42D-00C04FC964FF}: the first three groups are stored
    // little-endian.
    stored.bytes = {0xFF, 0x19, 0x96, 0x6F, 0x86, 0x8B, 0x11, 0xD0,
                    0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF};
    t->addRow({int32_t{1}, stored});
    t->addRow({int32_t{2}, Value{}});
    db.add(t);
    auto value = [&](const std::string& expr) {
        return test::run(db, "SELECT " + expr + " FROM g WHERE Id = 1").columns.at(0).at(0);
    };
    auto count = [&](const std::string& where) {
        return test::run(db, "SELECT Id FROM g WHERE " + where).rowCount;
    };
    const char* same[] = {
        "{guid {6F9619FF-8B86-D011-B42D-00C04FC964FF}}",
        "{GUID{6f9619ff-8b86-d011-b42d-00c04fc964ff}}",
        "{ guid  {6F9619FF-8B86-D011-B42D-00C04FC964FF} }",
    };
    for (const char* lit : same) {
        EXPECT_EQ(value(lit), Value(stored)) << lit;
        EXPECT_EQ(count(std::string("G = ") + lit), 1u) << lit;
    }
    EXPECT_EQ(count("G = '{6F9619FF-8B86-D011-B42D-00C04FC964FF}'"), 1u);
    EXPECT_EQ(count("G <> '6f9619ff-8b86-d011-b42d-00c04fc964fe'"), 1u);
    EXPECT_EQ(failureOf([&] { count("G = 'not a guid'"); }), kTypeMismatch);
    EXPECT_EQ(convertForColumn(std::string("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"),
                               ColumnType::GUID, 0),
              Value(stored));
    for (const char* text : {"{6F9619FF-8B86-D011-B42D-00C04FC964F}", "6F9619FF8B86D011B42D00C04FC964FF00",
                             "{6F9619FF-8B86-D011-B42D-00C04FC964FG}", ""}) {
        EXPECT_EQ(failureOf([&] { convertForColumn(std::string(text), ColumnType::GUID, 0); }),
                  kTypeMismatch)
            << text;
    }
    const std::pair<const char*, jet::Bytes> binaries[] = {
        {"0x0102ABff", {0x01, 0x02, 0xAB, 0xFF}},
        {"0X00", {0x00}},
        {"0xABC", {0x0A, 0xBC}},  // an odd count: a 0 leads
        {"0x", {}},
    };
    for (const auto& [lit, want] : binaries) {
        EXPECT_EQ(value(lit), Value(want)) << lit;
    }
    // Malformed forms are syntax errors, not other tokens.
    for (const char* bad : {"0x12G", "{guid {6F9619FF}}", "{guid 6F9619FF-8B86-D011-B42D-00C04FC964FF}",
                            "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "{guid {6F9619FF-8B86-D011-B42D-00C04FC964FF}"}) {
        EXPECT_EQ(failureOf([&] { value(bad); }), jet::err::kSyntax) << bad;
    }
}

// The filter of many ORed equalities runs as a hash-set lookup; it must answer exactly as
// the plain evaluation does (kept plain here by one term that breaks the pattern).
TEST(OrList, SetLookupAnswersAsThePlainEvaluation) {
    auto t = std::make_shared<MemoryTable>(
        "tblTraces", std::vector<ColumnInfo>{{"jolIndex", ColumnType::Text, 160},
                                             {"TraceLevel", ColumnType::Integer, 0}});
    for (int i = 0; i < 3000; ++i) {
        Value key = std::string(i % 2 ? "Mail_Srv.exe_" : "MAIL_srv.EXE_") +
                    std::to_string(i % 700) + (i % 5 == 0 ? "_O'Brien" : "_Misc");
        if (i % 97 == 0) {
            key = Value{};
        }
        t->addRow({key, static_cast<int16_t>(i % 40)});
    }
    MemoryCatalog db;
    db.add(t);
    std::vector<std::string> keys;
    for (int i = 0; i < 1500; i += 3) {
        keys.push_back("mail_SRV.exe_" + std::to_string(i % 700) +
                       (i % 5 == 0 ? "_o'brien" : "_misc"));
    }
    const std::string filter = test::filterFor(keys).substr(6);  // without "WHERE "
    for (const std::string& expr :
         {filter,
          std::string("TraceLevel = 1 OR TraceLevel = 7 OR TraceLevel = 39 OR 3 = TraceLevel")}) {
        const RowBatch fast = test::run(db, "SELECT (" + expr + ") FROM tblTraces");
        const RowBatch plain = test::run(db, "SELECT (" + expr + " OR 1 = 0) FROM tblTraces");
        ASSERT_EQ(fast.rowCount, 3000u);
        EXPECT_EQ(fast.columns[0], plain.columns[0]);
        const RowBatch rows = test::run(db, "SELECT jolIndex FROM tblTraces WHERE " + expr);
        const RowBatch rowsPlain =
            test::run(db, "SELECT jolIndex FROM tblTraces WHERE " + expr + " OR 1 = 0");
        EXPECT_GT(rows.rowCount, 0u);
        EXPECT_EQ(rows.columns[0], rowsPlain.columns[0]);
    }
    // Null keys give Null, not False, in both forms.
    EXPECT_TRUE(jet::isNull(test::run(db, "SELECT (" + filter + ") FROM tblTraces").columns[0][0]));
}

}  // namespace
}  // namespace jetsql
