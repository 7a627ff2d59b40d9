// text_test.cpp — Jet text to UTF-8 (plain UCS-2 and Unicode compression), name
// comparison without regard to case, and the exact text forms of Currency, Numeric,
// Date/Time and GUID values.
#include <gtest/gtest.h>

#include <limits>

#include "jet/text.h"
#include "jet/valuetext.h"

namespace {

std::string decode(std::vector<uint8_t> bytes) {
    return jet::decodeJetText(bytes);
}

}  // namespace

TEST(JetText, PlainAndCompressedForms) {
    const std::pair<std::vector<uint8_t>, std::string> cases[] = {
        {{}, ""},
        {{'A', 0, 'b', 0}, "Ab"},
        {{'A', 0, 'b'}, "A"},                                // odd last byte
        {{0xE4, 0x00, 0x1F, 0x04}, "\xC3\xA4\xD0\x9F"},      // ä П
        {{0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},      // surrogate pair
        {{0x3D, 0xD8, 'x', 0}, "\xEF\xBF\xBDx"},             // lone surrogate
        {{0xFF, 0xFE, 'h', 'i'}, "hi"},                      // one-byte run
        {{0xFF, 0xFE, 'c', 'a', 'f', 0xE9}, "caf\xC3\xA9"},  // é in a one-byte run
        {{0xFF, 0xFE, 'a', 0x00, 0x22, 0x6F, 0x00, 'b'},
         "a\xE6\xBC\xA2"
         "b"},  // run switch
        {{0xFF, 0xFE}, ""},
        {{0xFF, 0xFE, 0x00, 0x1F, 0x04, 0x00}, "\xD0\x9F"},  // starts with a switch
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(decode(bytes), expected);
    }
    // Long texts go through the word-at-a-time ASCII path: a non-ASCII character at
    // each position of a 24-character text must still come out right.
    for (size_t at = 0; at < 24; ++at) {
        std::vector<uint8_t> bytes;
        std::string expected;
        for (size_t i = 0; i < 24; ++i) {
            bytes.push_back(i == at ? 0xE4 : static_cast<uint8_t>('a' + i));
            bytes.push_back(0);
            expected += i == at ? "\xC3\xA4" : std::string(1, static_cast<char>('a' + i));
        }
        EXPECT_EQ(decode(bytes), expected) << at;
    }
    // Compressed one-byte runs go sixteen bytes at a time: a non-ASCII character at each
    // position of a 40-character run, with a two-byte run after it, must come out right.
    for (size_t at = 0; at < 40; ++at) {
        std::vector<uint8_t> bytes = {0xFF, 0xFE};
        std::string expected;
        for (size_t i = 0; i < 40; ++i) {
            bytes.push_back(i == at ? 0xE9 : static_cast<uint8_t>('A' + i));
            expected += i == at ? "\xC3\xA9" : std::string(1, static_cast<char>('A' + i));
        }
        bytes.insert(bytes.end(), {0x00, 0x1F, 0x04, 0x00, '!'});
        expected += "\xD0\x9F!";
        EXPECT_EQ(decode(bytes), expected) << at;
    }
}

TEST(JetText, NamesCompareWithoutCase) {
    EXPECT_TRUE(jet::namesEqual("tblTraces", "TBLTRACES"));
    EXPECT_TRUE(jet::namesEqual("\xC3\x84rger", "\xC3\xA4RGER"));                          // Ärger
    EXPECT_TRUE(jet::namesEqual("\xD0\x9C\xD0\xB8\xD1\x80", "\xD0\xBC\xD0\x98\xD0\xA0"));  // Мир
    EXPECT_FALSE(jet::namesEqual("tblTrace", "tblTraces"));
    EXPECT_FALSE(jet::namesEqual("a", "\xC3\xA4"));
    EXPECT_EQ(jet::foldName("MSysObjects"), "msysobjects");
}

TEST(ValueText, DatesAndTimes) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "1899-12-30T00:00:00"},
        {1.5, "1899-12-31T12:00:00"},
        {-1.25, "1899-12-29T06:00:00"},  // the fraction counts forward even before 1899-12-30
        {-0.5, "1899-12-30T12:00:00"},
        {2.0 + 1.0 / 86400000 * 123, "1900-01-01T00:00:00.123"},
        {45638.0 + 0.999999999, "2024-12-13T00:00:00"},  // rounds up into the next day
        {60.0, "1900-02-28T00:00:00"},
        {61.0, "1900-03-01T00:00:00"},
        {2958465.999988426, "9999-12-31T23:59:59"},
        {-657434.0, "0100-01-01T00:00:00"},
    };
    for (const auto& [days, expected] : cases) {
        EXPECT_EQ(jet::formatDateTime(jet::DateTime{days}), expected) << days;
    }
    EXPECT_EQ(jet::formatDateTime(jet::DateTime{std::numeric_limits<double>::infinity()}), "");
    EXPECT_EQ(jet::formatDateTime(jet::DateTime{1e300}), "");
}

TEST(ValueText, CurrencyDecimalAndGuid) {
    EXPECT_EQ(jet::formatCurrency({35000}), "3.5000");
    EXPECT_EQ(jet::formatCurrency({-1}), "-0.0001");
    EXPECT_EQ(jet::formatCurrency({0}), "0.0000");
    EXPECT_EQ(jet::formatCurrency({std::numeric_limits<int64_t>::min()}), "-922337203685477.5808");

    jet::Decimal d;
    d.low = 150;
    d.scale = 2;
    d.negative = true;
    EXPECT_EQ(jet::formatDecimal(d), "-1.50");
    d.negative = false;
    d.scale = 5;
    EXPECT_EQ(jet::formatDecimal(d), "0.00150");
    d.low = 0;
    d.negative = true;
    d.scale = 0;
    EXPECT_EQ(jet::formatDecimal(d), "0");  // no negative zero
    d.high = 0xFFFFFFFFFFFFFFFFull;
    d.low = 0xFFFFFFFFFFFFFFFFull;
    d.negative = false;
    EXPECT_EQ(jet::formatDecimal(d), "340282366920938463463374607431768211455");
    d.high = 1;
    d.low = 0;
    d.scale = 28;
    EXPECT_EQ(jet::formatDecimal(d), "0.0000000018446744073709551616");

    jet::Guid g;
    for (uint8_t i = 0; i < 16; ++i) {
        g.bytes[i] = static_cast<uint8_t>(0x10 + i);
    }
    EXPECT_EQ(jet::formatGuid(g), "{13121110-1514-1716-1819-1A1B1C1D1E1F}");
}
