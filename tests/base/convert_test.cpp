// The shared value conversions: a decimal as the double its decimal text reads as (the
// values in the table are ones that dividing the rounded magnitude got wrong), Currency the
// same way.
#include "base/convert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

__extension__ typedef unsigned __int128 Magnitude;

// The decimal of a digit text ("-123.45"), built here digit by digit.
base::Decimal decimalOf(const std::string& text) {
    Magnitude m = 0;
    base::Decimal d;
    bool afterPoint = false;
    for (const char c : text) {
        if (c == '-') {
            d.negative = true;
        } else if (c == '.') {
            afterPoint = true;
        } else {
            m = m * 10 + static_cast<unsigned>(c - '0');
            d.scale = static_cast<uint8_t>(d.scale + (afterPoint ? 1 : 0));
        }
    }
    d.high = static_cast<uint64_t>(m >> 64);
    d.low = static_cast<uint64_t>(m);
    d.precision = 28;
    return d;
}

TEST(Convert, DecimalIsTheNearestDoubleOfItsText) {
    for (const char* text :
         {"0", "-0.5", "1", "9.46864788125462323", "69410363081708854968.8",
          "63974046.2694120359204", "0.643417539090246302", "35588292204647097.902919907815",
          "13.676635851518809566808521152", "0.000000001037090945879153245",
          "-2694182605.7435891352711508901", "0.001362473434790678", "0.00001873073352752951",
          "9007199254740993", "9999999999999999999999999999",
          "340282366920938463463374607431768211455", "0.0000000000000000000000000001"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(base::decimalToDouble(decimalOf(text)), std::strtod(text, nullptr));
    }
}

TEST(Convert, RandomDecimalsAgreeWithTheirText) {
    std::mt19937_64 random(2026);
    for (int i = 0; i < 20000; ++i) {
        const auto digits = 1 + random() % 29;
        const auto scale = random() % (digits + 1);
        std::string text = random() % 2 != 0 ? "-" : "";
        for (size_t k = 0; k < digits; ++k) {
            if (k == digits - scale && scale > 0) {
                text += k == 0 ? "0." : ".";
            }
            text += static_cast<char>('0' + random() % 10);
        }
        ASSERT_EQ(base::decimalToDouble(decimalOf(text)), std::strtod(text.c_str(), nullptr))
            << text;
    }
}

TEST(Convert, CurrencyIsTheNearestDoubleOfItsText) {
    struct Case {
        int64_t scaled;
        const char* text;
    };
    for (const Case c :
         {Case{0, "0"}, Case{-15000, "-1.5"}, Case{1, "0.0001"},
          Case{INT64_MAX, "922337203685477.5807"}, Case{INT64_MIN, "-922337203685477.5808"},
          Case{9007199254740993, "900719925474.0993"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(base::currencyToDouble(base::Currency{c.scaled}), std::strtod(c.text, nullptr));
    }
}

}  // namespace
