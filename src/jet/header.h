// jet/header.h — the header page (page 0) of a Jet 4 file.
//
// Layout of the fields we use (offsets from the start of the file):
//   0x00  1  page type, 0 for the header page
//   0x04 15  engine name: "Standard Jet DB" (Jet 3 and Jet 4) or "Standard ACE DB"
//            (Access 2007 and later)
//   0x14  4  format version, first byte: 0 Jet 3, 1 Jet 4, 2 and up ACE
//   0x18 128 masked region: these bytes are XORed with an RC4 key stream whose key is
//            the four bytes C7 DA 39 6B; inside it, after unmasking:
//     0x3C  2  default code page (1252 on Western systems)
//     0x3E  4  database encryption key; non-zero means every other page is encrypted
//     0x6E  4  default text sort order (the low word is the LCID, 0x409 General)
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace jet {

inline constexpr size_t kHeaderMaskOffset = 0x18;
inline constexpr size_t kHeaderMaskLength = 128;

struct HeaderInfo {
    uint8_t version = 0;  // 1 for Jet 4
    uint16_t codePage = 0;
    uint32_t sortOrder = 0;
    uint32_t databaseKey = 0;
};

// The RC4 key stream that masks the header's region at 0x18 (XOR it in to mask or unmask).
const std::array<uint8_t, kHeaderMaskLength>& headerMask();

// Checks that BYTES begin like a Jet 4 file: throws kCorrupt for an empty file,
// kUnsupportedFormat for something that is not a Jet file or is Jet 3 / ACE.
void checkHeaderSignature(std::span<const uint8_t> bytes, const std::string& file);

// Reads the header page (4096 bytes). Throws as checkHeaderSignature, and kUnsupported
// for an encrypted database.
HeaderInfo parseHeader(std::span<const uint8_t> page0, const std::string& file);

}  // namespace jet
