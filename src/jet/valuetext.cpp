// jet/valuetext.cpp — text forms of Currency, Numeric, Date/Time and GUID.
#include "jet/valuetext.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace jet {

namespace {

constexpr int64_t kMsPerDay = 86400000;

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

int64_t serialDay(int64_t year, unsigned month, unsigned day) {
    // Days from 1970-01-01 by eras of 400 years, then moved to Jet's 1899-12-30.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468 + 25569;
}

bool toCivilTime(DateTime value, CivilTime& out) {
    double v = value.days;
    if (!std::isfinite(v) || std::fabs(v) > 73000000.0) {
        return false;
    }
    double whole = std::trunc(v);
    auto timeMs = static_cast<int64_t>(std::llround(std::fabs(v - whole) * kMsPerDay));
    int64_t total = static_cast<int64_t>(whole) * kMsPerDay + timeMs;
    int64_t dayNo = total / kMsPerDay;
    int64_t ms = total % kMsPerDay;
    if (ms < 0) {
        ms += kMsPerDay;
        --dayNo;
    }
    using namespace std::chrono;
    sys_days epoch = year{1899} / December / 30;
    year_month_day ymd{epoch + days{dayNo}};
    out.year = static_cast<int>(ymd.year());
    out.month = static_cast<unsigned>(ymd.month());
    out.day = static_cast<unsigned>(ymd.day());
    out.hour = static_cast<unsigned>(ms / 3600000);
    out.minute = static_cast<unsigned>(ms / 60000 % 60);
    out.second = static_cast<unsigned>(ms / 1000 % 60);
    out.millisecond = static_cast<unsigned>(ms % 1000);
    return true;
}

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

}  // namespace jet
