// jetsql/functions.cpp — Jet's scalar functions (see functions.h).
//
// Dates are Jet's serial numbers: days since 1899-12-30, the time of day as the fraction,
// which for days before then still counts forward from midnight (-1.25 is 12/29/1899
// 6:00 AM). Arithmetic on times (DateAdd with hours, DateDiff) works on the continuous
// form (day + time of day), then goes back to the serial form.
#include "jetsql/functions.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>

#include "base/calendar.h"
#include "jet/encode_row.h"
#include "jet/error.h"
#include "jet/text.h"
#include "jet/valuetext.h"
#include "jetsql/text.h"

namespace jetsql {

namespace {

using jet::ColumnType;
using jet::Value;

[[noreturn]] void invalidCall(std::string_view function) {
    // Jet's (VBA's) error 5, for an argument its function cannot take.
    throw jet::Error(jet::err::kInvalidArgument,
                     "Invalid procedure call or argument (" + std::string(function) + ").");
}

[[noreturn]] void invalidNull(std::string_view function) {
    // Error 94: a conversion of Null.
    throw jet::Error(kTypeMismatch, "Invalid use of Null (" + std::string(function) + ").");
}

[[noreturn]] void mismatchIn(std::string_view function) {
    throw jet::Error(kTypeMismatch,
                     "Data type mismatch in criteria expression (" + std::string(function) + ").");
}

using jet::isNull;

// ---- text as characters ----

std::u32string decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        char32_t cp = c;
        size_t len = 1;
        if (c >= 0xF0) {
            cp = c & 0x07u, len = 4;
        } else if (c >= 0xE0) {
            cp = c & 0x0Fu, len = 3;
        } else if (c >= 0xC0) {
            cp = c & 0x1Fu, len = 2;
        }
        if (i + len > s.size()) {
            len = 1, cp = c;
        }
        for (size_t k = 1; k < len; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

std::string encode(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t cp : s) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// The case pairs Jet's General order knows (as text.h says): ASCII, Latin-1, Latin
// Extended-A (upper even, lower odd in its paired ranges), Greek and Cyrillic.
char32_t toUpper(char32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
        (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) || (c >= 0x430 && c <= 0x44F)) {
        return c - 0x20;
    }
    if (c == 0xFF) {
        return 0x178;
    }
    if (c >= 0x450 && c <= 0x45F) {
        return c - 0x50;
    }
    if (((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && (c & 1) != 0) {
        return c - 1;
    }
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && (c & 1) == 0) {
        return c - 1;
    }
    return c;
}

char32_t toLower(char32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F)) {
        return c + 0x20;
    }
    if (c == 0x178) {
        return 0xFF;
    }
    if (c >= 0x400 && c <= 0x40F) {
        return c + 0x50;
    }
    if (((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && (c & 1) == 0) {
        return c + 1;
    }
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && (c & 1) != 0) {
        return c + 1;
    }
    return c;
}

std::u32string lowered(std::u32string s) {
    for (char32_t& c : s) {
        c = toLower(c);
    }
    return s;
}

// The text of a value as the text functions take it (Jet's & rules: numbers in decimal,
// Yes/No as -1 / 0, dates in the general form).
std::string textOf(const Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) {
        return *s;
    }
    return valueToText(v);
}

// A whole-number argument (a count or a position), rounded half to even as VBA does.
int64_t wholeOf(const Value& v, std::string_view function) {
    if (isNull(v)) {
        invalidNull(function);
    }
    const double d = std::nearbyint(numberOf(v));
    if (!(std::fabs(d) < 2147483648.0)) {
        invalidCall(function);
    }
    return static_cast<int64_t>(d);
}

// 0: binary comparison, 1: text (letter case ignored). Jet's functions compare as the
// database does when no comparison is given: as text.
bool textCompare(const std::vector<const Value*>& a, size_t at, std::string_view function) {
    if (a.size() <= at) {
        return true;
    }
    const int64_t mode = wholeOf(*a[at], function);
    if (mode != 0 && mode != 1 && mode != -1 && mode != 2) {
        invalidCall(function);
    }
    return mode != 0;
}

// 1-based position of NEEDLE in HAYSTACK from START (1-based), or 0.
size_t findFrom(const std::u32string& haystack, const std::u32string& needle, size_t start,
                bool text) {
    if (start > haystack.size() + 1) {
        return 0;
    }
    if (needle.empty()) {
        return start;
    }
    const std::u32string h = text ? lowered(haystack) : haystack;
    const std::u32string n = text ? lowered(needle) : needle;
    const size_t at = h.find(n, start - 1);
    return at == std::u32string::npos ? 0 : at + 1;
}

// ---- dates ----

double continuousOf(double serial) {
    const double day = std::trunc(serial);
    const double time = std::fabs(serial - day);
    return day + time;
}

double serialOf(double continuous) {
    const double day = std::floor(continuous);
    const double time = continuous - day;
    return day < 0 ? day - time : day + time;
}

// A value as a date: a date, a number read as a serial date, or a text in Jet's forms.
bool dateOf(const Value& v, double& serial) {
    if (const auto* d = std::get_if<jet::DateTime>(&v)) {
        serial = d->days;
        return true;
    }
    if (const auto* s = std::get_if<std::string>(&v)) {
        return parseDateText(trimBlanks(*s), serial);
    }
    if (std::holds_alternative<jet::Bytes>(v) || std::holds_alternative<jet::Guid>(v)) {
        return false;
    }
    serial = numberOf(v);
    return std::isfinite(serial);
}

// Jet's dates run from the year 100 to 9999; a number far beyond is no date at all (and
// would overflow the day arithmetic).
constexpr double kFarthestSerial = 1e8;

double requireDate(const Value& v, std::string_view function) {
    double serial = 0;
    if (!dateOf(v, serial)) {
        mismatchIn(function);
    }
    if (!(std::fabs(serial) < kFarthestSerial)) {
        invalidCall(function);
    }
    return serial;
}

jet::CivilTime civilOf(double serial, std::string_view function) {
    jet::CivilTime t;
    if (!jet::toCivilTime(jet::DateTime{serial}, t)) {
        invalidCall(function);
    }
    if (t.millisecond >= 500) {  // a whole second, as the date functions see times
        t = {};
        jet::toCivilTime(jet::DateTime{serialOf(continuousOf(serial) + 0.5 / 86400.0)}, t);
    }
    return t;
}

int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

int64_t dayNumber(double serial) {
    // (Callers pass dates checked against kFarthestSerial or through civilOf.)
    const double day = std::floor(continuousOf(serial));
    return std::fabs(day) < 1e15 ? static_cast<int64_t>(day) : 0;
}

int64_t secondNumber(double serial) {
    return static_cast<int64_t>(std::llround(continuousOf(serial) * 86400.0));
}

unsigned daysInMonth(int64_t y, unsigned m) {
    return static_cast<unsigned>(base::serialDay(m == 12 ? y + 1 : y, m == 12 ? 1 : m + 1, 1) -
                                 base::serialDay(y, m, 1));
}

double makeDate(int64_t y, unsigned m, unsigned d, double secondsOfDay) {
    const double day = static_cast<double>(base::serialDay(y, m, d));
    return serialOf(day + secondsOfDay / 86400.0);
}

// The weekday (1 to 7) counted from FIRST (1 Sunday ... 7 Saturday); day 0 was a Saturday.
int weekdayOf(int64_t day, int first) {
    const int sundayBased = static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
    return (sundayBased - first + 7) % 7 + 1;
}

int firstDayArgument(const std::vector<const Value*>& a, size_t at, std::string_view function) {
    if (a.size() <= at || isNull(*a[at])) {
        return 1;
    }
    int64_t f = wholeOf(*a[at], function);
    if (f == 0) {
        f = 1;  // vbUseSystemDayOfWeek: the US week starts on Sunday
    }
    if (f < 1 || f > 7) {
        invalidCall(function);
    }
    return static_cast<int>(f);
}

enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

Interval intervalOf(const Value& v, std::string_view function) {
    if (isNull(v)) {
        invalidNull(function);
    }
    const std::string s = foldCase(trimBlanks(textOf(v)));
    static const std::pair<const char*, Interval> kNames[] = {
        {"yyyy", Interval::Year},   {"q", Interval::Quarter},  {"m", Interval::Month},
        {"y", Interval::DayOfYear}, {"d", Interval::Day},      {"w", Interval::Weekday},
        {"ww", Interval::Week},     {"h", Interval::Hour},     {"n", Interval::Minute},
        {"s", Interval::Second},
    };
    for (const auto& [name, interval] : kNames) {
        if (s == name) {
            return interval;
        }
    }
    invalidCall(function);
}

double dateAdd(Interval interval, double count, double serial) {
    const double n = std::trunc(count);
    if (!(std::fabs(n) < kFarthestSerial * 86400.0)) {
        invalidCall("DateAdd");
    }
    auto addMonths = [&](double months) {
        const jet::CivilTime t = civilOf(serial, "DateAdd");
        const int64_t total = static_cast<int64_t>(t.year) * 12 + (t.month - 1) +
                              static_cast<int64_t>(months);
        const int64_t y = floorDiv(total, 12);
        const auto m = static_cast<unsigned>(total - y * 12 + 1);
        const unsigned d = std::min(t.day, daysInMonth(y, m));
        return makeDate(y, m, d, t.hour * 3600.0 + t.minute * 60.0 + t.second);
    };
    switch (interval) {
        case Interval::Year:
        case Interval::Quarter:
            if (std::fabs(n) > 1e6) {
                invalidCall("DateAdd");
            }
            return addMonths(n * (interval == Interval::Year ? 12 : 3));
        case Interval::Month:
            if (std::fabs(n) > 1e7) {
                invalidCall("DateAdd");
            }
            return addMonths(n);
        case Interval::DayOfYear:
        case Interval::Day:
        case Interval::Weekday:
            return serialOf(continuousOf(serial) + n);
        case Interval::Week:
            return serialOf(continuousOf(serial) + 7 * n);
        case Interval::Hour:
            return serialOf(continuousOf(serial) + n / 24.0);
        case Interval::Minute:
            return serialOf(continuousOf(serial) + n / 1440.0);
        case Interval::Second:
            return serialOf(continuousOf(serial) + n / 86400.0);
    }
    return serial;
}

// DateDiff counts the boundaries of its interval between the two dates: DateDiff("yyyy",
// #12/31/2024#, #1/1/2025#) is 1 though a day lies between them.
int64_t dateDiff(Interval interval, double a, double b, int firstDay) {
    const jet::CivilTime ta = civilOf(a, "DateDiff");
    const jet::CivilTime tb = civilOf(b, "DateDiff");
    switch (interval) {
        case Interval::Year:
            return tb.year - ta.year;
        case Interval::Quarter:
            return (tb.year * 4 + static_cast<int64_t>(tb.month - 1) / 3) -
                   (ta.year * 4 + static_cast<int64_t>(ta.month - 1) / 3);
        case Interval::Month:
            return (tb.year * 12 + static_cast<int64_t>(tb.month)) -
                   (ta.year * 12 + static_cast<int64_t>(ta.month));
        case Interval::DayOfYear:
        case Interval::Day:
            return dayNumber(b) - dayNumber(a);
        case Interval::Weekday: {
            const int64_t days = dayNumber(b) - dayNumber(a);
            return days / 7;  // whole weeks, toward zero
        }
        case Interval::Week:
            // The first days of a week (FIRSTDAY) from one date to the other.
            return floorDiv(dayNumber(b) - firstDay, 7) - floorDiv(dayNumber(a) - firstDay, 7);
        case Interval::Hour:
            return floorDiv(secondNumber(b), 3600) - floorDiv(secondNumber(a), 3600);
        case Interval::Minute:
            return floorDiv(secondNumber(b), 60) - floorDiv(secondNumber(a), 60);
        case Interval::Second:
            return secondNumber(b) - secondNumber(a);
    }
    return 0;
}

int dayOfYear(const jet::CivilTime& t) {
    return static_cast<int>(base::serialDay(t.year, t.month, t.day) - base::serialDay(t.year, 1, 1)) +
           1;
}

// The week of the year, the week holding January 1 being week 1 (Jet's default).
int weekOfYear(const jet::CivilTime& t, int firstDay) {
    const int64_t jan1 = base::serialDay(t.year, 1, 1);
    const int lead = weekdayOf(jan1, firstDay) - 1;  // days of week 1 before January 1
    return (dayOfYear(t) - 1 + lead) / 7 + 1;
}

int datePart(Interval interval, double serial, int firstDay) {
    const jet::CivilTime t = civilOf(serial, "DatePart");
    switch (interval) {
        case Interval::Year:
            return t.year;
        case Interval::Quarter:
            return static_cast<int>(t.month - 1) / 3 + 1;
        case Interval::Month:
            return static_cast<int>(t.month);
        case Interval::DayOfYear:
            return dayOfYear(t);
        case Interval::Day:
            return static_cast<int>(t.day);
        case Interval::Weekday:
            return weekdayOf(dayNumber(serial), firstDay);
        case Interval::Week:
            return weekOfYear(t, firstDay);
        case Interval::Hour:
            return static_cast<int>(t.hour);
        case Interval::Minute:
            return static_cast<int>(t.minute);
        case Interval::Second:
            return static_cast<int>(t.second);
    }
    return 0;
}

double now() {
    const std::time_t clock = std::time(nullptr);
    std::tm local{};
    localtime_r(&clock, &local);
    return makeDate(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                    static_cast<unsigned>(local.tm_mday),
                    local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec);
}

// ---- numbers ----

// Rounds half to even at DIGITS places, through the decimal text of the value so that
// 2.675 (stored a hair below) rounds as it is written, as VBA's Round does on the
// Variant's decimal form.
double roundTo(double x, int digits) {
    if (!std::isfinite(x)) {
        return x;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", x);
    const double written = std::strtod(buf, nullptr);
    const double scale = std::pow(10.0, digits);
    const double scaled = written * scale;
    // Correct the product's last bits: a written half stays a half.
    std::snprintf(buf, sizeof buf, "%.12f", scaled);
    return std::nearbyint(std::strtod(buf, nullptr)) / scale;
}

Value wholeConversion(const Value& v, double lo, double hi, std::string_view function,
                      bool longResult) {
    if (isNull(v)) {
        invalidNull(function);
    }
    double d = 0;
    if (const auto* s = std::get_if<std::string>(&v); s != nullptr) {
        double serial = 0;
        if (parseDateText(trimBlanks(*s), serial)) {
            d = serial;
        } else {
            d = numberOf(v);
        }
    } else {
        d = numberOf(v);
    }
    const double r = std::nearbyint(d);
    if (!(r >= lo && r <= hi)) {
        throw jet::Error(kDataOverflow, "Overflow (" + std::string(function) + ").");
    }
    if (longResult) {
        return static_cast<int32_t>(r);
    }
    return static_cast<int16_t>(r);
}

// VBA's Val: the number at the start of a text, blanks anywhere ignored, 0 for none.
double val(std::string_view s) {
    std::string digits;
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) {
        ++i;
    }
    if (i + 1 < s.size() && s[i] == '&' && (s[i + 1] == 'H' || s[i + 1] == 'h')) {
        uint64_t v = 0;
        size_t k = i + 2;
        size_t n = 0;
        for (; k < s.size() && n < 16; ++k, ++n) {
            const char c = s[k];
            const int h = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (h < 0) {
                break;
            }
            v = v * 16 + static_cast<unsigned>(h);
        }
        return n <= 4   ? static_cast<double>(static_cast<int16_t>(static_cast<uint16_t>(v)))
               : n <= 8 ? static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v)))
                        : static_cast<double>(v);
    }
    bool point = false;
    bool exponent = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            continue;
        }
        if (c >= '0' && c <= '9') {
            digits += c;
        } else if ((c == '-' || c == '+') &&
                   (digits.empty() || digits.back() == 'e')) {
            digits += c;
        } else if (c == '.' && !point && !exponent) {
            point = true;
            digits += c;
        } else if ((c == 'e' || c == 'E' || c == 'd' || c == 'D') && !exponent && !digits.empty()) {
            exponent = true;
            digits += 'e';
        } else {
            break;
        }
    }
    return digits.empty() ? 0.0 : std::strtod(digits.c_str(), nullptr);
}

