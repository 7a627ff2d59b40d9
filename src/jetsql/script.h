// jetsql/script.h — a script of Jet SQL statements split into its statements, as people
// write scripts: a statement may run over several lines and ends at a ';' outside its
// literals and names; several may stand on one line; a line comment starts at "--"
// outside a literal and runs to the end of the line. The text after the last ';', when
// it holds more than blanks and comments, is a statement too (a script's last line often
// lacks its ';').
//
// Literals and names are skipped as the lexer reads them ('..' and ".." with a doubled
// quote for one, [..], `..`, #..#), so a ';' or "--" inside them belongs to the statement.
// A literal left open at the end runs to the end of the script and is the lexer's to
// report, with the statement.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace jetsql {

struct ScriptStatement {
    std::string text;  // without its ';', comments and the blanks around it
    size_t line = 0;   // 1-based line of the statement's first character
};

// Splits SCRIPT. Statements that are empty (";;", a line of only a comment) are dropped.
std::vector<ScriptStatement> splitScript(std::string_view script);

// Whether TEXT holds a statement that is not yet ended (for the interactive shell, which
// reads lines until one ends a statement): true when, after the last ';' outside literals
// and comments, something other than blanks and comments stands, or a literal is open.
bool needsMoreInput(std::string_view text);

}  // namespace jetsql
