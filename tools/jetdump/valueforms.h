// valueforms.h — jet::Value as JSON text and as CSV text, the forms jetdump and jetsql
// print rows in, and the buffered writing of those lines to standard output.
//
// Text as JSON strings (RFC 8259 escaping); whole and fractional numbers as JSON numbers;
// Currency and Numeric as decimal strings with their scale's digits; Booleans as
// true/false; Date/Time as "YYYY-MM-DDTHH:MM:SS[.fff]"; GUID as "{...}"; Binary and OLE as
// base64 strings; null as null.
//
// Singles and Doubles print as the shortest decimal that reads back as the same value
// of their own type (std::to_chars without a precision): a Single is shortest for a
// float, so 0.1f prints 0.1, not 0.10000000149011612. Infinities and NaN, which JSON
// cannot hold, print as the strings "Infinity", "-Infinity" and "NaN".
//
// CSV (RFC 4180) takes the same texts; a field is quoted only where it must be (a comma,
// a quote or a line break in it; quotes doubled), an empty text is written as "" and a
// null as nothing. The lines of a CSV table end in CR LF.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jet/value.h"
#include "options.h"

namespace jetdump {

void appendJsonString(std::string& out, std::string_view utf8);
void appendJsonValue(std::string& out, const jet::Value& value);
void appendBase64(std::string& out, const jet::Bytes& bytes);
void appendCsvValue(std::string& out, const jet::Value& value);
void appendCsvField(std::string& out, std::string_view text);

// How both tools print rows: the form and the options that shape it.
//
// TSV is one line per row, fields joined by a tab, lines ended by LF; a tab, a line break
// or a backslash inside a value is written \t, \n, \r, \\ (the escapes of PostgreSQL's
// and MySQL's text form), so that every line is one row and every tab a field boundary.
struct RowStyle {
    enum class Form { JsonLines, Csv, Tsv };
    Form form = Form::JsonLines;
    bool heading = true;     // CSV and TSV: the column names as the first line
    std::string null;        // CSV and TSV: the text of a null (JSON keeps null)
    std::string dateFormat;  // strftime(3) form of dates and times; empty: the ISO form
};

// The text before each value of a row (JSON: `{"name":` and `,"name":`; CSV ",", TSV tab,
// nothing before the first), the heading line ("" when none is printed) and what ends a
// row, for the columns NAMES.
std::vector<std::string> rowKeys(const std::vector<std::string>& names, const RowStyle& style);
std::string headingLine(const std::vector<std::string>& names, const RowStyle& style);
const char* rowEnd(const RowStyle& style);
// One value, one text value (a Text or Memo column's), one null, in the style's form.
void appendValue(std::string& out, const jet::Value& value, const RowStyle& style);
void appendText(std::string& out, std::string_view utf8, const RowStyle& style);
void appendNull(std::string& out, const RowStyle& style);

// The output options both tools take (--csv, --tsv, --no-header, --null TEXT,
// --date-format FORMAT), for their option tables, and the style a command line selects:
// returns an error text for options that do not go together, else "".
std::vector<cli::Option> styleOptions();
std::string chooseStyle(const cli::Parsed& command, RowStyle& style);

// Lines are gathered in a buffer and written out once it holds this many bytes.
inline constexpr size_t kFlushAt = 1 << 20;
// Writes `out` to standard output and empties it; a short write (a full disk, a closed
// pipe) is a jet::Error kIo naming the cause ("standard output: write failed: No space
// left on device"), so that the tool fails instead of printing a cut table.
void flushToStdout(std::string& out);
// The same to FILE, named NAME in the error.
void flushTo(std::FILE* file, const char* name, std::string& out);

}  // namespace jetdump