// ---- Format ----

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};

bool startsWithNoCase(std::string_view s, size_t at, std::string_view word) {
    if (at + word.size() > s.size()) {
        return false;
    }
    for (size_t i = 0; i < word.size(); ++i) {
        char c = s[at + i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
        if (c != word[i]) {
            return false;
        }
    }
    return true;
}

std::string two(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02u", v % 100);
    return buf;
}

std::string formatDateCustom(double serial, std::string_view f);

// The named date and time forms, in the US regional settings Jet SQL's forms follow.
std::string formatDateNamed(double serial, std::string_view name, bool& known) {
    known = true;
    const std::string n = foldCase(name);
    if (n == "general date") {
        return formatDate(serial);
    }
    if (n == "long date") {
        return formatDateCustom(serial, "dddd, mmmm d, yyyy");
    }
    if (n == "medium date") {
        return formatDateCustom(serial, "dd-mmm-yy");
    }
    if (n == "short date") {
        return formatDateCustom(serial, "m/d/yyyy");
    }
    if (n == "long time") {
        return formatDateCustom(serial, "h:nn:ss AM/PM");
    }
    if (n == "medium time") {
        return formatDateCustom(serial, "hh:nn AM/PM");
    }
    if (n == "short time") {
        return formatDateCustom(serial, "hh:nn");
    }
    known = false;
    return {};
}

std::string formatDateCustom(double serial, std::string_view f) {
    const jet::CivilTime t = civilOf(serial, "Format");
    // With an AM/PM marker anywhere, hours are on the 12-hour clock.
    bool twelve = false;
    for (size_t i = 0; i < f.size(); ++i) {
        if (startsWithNoCase(f, i, "am/pm") || startsWithNoCase(f, i, "a/p") ||
            startsWithNoCase(f, i, "ampm")) {
            twelve = true;
        }
    }
    const unsigned hour = twelve ? (t.hour % 12 == 0 ? 12 : t.hour % 12) : t.hour;
    const int64_t day = dayNumber(serial);
    std::string out;
    bool afterHour = false;  // an m right after h is the minute
    for (size_t i = 0; i < f.size();) {
        const char c = f[i];
        const char lc = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        size_t run = 1;
        while (i + run < f.size() &&
               (f[i + run] == c || (f[i + run] >= 'A' && f[i + run] <= 'Z' &&
                                    static_cast<char>(f[i + run] + 32) == lc))) {
            ++run;
        }
        if (c == '"') {
            const size_t end = f.find('"', i + 1);
            out.append(f.substr(i + 1, (end == std::string_view::npos ? f.size() : end) - i - 1));
            i = end == std::string_view::npos ? f.size() : end + 1;
            continue;
        }
        if (c == '\\' && i + 1 < f.size()) {
            out += f[i + 1];
            i += 2;
            continue;
        }
        if (startsWithNoCase(f, i, "am/pm")) {
            const bool upper = f[i] == 'A';
            out += t.hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
            i += 5;
            continue;
        }
        if (startsWithNoCase(f, i, "ampm")) {
            out += t.hour < 12 ? "AM" : "PM";
            i += 4;
            continue;
        }
        if (startsWithNoCase(f, i, "a/p")) {
            const bool upper = f[i] == 'A';
            out += t.hour < 12 ? (upper ? "A" : "a") : (upper ? "P" : "p");
            i += 3;
            continue;
        }
        switch (lc) {
            case 'c':
                out += formatDate(serial);
                break;
            case 'd':
                if (run == 1) {
                    out += std::to_string(t.day);
                } else if (run == 2) {
                    out += two(t.day);
                } else if (run == 3) {
                    out += std::string(kDays[weekdayOf(day, 1) - 1]).substr(0, 3);
                } else if (run == 4) {
                    out += kDays[weekdayOf(day, 1) - 1];
                } else if (run == 5) {
                    out += formatDateCustom(serial, "m/d/yyyy");
                } else {
                    out += formatDateCustom(serial, "dddd, mmmm d, yyyy");
                }
                break;
            case 'w':
                out += std::to_string(run == 1 ? weekdayOf(day, 1) : weekOfYear(t, 1));
                break;
            case 'm':
                if (afterHour && run <= 2) {
                    out += run == 1 ? std::to_string(t.minute) : two(t.minute);
                } else if (run == 1) {
                    out += std::to_string(t.month);
                } else if (run == 2) {
                    out += two(t.month);
                } else if (run == 3) {
                    out += std::string(kMonths[t.month - 1]).substr(0, 3);
                } else {
                    out += kMonths[t.month - 1];
                }
                break;
            case 'q':
                out += std::to_string((t.month - 1) / 3 + 1);
                break;
            case 'y':
                if (run == 1) {
                    out += std::to_string(dayOfYear(t));
                } else if (run <= 3) {
                    out += two(static_cast<unsigned>(t.year % 100 + 100));
                } else {
                    out += std::to_string(t.year);
                }
                break;
            case 'h':
                out += run == 1 ? std::to_string(hour) : two(hour);
                break;
            case 'n':
                out += run == 1 ? std::to_string(t.minute) : two(t.minute);
                break;
            case 's':
                out += run == 1 ? std::to_string(t.second) : two(t.second);
                break;
            case 't':
                if (run >= 5) {
                    out += formatDateCustom(serial, "h:nn:ss AM/PM");
                    break;
                }
                [[fallthrough]];
            default:
                out.append(f.substr(i, run));
        }
        if (lc == 'h') {
            afterHour = true;
        } else if (lc != ':' && lc != ' ' && lc != 'm') {
            afterHour = false;
        } else if (lc == 'm') {
            afterHour = false;
        }
        i += run;
    }
    return out;
}

std::string groupThousands(const std::string& digits) {
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        out += digits[i];
        if ((n - i - 1) % 3 == 0 && i + 1 < n) {
            out += ',';
        }
    }
    return out;
}

