// jet/text.cpp — UCS-2 and compressed text to UTF-8; case folding of names.
#include "jet/text.h"

#include "base/utf8.h"

#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jet {

namespace {

// Writes C as UTF-8 at D and returns the end; at most 4 bytes.
inline char* encodeUtf8(char* d, uint32_t c) {
    if (c < 0x80) {
        *d++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *d++ = static_cast<char>(0xC0 | (c >> 6));
        *d++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *d++ = static_cast<char>(0xE0 | (c >> 12));
        *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *d++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *d++ = static_cast<char>(0xF0 | (c >> 18));
        *d++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *d++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return d;
}

#if defined(__SSE2__)
// True when all eight UCS-2 units in W are ASCII (below U+0080).
inline bool allAscii(__m128i w) {
    __m128i high = _mm_and_si128(w, _mm_set1_epi16(static_cast<short>(0xFF80)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF;
}
#endif

inline void putUtf8(std::string& out, uint32_t c) {
    char buf[4];
    char* end = encodeUtf8(buf, c);
    out.append(buf, static_cast<size_t>(end - buf));
}

// Writes N one-byte characters (U+0000..U+00FF) at D as UTF-8 and returns the end; at most
// 2N bytes. ASCII copies straight through, sixteen bytes at a time while it lasts.
inline char* latin1To(char* d, const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        if (i + 16 <= n) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
            if (high == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
                d += 16;
                i += 16;
                continue;
            }
            // The ASCII bytes before the first one that is not, in one go.
            auto ascii = static_cast<size_t>(__builtin_ctz(high));
            std::memcpy(d, p + i, ascii);
            d += ascii;
            i += ascii;
        }
#endif
        uint8_t c = p[i++];
        if (c < 0x80) {
            *d++ = static_cast<char>(c);
        } else {
            *d++ = static_cast<char>(0xC0 | (c >> 6));
            *d++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return d;
}

// Writes the UCS-2 little-endian units of BYTES (LENGTH / 2 of them; an odd last byte is
// ignored) at D as UTF-8 and returns the end; at most 3 bytes per unit.
char* ucs2To(char* d, const uint8_t* bytes, size_t length) {
    size_t n = length / 2;
    size_t i = 0;
    while (i < n) {
        // Trace texts are mostly ASCII: eight, then four characters at a time while
        // they are.
#if defined(__SSE2__)
        if (i + 8 <= n) {
            __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * i));
            if (allAscii(w)) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(w, w));
                d += 8;
                i += 8;
                continue;
            }
        }
#endif
        if (i + 4 <= n) {
            uint64_t w;
            std::memcpy(&w, bytes + 2 * i, 8);
            if ((w & 0xFF80FF80FF80FF80ull) == 0) {
                d[0] = static_cast<char>(bytes[2 * i]);
                d[1] = static_cast<char>(bytes[2 * i + 2]);
                d[2] = static_cast<char>(bytes[2 * i + 4]);
                d[3] = static_cast<char>(bytes[2 * i + 6]);
                d += 4;
                i += 4;
                continue;
            }
        }
        uint32_t c =
            static_cast<uint32_t>(bytes[2 * i]) | (static_cast<uint32_t>(bytes[2 * i + 1]) << 8);
        ++i;
        if (c >= 0xD800 && c <= 0xDBFF && i < n) {
            uint32_t low = static_cast<uint32_t>(bytes[2 * i]) |
                           (static_cast<uint32_t>(bytes[2 * i + 1]) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                d = encodeUtf8(d, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        d = encodeUtf8(d, c);
    }
    return d;
}

// The program's one decoder (base/utf8.h); a broken byte folds as U+FFFD.
uint32_t decodeUtf8(std::string_view s, size_t& i) {
    const char32_t c = base::nextCodePoint(s, i);
    return c == base::kInvalidCodePoint ? base::kReplacementCharacter : c;
}

uint32_t foldChar(uint32_t c) {
    if (c < 0x80) {
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    }
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
        return c + 32;
    }
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs capital/small as even/odd, except around 0x138 and 0x178.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
            return (c % 2 == 1) ? c + 1 : c;
        }
        if (c == 0x178) {
            return 0xFF;
        }
        if (c != 0x138 && c != 0x149 && c % 2 == 0) {
            return c + 1;
        }
        return c;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) {
        return c + 32;
    }
    if (c >= 0x410 && c <= 0x42F) {
        return c + 32;
    }
    if (c >= 0x400 && c <= 0x40F) {
        return c + 80;
    }
    return c;
}

}  // namespace

