// jetsql/like.h — Jet's LIKE patterns: `*` any run of characters, `?` any one character,
// `#` one digit 0-9, `[abc]` and `[a-z]` one character of a list or range, `[!...]` one
// character not in it. A wildcard stands for itself inside brackets (`[*]`, `[?]`, `[#]`),
// `[]` matches nothing (no character), and `]` outside brackets is an ordinary
// character. Letter case is ignored, as in every comparison of Jet's General sort order.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jetsql {

class LikePattern {
  public:
    // Throws jet::Error(err::kSyntax) for a `[` without its `]`.
    explicit LikePattern(std::string_view pattern);
    bool matches(std::string_view text) const;

  private:
    enum class Kind { Char, AnyChar, Digit, AnyRun, Set };
    struct Item {
        Kind kind = Kind::Char;
        char32_t ch = 0;
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;  // Set: inclusive ranges
    };
    bool matchesAt(const Item& item, char32_t c) const;
    std::vector<Item> items_;
};

}  // namespace jetsql
