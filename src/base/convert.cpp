// base/convert.cpp — decimal and currency values as doubles; the Yes/No texts.
#include "base/convert.h"

#include <array>
#include <charconv>
#include <string>

#include "base/valuetext.h"

namespace base {

namespace {

// The powers of ten that are exact doubles (10^22 is the last below 2^53 × 2^22).
constexpr std::array<double, 23> kExactPowers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr uint64_t kExactIntegers = uint64_t{1} << 53;

// The decimal text read back: from_chars rounds correctly whatever the number of digits.
double fromText(const std::string& text) {
    double out = 0;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return out;
}

}  // namespace

double decimalToDouble(const Decimal& value) {
    if (value.high == 0 && value.low <= kExactIntegers && value.scale < kExactPowers.size()) {
        // Magnitude and power of ten are both exact, so the one division rounds correctly.
        const double m = static_cast<double>(value.low) / kExactPowers[value.scale];
        return value.negative ? -m : m;
    }
    // Larger values: a magnitude past 2^53 is itself rounded as a double, and dividing it
    // would round a second time (off by one unit in the last place for many values).
    const double m = fromText(formatDecimal(Decimal{value.high, value.low, 0, value.scale, false}));
    return value.negative ? -m : m;
}

double currencyToDouble(Currency value) {
    const uint64_t magnitude = value.scaled < 0 ? 0 - static_cast<uint64_t>(value.scaled)
                                                : static_cast<uint64_t>(value.scaled);
    return decimalToDouble(Decimal{0, magnitude, 0, 4, value.scaled < 0});
}

std::string_view yesNoText(bool value, YesNoText use) {
    switch (use) {
        case YesNoText::JetNumber:
            return value ? "-1" : "0";
        case YesNoText::VariantName:
            break;
    }
    return value ? "True" : "False";
}

}  // namespace base
