// jetsql/text.cpp — case folding, text comparison and the decimal text of values.
#include "jetsql/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/convert.h"
#include "jet/text.h"
#include "base/calendar.h"
#include "jet/valuetext.h"

namespace jetsql {

void foldCaseInto(std::string_view text, std::string& out) {
    // Trace keys are ASCII: fold those into the caller's buffer without allocating a new
    // string per row; anything else goes through the engine's fold.
    out.assign(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            out = jet::foldName(text);
            return;
        }
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
}

std::string foldCase(std::string_view text) {
    std::string out;
    foldCaseInto(text, out);
    return out;
}

bool textEqual(std::string_view a, std::string_view b) {
    return jet::namesEqual(a, b);
}

int compareText(std::string_view a, std::string_view b) {
    if (jet::namesEqual(a, b)) {
        return 0;
    }
    const int c = jet::foldName(a).compare(jet::foldName(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string formatDouble(double d) {
    if (std::isnan(d)) {
        return "NaN";
    }
    if (std::isinf(d)) {
        return d > 0 ? "Infinity" : "-Infinity";
    }
    if (d == 0) {
        return "0";
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15G", d);
    return buf;
}

namespace {

std::string formatSingle(float f) {
    if (!std::isfinite(f)) {
        return formatDouble(static_cast<double>(f));
    }
    if (f == 0) {
        return "0";
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(f));
    return buf;
}

// Jet's exact forms with their trailing fraction zeros dropped, as CStr writes them.
std::string trimFraction(std::string s) {
    if (s.find('.') == std::string::npos) {
        return s;
    }
    while (!s.empty() && s.back() == '0') {
        s.pop_back();
    }
    if (!s.empty() && s.back() == '.') {
        s.pop_back();
    }
    if (s == "-0") {
        s = "0";
    }
    return s;
}

}  // namespace

bool parseDateText(std::string_view s, double& serial) {
    auto same = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (size_t i = 0; i < a.size(); ++i) {
            const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
            if (up(a[i]) != up(b[i])) {
                return false;
            }
        }
        return true;
    };
    size_t k = 0;
    auto num = [&](unsigned& out) {
        const size_t start = k;
        out = 0;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9' && k - start < 5) {
            out = out * 10 + static_cast<unsigned>(s[k] - '0');
            ++k;
        }
        return k > start;
    };
    auto skipBlanks = [&] {
        while (k < s.size() && s[k] == ' ') {
            ++k;
        }
    };
    skipBlanks();
    // A time alone: the first number is followed by ':'.
    size_t digits = k;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') {
        ++digits;
    }
    const bool timeOnly = digits < s.size() && s[digits] == ':';
    int64_t y = 1899;
    unsigned m = 12;
    unsigned d = 30;
    bool ok = true;
    if (!timeOnly) {
        unsigned a = 0, b = 0, c = 0;
        char sep = 0;
        ok = num(a) && k < s.size() && (s[k] == '/' || s[k] == '-');
        if (ok) {
            sep = s[k++];
            ok = num(b) && k < s.size() && s[k] == sep;
        }
        if (ok) {
            ++k;
            ok = num(c);
        }
        if (ok) {
            if (sep == '-') {
                y = a, m = b, d = c;
            } else {
                m = a, d = b, y = c;
            }
            ok = m >= 1 && m <= 12 && d >= 1 &&
                 d <= static_cast<unsigned>(base::serialDay(m == 12 ? y + 1 : y, m == 12 ? 1 : m + 1, 1) -
                                            base::serialDay(y, m, 1)) &&
                 y >= 100 && y <= 9999;
        }
        skipBlanks();
    }
    unsigned h = 0, mi = 0, se = 0;
    if (ok && k < s.size()) {
        ok = num(h) && k < s.size() && s[k] == ':';
        if (ok) {
            ++k;
            ok = num(mi);
        }
        if (ok && k < s.size() && s[k] == ':') {
            ++k;
            ok = num(se);
        }
        skipBlanks();
        if (ok && k < s.size()) {
            const std::string_view rest = s.substr(k);
            if (same(rest, "PM") && h >= 1 && h <= 12) {
                h = h % 12 + 12;
            } else if (same(rest, "AM") && h >= 1 && h <= 12) {
                h = h % 12;
            } else {
                ok = false;
            }
        }
        ok = ok && h < 24 && mi < 60 && se < 60;
    }
    if (!ok) {
        return false;
    }
    serial = static_cast<double>(base::serialDay(y, m, d));
    const double frac = (h * 3600 + mi * 60 + se) / 86400.0;
    serial += serial < 0 ? -frac : frac;
    return true;
}

std::string formatDate(double days) {
    jet::CivilTime t;
    if (!jet::toCivilTime(jet::DateTime{days}, t)) {
        return formatDouble(days);
    }
    unsigned secs = t.hour * 3600 + t.minute * 60 + t.second + (t.millisecond >= 500 ? 1 : 0);
    const bool midnightDay = !(t.year == 1899 && t.month == 12 && t.day == 30);
    std::string out;
    char buf[64];
    if (midnightDay) {
        std::snprintf(buf, sizeof buf, "%u/%u/%d", t.month, t.day, t.year);
        out = buf;
    }
    if (secs != 0 || !midnightDay) {
        secs %= 86400;
        const unsigned h = secs / 3600;
        std::snprintf(buf, sizeof buf, "%u:%02u:%02u %s", h % 12 == 0 ? 12 : h % 12,
                      (secs / 60) % 60, secs % 60, h < 12 ? "AM" : "PM");
        if (!out.empty()) {
            out += ' ';
        }
        out += buf;
    }
    return out;
}

void appendValueText(const jet::Value& v, std::string& out) {
    if (const auto* s = std::get_if<std::string>(&v)) {
        out += *s;
    } else if (!jet::isNull(v)) {
        out += valueToText(v);
    }
}

std::string valueToText(const jet::Value& v) {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(bool b) const {
            return std::string(base::yesNoText(b, base::YesNoText::JetNumber));
        }
        std::string operator()(uint8_t x) const { return std::to_string(x); }
        std::string operator()(int16_t x) const { return std::to_string(x); }
        std::string operator()(int32_t x) const { return std::to_string(x); }
        std::string operator()(jet::Currency c) const {
            return trimFraction(jet::formatCurrency(c));
        }
        std::string operator()(float f) const { return formatSingle(f); }
        std::string operator()(double d) const { return formatDouble(d); }
        std::string operator()(jet::DateTime d) const { return formatDate(d.days); }
        std::string operator()(const jet::Bytes& b) const {
            return std::string(b.begin(), b.end());
        }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const jet::Guid& g) const { return jet::formatGuid(g); }
        std::string operator()(const jet::Decimal& d) const {
            return trimFraction(jet::formatDecimal(d));
        }
    };
    return std::visit(Visitor{}, v);
}