void appendUcs2(std::string& out, const uint8_t* bytes, size_t length) {
    size_t old = out.size();
    out.resize(old + 3 * (length / 2));
    char* d = ucs2To(out.data() + old, bytes, length);
    out.resize(static_cast<size_t>(d - out.data()));
}

namespace {

// The most UTF-8 a stored text value of N bytes can become: a one-byte character of a
// compressed text takes at most two bytes, a UCS-2 unit at most three.
constexpr size_t utf8Bound(size_t n) {
    return 2 * n;
}

// Writes a text value as stored (compressed or not) at D as UTF-8 and returns the end; at
// most utf8Bound(BYTES.size()) bytes.
char* jetTextTo(char* d, std::span<const uint8_t> bytes) {
    const uint8_t* p = bytes.data();
    const uint8_t* end = p + bytes.size();
    if (bytes.size() < 2 || p[0] != 0xFF || p[1] != 0xFE) {
        return ucs2To(d, p, bytes.size());
    }
    char* const start = d;
    p += 2;
    while (p < end) {
        // A one-byte run: copied sixteen bytes at a time up to its end (a 00 byte) or
        // its first character past ASCII. The output has room for the whole block: the
        // bytes still to come give at least twice as many.
#if defined(__SSE2__)
        while (end - p >= 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            auto stop =
                static_cast<unsigned>(_mm_movemask_epi8(v)) |
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
            if (stop == 0) {
                d += 16;
                p += 16;
                continue;
            }
            auto ascii = static_cast<size_t>(__builtin_ctz(stop));
            d += ascii;
            p += ascii;
            break;
        }
#endif
        if (p == end) {
            break;
        }
        uint8_t c = *p++;
        if (c >= 0x80) {
            *d++ = static_cast<char>(0xC0 | (c >> 6));
            *d++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c != 0x00) {
            *d++ = static_cast<char>(c);
        } else {
            // A two-byte run, up to the next 00 byte, which switches back.
            const auto* zero =
                static_cast<const uint8_t*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
            const uint8_t* stop = zero != nullptr ? zero : end;
            if (((stop - p) & 1) != 0 && bytes.size() % 2 == 0) {
                // No compressed text has a two-byte run of an odd length: this is UCS-2
                // whose first character is U+FEFF, as older writers stored it.
                return ucs2To(start, bytes.data(), bytes.size());
            }
            d = ucs2To(d, p, static_cast<size_t>(stop - p));
            p = zero != nullptr ? zero + 1 : end;
        }
    }
    return d;
}

// Decodes BYTES into a buffer of this thread's and hands it to USE. The buffer is reused
// from value to value, so the worst-case room is neither allocated nor cleared each time;
// one that grew past kKeep for a very long value is given back afterwards (every fetch
// thread has one).
template <typename Use>
void withDecoded(std::span<const uint8_t> bytes, Use&& use) {
    constexpr size_t kKeep = size_t{256} << 10;
    thread_local std::unique_ptr<char[]> buffer;
    thread_local size_t capacity = 0;
    const size_t need = utf8Bound(bytes.size());
    if (need > capacity) {
        buffer.reset(new char[need]);
        capacity = need;
    }
    const char* end = jetTextTo(buffer.get(), bytes);
    use(std::string_view(buffer.get(), static_cast<size_t>(end - buffer.get())));
    if (capacity > kKeep) {
        buffer.reset();
        capacity = 0;
    }
}

}  // namespace

void appendJetText(std::string& out, std::span<const uint8_t> bytes) {
    withDecoded(bytes, [&out](std::string_view text) { out.append(text); });
}

std::string decodeJetText(std::span<const uint8_t> bytes) {
    // Most values are short: decoded on the stack, the string is made at its exact size
    // (and without an allocation at all when it is short enough to live inside it).
    constexpr size_t kOnStack = 1024;
    if (utf8Bound(bytes.size()) <= kOnStack) {
        char buf[kOnStack];
        char* end = jetTextTo(buf, bytes);
        return std::string(buf, static_cast<size_t>(end - buf));
    }
    std::string out;
    withDecoded(bytes, [&out](std::string_view text) { out.assign(text); });
    return out;
}

std::string foldName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    size_t i = 0;
    while (i < name.size()) {
        putUtf8(out, foldChar(decodeUtf8(name, i)));
    }
    return out;
}

bool namesEqual(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (foldChar(decodeUtf8(a, i)) != foldChar(decodeUtf8(b, j))) {
            return false;
        }
    }
    return i == a.size() && j == b.size();
}

}  // namespace jet