// A number with DECIMALS places (half away from zero, as Format rounds), its integer
// digits and its fraction digits.
void splitNumber(double x, int decimals, std::string& whole, std::string& fraction) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(x) + 1e-9 * std::pow(10.0, -decimals));
    std::string s = buf;
    const size_t point = s.find('.');
    whole = point == std::string::npos ? s : s.substr(0, point);
    fraction = point == std::string::npos ? "" : s.substr(point + 1);
}

std::string formatNumberCustom(double x, std::string_view f);

std::string formatNumberNamed(double x, std::string_view name, bool& known) {
    known = true;
    const std::string n = foldCase(name);
    if (n == "general number") {
        return formatDouble(x);
    }
    if (n == "currency") {
        return formatNumberCustom(x, "$#,##0.00;($#,##0.00)");
    }
    if (n == "fixed") {
        return formatNumberCustom(x, "0.00");
    }
    if (n == "standard") {
        return formatNumberCustom(x, "#,##0.00");
    }
    if (n == "percent") {
        return formatNumberCustom(x, "0.00%");
    }
    if (n == "scientific") {
        return formatNumberCustom(x, "0.00E+00");
    }
    if (n == "yes/no") {
        return x != 0 ? "Yes" : "No";
    }
    if (n == "true/false") {
        return x != 0 ? "True" : "False";
    }
    if (n == "on/off") {
        return x != 0 ? "On" : "Off";
    }
    known = false;
    return {};
}

