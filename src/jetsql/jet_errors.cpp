// jetsql/jet_errors.cpp — Jet's refusal texts (see jet_errors.h).
#include "jetsql/jet_errors.h"

#include "base/utf8.h"

#include "jetsql/expr.h"

namespace jetsql::jeterr {

size_t nameLength(std::string_view name) {
    return base::utf16Units(name);  // beyond U+FFFF: a surrogate pair
}

jet::Error duplicateKey() {
    return jet::Error(jet::err::kEngineRefused,
                      "The changes you requested to the table were not successful because they "
                      "would create duplicate values in the index, primary key, or relationship. "
                      "Change the data in the field or fields that contain duplicate data, remove "
                      "the index, or redefine the index to permit duplicate entries and try "
                      "again.");
}

jet::Error requiredNull(std::string_view table, std::string_view column) {
    return jet::Error(jet::err::kEngineRefused,
                      "The field '" + std::string(table) + "." + std::string(column) +
                          "' cannot contain a Null value because the Required property for this "
                          "field is set to True. Enter a value in this field.");
}

jet::Error indexNull() {
    return jet::Error(jet::err::kEngineRefused,
                      "Index or primary key cannot contain a Null value.");
}

jet::Error invalidName(std::string_view name) {
    return jet::Error(jet::err::kEngineRefused,
                      "'" + std::string(name) +
                          "' is not a valid name. Make sure that it does not include invalid "
                          "characters or punctuation and that it is not too long.");
}

jet::Error primaryKeyExists() {
    return jet::Error(jet::err::kEngineRefused, "Primary key already exists.");
}

jet::Error decimalPrecision() {
    return jet::Error(kDataOverflow,
                      "The decimal field's precision is too small to accept the numeric you "
                      "attempted to add.");
}

void checkName(std::string_view name) {
    // Jet refuses names that start with a blank, and names holding . ! ` [ ] or a
    // control character.
    bool ok = !name.empty() && nameLength(name) <= kMaxNameLength && name.front() != ' ';
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        ok = ok && b >= 0x20 && c != '.' && c != '!' && c != '`' && c != '[' && c != ']';
    }
    if (!ok) {
        throw invalidName(name);
    }
}

}  // namespace jetsql::jeterr
