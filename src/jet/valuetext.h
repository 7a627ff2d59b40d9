// jet/valuetext.h — exact text forms of the values that have no native C++ text:
// Currency, Numeric (decimal), Date/Time and GUID.
#pragma once

#include <cstdint>
#include <string>

#include "jet/value.h"

namespace jet {

// A Jet date/time split into calendar fields (proleptic Gregorian).
struct CivilTime {
    int year = 1899;
    unsigned month = 12;
    unsigned day = 30;
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    unsigned millisecond = 0;
};

// Jet counts days from 1899-12-30; the fraction is the time of day, and for dates before
// then (negative values) the fraction still counts forward from midnight: -1.25 is
// 1899-12-29 06:00. The time is rounded to the nearest millisecond. Returns false for
// values that name no representable date (NaN, infinities, beyond year ±200000).
bool toCivilTime(DateTime value, CivilTime& out);
// The other way: Jet's day number (days from 1899-12-30) of a proleptic Gregorian date.
int64_t serialDay(int64_t year, unsigned month, unsigned day);

// "YYYY-MM-DDTHH:MM:SS", with ".fff" only when the milliseconds are not zero. A value
// that names no date gives an empty string.
std::string formatDateTime(DateTime value);
// The value with its four decimals: "-12.3400".
std::string formatCurrency(Currency value);
// The value with exactly its scale's decimals: "-1.50" for scale 2.
std::string formatDecimal(const Decimal& value);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (the first three groups are stored little-endian).
std::string formatGuid(const Guid& value);

}  // namespace jet
