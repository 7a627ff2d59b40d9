// jetsql/like.cpp — matching of Jet's LIKE patterns (see like.h).
#include "jetsql/like.h"

#include "base/utf8.h"
#include "jet/error.h"
#include "jetsql/text.h"

namespace jetsql {

namespace {

// The code points of UTF-8 text (base/utf8.h). A byte that begins no well-formed sequence
// stands for itself, as a code point no character has (U+DC80..U+DCFF, a lone low
// surrogate): it matches only the same byte, never a character such as U+00E9.
std::u32string codePoints(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t at = i;
        const char32_t c = base::nextCodePoint(s, i);
        out.push_back(c != base::kInvalidCodePoint
                          ? c
                          : char32_t{0xDC00} + static_cast<unsigned char>(s[at]));
    }
    return out;
}

}  // namespace

LikePattern::LikePattern(std::string_view pattern) {
    const std::u32string p = codePoints(foldCase(pattern));
    for (size_t i = 0; i < p.size(); ++i) {
        Item item;
        switch (p[i]) {
            case U'*':
                // A run of stars is one star.
                if (items_.empty() || items_.back().kind != Kind::AnyRun) {
                    item.kind = Kind::AnyRun;
                    items_.push_back(std::move(item));
                }
                continue;
            case U'?':
                item.kind = Kind::AnyChar;
                break;
            case U'#':
                item.kind = Kind::Digit;
                break;
            case U'[': {
                size_t k = i + 1;
                item.kind = Kind::Set;
                if (k < p.size() && p[k] == U'!') {
                    item.negated = true;
                    ++k;
                }
                // a-z is a range; a - first or last in the list stands for itself.
                while (k < p.size() && p[k] != U']') {
                    if (k + 2 < p.size() && p[k + 1] == U'-' && p[k + 2] != U']') {
                        item.ranges.emplace_back(p[k], p[k + 2]);
                        k += 3;
                    } else {
                        item.ranges.emplace_back(p[k], p[k]);
                        ++k;
                    }
                }
                if (k >= p.size()) {
                    throw jet::Error(jet::err::kSyntax,
                                     "Invalid pattern string: the [ at character " +
                                         std::to_string(i + 1) + " of the LIKE pattern has no ].");
                }
                i = k;
                if (item.ranges.empty() && !item.negated) {
                    continue;  // [] stands for no character
                }
                break;
            }
            default:
                item.ch = p[i];
                break;
        }
        items_.push_back(std::move(item));
    }
}

bool LikePattern::matchesAt(const Item& item, char32_t c) const {
    switch (item.kind) {
        case Kind::Char:
            return c == item.ch;
        case Kind::AnyChar:
            return true;
        case Kind::Digit:
            return c >= U'0' && c <= U'9';
        case Kind::Set: {
            bool in = false;
            for (const auto& [lo, hi] : item.ranges) {
                in = in || (c >= lo && c <= hi);
            }
            return in != item.negated;
        }
        case Kind::AnyRun:
            break;
    }
    return false;
}

bool LikePattern::matches(std::string_view text) const {
    const std::u32string t = codePoints(foldCase(text));
    // Greedy matching that returns to the last star on a mismatch: every item but the
    // star takes exactly one character, so this finds a match whenever there is one, in
    // time bounded by text length × pattern length.
    size_t ti = 0;
    size_t pi = 0;
    size_t starItem = std::u32string::npos;
    size_t starText = 0;
    while (ti < t.size()) {
        if (pi < items_.size() && items_[pi].kind == Kind::AnyRun) {
            starItem = pi++;
            starText = ti;
        } else if (pi < items_.size() && matchesAt(items_[pi], t[ti])) {
            ++pi;
            ++ti;
        } else if (starItem != std::u32string::npos) {
            pi = starItem + 1;
            ti = ++starText;
        } else {
            return false;
        }
    }
    while (pi < items_.size() && items_[pi].kind == Kind::AnyRun) {
        ++pi;
    }
    return pi == items_.size();
}

}  // namespace jetsql