// A custom number format: up to four sections (positive; negative; zero; Null), digit
// placeholders 0 (a digit always) and # (a digit when there is one), one decimal point,
// a comma between placeholders for thousands, % (times 100), E+ / E- (scientific), and
// literal text ("quoted", \x, or any other character) where it stands.
std::string formatNumberCustom(double x, std::string_view f) {
    if (!std::isfinite(x) || std::fabs(x) > 1e300) {
        return formatDouble(x);
    }
    std::vector<std::string_view> sections;
    {
        size_t from = 0;
        bool quoted = false;
        for (size_t i = 0; i < f.size(); ++i) {
            if (f[i] == '"') {
                quoted = !quoted;
            } else if (f[i] == '\\') {
                ++i;
            } else if (f[i] == ';' && !quoted) {
                sections.push_back(f.substr(from, i - from));
                from = i + 1;
            }
        }
        sections.push_back(f.substr(from));
    }
    std::string_view section = sections[0];
    bool negativeSection = false;
    if (x < 0 && sections.size() > 1 && !sections[1].empty()) {
        section = sections[1];
        negativeSection = true;
    } else if (x == 0 && sections.size() > 2 && !sections[2].empty()) {
        section = sections[2];
    }
    // The layout of the section.
    struct Item {
        enum Kind { Literal, Zero, Hash } kind;
        std::string text;
    };
    std::vector<Item> before, after;  // placeholders and literals around the point
    std::string exponentSign;         // "+" or "-" after E, empty for none
    int exponentDigits = 0;
    bool point = false, thousands = false, percent = false;
    std::string tail;  // literals after the exponent
    for (size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        auto& items = point ? after : before;
        auto literal = [&](std::string text) {
            if (!exponentSign.empty()) {
                tail += text;
            } else {
                items.push_back({Item::Literal, std::move(text)});
            }
        };
        if (!exponentSign.empty() && (c == '0' || c == '#')) {
            ++exponentDigits;
        } else if (c == '0' || c == '#') {
            items.push_back({c == '0' ? Item::Zero : Item::Hash, ""});
        } else if (c == '.' && !point) {
            point = true;
        } else if (c == ',' && !point) {
            thousands = true;
        } else if (c == '%') {
            percent = true;
            literal("%");
        } else if ((c == 'E' || c == 'e') && i + 1 < section.size() &&
                   (section[i + 1] == '+' || section[i + 1] == '-')) {
            exponentSign = section[i + 1];
            ++i;
        } else if (c == '"') {
            const size_t end = section.find('"', i + 1);
            literal(std::string(section.substr(i + 1, (end == std::string_view::npos
                                                           ? section.size()
                                                           : end) - i - 1)));
            i = end == std::string_view::npos ? section.size() : end;
        } else if (c == '\\' && i + 1 < section.size()) {
            literal(std::string(1, section[++i]));
        } else {
            literal(std::string(1, c));
        }
    }
    double v = std::fabs(x) * (percent ? 100.0 : 1.0);
    int exponent = 0;
    if (!exponentSign.empty() && v != 0) {
        int wholeDigits = 0;
        for (const auto& it : before) {
            wholeDigits += it.kind != Item::Literal ? 1 : 0;
        }
        wholeDigits = std::max(wholeDigits, 1);
        exponent = static_cast<int>(std::floor(std::log10(v))) - (wholeDigits - 1);
        v /= std::pow(10.0, exponent);
    }
    int decimals = 0, minDecimals = 0;
    for (const auto& it : after) {
        if (it.kind != Item::Literal) {
            ++decimals;
            minDecimals = it.kind == Item::Zero ? decimals : minDecimals;
        }
    }
    std::string whole, fraction;
    splitNumber(v, decimals, whole, fraction);
    if (!exponentSign.empty() && whole.size() > 1 && v != 0) {
        // Rounding carried into another digit (9.995 -> 10.00): one more in the exponent.
        int wholeDigits = 0;
        for (const auto& it : before) {
            wholeDigits += it.kind != Item::Literal ? 1 : 0;
        }
        if (static_cast<int>(whole.size()) > std::max(wholeDigits, 1)) {
            ++exponent;
            splitNumber(v / 10, decimals, whole, fraction);
        }
    }
    if (whole == "0") {
        whole.clear();  // a # before the point shows no 0; a 0 placeholder does
    }
    // The integer placeholders take the digits from the right; the first takes the rest.
    std::vector<size_t> slots;
    for (size_t k = 0; k < before.size(); ++k) {
        if (before[k].kind != Item::Literal) {
            slots.push_back(k);
        }
    }
    std::vector<std::string> filled(before.size());
    size_t next = whole.size();
    for (size_t s = slots.size(); s-- > 0;) {
        const size_t k = slots[s];
        if (s == 0) {
            filled[k] = whole.substr(0, next);
            next = 0;
        } else if (next > 0) {
            filled[k] = whole.substr(--next, 1);
        }
        if (filled[k].empty() && before[k].kind == Item::Zero) {
            filled[k] = "0";
        }
    }
    std::string out;
    const bool anyDigit = whole.find_first_not_of('0') != std::string::npos ||
                          fraction.find_first_not_of('0') != std::string::npos;
    if (x < 0 && !negativeSection && anyDigit) {
        out += '-';
    }
    std::string digitsPart;
    bool inDigits = false;
    for (size_t k = 0; k < before.size(); ++k) {
        if (before[k].kind == Item::Literal) {
            if (inDigits) {
                out += thousands ? groupThousands(digitsPart) : digitsPart;
                digitsPart.clear();
                inDigits = false;
            }
            out += before[k].text;
        } else {
            digitsPart += filled[k];
            inDigits = true;
        }
    }
    out += thousands ? groupThousands(digitsPart) : digitsPart;
    // Fraction: zeros kept up to the last 0 placeholder, then trailing zeros dropped.
    while (static_cast<int>(fraction.size()) > minDecimals && !fraction.empty() &&
           fraction.back() == '0') {
        fraction.pop_back();
    }
    if (point) {
        out += '.';
    }
    size_t digit = 0;
    for (const auto& it : after) {
        if (it.kind == Item::Literal) {
            out += it.text;
        } else if (digit < fraction.size()) {
            out += fraction[digit++];
        }
    }
    if (!exponentSign.empty()) {
        out += 'E';
        if (exponent < 0) {
            out += '-';
        } else if (exponentSign == "+") {
            out += '+';
        }
        std::string e = std::to_string(std::abs(exponent));
        while (static_cast<int>(e.size()) < exponentDigits) {
            e.insert(e.begin(), '0');
        }
        out += e;
        out += tail;
    }
    return out;
}

