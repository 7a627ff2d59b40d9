// jetsql/text.cpp — case folding, text comparison and the decimal text of values.
#include "jetsql/text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/convert.h"
#include "jet/text.h"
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
