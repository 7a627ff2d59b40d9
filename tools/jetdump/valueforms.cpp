// valueforms.cpp — JSON and CSV text of engine values.
#include "valueforms.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "jet/error.h"
#include "jet/valuetext.h"

namespace jetdump {

namespace {

template <typename T>
void appendNumber(std::string& out, T v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

void appendJsonString(std::string& out, std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    out.push_back('"');
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
#if defined(__SSE2__)
        // Skip sixteen bytes at a time while none of them needs escaping.
        while (i + 16 <= s.size()) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
            __m128i control =
                _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
            __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
            __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
            int mask = _mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash)));
            if (mask != 0) {
                i += static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
                break;
            }
            i += 16;
        }
        if (i >= s.size()) {
            break;
        }
#endif
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        out.append(s.data() + start, i - start);
        start = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 15]);
        }
    }
    out.append(s.data() + start, s.size() - start);
    out.push_back('"');
}

void appendBase64(std::string& out, const jet::Bytes& b) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t i = 0;
    for (; i + 3 <= b.size(); i += 3) {
        uint32_t v = (uint32_t{b[i]} << 16) | (uint32_t{b[i + 1]} << 8) | b[i + 2];
        out.push_back(table[v >> 18]);
        out.push_back(table[(v >> 12) & 63]);
        out.push_back(table[(v >> 6) & 63]);
        out.push_back(table[v & 63]);
    }
    if (i + 1 == b.size()) {
        uint32_t v = uint32_t{b[i]} << 16;
        out.push_back(table[v >> 18]);
        out.push_back(table[(v >> 12) & 63]);
        out += "==";
    } else if (i + 2 == b.size()) {
        uint32_t v = (uint32_t{b[i]} << 16) | (uint32_t{b[i + 1]} << 8);
        out.push_back(table[v >> 18]);
        out.push_back(table[(v >> 12) & 63]);
        out.push_back(table[(v >> 6) & 63]);
        out.push_back('=');
    }
}

namespace {

// The two forms differ only in how a text and a missing value are written; numbers,
// dates, GUIDs and base64 are the same characters in both.
struct JsonForm {
    static void text(std::string& out, std::string_view s) { appendJsonString(out, s); }
    static void null(std::string& out) { out += "null"; }
};
struct CsvForm {
    static void text(std::string& out, std::string_view s) { appendCsvField(out, s); }
    static void null(std::string&) {}
};

template <typename Form>
void appendValue(std::string& out, const jet::Value& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                Form::null(out);
            } else if constexpr (std::is_same_v<T, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> ||
                                 std::is_same_v<T, int32_t>) {
                appendNumber(out, v);
            } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
                if (std::isnan(v)) {
                    Form::text(out, "NaN");
                } else if (std::isinf(v)) {
                    Form::text(out, v > 0 ? "Infinity" : "-Infinity");
                } else {
                    appendNumber(out, v);
                }
            } else if constexpr (std::is_same_v<T, jet::Currency>) {
                Form::text(out, jet::formatCurrency(v));
            } else if constexpr (std::is_same_v<T, jet::Decimal>) {
                Form::text(out, jet::formatDecimal(v));
            } else if constexpr (std::is_same_v<T, jet::DateTime>) {
                std::string text = jet::formatDateTime(v);
                if (text.empty()) {
                    // No calendar date: the serial number itself.
                    appendValue<Form>(out, jet::Value{v.days});
                } else {
                    Form::text(out, text);
                }
            } else if constexpr (std::is_same_v<T, jet::Guid>) {
                Form::text(out, jet::formatGuid(v));
            } else if constexpr (std::is_same_v<T, jet::Bytes>) {
                std::string b64;
                appendBase64(b64, v);
                Form::text(out, b64);
            } else if constexpr (std::is_same_v<T, std::string>) {
                Form::text(out, v);
            }
        },
        value);
}

}  // namespace

