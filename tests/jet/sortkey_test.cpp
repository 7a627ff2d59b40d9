// Sort keys: the order they give for each column type, the forms that order alone does not
// pin down (checked against the format's known bytes), and the refusals. The Access-made
// keys of the fixtures are checked in index_fixtures_test.cpp.
#include "jet/sortkey.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "jet/error.h"
#include "jet_test_util.h"

namespace {

using jet::Bytes;
using jet::ColumnType;
using jet::Value;

Bytes keyOf(ColumnType type, bool ascending, const Value& v) {
    jet::SortKeyEncoder enc;
    Bytes key;
    enc.append(key, type, ascending, v);
    return key;
}

Bytes text(std::string_view s, bool ascending = true) {
    return keyOf(ColumnType::Text, ascending, Value(std::string(s)));
}

int32_t errorOf(ColumnType type, const Value& v) {
    jet::SortKeyEncoder enc;
    Bytes key{0xAB};
    try {
        enc.append(key, type, true, v);
    } catch (const jet::Error& e) {
        EXPECT_EQ(key, Bytes{0xAB}) << "a refused value must leave the key as it was";
        return e.number();
    }
    return 0;
}

jet::Decimal decimal(int64_t v) {
    jet::Decimal d;
    d.negative = v < 0;
    d.low = static_cast<uint64_t>(v < 0 ? -v : v);
    d.precision = 18;
    return d;
}

struct OrderCase {
    const char* name;
    ColumnType type;
    std::vector<Value> rising;  // strictly increasing values, null first
    bool descends = true;       // whether the descending keys fall throughout
};

// Null sorts first ascending; every later value must give a strictly greater key, and
// the descending keys must fall in the same steps.
TEST(SortKey, KeysFollowValueOrderForEveryType) {
    const std::vector<OrderCase> cases = {
        {"Byte", ColumnType::Byte, {Value{}, uint8_t{0}, uint8_t{1}, uint8_t{127}, uint8_t{255}}},
        {"Integer",
         ColumnType::Integer,
         {Value{}, int16_t{-32768}, int16_t{-1}, int16_t{0}, int16_t{1}, int16_t{32767}}},
        {"Long",
         ColumnType::Long,
         {Value{}, std::numeric_limits<int32_t>::min(), int32_t{-256}, int32_t{-1}, int32_t{0},
          int32_t{255}, int32_t{256}, std::numeric_limits<int32_t>::max()}},
        {"Currency",
         ColumnType::Currency,
         {Value{}, jet::Currency{-10'000'000}, jet::Currency{-1}, jet::Currency{0},
          jet::Currency{1}, jet::Currency{10'000'000}}},
        {"Single",
         ColumnType::Single,
         {Value{}, -std::numeric_limits<float>::infinity(), -1e30f, -2.5f, -1.0f, -1e-30f, 0.0f,
          1e-30f, 1.0f, 2.5f, 1e30f}},
        {"Double",
         ColumnType::Double,
         {Value{}, -1e300, -2.0, -1.5, -1.0, -1e-300, 0.0, 1e-300, 1.0, 1.5, 2.0, 1e300}},
        {"DateTime",
         ColumnType::DateTime,
         {Value{}, jet::DateTime{-700000.5}, jet::DateTime{-1.25}, jet::DateTime{0},
          jet::DateTime{0.5}, jet::DateTime{45000.75}}},
        {"Numeric",
         ColumnType::Numeric,
         {Value{}, decimal(-1'000'000'000'000), decimal(-256), decimal(-1), decimal(0), decimal(1),
          decimal(256), decimal(1'000'000'000'000)},
         false},
        {"Numeric, negative, descending",
         ColumnType::Numeric,
         {Value{}, decimal(-1'000'000'000'000), decimal(-256), decimal(-1)}},
        {"Numeric, positive, descending",
         ColumnType::Numeric,
         {Value{}, decimal(0), decimal(1), decimal(256), decimal(1'000'000'000'000)}},
        {"Binary",
         ColumnType::Binary,
         {Value{}, Bytes{0x00}, Bytes{0x00, 0x00}, Bytes{0x01}, Bytes{1, 2, 3, 4, 5, 6, 7, 8},
          Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0}, Bytes{0xFF}}},
        {"Text",
         ColumnType::Text,
         {Value{}, "", " !", "0", "9", "a", "ab", "b", "e", "\xC3\xA9t\xC3\xA9", "ez", "z"}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t i = 1; i < c.rising.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_LT(keyOf(c.type, true, c.rising[i - 1]), keyOf(c.type, true, c.rising[i]));
            if (c.descends) {
                EXPECT_GT(keyOf(c.type, false, c.rising[i - 1]), keyOf(c.type, false, c.rising[i]));
            }
        }
    }
}

