// jetsql/text.cpp — case folding, text comparison and the decimal text of values.
#include "jetsql/text.h"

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

}  // namespace jetsql
