// valueforms.cpp — JSON and CSV text of engine values.
#include "valueforms.h"

#include <charconv>
#include <cmath>
#include <cstdio>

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

void flushToStdout(std::string& out) {
    if (!out.empty()) {
        if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) {
            throw jet::Error(jet::err::kIo, "standard output: write failed");
        }
        out.clear();
    }
}

}  // namespace jetdump
