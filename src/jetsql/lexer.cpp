// jetsql/lexer.cpp — the tokenizer of the Jet SQL text.
#include "jetsql/lexer.h"

#include "jet/error.h"

namespace jetsql {

namespace {

bool isNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool isNameChar(unsigned char c) {
    return isNameStart(c) || (c >= '0' && c <= '9');
}

bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(unsigned char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

[[noreturn]] void fail(size_t pos, const std::string& what) {
    throw jet::Error(jet::err::kSyntax,
                     "Syntax error at character " + std::to_string(pos + 1) + ": " + what + ".");
}

}  // namespace

std::vector<Token> tokenize(std::string_view sql) {
    std::vector<Token> out;
    out.reserve(sql.size() / 4 + 2);
    size_t i = 0;
    const size_t n = sql.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(sql[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        Token t;
        t.pos = i;
        if (isNameStart(c)) {
            size_t j = i + 1;
            while (j < n && isNameChar(static_cast<unsigned char>(sql[j]))) {
                ++j;
            }
            t.kind = TokenKind::Name;
            t.text.assign(sql.substr(i, j - i));
            i = j;
        } else if (c == '[' || c == '`') {
            // A bracketed name takes every character up to the closing bracket; Jet has
            // no escape inside brackets.
            const char close = c == '[' ? ']' : '`';
            const size_t end = sql.find(close, i + 1);
            if (end == std::string_view::npos) {
                fail(i, "the name has no closing " + std::string(1, close));
            }
            if (end == i + 1) {
                fail(i, "empty name");
            }
            t.kind = TokenKind::Name;
            t.quoted = true;
            t.text.assign(sql.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '\'' || c == '"') {
            // Jet accepts both quote characters for text; inside, the same quote
            // doubled stands for one.
            const char q = static_cast<char>(c);
            size_t j = i + 1;
            t.kind = TokenKind::String;
            for (;;) {
                const size_t end = sql.find(q, j);
                if (end == std::string_view::npos) {
                    fail(i, "the text literal has no closing quote");
                }
                t.text.append(sql.substr(j, end - j));
                if (end + 1 < n && sql[end + 1] == q) {
                    t.text.push_back(q);
                    j = end + 2;
                    continue;
                }
                i = end + 1;
                break;
            }
        } else if (c == '0' && i + 1 < n && (sql[i + 1] == 'x' || sql[i + 1] == 'X')) {
            // 0x4A6F: a binary value, two hexadecimal digits a byte, as Jet's ANSI mode
            // writes one for a Binary or OLE column.
            size_t j = i + 2;
            while (j < n && isHexDigit(static_cast<unsigned char>(sql[j]))) {
                ++j;
            }
            if (j < n && isNameChar(static_cast<unsigned char>(sql[j]))) {
                fail(i, "malformed binary literal '" + std::string(sql.substr(i, j + 1 - i)) + "'");
            }
            t.kind = TokenKind::Binary;
            t.text.assign(sql.substr(i + 2, j - i - 2));
            i = j;
        } else if (c == '{') {
            // {guid {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}}: Jet's GUID literal.
            size_t j = i + 1;
            auto blanks = [&] {
                while (j < n && (sql[j] == ' ' || sql[j] == '\t')) {
                    ++j;
                }
            };
            blanks();
            const bool word = j + 4 <= n && (sql[j] == 'g' || sql[j] == 'G') &&
                              (sql[j + 1] == 'u' || sql[j + 1] == 'U') &&
                              (sql[j + 2] == 'i' || sql[j + 2] == 'I') &&
                              (sql[j + 3] == 'd' || sql[j + 3] == 'D');
            j += word ? 4 : 0;
            blanks();
            const size_t open = j;
            const size_t close = word && j < n && sql[j] == '{' ? sql.find('}', j) : std::string_view::npos;
            j = close == std::string_view::npos ? n : close + 1;
            blanks();
            if (close == std::string_view::npos || j >= n || sql[j] != '}') {
                fail(i, "a GUID is written {guid {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}}");
            }
            t.kind = TokenKind::Guid;
            t.text.assign(sql.substr(open + 1, close - open - 1));
            i = j + 1;
        } else if (isDigit(c) ||
                   (c == '.' && i + 1 < n && isDigit(static_cast<unsigned char>(sql[i + 1])))) {
            size_t j = i;
            while (j < n && isDigit(static_cast<unsigned char>(sql[j]))) {
                ++j;
            }
            if (j < n && sql[j] == '.') {
                ++j;
                while (j < n && isDigit(static_cast<unsigned char>(sql[j]))) {
                    ++j;
                }
            }
            if (j < n && (sql[j] == 'e' || sql[j] == 'E')) {
                size_t k = j + 1;
                if (k < n && (sql[k] == '+' || sql[k] == '-')) {
                    ++k;
                }
                if (k < n && isDigit(static_cast<unsigned char>(sql[k]))) {
                    while (k < n && isDigit(static_cast<unsigned char>(sql[k]))) {
                        ++k;
                    }
                    j = k;
                }
            }
            if (j < n && isNameStart(static_cast<unsigned char>(sql[j]))) {
                fail(i, "malformed number '" + std::string(sql.substr(i, j + 1 - i)) + "'");
            }
            t.kind = TokenKind::Number;
            t.text.assign(sql.substr(i, j - i));
            i = j;
        } else if (c == '&' && i + 2 < n && (sql[i + 1] == 'H' || sql[i + 1] == 'h') &&
                   isHexDigit(static_cast<unsigned char>(sql[i + 2]))) {
            // &H1F: a whole number in hexadecimal, as Jet (and VBA) write one. `&` followed
            // by a name is still the join: "a & H1" with a blank, as people write it.
            size_t j = i + 2;
            while (j < n && isHexDigit(static_cast<unsigned char>(sql[j]))) {
                ++j;
            }
            if (j < n && isNameChar(static_cast<unsigned char>(sql[j]))) {
                fail(i, "malformed number '" + std::string(sql.substr(i, j + 1 - i)) + "'");
            }
            t.kind = TokenKind::Number;
            t.text.assign(sql.substr(i, j - i));
            i = j;
        } else if (c == '#') {
            const size_t end = sql.find('#', i + 1);
            if (end == std::string_view::npos) {
                fail(i, "the date literal has no closing #");
            }
            t.kind = TokenKind::Date;
            t.text.assign(sql.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            t.kind = TokenKind::Symbol;
            const char next = i + 1 < n ? sql[i + 1] : '\0';
            if ((c == '<' && (next == '>' || next == '=')) || (c == '>' && next == '=')) {
                t.text.assign(sql.substr(i, 2));
                i += 2;
            } else if (std::string_view("(),.*=<>&+-/\\;^").find(static_cast<char>(c)) !=
                       std::string_view::npos) {
                t.text.assign(1, static_cast<char>(c));
                ++i;
            } else {
                fail(i, "unexpected character '" + std::string(1, static_cast<char>(c)) + "'");
            }
        }
        out.push_back(std::move(t));
    }
    Token end;
    end.kind = TokenKind::End;
    end.pos = n;
    out.push_back(std::move(end));
    return out;
}

}  // namespace jetsql