void appendJsonValue(std::string& out, const jet::Value& value) {
    appendValue<JsonForm>(out, value);
}

void appendCsvValue(std::string& out, const jet::Value& value) {
    appendValue<CsvForm>(out, value);
}

void appendCsvField(std::string& out, std::string_view s) {
    // RFC 4180: a field holding a comma, a quote or a line break is quoted, its quotes
    // doubled. An empty text is written "" so that it stays apart from a null (nothing).
    if (!s.empty() && s.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(s);
        return;
    }
    out.push_back('"');
    for (char c : s) {
        if (c == '"') {
            out.push_back('"');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

namespace {

// TSV's escapes: the characters that would end a field or a line, and the escape itself.
void appendTsvField(std::string& out, std::string_view s) {
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const char* escape = c == '\t'   ? "\\t"
                             : c == '\n' ? "\\n"
                             : c == '\r' ? "\\r"
                             : c == '\\' ? "\\\\"
                                          : nullptr;
        if (escape != nullptr) {
            out.append(s.data() + start, i - start);
            out += escape;
            start = i + 1;
        }
    }
    out.append(s.data() + start, s.size() - start);
}

// A date in the user's strftime form; false when it names no calendar date (the caller
// then prints the serial number, as the ISO form does).
bool appendDate(std::string& out, const jet::DateTime& v, const std::string& format) {
    jet::CivilTime t;
    if (!jet::toCivilTime(v, t) || t.year < -99999 || t.year > 99999) {
        return false;
    }
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = static_cast<int>(t.month) - 1;
    tm.tm_mday = static_cast<int>(t.day);
    tm.tm_hour = static_cast<int>(t.hour);
    tm.tm_min = static_cast<int>(t.minute);
    tm.tm_sec = static_cast<int>(t.second);
    // The day of the week and of the year, for %a, %A, %u, %w, %j: from the day number
    // (day 0, 1899-12-30, was a Saturday).
    const int64_t day = jet::serialDay(t.year, t.month, t.day);
    tm.tm_wday = static_cast<int>(((day + 6) % 7 + 7) % 7);
    tm.tm_yday = static_cast<int>(day - jet::serialDay(t.year, 1, 1));
    char buf[512];
    // strftime returns 0 both for an empty result and for one that does not fit; a
    // leading space told apart from the result makes the two distinguishable.
    const std::string spaced = " " + format;
    const size_t n = std::strftime(buf, sizeof buf, spaced.c_str(), &tm);
    if (n == 0) {
        throw jet::Error(jet::err::kInvalidArgument, "--date-format: the date text is too long");
    }
    out.append(buf + 1, n - 1);
    return true;
}

}  // namespace

std::vector<std::string> rowKeys(const std::vector<std::string>& names, const RowStyle& style) {
    std::vector<std::string> keys;
    for (size_t i = 0; i < names.size(); ++i) {
        if (style.form == RowStyle::Form::JsonLines) {
            std::string k = i == 0 ? "{" : ",";
            appendJsonString(k, names[i]);
            k += ':';
            keys.push_back(std::move(k));
        } else {
            keys.emplace_back(i == 0 ? "" : style.form == RowStyle::Form::Csv ? "," : "\t");
        }
    }
    return keys;
}

std::string headingLine(const std::vector<std::string>& names, const RowStyle& style) {
    std::string line;
    if (style.form == RowStyle::Form::JsonLines || !style.heading) {
        return line;
    }
    const auto keys = rowKeys(names, style);
    for (size_t i = 0; i < names.size(); ++i) {
        line += keys[i];
        style.form == RowStyle::Form::Csv ? appendCsvField(line, names[i])
                                          : appendTsvField(line, names[i]);
    }
    line += rowEnd(style);
    return line;
}

const char* rowEnd(const RowStyle& style) {
    switch (style.form) {
        case RowStyle::Form::Csv:
            return "\r\n";
        case RowStyle::Form::Tsv:
            return "\n";
        case RowStyle::Form::JsonLines:
            break;
    }
    return "}\n";
}

void appendText(std::string& out, std::string_view s, const RowStyle& style) {
    switch (style.form) {
        case RowStyle::Form::JsonLines:
            return appendJsonString(out, s);
        case RowStyle::Form::Csv:
            return appendCsvField(out, s);
        case RowStyle::Form::Tsv:
            return appendTsvField(out, s);
    }
}

void appendNull(std::string& out, const RowStyle& style) {
    if (style.form == RowStyle::Form::JsonLines) {
        out += "null";
    } else if (style.form == RowStyle::Form::Csv) {
        // A null text that needs quoting is quoted like any field.
        if (!style.null.empty()) {
            appendCsvField(out, style.null);
        }
    } else {
        appendTsvField(out, style.null);
    }
}

void appendValue(std::string& out, const jet::Value& value, const RowStyle& style) {
    if (std::holds_alternative<std::monostate>(value)) {
        return appendNull(out, style);
    }
    if (const auto* date = std::get_if<jet::DateTime>(&value);
        date != nullptr && !style.dateFormat.empty()) {
        std::string text;
        if (appendDate(text, *date, style.dateFormat)) {
            return appendText(out, text, style);
        }
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return appendText(out, *text, style);
    }
    // The other kinds write no character TSV escapes or CSV quotes (numbers, dates, GUIDs,
    // base64), and the special doubles' names are quoted only in JSON.
    if (style.form == RowStyle::Form::JsonLines) {
        appendJsonValue(out, value);
    } else {
        appendCsvValue(out, value);
    }
}

std::vector<cli::Option> styleOptions() {
    return {
        {"csv", 0, nullptr, "print rows as CSV (RFC 4180) with a heading line"},
        {"tsv", 0, nullptr, "print rows tab-separated (\\t \\n \\r \\\\ escaped), with a heading"},
        {"no-header", 0, nullptr, "CSV and TSV without the heading line"},
        {"null", 0, "TEXT", "CSV and TSV: write a null as TEXT (default: nothing)"},
        {"date-format", 0, "FORMAT", "write dates in the strftime(3) FORMAT (e.g. %d.%m.%Y %H:%M)"},
    };
}

std::string chooseStyle(const cli::Parsed& command, RowStyle& style) {
    const bool csv = command.has("csv");
    const bool tsv = command.has("tsv");
    if (csv && tsv) {
        return "--csv and --tsv do not go together";
    }
    style.form = csv ? RowStyle::Form::Csv : tsv ? RowStyle::Form::Tsv : RowStyle::Form::JsonLines;
    const bool table = csv || tsv;
    if (command.has("no-header")) {
        if (!table) {
            return "--no-header goes with --csv or --tsv";
        }
        style.heading = false;
    }
    if (command.has("null")) {
        if (!table) {
            return "--null goes with --csv or --tsv (JSON writes null)";
        }
        style.null = command.values("null").back();
    }
    if (command.has("date-format")) {
        style.dateFormat = command.values("date-format").back();
        if (style.dateFormat.empty()) {
            return "--date-format needs a FORMAT";
        }
    }
    return "";
}

void flushTo(std::FILE* file, const char* name, std::string& out) {
    // Written and flushed at once: a full disk shows on the write that meets it, so the
    // tool can say so and fail, even for an output too short to fill the stdio buffer.
    errno = 0;
    if ((!out.empty() && std::fwrite(out.data(), 1, out.size(), file) != out.size()) ||
        std::fflush(file) != 0) {
        const int cause = errno;
        throw jet::Error(jet::err::kIo, std::string(name) + ": write failed" +
                                            (cause != 0 ? std::string(": ") + std::strerror(cause)
                                                        : std::string()));
    }
    out.clear();
}

void flushToStdout(std::string& out) {
    flushTo(stdout, "standard output", out);
}

}  // namespace jetdump
