// output.h — what jetsql's runs share, the batch one and the shell's: where results go
// (standard output or a file, gathered and written in large pieces, or held back for a
// unit), rows printed in one of jetdump's forms, and the error line of a failed statement.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

#include "ado/recordset.h"
#include "jet/error.h"
#include "valueforms.h"

namespace jetsql_tool {

// One statement and where it stands in the run (1-based), for the error lines.
struct Statement {
    std::string text;
    size_t number = 0;
};

// Prints "jetsql: 0xNNNNNNNN <description>[ [statement N: <its first 60 characters>]]" on
// standard error.
void report(const jet::Error& e, const Statement* statement = nullptr);

// Output that could not be written: it ends the run, whatever statement was running.
struct OutputFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where the statements' results go: gathered, and written to FILE once enough is there,
// or held back (a unit's, until it is kept). Writing throws OutputFailed with the cause.
struct Output {
    std::string text;
    bool hold = false;
    std::FILE* file = stdout;
    std::string name = "standard output";

    void written() {
        if (!hold && text.size() >= jetdump::kFlushAt) {
            flush();
        }
    }
    void flush();
};

// The rows of RS in STYLE, the heading first where the style has one.
void printRows(ado::Recordset& rs, const jetdump::RowStyle& style, Output& out);

}  // namespace jetsql_tool
