// The one UTF-8 decoder: well-formed sequences of every length, and every kind of broken
// one, each of its bytes counting once.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The code points of S, the invalid bytes as kInvalidCodePoint.
std::vector<char32_t> decoded(std::string_view s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();)
        out.push_back(base::nextCodePoint(s, i));
    return out;
}

constexpr char32_t X = base::kInvalidCodePoint;

}  // namespace

TEST(Utf8, DecodesWellFormedTextAndEachBrokenByteOnce) {
    const struct {
        const char* name;
        std::string bytes;
        std::vector<char32_t> points;
        size_t units;
    } cases[] = {
        {"ascii", "a\x7F", {'a', 0x7F}, 2},
        {"two bytes", "\xC2\x80\xDF\xBF", {0x80, 0x7FF}, 2},
        {"three bytes", "\xE0\xA0\x80\xEF\xBF\xBD", {0x800, 0xFFFD}, 2},
        {"four bytes", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", {0x10000, 0x10FFFF}, 4},
        {"lone continuation", "\x80\xBF", {X, X}, 2},
        {"overlong two (C0, C1)", "\xC0\x80\xC1\xBF", {X, X, X, X}, 4},
        {"overlong three", "\xE0\x80\xAF", {X, X, X}, 3},
        {"overlong four", "\xF0\x80\x80\xAF", {X, X, X, X}, 4},
        {"surrogate", "\xED\xA0\x80", {X, X, X}, 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {X, X, X, X}, 4},
        {"F5 and above", "\xF5\xFF", {X, X}, 2},
        {"truncated at the end", "a\xE2\x82", {'a', X, X}, 3},
        {"cut by a new character", "\xE2\x82x", {X, X, 'x'}, 3},
        {"cut by another lead", "\xF0\x9F\xC3\xA9", {X, X, 0xE9}, 3},
        {"empty", "", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decoded(c.bytes), c.points);
        EXPECT_EQ(base::utf16Units(c.bytes), c.units);
    }
}
