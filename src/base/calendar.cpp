// base/calendar.cpp — Jet's serial dates and the proleptic Gregorian calendar.
#include "base/calendar.h"

#include <chrono>
#include <cmath>

namespace base {

namespace {

constexpr int64_t kMsPerDay = 86400000;

}  // namespace

int64_t serialDay(int64_t year, unsigned month, unsigned day) {
    // Days from 1970-01-01 by eras of 400 years, then moved to Jet's 1899-12-30.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468 + kUnixEpochSerialDay;
}

DateTime serialNow() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return DateTime{static_cast<double>(ms) / static_cast<double>(kMsPerDay) +
                    static_cast<double>(kUnixEpochSerialDay)};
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

}  // namespace base
