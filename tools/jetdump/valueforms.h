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
#include <string>
#include <string_view>

#include "jet/value.h"

namespace jetdump {

void appendJsonString(std::string& out, std::string_view utf8);
void appendJsonValue(std::string& out, const jet::Value& value);
void appendBase64(std::string& out, const jet::Bytes& bytes);
void appendCsvValue(std::string& out, const jet::Value& value);
void appendCsvField(std::string& out, std::string_view text);

// Lines are gathered in a buffer and written out once it holds this many bytes.
inline constexpr size_t kFlushAt = 1 << 20;
// Writes `out` to standard output and empties it; a short write (a full disk, a closed
// pipe) is a jet::Error kIo, so that the tool fails instead of printing a cut table.
void flushToStdout(std::string& out);

}  // namespace jetdump
