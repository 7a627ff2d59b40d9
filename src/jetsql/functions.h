// jetsql/functions.h — Jet's built-in scalar functions, as its expression service gives
// them to SQL: text (Len, Left, Right, Mid, InStr, UCase, LCase, Trim, LTrim, RTrim,
// Replace), choice and Null (IIf, Nz, IsNull), dates (Now, Date, Time, Year, Month, Day,
// Hour, Minute, Second, Weekday, DateAdd, DateDiff, DatePart, DateSerial, TimeSerial),
// conversions (CStr, CLng, CInt, CDbl, CDate, CBool, Val), numbers (Abs, Int, Fix, Round,
// Sgn) and Format with Jet's named and custom formats for dates and numbers.
//
// Values follow Jet's rules: Null in gives Null out (but for IIf, Nz and IsNull); text
// is compared without regard to letter case (InStr, Replace), as a database's own
// comparison setting does; positions count characters from 1; rounding is half to even
// (Round, CInt, CLng); dates and texts are read and written in the US form Jet SQL uses,
// whatever the locale ("12/31/2024 1:05:00 PM"). A wrong count of arguments is Jet's
// syntax error; an argument of the wrong kind its "Data type mismatch"; an invalid one
// (a negative length, an unknown interval) "Invalid procedure call or argument".
#pragma once

#include <string_view>
#include <vector>

#include "jetsql/expr.h"

namespace jetsql {

// Whether NAME (any letter case) is one of the functions above.
bool isScalarFunction(std::string_view name);

// The call NAME(ARGS); NAME must be a scalar function. Throws jet::Error (kSyntax) for a
// wrong number of arguments.
BoundExprPtr makeFunction(std::string_view name, std::vector<BoundExprPtr> args);

// Format(VALUE, FORMAT) as a function of its own, for the tests and for callers that
// format values outside a statement.
std::string formatValue(const jet::Value& value, std::string_view format);

}  // namespace jetsql
