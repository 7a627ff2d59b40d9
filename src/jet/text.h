// jet/text.h — Jet 4 text to UTF-8, and name comparison without regard to case.
//
// Jet 4 stores text as UCS-2 (UTF-16 little-endian). A text value may instead begin with
// the two bytes FF FE, which announce "Unicode compression": from there on the bytes
// alternate between runs of one byte per character (the low byte of a character whose
// high byte is zero, i.e. U+0000..U+00FF) and runs of plain two-byte UCS-2; every 00 byte
// switches between the two kinds of run, starting with the one-byte kind.
//
// Uncompressed text whose first character is U+FEFF also begins FF FE (our writer never
// stores one so; older writers did). Read as compressed, such a value almost always has a
// two-byte run of an odd number of bytes (any character U+0001..U+00FF after the first
// ends one), which no compressed text has: it is then read as UCS-2. What stays ambiguous
// is unrecoverable: U+FEFF alone, or followed only by characters with no 00 byte (CJK,
// say) and at most one character U+0001..U+00FF at the very end, is also well-formed
// compressed text and reads as that.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace jet {

// Appends UCS-2 little-endian BYTES (an odd last byte is ignored) to OUT as UTF-8. Surrogate
// pairs become one character; a lone surrogate becomes U+FFFD.
void appendUcs2(std::string& out, const uint8_t* bytes, size_t length);

// Appends a text value as stored (compressed or not) to OUT as UTF-8.
void appendJetText(std::string& out, std::span<const uint8_t> bytes);
std::string decodeJetText(std::span<const uint8_t> bytes);

// Case-insensitive equality of two UTF-8 names, folding case the way Jet's General sort
// order treats letters as equal (ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic).
bool namesEqual(std::string_view a, std::string_view b);
// The folded form of a name, for use as a map key.
std::string foldName(std::string_view name);

}  // namespace jet
