// base/convert.h — the value conversions every layer shares, written once: a Numeric
// (decimal) or Currency value as a double, and the text of a Yes/No value, whose rule
// depends on who writes it.
#pragma once

#include <string_view>

#include "base/value.h"

namespace base {

// The double nearest to the decimal's exact value (ties to even), as reading its decimal
// text would give: the SQL layer's arithmetic and comparisons and the recordset's sort
// both use it, so a Numeric orders and compares the same everywhere.
double decimalToDouble(const Decimal& value);
// The same for Currency (value × 10,000 held as an integer).
double currencyToDouble(Currency value);

// The text of a Yes/No value. Which one is written depends on the use:
enum class YesNoText {
    // Jet SQL's own conversion (`&`, a Yes/No stored into a Text column): the number Jet
    // stores for the value, -1 for Yes and 0 for No.
    JetNumber,
    // The data-access objects' text of a row (GetString) and the log's dumps: the
    // Boolean's name, True or False, as the Variant conversion to a string writes it.
    VariantName,
};
std::string_view yesNoText(bool value, YesNoText use);

}  // namespace base
