// output.cpp — jetsql's results and error lines (see output.h).
#include "output.h"

namespace jetsql_tool {

namespace {

// Turns what a run produces into bytes: error lines go straight to stderr, while rows gather in an
// Output's text until written() or flush() hands them to jetdump. printRows asks after each row
// whether enough has gathered. A held Output keeps its text until hold is cleared.
std::string shortText(const std::string& sql) {
    constexpr size_t kShown = 60;
    // Cut at a character boundary: a UTF-8 continuation byte never starts the cut.
    size_t end = 0;
    size_t characters = 0;
    while (end < sql.size() && characters < kShown) {
        ++end;
        while (end < sql.size() && (static_cast<unsigned char>(sql[end]) & 0xC0) == 0x80) {
            ++end;
        }
        ++characters;
    }
    // Exactly 60 characters come back whole; a 61st brings the cut and "...".
    return end < sql.size() ? sql.substr(0, end) + "..." : sql;
}

}  // namespace

void report(const jet::Error& e, const Statement* statement) {
    std::string line = "jetsql: ";
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X ", static_cast<unsigned>(e.number()));
    line += number;
    line += e.what();
    if (statement != nullptr) {
        line += " [statement " + std::to_string(statement->number) + ": " +
                shortText(statement->text) + "]";
    }
    line += '\n';
    std::fputs(line.c_str(), stderr);
}


void Output::flush() {
    // The text stays gathered, so a later flush can still write it.
    if (hold) {
        return;
    }
    try {
        jetdump::flushTo(file, name.c_str(), text);
    } catch (const jet::Error& e) {
        // The change of type lets a write failure pass handlers that catch jet::Error for a failed
        // statement.
        throw OutputFailed(e.what());
    }
}

void printRows(ado::Recordset& rs, const jetdump::RowStyle& style, Output& out) {
    const auto names = rs.fieldNames();
    const auto keys = jetdump::rowKeys(names, style);
    const char* end = jetdump::rowEnd(style);
    const bool json = style.form == jetdump::RowStyle::Form::JsonLines;
    out.text += jetdump::headingLine(names, style);
    for (; !rs.eof(); rs.moveNext()) {
        // Without columns the loop adds nothing, so the brace is opened here.
        if (keys.empty() && json) {
            out.text += '{';
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            out.text += keys[i];
            jetdump::appendValue(out.text, rs.field(i), style);
        }
        out.text += end;
        out.written();
    }
}

}  // namespace jetsql_tool
