// jsonvalue.h — jet::Value as JSON text, the form jetdump prints rows in.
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
#pragma once

#include <string>
#include <string_view>

#include "jet/value.h"

namespace jetdump {

void appendJsonString(std::string& out, std::string_view utf8);
void appendJsonValue(std::string& out, const jet::Value& value);
void appendBase64(std::string& out, const jet::Bytes& bytes);

}  // namespace jetdump