namespace {

// The digits of a decimal text and the power of ten they are scaled by: "12.5E3" gives
// "125" and 2. Leading zeros are dropped. False for text that is no decimal number.
bool decimalDigits(std::string_view s, bool allowExponent, bool& negative, std::string& digits,
                   int64_t& exponent, size_t& places) {
    s = trimBlanks(s);
    negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    digits.clear();
    exponent = 0;
    places = 0;
    size_t i = 0;
    bool any = false;
    bool point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            any = true;
            if (point) {
                ++places;
            }
            if (!digits.empty() || c != '0') {
                digits.push_back(c);
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any) {
        return false;
    }
    if (i < s.size()) {
        if (!allowExponent || (s[i] != 'e' && s[i] != 'E')) {
            return false;
        }
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            expNegative = s[i] == '-';
            ++i;
        }
        if (i == s.size()) {
            return false;
        }
        int64_t e = 0;
        for (; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9') {
                return false;
            }
            e = std::min<int64_t>(e * 10 + (s[i] - '0'), 100000);  // far past any range
        }
        exponent = expNegative ? -e : e;
    }
    exponent -= static_cast<int64_t>(places);
    return true;
}

__extension__ typedef unsigned __int128 u128;

}  // namespace

CurrencyText parseCurrencyText(std::string_view text, int64_t& scaled) {
    bool negative = false;
    std::string digits;
    int64_t exponent = 0;
    size_t places = 0;
    if (!decimalDigits(text, true, negative, digits, exponent, places)) {
        return CurrencyText::NotANumber;
    }
    // value × 10,000 = DIGITS × 10^shift
    const int64_t shift = exponent + 4;
    const auto count = static_cast<int64_t>(digits.size());
    // Keep the digits left of the cut; the first one dropped and any others decide the
    // rounding, half to even.
    const int64_t keep = shift >= 0 ? count : count + shift;
    u128 magnitude = 0;
    constexpr u128 kCap = static_cast<u128>(1) << 64;  // past the range either way
    for (int64_t k = 0; k < keep; ++k) {
        magnitude = magnitude * 10 + static_cast<unsigned>(digits[static_cast<size_t>(k)] - '0');
        if (magnitude >= kCap) {
            return CurrencyText::OutOfRange;
        }
    }
    if (shift > 0 && magnitude != 0) {
        for (int64_t k = 0; k < shift; ++k) {
            magnitude *= 10;
            if (magnitude >= kCap) {
                return CurrencyText::OutOfRange;
            }
        }
    }
    if (shift < 0 && keep >= 0) {
        // (keep < 0: the value is below a tenth of the fourth place's unit, so it rounds to 0)
        const int dropped = keep < count ? digits[static_cast<size_t>(keep)] - '0' : 0;
        bool rest = false;
        for (int64_t k = keep + 1; k < count && !rest; ++k) {
            rest = digits[static_cast<size_t>(k)] != '0';
        }
        if (dropped > 5 || (dropped == 5 && (rest || (magnitude & 1) != 0))) {
            ++magnitude;
        }
    }
    const u128 limit = negative ? (static_cast<u128>(1) << 63) : (static_cast<u128>(1) << 63) - 1;
    if (magnitude > limit) {
        return CurrencyText::OutOfRange;
    }
    scaled = negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(magnitude))
                      : static_cast<int64_t>(magnitude);
    return CurrencyText::Ok;
}