bool looksLikeDateFormat(std::string_view f) {
    bool quoted = false;
    for (size_t i = 0; i < f.size(); ++i) {
        const char c = f[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) {
            continue;
        }
        if (c == '\\') {
            ++i;
            continue;
        }
        const char lc = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        if (std::string_view("dmyhnswqc").find(lc) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// ---- the bound call ----

using Body = std::function<Value(const std::vector<const Value*>&)>;

class FunctionCall : public BoundExpr {
  public:
    FunctionCall(std::string name, std::vector<BoundExprPtr> args, Body body)
        : name_(std::move(name)), args_(std::move(args)), body_(std::move(body)) {}

    const Value& eval(Row row, Value& scratch) const override {
        std::vector<Value> values(args_.size());
        std::vector<const Value*> in(args_.size());
        for (size_t i = 0; i < args_.size(); ++i) {
            Value local;
            const Value& v = args_[i]->eval(row, local);
            values[i] = v;
            in[i] = &values[i];
        }
        scratch = body_(in);
        return scratch;
    }

  private:
    std::string name_;
    std::vector<BoundExprPtr> args_;
    Body body_;
};

struct Definition {
    const char* name;
    size_t minArgs;
    size_t maxArgs;
    ColumnType type;  // the result's type (Text: of 255); for IIf and Nz see below
    Body body;
};

Value textResult(std::string s) {
    return Value{std::move(s)};
}

// Null in any of the first N arguments gives Null.
bool anyNull(const std::vector<const Value*>& a, size_t n) {
    for (size_t i = 0; i < std::min(n, a.size()); ++i) {
        if (isNull(*a[i])) {
            return true;
        }
    }
    return false;
}

Value trimmed(const Value& v, bool left, bool right) {
    if (isNull(v)) {
        return {};
    }
    std::string s = textOf(v);
    size_t from = 0;
    size_t to = s.size();
    while (left && from < to && s[from] == ' ') {
        ++from;
    }
    while (right && to > from && s[to - 1] == ' ') {
        --to;
    }
    return textResult(s.substr(from, to - from));
}

Value mapCase(const Value& v, char32_t (*map)(char32_t)) {
    if (isNull(v)) {
        return {};
    }
    std::u32string s = decode(textOf(v));
    for (char32_t& c : s) {
        c = map(c);
    }
    return textResult(encode(s));
}

Value dateResult(double serial) {
    return jet::DateTime{serial};
}

Value formatOf(const std::vector<const Value*>& a) {
    if (isNull(*a[0])) {
        return {};
    }
    const std::string f = a.size() > 1 && !isNull(*a[1]) ? textOf(*a[1]) : std::string();
    return textResult(formatValue(*a[0], f));
}

// Year, Month, Day, Hour, Minute, Second: one part of a date (Null for Null), as DatePart
// gives it.
Body partOfDate(Interval interval, const char* function) {
    return [interval, function](const std::vector<const Value*>& a) -> Value {
        if (isNull(*a[0])) {
            return {};
        }
        return static_cast<int16_t>(datePart(interval, requireDate(*a[0], function), 1));
    };
}

const std::vector<Definition>& definitions() {
    static const std::vector<Definition> kDefinitions = {
        {"Len", 1, 1, ColumnType::Long,
         [](const auto& a) -> Value {
             if (isNull(*a[0])) {
                 return {};
             }
             return static_cast<int32_t>(jet::textUnits(textOf(*a[0])));
         }},
        {"Left", 2, 2, ColumnType::Text,
         [](const auto& a) -> Value {
             const int64_t n = wholeOf(*a[1], "Left");
             if (n < 0) {
                 invalidCall("Left");
             }
             if (isNull(*a[0])) {
                 return {};
             }
             const std::u32string s = decode(textOf(*a[0]));
             return textResult(encode(s.substr(0, static_cast<size_t>(n))));
         }},
        {"Right", 2, 2, ColumnType::Text,
         [](const auto& a) -> Value {
             const int64_t n = wholeOf(*a[1], "Right");
             if (n < 0) {
                 invalidCall("Right");
             }
             if (isNull(*a[0])) {
                 return {};
             }
             const std::u32string s = decode(textOf(*a[0]));
             const size_t keep = std::min(s.size(), static_cast<size_t>(n));
             return textResult(encode(s.substr(s.size() - keep)));
         }},
        {"Mid", 2, 3, ColumnType::Text,
         [](const auto& a) -> Value {
             const int64_t start = wholeOf(*a[1], "Mid");
             const int64_t length = a.size() > 2 ? wholeOf(*a[2], "Mid") : -1;
             if (start < 1 || (a.size() > 2 && length < 0)) {
                 invalidCall("Mid");
             }
             if (isNull(*a[0])) {
                 return {};
             }
             const std::u32string s = decode(textOf(*a[0]));
             if (static_cast<size_t>(start) > s.size()) {
                 return textResult("");
             }
             return textResult(encode(s.substr(static_cast<size_t>(start - 1),
                                               length < 0 ? std::u32string::npos
                                                          : static_cast<size_t>(length))));
         }},
        {"InStr", 2, 4, ColumnType::Long,
         [](const auto& a) -> Value {
             // InStr([start,] text, sought[, compare]): with three or more arguments the
             // first is where the search starts.
             size_t first = 0;
             int64_t start = 1;
             if (a.size() > 2) {
                 start = wholeOf(*a[0], "InStr");
                 if (start < 1) {
                     invalidCall("InStr");
                 }
                 first = 1;
             }
             if (anyNull({a[first], a[first + 1]}, 2)) {
                 return {};
             }
             const bool text = textCompare(a, first + 2, "InStr");
             return static_cast<int32_t>(findFrom(decode(textOf(*a[first])),
                                                  decode(textOf(*a[first + 1])),
                                                  static_cast<size_t>(start), text));
         }},
        {"UCase", 1, 1, ColumnType::Text, [](const auto& a) { return mapCase(*a[0], toUpper); }},
        {"LCase", 1, 1, ColumnType::Text, [](const auto& a) { return mapCase(*a[0], toLower); }},
        {"Trim", 1, 1, ColumnType::Text, [](const auto& a) { return trimmed(*a[0], true, true); }},
        {"LTrim", 1, 1, ColumnType::Text, [](const auto& a) { return trimmed(*a[0], true, false); }},
        {"RTrim", 1, 1, ColumnType::Text, [](const auto& a) { return trimmed(*a[0], false, true); }},
        {"Replace", 3, 6, ColumnType::Text,
         [](const auto& a) -> Value {
             // Replace(text, find, with[, start[, count[, compare]]]): the result begins at
             // START, as VBA's does; COUNT -1 replaces every occurrence.
             if (anyNull(a, 3)) {
                 return {};
             }
             const int64_t start = a.size() > 3 ? wholeOf(*a[3], "Replace") : 1;
             const int64_t count = a.size() > 4 ? wholeOf(*a[4], "Replace") : -1;
             if (start < 1 || count < -1) {
                 invalidCall("Replace");
             }
             const bool text = textCompare(a, 5, "Replace");
             const std::u32string s = decode(textOf(*a[0]));
             const std::u32string find = decode(textOf(*a[1]));
             const std::u32string with = decode(textOf(*a[2]));
             if (static_cast<size_t>(start) > s.size()) {
                 return textResult("");
             }
             std::u32string out;
             size_t at = static_cast<size_t>(start);
             int64_t done = 0;
             while (!find.empty() && (count < 0 || done < count)) {
                 const size_t found = findFrom(s, find, at, text);
                 if (found == 0) {
                     break;
                 }
                 out += s.substr(at - 1, found - at);
                 out += with;
                 at = found + find.size();
                 ++done;
             }
             out += s.substr(at - 1);
             return textResult(encode(out));
         }},
        {"IIf", 3, 3, ColumnType::Text,
         [](const auto& a) -> Value { return truthOf(*a[0]) == Truth::True ? *a[1] : *a[2]; }},
        {"Nz", 1, 2, ColumnType::Text,
         [](const auto& a) -> Value {
             // In a query Nz of Null without a second argument is the empty text.
             if (!isNull(*a[0])) {
                 return *a[0];
             }
             return a.size() > 1 ? *a[1] : textResult("");
         }},
        {"IsNull", 1, 1, ColumnType::Boolean, [](const auto& a) -> Value { return isNull(*a[0]); }},
        {"Now", 0, 0, ColumnType::DateTime, [](const auto&) { return dateResult(now()); }},
        {"Date", 0, 0, ColumnType::DateTime,
         [](const auto&) { return dateResult(std::floor(now())); }},
        {"Time", 0, 0, ColumnType::DateTime,
         [](const auto&) {
             const double n = now();
             return dateResult(n - std::floor(n));
         }},
        {"Year", 1, 1, ColumnType::Integer, partOfDate(Interval::Year, "Year")},
        {"Month", 1, 1, ColumnType::Integer, partOfDate(Interval::Month, "Month")},
        {"Day", 1, 1, ColumnType::Integer, partOfDate(Interval::Day, "Day")},
        {"Hour", 1, 1, ColumnType::Integer, partOfDate(Interval::Hour, "Hour")},
        {"Minute", 1, 1, ColumnType::Integer, partOfDate(Interval::Minute, "Minute")},
        {"Second", 1, 1, ColumnType::Integer, partOfDate(Interval::Second, "Second")},
        {"Weekday", 1, 2, ColumnType::Integer,
         [](const auto& a) -> Value {
             if (isNull(*a[0])) {
                 return {};
             }
             const int first = firstDayArgument(a, 1, "Weekday");
             return static_cast<int16_t>(weekdayOf(dayNumber(requireDate(*a[0], "Weekday")), first));
         }},
        {"DateAdd", 3, 3, ColumnType::DateTime,
         [](const auto& a) -> Value {
             const Interval interval = intervalOf(*a[0], "DateAdd");
             if (anyNull({a[1], a[2]}, 2)) {
                 return {};
             }
             return dateResult(dateAdd(interval, numberOf(*a[1]), requireDate(*a[2], "DateAdd")));
         }},
        {"DateDiff", 3, 5, ColumnType::Long,
         [](const auto& a) -> Value {
             const Interval interval = intervalOf(*a[0], "DateDiff");
             if (anyNull({a[1], a[2]}, 2)) {
                 return {};
             }
             const int first = firstDayArgument(a, 3, "DateDiff");
             const int64_t d = dateDiff(interval, requireDate(*a[1], "DateDiff"),
                                        requireDate(*a[2], "DateDiff"), first);
             if (d < INT32_MIN || d > INT32_MAX) {
                 throw jet::Error(kDataOverflow, "Overflow (DateDiff).");
             }
             return static_cast<int32_t>(d);
         }},
        {"DatePart", 2, 4, ColumnType::Integer,
         [](const auto& a) -> Value {
             const Interval interval = intervalOf(*a[0], "DatePart");
             if (isNull(*a[1])) {
                 return {};
             }
             const int first = firstDayArgument(a, 2, "DatePart");
             return static_cast<int16_t>(
                 datePart(interval, requireDate(*a[1], "DatePart"), first));
         }},
        {"DateSerial", 3, 3, ColumnType::DateTime,
         [](const auto& a) -> Value {
             if (anyNull(a, 3)) {
                 return {};
             }
             int64_t y = wholeOf(*a[0], "DateSerial");
             const int64_t m = wholeOf(*a[1], "DateSerial");
             const int64_t d = wholeOf(*a[2], "DateSerial");
             // Two-digit years: 0 to 29 are 2000 to 2029, 30 to 99 are 1930 to 1999.
             if (y >= 0 && y < 30) {
                 y += 2000;
             } else if (y >= 30 && y < 100) {
                 y += 1900;
             }
             // Months and days beyond their ranges carry over: month 13 is January of
             // the next year, day 0 the last day of the month before.
             const int64_t total = y * 12 + (m - 1);
             const int64_t year = floorDiv(total, 12);
             const auto month = static_cast<unsigned>(total - year * 12 + 1);
             const int64_t day = base::serialDay(year, month, 1) + (d - 1);
             if (day < base::serialDay(100, 1, 1) || day > base::serialDay(9999, 12, 31)) {
                 invalidCall("DateSerial");
             }
             return dateResult(static_cast<double>(day));
         }},
        {"TimeSerial", 3, 3, ColumnType::DateTime,
         [](const auto& a) -> Value {
             if (anyNull(a, 3)) {
                 return {};
             }
             const int64_t seconds = wholeOf(*a[0], "TimeSerial") * 3600 +
                                     wholeOf(*a[1], "TimeSerial") * 60 +
                                     wholeOf(*a[2], "TimeSerial");
             return dateResult(serialOf(static_cast<double>(seconds) / 86400.0));
         }},
        {"Format", 1, 2, ColumnType::Text, [](const auto& a) { return formatOf(a); }},
        {"CStr", 1, 1, ColumnType::Text,
         [](const auto& a) -> Value {
             if (isNull(*a[0])) {
                 invalidNull("CStr");
             }
             if (const auto* b = std::get_if<bool>(a[0])) {
                 return textResult(*b ? "True" : "False");
             }
             return textResult(textOf(*a[0]));
         }},
        {"CLng", 1, 1, ColumnType::Long,
         [](const auto& a) {
             return wholeConversion(*a[0], -2147483648.0, 2147483647.0, "CLng", true);
         }},
        {"CInt", 1, 1, ColumnType::Integer,
         [](const auto& a) { return wholeConversion(*a[0], -32768, 32767, "CInt", false); }},
        {"CDbl", 1, 1, ColumnType::Double,
         [](const auto& a) -> Value {
             if (isNull(*a[0])) {
                 invalidNull("CDbl");
             }
             return numberOf(*a[0]);
         }},
        {"CCur", 1, 1, ColumnType::Currency,
         [](const auto& a) -> Value {
             if (isNull(*a[0])) {
                 invalidNull("CCur");
             }
             return toCurrency(*a[0]);
         }},
        {"CDate", 1, 1, ColumnType::DateTime,
         [](const auto& a) -> Value {
             if (isNull(*a[0])) {
                 invalidNull("CDate");
             }
             return dateResult(requireDate(*a[0], "CDate"));
         }},
        {"CBool", 1, 1, ColumnType::Boolean,
         [](const auto& a) -> Value {
             if (isNull(*a[0])) {
                 invalidNull("CBool");
             }
             if (const auto* s = std::get_if<std::string>(a[0])) {
                 const std::string t = foldCase(trimBlanks(*s));
                 if (t == "true" || t == "false") {
                     return t == "true";
                 }
             }
             return truthOf(*a[0]) == Truth::True;
         }},
        {"Val", 1, 1, ColumnType::Double,
         [](const auto& a) -> Value {
             if (isNull(*a[0])) {
                 invalidNull("Val");
             }
             return val(textOf(*a[0]));
         }},
        {"Abs", 1, 1, ColumnType::Double,
         [](const auto& a) -> Value {
             const Value& v = *a[0];
             if (isNull(v)) {
                 return {};
             }
             if (const auto* i = std::get_if<int16_t>(&v); i && *i != -32768) {
                 return static_cast<int16_t>(std::abs(*i));
             }
             if (const auto* i = std::get_if<int32_t>(&v); i && *i != INT32_MIN) {
                 return static_cast<int32_t>(std::abs(*i));
             }
             if (std::holds_alternative<uint8_t>(v)) {
                 return v;
             }
             if (const auto* c = std::get_if<jet::Currency>(&v)) {
                 return jet::Currency{c->scaled < 0 ? -c->scaled : c->scaled};
             }
             return std::fabs(numberOf(v));
         }},
        {"Int", 1, 1, ColumnType::Double,
         [](const auto& a) -> Value {
             const Value& v = *a[0];
             if (isNull(v)) {
                 return {};
             }
             if (std::holds_alternative<int16_t>(v) || std::holds_alternative<int32_t>(v) ||
                 std::holds_alternative<uint8_t>(v)) {
                 return v;
             }
             return std::floor(numberOf(v));
         }},
        {"Fix", 1, 1, ColumnType::Double,
         [](const auto& a) -> Value {
             const Value& v = *a[0];
             if (isNull(v)) {
                 return {};
             }
             if (std::holds_alternative<int16_t>(v) || std::holds_alternative<int32_t>(v) ||
                 std::holds_alternative<uint8_t>(v)) {
                 return v;
             }
             return std::trunc(numberOf(v));
         }},
        {"Round", 1, 2, ColumnType::Double,
         [](const auto& a) -> Value {
             if (isNull(*a[0])) {
                 return {};
             }
             const int64_t digits = a.size() > 1 ? wholeOf(*a[1], "Round") : 0;
             if (digits < 0 || digits > 22) {
                 invalidCall("Round");
             }
             if (std::holds_alternative<int16_t>(*a[0]) || std::holds_alternative<int32_t>(*a[0])) {
                 return *a[0];
             }
             return roundTo(numberOf(*a[0]), static_cast<int>(digits));
         }},
        {"Sgn", 1, 1, ColumnType::Integer,
         [](const auto& a) -> Value {
             if (isNull(*a[0])) {
                 return {};
             }
             const double d = numberOf(*a[0]);
             return static_cast<int16_t>(d < 0 ? -1 : d > 0 ? 1 : 0);
         }},
    };
    return kDefinitions;
}

const Definition* find(std::string_view name) {
    for (const Definition& d : definitions()) {
        if (jet::namesEqual(d.name, name)) {
            return &d;
        }
    }
    return nullptr;
}

}  // namespace

bool isScalarFunction(std::string_view name) {
    return find(name) != nullptr;
}

BoundExprPtr makeFunction(std::string_view name, std::vector<BoundExprPtr> args) {
    const Definition* d = find(name);
    if (d == nullptr) {
        throw jet::Error(jet::err::kSyntax, "Undefined function '" + std::string(name) +
                                                "' in expression.");
    }
    if (args.size() < d->minArgs || args.size() > d->maxArgs) {
        throw jet::Error(jet::err::kSyntax,
                         "Wrong number of arguments used with function in query expression '" +
                             std::string(name) + "'.");
    }
    ExprType type{d->type, static_cast<uint16_t>(d->type == ColumnType::Text ? 255 : 0)};
    // IIf and Nz give one of their arguments: the type of the first that has one.
    if (jet::namesEqual(d->name, "IIf") && args.size() == 3) {
        type = args[1]->type;
    } else if (jet::namesEqual(d->name, "Nz") && args.size() == 2) {
        type = args[0]->type;
    } else if ((jet::namesEqual(d->name, "Abs") || jet::namesEqual(d->name, "Int") ||
                jet::namesEqual(d->name, "Fix") || jet::namesEqual(d->name, "Round")) &&
               !args.empty()) {
        const ColumnType t = args[0]->type.type;
        if (t == ColumnType::Integer || t == ColumnType::Long || t == ColumnType::Byte ||
            t == ColumnType::Currency) {
            type = args[0]->type;
        }
    }
    auto call = std::make_unique<FunctionCall>(d->name, std::move(args), d->body);
    call->type = type;
    return call;
}

std::string formatValue(const Value& value, std::string_view format) {
    if (isNull(value)) {
        return {};
    }
    const bool isDate = std::holds_alternative<jet::DateTime>(value);
    if (format.empty()) {
        if (const auto* b = std::get_if<bool>(&value)) {
            return *b ? "True" : "False";
        }
        return textOf(value);
    }
    bool known = false;
    double serial = 0;
    if (isDate || (std::holds_alternative<std::string>(value) && dateOf(value, serial))) {
        serial = isDate ? std::get<jet::DateTime>(value).days : serial;
        std::string named = formatDateNamed(serial, format, known);
        if (known) {
            return named;
        }
        if (looksLikeDateFormat(format)) {
            return formatDateCustom(serial, format);
        }
    }
    if (std::holds_alternative<std::string>(value)) {
        double number = 0;
        const std::string& s = std::get<std::string>(value);
        if (!parseDateText(s, number)) {
            try {
                number = numberOf(value);
            } catch (const jet::Error&) {
                return s;  // a text that is no number keeps its form
            }
        }
        serial = number;
    } else if (const auto* b = std::get_if<bool>(&value)) {
        serial = *b ? -1 : 0;
    } else if (std::holds_alternative<jet::Bytes>(value) || std::holds_alternative<jet::Guid>(value)) {
        return textOf(value);
    } else {
        serial = numberOf(value);
    }
    std::string named = formatNumberNamed(serial, format, known);
    if (known) {
        return named;
    }
    named = formatDateNamed(serial, format, known);
    if (known) {
        return named;
    }
    if (looksLikeDateFormat(format) && format.find_first_of("0#") == std::string_view::npos) {
        return formatDateCustom(serial, format);
    }
    return formatNumberCustom(serial, format);
}

}  // namespace jetsql
