// base/calendar.h — Jet's date/time numbers and the calendar: a serial date split into
// its calendar fields and a calendar date turned into Jet's day number (proleptic
// Gregorian both ways). The engine, the SQL date literals and the windows' regional date
// forms all count days this way.
#pragma once

#include <cstdint>

#include "base/value.h"

namespace base {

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

// The Unix epoch, 1970-01-01, as Jet's day number: the one constant between the system's
// clock and file times (seconds since 1970) and Jet's dates.
inline constexpr int64_t kUnixEpochSerialDay = 25569;

// The system clock now (UTC) as a Jet date/time, to the millisecond: what the engine
// stamps on the objects it creates.
DateTime serialNow();

}  // namespace base
