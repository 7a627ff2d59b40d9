// base/utf8.h — the program's one UTF-8 decoder, for every layer that reads UTF-8 text
// byte by byte (the engine's text encoding and index keys, name folding, the SQL layer's
// name lengths).
//
// Well-formed UTF-8 only (RFC 3629): no overlong forms, no surrogates (U+D800..U+DFFF),
// nothing past U+10FFFF, no truncated sequence. A byte that does not begin a well-formed
// sequence is invalid on its own: the decoder gives kInvalidCodePoint for it and moves on
// by that one byte, so that each byte of a broken sequence counts once — the rule Qt's
// QString::fromUtf8 follows, whose U+FFFD per such byte the windows show.
#pragma once

#include <cstddef>
#include <string_view>

namespace base {

inline constexpr char32_t kInvalidCodePoint = 0xFFFFFFFF;
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point at S[I], I moved past it; kInvalidCodePoint (I moved by one) for a byte
// that begins no well-formed sequence. I must be below S.size().
inline char32_t nextCodePoint(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    size_t len = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, c = b0 & 0x1Fu, least = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, c = b0 & 0x0Fu, least = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, c = b0 & 0x07u, least = 0x10000;
    } else {
        ++i;  // a continuation byte, C0/C1 (always overlong) or F5..FF
        return kInvalidCodePoint;
    }
    if (s.size() - i < len) {
        ++i;
        return kInvalidCodePoint;
    }
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kInvalidCodePoint;
        }
        c = (c << 6) | (b & 0x3Fu);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kInvalidCodePoint;
    }
    i += len;
    return c;
}

// How many UTF-16 units S decodes to, an invalid byte counting as one (its U+FFFD).
inline size_t utf16Units(std::string_view s) {
    size_t units = 0;
    for (size_t i = 0; i < s.size();) {
        const char32_t c = nextCodePoint(s, i);
        units += c != kInvalidCodePoint && c > 0xFFFF ? 2 : 1;
    }
    return units;
}

}  // namespace base
