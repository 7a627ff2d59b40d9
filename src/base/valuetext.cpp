// base/valuetext.cpp — text forms of Currency, Numeric, Date/Time and GUID.
#include "base/valuetext.h"

#include <cstdio>

#include "base/calendar.h"

namespace base {

namespace {

// Magnitude digits of an unsigned 128-bit number given as two 64-bit halves.
std::string digits128(uint64_t high, uint64_t low) {
    uint32_t w[4] = {static_cast<uint32_t>(high >> 32), static_cast<uint32_t>(high),
                     static_cast<uint32_t>(low >> 32), static_cast<uint32_t>(low)};
    char buf[48];  // 2^128 has 39 digits
    size_t pos = sizeof buf;
    do {
        uint64_t rem = 0;
        for (auto& word : w) {
            uint64_t cur = (rem << 32) | word;
            word = static_cast<uint32_t>(cur / 10);
            rem = cur % 10;
        }
        buf[--pos] = static_cast<char>('0' + rem);
    } while (w[0] | w[1] | w[2] | w[3]);
    return std::string(buf + pos, sizeof buf - pos);
}

std::string withScale(const std::string& digits, unsigned scale, bool negative) {
    std::string padded = digits;
    if (padded.size() <= scale) {
        padded = std::string(scale + 1 - padded.size(), '0') + padded;
    }
    std::string out;
    if (negative && padded.find_first_not_of('0') != std::string::npos) {
        out.push_back('-');
    }
    size_t intDigits = padded.size() - scale;
    out.append(padded, 0, intDigits);
    if (scale > 0) {
        out.push_back('.');
        out.append(padded, intDigits, scale);
    }
    return out;
}

}  // namespace

std::string formatDateTime(DateTime value) {
    CivilTime t;
    if (!toCivilTime(value, t)) {
        return {};
    }
    // Written by hand: this runs once per date of every row that is dumped.
    char buf[40];
    char* d = buf;
    auto two = [&d](unsigned v) {
        *d++ = static_cast<char>('0' + v / 10 % 10);
        *d++ = static_cast<char>('0' + v % 10);
    };
    int year = t.year;
    if (year < 0) {
        *d++ = '-';
        year = -year;
    }
    auto y = static_cast<unsigned>(year);
    if (y >= 10000) {
        d += std::snprintf(d, 8, "%u", y / 10000);
    }
    two(y / 100 % 100);
    two(y % 100);
    *d++ = '-';
    two(t.month);
    *d++ = '-';
    two(t.day);
    *d++ = 'T';
    two(t.hour);
    *d++ = ':';
    two(t.minute);
    *d++ = ':';
    two(t.second);
    if (t.millisecond != 0) {
        *d++ = '.';
        *d++ = static_cast<char>('0' + t.millisecond / 100);
        two(t.millisecond % 100);
    }
    return std::string(buf, static_cast<size_t>(d - buf));
}

std::string formatCurrency(Currency value) {
    bool negative = value.scaled < 0;
    uint64_t magnitude =
        negative ? 0 - static_cast<uint64_t>(value.scaled) : static_cast<uint64_t>(value.scaled);
    return withScale(digits128(0, magnitude), 4, negative);
}

std::string formatDecimal(const Decimal& value) {
    return withScale(digits128(value.high, value.low), value.scale, value.negative);
}

std::string formatGuid(const Guid& g) {
    const auto& b = g.bytes;
    char buf[40];
    std::snprintf(buf, sizeof buf,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3],
                  b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return buf;
}

}  // namespace base
