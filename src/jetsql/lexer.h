// jetsql/lexer.h — splits a Jet SQL text into tokens: names (bare, [bracketed] or
// `quoted`), string literals ('...' and "...", a doubled quote standing for one), numbers,
// #date# literals, {guid {...}} and 0x.. binary literals, and operators. Keywords are names; the parser matches them in any case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace jetsql {

enum class TokenKind {
    Name,    // identifier or keyword; `quoted` is set for [..] and `..` names
    String,  // text is the literal's value, quotes undone
    Number,  // text is the literal as written (&H.. for a hexadecimal one)
    Date,    // text is what stood between the # signs
    Guid,    // {guid {...}}: text is the GUID's 36 characters, without braces
    Binary,  // 0x..: text is the hexadecimal digits after 0x (perhaps none)
    Symbol,  // ( ) , . * = <> < <= > >= & + - / \ ; ^
    End,
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;
    size_t pos = 0;  // offset of the token's first character in the statement text
    bool quoted = false;
};

// Throws jet::Error(err::kSyntax) for an unterminated literal or name, or a character
// that starts no token, naming its position (1-based, as users count).
std::vector<Token> tokenize(std::string_view sql);

}  // namespace jetsql
