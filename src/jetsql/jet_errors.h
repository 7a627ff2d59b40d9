// jetsql/jet_errors.h — Jet's refusals, with the number the provider reports and Jet's
// own text (its native error number beside each), so that every layer that refuses the
// same thing says it the same way.
#pragma once

#include <string>
#include <string_view>

#include "jet/error.h"

namespace jetsql::jeterr {

// Jet names (tables, columns, indexes) have 1 to 64 characters, counted as characters
// (UTF-16 units), not as bytes of their UTF-8 form.
inline constexpr size_t kMaxNameLength = 64;
// The length of NAME as Jet counts it.
size_t nameLength(std::string_view name);

// 3022: a value would stand twice in a unique index or the primary key.
jet::Error duplicateKey();
// 3314: a Null into a column whose Required property is set (NOT NULL).
jet::Error requiredNull(std::string_view table, std::string_view column);
// 3058: a Null in a key column of the primary key or of a DISALLOW NULL index.
jet::Error indexNull();
// 3125: a name Jet does not take (too long, empty, or with a character it forbids).
jet::Error invalidName(std::string_view name);
// 3283: a second primary key.
jet::Error primaryKeyExists();
// 3759: a number with more digits than its Decimal column's precision.
jet::Error decimalPrecision();

// Throws invalidName when NAME is not a name Jet takes.
void checkName(std::string_view name);

}  // namespace jetsql::jeterr