// Forms that the order test cannot tell apart from other orderly encodings.
TEST(SortKey, KnownForms) {
    struct Case {
        const char* name;
        ColumnType type;
        bool ascending;
        Value value;
        Bytes key;
    };
    jet::Guid guid;  // 00112233-4455-6677-8899-AABBCCDDEEFF as stored
    guid.bytes = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                  0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    jet::Decimal negZero = decimal(0);
    negZero.negative = true;
    const std::vector<Case> cases = {
        {"null ascending", ColumnType::Long, true, Value{}, {0x00}},
        {"null descending", ColumnType::Text, false, Value{}, {0xFF}},
        {"Long 1", ColumnType::Long, true, int32_t{1}, {0x7F, 0x80, 0x00, 0x00, 0x01}},
        {"Long 1 descending", ColumnType::Long, false, int32_t{1}, {0x80, 0x7F, 0xFF, 0xFF, 0xFE}},
        {"Yes", ColumnType::Boolean, true, true, {0x7F, 0x00}},
        {"No", ColumnType::Boolean, true, false, {0x7F, 0xFF}},
        {"Yes descending", ColumnType::Boolean, false, true, {0x80, 0xFF}},
        {"Yes/No never null", ColumnType::Boolean, true, Value{}, {0x7F, 0xFF}},
        {"GUID in text order",
         ColumnType::GUID,
         true,
         guid,
         {0x7F, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x09, 0x88, 0x99, 0xAA, 0xBB, 0xCC,
          0xDD, 0xEE, 0xFF, 0x08}},
        {"GUID descending keeps the 09",
         ColumnType::GUID,
         false,
         guid,
         {0x80, 0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99, 0x88, 0x09, 0x77, 0x66, 0x55, 0x44, 0x33,
          0x22, 0x11, 0x00, 0xF7}},
        {"Binary short segment",
         ColumnType::Binary,
         true,
         Bytes{0xAB, 0xCD},
         {0x7F, 0xAB, 0xCD, 0, 0, 0, 0, 0, 0, 0x02}},
        {"Numeric 1",
         ColumnType::Numeric,
         true,
         decimal(1),
         {0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}},
        {"Numeric -1",
         ColumnType::Numeric,
         true,
         decimal(-1),
         {0x7F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF, 0xFE}},
        // Jet 4's older Numeric form keeps negatives below positives in a descending index
        // too (Access 2007 changed it); the keys must still be the ones Jet 4 writes.
        {"Numeric -1 descending",
         ColumnType::Numeric,
         false,
         decimal(-1),
         {0x80, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}},
        {"Numeric -0 is 0",
         ColumnType::Numeric,
         true,
         negZero,
         {0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Double 1", ColumnType::Double, true, 1.0, {0x7F, 0xBF, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"Double -1",
         ColumnType::Double,
         true,
         -1.0,
         {0x7F, 0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"text", ColumnType::Text, true, std::string("Ab"), {0x7F, 0x4A, 0x4C, 0x01, 0x00}},
        {"text descending",
         ColumnType::Text,
         false,
         std::string("Ab"),
         {0x80, 0xB5, 0xB3, 0xFE, 0xFF, 0x00}},
        {"accent",
         ColumnType::Text,
         true,
         std::string("\xC3\xA9"),  // é
         {0x7F, 0x51, 0x01, 0x0E, 0x00}},
        {"hyphen",
         ColumnType::Text,
         true,
         std::string("a-b"),
         {0x7F, 0x4A, 0x4C, 0x01, 0x01, 0x01, 0x01, 0x80, 0x0B, 0x06, 0x82, 0x00}},
        // U+1F600 is keyed as its units D83D DE00, each with an inline and an extra code.
        {"past the plane",
         ColumnType::Text,
         true,
         std::string("a\xF0\x9F\x98\x80"),
         {0x7F, 0x4A, 0xB0, 0x3F, 0xB6, 0xFC, 0x01, 0x02, 0x3F, 0x3F, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keyOf(c.type, c.ascending, c.value), c.key);
    }
}

TEST(SortKey, TextIgnoresCaseTrailingBlanksAndWhatLiesPast255Units) {
    EXPECT_EQ(text("Mail_Srv.exe_3_Misc"), text("MAIL_srv.EXE_3_misc"));
    EXPECT_EQ(text("abc   "), text("abc"));
    EXPECT_NE(text("  abc"), text("abc"));
    const std::string base(255, 'x');
    EXPECT_EQ(text(base + "y"), text(base));
    EXPECT_NE(text(base.substr(1) + "y"), text(base));
    // Cut first, then trim: blanks that reach the cut are dropped with the rest.
    EXPECT_EQ(text(std::string(250, 'x') + std::string(10, ' ') + "z"),
              text(std::string(250, 'x')));
    // The cut counts UTF-16 units: a pair at unit 255 keeps only its high unit, which
    // U+1F600 and U+1F601 share.
    EXPECT_EQ(text(std::string(254, 'x') + "\xF0\x9F\x98\x80"),
              text(std::string(254, 'x') + "\xF0\x9F\x98\x81"));
    EXPECT_NE(text(std::string(253, 'x') + "\xF0\x9F\x98\x80"),
              text(std::string(253, 'x') + "\xF0\x9F\x98\x81"));
}

TEST(SortKey, ScratchBuffersDoNotLeakBetweenTexts) {
    jet::SortKeyEncoder enc;
    Bytes a;
    Bytes b;
    enc.appendText(a, true, "\xC3\xA9-x");  // extra and unprintable codes
    enc.appendText(b, true, "ex");
    EXPECT_EQ(b, text("ex"));
    Bytes again;
    enc.appendText(again, true, "\xC3\xA9-x");
    EXPECT_EQ(again, a);
}

// The code tables cover the Basic Multilingual Plane but the surrogates, whose rule covers
// every character past it.
TEST(SortKey, EveryCharacterHasACode) {
    jet::SortKeyEncoder enc;
    Bytes key;
    size_t failures = 0;
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        key.clear();
        try {
            enc.appendText(key, true, jettest::utf8Of(c) + "a");
        } catch (const jet::Error& e) {
            if (++failures < 5) {
                ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(c) << ": " << e.what();
            }
        }
    }
    EXPECT_EQ(failures, 0u);
}

TEST(SortKey, RefusesWhatItCannotEncode) {
    // Past U+10FFFF and a lone surrogate are no well-formed UTF-8 either.
    EXPECT_EQ(errorOf(ColumnType::Text, std::string("\xF4\x90\x80\x80")), jet::err::kInvalidArgument);
    EXPECT_EQ(errorOf(ColumnType::Text, std::string("a\xED\xA0\x80")), jet::err::kInvalidArgument);
    EXPECT_EQ(errorOf(ColumnType::Text, std::string("a\xC3")), jet::err::kInvalidArgument);
    EXPECT_EQ(errorOf(ColumnType::Text, std::string("\x80")), jet::err::kInvalidArgument);
    EXPECT_EQ(errorOf(ColumnType::OLE, Bytes{1}), jet::err::kUnsupported);
    EXPECT_EQ(errorOf(ColumnType::Long, int16_t{1}), jet::err::kInvalidArgument);
    EXPECT_EQ(errorOf(ColumnType::Text, int32_t{1}), jet::err::kInvalidArgument);
}

TEST(SortKey, SortOrders) {
    EXPECT_EQ(jet::textSortOrderFrom(1033, 0), jet::TextSortOrder::GeneralLegacy);
    EXPECT_EQ(jet::textSortOrderFrom(0, 0), jet::TextSortOrder::GeneralLegacy);
    for (const auto& [locale, version] : {std::pair<uint16_t, uint8_t>{1033, 1}, {1036, 0}}) {
        try {
            jet::textSortOrderFrom(locale, version);
            ADD_FAILURE() << locale << " " << int{version};
        } catch (const jet::Error& e) {
            EXPECT_EQ(e.number(), jet::err::kUnsupported);
        }
    }
}

}  // namespace
