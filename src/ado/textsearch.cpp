// ado/textsearch.cpp — literal, case-blind substring search (see textsearch.h).
#include "ado/textsearch.h"

#include <cstdint>
#include <cstring>

#include "jetsql/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ado {

namespace {

inline char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

inline bool isLetter(char c) {
    return c >= 'a' && c <= 'z';
}

// NEEDLE is already lower case.
bool equalFolded(const char* hay, const char* needle, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (lowerAscii(hay[i]) != needle[i]) {
            return false;
        }
    }
    return true;
}

bool scalarFind(std::string_view hay, std::string_view needle, size_t from) {
    const size_t m = needle.size();
    const char first = needle[0];
    for (size_t i = from; i + m <= hay.size(); ++i) {
        if (lowerAscii(hay[i]) == first &&
            equalFolded(hay.data() + i + 1, needle.data() + 1, m - 1)) {
            return true;
        }
    }
    return false;
}

bool asciiFind(std::string_view hay, std::string_view needle) {
    const size_t m = needle.size();
    if (m > hay.size()) {
        return false;
    }
    size_t i = 0;
#if defined(__SSE2__)
    // Candidates are the places where the first and the last character of the search
    // text both match (a lower-case letter also matches its capital: they differ in bit
    // 0x20 only); each candidate is then checked whole.
    const char first = needle[0];
    const char last = needle[m - 1];
    const __m128i firstV = _mm_set1_epi8(first);
    const __m128i lastV = _mm_set1_epi8(last);
    const __m128i firstCase = _mm_set1_epi8(isLetter(first) ? 0x20 : 0);
    const __m128i lastCase = _mm_set1_epi8(isLetter(last) ? 0x20 : 0);
    for (; i + m - 1 + 16 <= hay.size(); i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay.data() + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay.data() + i + m - 1));
        const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstCase), firstV),
                                          _mm_cmpeq_epi8(_mm_or_si128(b, lastCase), lastV));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        while (mask != 0) {
            const auto bit = static_cast<size_t>(__builtin_ctz(mask));
            if (m <= 2 || equalFolded(hay.data() + i + bit + 1, needle.data() + 1, m - 2)) {
                return true;
            }
            mask &= mask - 1;
        }
    }
#endif
    return scalarFind(hay, needle, i);
}

}  // namespace

TextSearch::TextSearch(std::string_view needle) {
    for (char c : needle) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii_ = false;
        }
    }
    if (ascii_) {
        needle_.reserve(needle.size());
        for (char c : needle) {
            needle_ += lowerAscii(c);
        }
    } else {
        needle_ = jetsql::foldCase(needle);
    }
}

bool TextSearch::in(std::string_view haystack) {
    if (needle_.empty()) {
        return true;
    }
    if (ascii_) {
        return asciiFind(haystack, needle_);
    }
    scratch_.clear();
    jetsql::foldCaseInto(haystack, scratch_);
    return scratch_.find(needle_) != std::string::npos;
}

}  // namespace ado
