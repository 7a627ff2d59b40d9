// ado/textsearch.h — the literal, case-blind substring test behind Recordset::find.
//
// A search text of ASCII characters is matched with ASCII case folding directly on the
// stored UTF-8 (a byte of a multi-byte character never equals an ASCII byte, so this is
// exact), 16 bytes at a time where the processor allows. A search text with other
// characters falls back to folding both sides with the SQL layer's Unicode-aware case
// folding, so "é" finds "É".
#pragma once

#include <string>
#include <string_view>

namespace ado {

class TextSearch {
  public:
    explicit TextSearch(std::string_view needle);
    // Whether HAYSTACK contains the search text, letter case ignored. Not thread-safe
    // (keeps a scratch buffer for the Unicode fallback).
    bool in(std::string_view haystack);

  private:
    bool ascii_ = true;
    std::string needle_;   // folded
    std::string scratch_;  // the folded haystack (Unicode fallback)
};

}  // namespace ado
