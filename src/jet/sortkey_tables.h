// jet/sortkey_tables.h — the shape of the character code tables behind text sort keys
// (internal to the sort-key encoder; the data is in sortkey_tables.cpp).
//
// Each character of a text contributes up to three kinds of bytes to its index key:
// "inline" codes (the primary weight, written in text order), "extra" codes (accent and
// similar secondary weights, written after the inline part), and codes for characters
// that have no weight of their own ("unprintable": control characters, hyphen, apostrophe).
#pragma once

#include <cstddef>
#include <cstdint>

namespace jet::sortkey_tables {

enum class CharKind : uint8_t {
    Simple,            // inline code only (letters, digits, most symbols)
    International,     // inline code of the base letter plus an extra (accent) code
    Unprintable,       // no inline code; a code in the unprintable section
    UnprintableExt,    // no inline code; modifies the last extra code (combining marks)
    InternationalExt,  // inline code, optional extra code, and a two-bit "mark" code
    Ignored,           // contributes nothing
};

struct CharCode {
    CharKind kind;
    uint8_t codeLen;   // bytes in code (inline code, unprintable code or modifier)
    uint8_t extraLen;  // bytes in extra
    uint8_t mark;      // InternationalExt: 2 or 3; 0 otherwise
    uint32_t code;     // big-endian value of codeLen bytes
    uint16_t extra;    // big-endian value of extraLen bytes
};

// Characters first..first+count-1. A Simple run's code grows by one per character; any
// other run repeats its code.
struct CodeRun {
    uint16_t first;
    uint16_t count;
    CharCode code;
};

extern const CharCode kLatin1[256];
extern const CodeRun kRuns[];  // U+0100..U+FFFF without surrogates, sorted by first
extern const size_t kRunCount;

}  // namespace jet::sortkey_tables