bool parseDecimalText(std::string_view text, jet::Decimal& out) {
    bool negative = false;
    std::string digits;
    int64_t exponent = 0;
    size_t places = 0;
    if (!decimalDigits(text, false, negative, digits, exponent, places) || places > 28 ||
        digits.size() > 28) {
        return false;
    }
    u128 magnitude = 0;
    for (char c : digits) {
        magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    }
    out = jet::Decimal{};
    out.high = static_cast<uint64_t>(magnitude >> 64);
    out.low = static_cast<uint64_t>(magnitude);
    out.scale = static_cast<uint8_t>(places);
    out.precision = static_cast<uint8_t>(std::max<size_t>({digits.size(), places, 1}));
    out.negative = negative && magnitude != 0;
    return true;
}

bool parseGuidText(std::string_view text, jet::Guid& out) {
    text = trimBlanks(text);
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        text = text.substr(1, 36);
    }
    if (text.size() != 36) {
        return false;
    }
    // The text's byte order: the first three groups are stored little-endian.
    static constexpr int kStored[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    int byte = 0;
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') {
                return false;
            }
            ++i;
            continue;
        }
        auto nibble = [](char c) {
            if (c >= '0' && c <= '9') {
                return c - '0';
            }
            if (c >= 'a' && c <= 'f') {
                return c - 'a' + 10;
            }
            if (c >= 'A' && c <= 'F') {
                return c - 'A' + 10;
            }
            return -1;
        };
        const int hi = nibble(text[i]);
        const int lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out.bytes[static_cast<size_t>(kStored[byte++])] = static_cast<uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return true;
}

}  // namespace jetsql
