// jetsql/script.cpp — splitting a script into statements (see script.h).
#include "jetsql/script.h"

namespace jetsql {

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Walks SCRIPT once; calls ON_STATEMENT(text, line) for each statement ended by ';' or by
// the end. Returns whether the end came inside an open literal or with text after the
// last ';'.
template <class OnStatement>
bool walk(std::string_view s, OnStatement&& onStatement) {
    std::string text;  // the current statement, comments left out
    size_t line = 1;
    size_t firstLine = 0;  // 0: no character of the statement seen yet
    bool open = false;
    auto take = [&](std::string_view part) {
        for (char c : part) {
            if (firstLine == 0 && !blank(c)) {
                firstLine = line;
            }
            if (c == '\n') {
                ++line;
            }
        }
        text.append(part);
    };
    auto end = [&] {
        size_t from = 0;
        size_t to = text.size();
        while (from < to && blank(text[from])) {
            ++from;
        }
        while (to > from && blank(text[to - 1])) {
            --to;
        }
        if (to > from) {
            onStatement(text.substr(from, to - from), firstLine);
        }
        text.clear();
        firstLine = 0;
    };
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const char c = s[i];
        if (c == ';') {
            end();
            ++i;
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            // A comment runs to the end of its line; the line break stays.
            size_t eol = s.find('\n', i);
            i = eol == std::string_view::npos ? n : eol;
        } else if (c == '\'' || c == '"' || c == '[' || c == '`' || c == '#') {
            const char close = c == '[' ? ']' : c;
            size_t j = i + 1;
            for (;;) {
                j = s.find(close, j);
                if (j == std::string_view::npos) {
                    break;
                }
                // Inside text literals a doubled quote stands for one.
                if ((c == '\'' || c == '"') && j + 1 < n && s[j + 1] == c) {
                    j += 2;
                    continue;
                }
                break;
            }
            if (j == std::string_view::npos) {
                take(s.substr(i));
                open = true;
                i = n;
            } else {
                take(s.substr(i, j + 1 - i));
                i = j + 1;
            }
        } else {
            take(s.substr(i, 1));
            ++i;
        }
    }
    const bool pending = open || firstLine != 0;
    end();
    return pending;
}

}  // namespace

std::vector<ScriptStatement> splitScript(std::string_view script) {
    std::vector<ScriptStatement> out;
    walk(script, [&](std::string text, size_t line) { out.push_back({std::move(text), line}); });
    return out;
}

bool needsMoreInput(std::string_view text) {
    return walk(text, [](const std::string&, size_t) {});
}

}  // namespace jetsql
