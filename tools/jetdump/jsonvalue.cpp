// jsonvalue.cpp — JSON text of engine values.
#include "jsonvalue.h"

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

template <typename F>
void appendFloat(std::string& out, F v) {
    if (std::isnan(v)) {
        out += "\"NaN\"";
    } else if (std::isinf(v)) {
        out += v > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    } else {
        appendNumber(out, v);
    }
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

void appendJsonValue(std::string& out, const jet::Value& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out += "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> ||
                                 std::is_same_v<T, int32_t>) {
                appendNumber(out, v);
            } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
                appendFloat(out, v);
            } else if constexpr (std::is_same_v<T, jet::Currency>) {
                appendJsonString(out, jet::formatCurrency(v));
            } else if constexpr (std::is_same_v<T, jet::Decimal>) {
                appendJsonString(out, jet::formatDecimal(v));
            } else if constexpr (std::is_same_v<T, jet::DateTime>) {
                std::string text = jet::formatDateTime(v);
                if (text.empty()) {
                    appendFloat(out, v.days);  // no calendar date: the serial number itself
                } else {
                    appendJsonString(out, text);
                }
            } else if constexpr (std::is_same_v<T, jet::Guid>) {
                appendJsonString(out, jet::formatGuid(v));
            } else if constexpr (std::is_same_v<T, jet::Bytes>) {
                out.push_back('"');
                appendBase64(out, v);
                out.push_back('"');
            } else if constexpr (std::is_same_v<T, std::string>) {
                appendJsonString(out, v);
            }
        },
        value);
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
