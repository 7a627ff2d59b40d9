// shell.h — jetsql's interactive shell, when standard input is a terminal and no statement
// is given: a prompt with line editing and history (libedit; the history is kept in
// $XDG_STATE_HOME/vantor-diagnostic-viewer/jetsql_history, default ~/.local/state/...),
// statements over several lines until one ends with ';', and the commands
//
//   .tables                       the user tables, one a line
//   .schema [TABLE]               CREATE statements of TABLE (or every table)
//   .mode json|csv|tsv|table|line how rows are printed (json: JSON Lines, as jetsql
//                                 prints them; table: aligned columns in a frame; line:
//                                 one "column = value" per line, a blank line between rows)
//   .headers on|off               the heading line of csv, tsv and table
//   .output [FILE]                rows to FILE (created anew), or back to the terminal
//   .help                         these commands
//   .quit, .exit                  end (so does end of input, Ctrl+D)
//
// Every statement runs on its own and is kept when it succeeds; a failure is printed and
// the shell goes on.
#pragma once

#include <string>

#include "ado/connection.h"
#include "valueforms.h"

namespace jetsql_shell {

// Runs the shell on CONNECTION (open) for the file DATABASE; STYLE is the start's output
// form (from the command line's options). Returns the exit status: 0, or 1 when the
// output could not be written.
int run(ado::Connection& connection, const std::string& database, jetdump::RowStyle style);

}  // namespace jetsql_shell
