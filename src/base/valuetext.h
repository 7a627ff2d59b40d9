// base/valuetext.h — exact text forms of the values that have no native C++ text:
// Currency, Numeric (decimal), Date/Time and GUID.
#pragma once

#include <cstdint>
#include <string>

#include "base/value.h"

namespace base {

// "YYYY-MM-DDTHH:MM:SS", with ".fff" only when the milliseconds are not zero. A value
// that names no date gives an empty string.
std::string formatDateTime(DateTime value);
// The value with its four decimals: "-12.3400".
std::string formatCurrency(Currency value);
// The value with exactly its scale's decimals: "-1.50" for scale 2.
std::string formatDecimal(const Decimal& value);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (the first three groups are stored little-endian).
std::string formatGuid(const Guid& value);

}  // namespace base
