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
//     0x42 40  database password (UCS-2), XORed with the password mask: the whole days of
//              the creation date as a 4-byte little-endian number, repeated (so a database
//              without a password stores the mask itself)
//     0x6E  4  default text sort order (the low word is the LCID, 0x409 General)
//     0x72  8  creation date (a Jet date/time)
//
// The accounts stored in the file (the owners in MSysObjects.Owner, the access-control
// entries in MSysACEs.SID) are masked too: each SID is XORed with the RC4 key stream whose
// 4-byte little-endian key is folded out of the unmasked header: the first four bytes of
// the creation date, XORed with byte 2i of the 80 bytes from 0x42 (the password field with
// its mask taken off, then the bytes after it) shifted left by i mod 24, for i from 0 to
// 39. The key changes with the creation date, so the same account is stored differently
// in every file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace jet {

inline constexpr size_t kHeaderMaskOffset = 0x18;
inline constexpr size_t kHeaderMaskLength = 128;
inline constexpr size_t kHeaderCodePage = 0x3C;
inline constexpr size_t kHeaderDatabaseKey = 0x3E;
inline constexpr size_t kHeaderPassword = 0x42;
inline constexpr size_t kHeaderPasswordLength = 40;
inline constexpr size_t kHeaderSortOrder = 0x6E;
inline constexpr size_t kHeaderCreated = 0x72;

struct HeaderInfo {
    uint8_t version = 0;  // 1 for Jet 4
    uint16_t codePage = 0;
    uint32_t sortOrder = 0;
    uint32_t databaseKey = 0;
    double created = 0;   // the creation date (Jet date/time)
    uint32_t sidKey = 0;  // the key of the stream that masks the stored SIDs
};

// Accounts that every Jet workgroup has, as their SIDs before masking: the Admin user, the
// Users group, the engine (the owner of the system objects) and the creator (whoever
// creates an object, in the rights a container hands down).
inline constexpr std::array<uint8_t, 2> kAdminUserSid = {0x03, 0x01};
inline constexpr std::array<uint8_t, 2> kUsersGroupSid = {0x02, 0x01};
inline constexpr std::array<uint8_t, 2> kEngineSid = {0x02, 0x03};
inline constexpr std::array<uint8_t, 2> kCreatorSid = {0x02, 0x04};

// The password mask of a file created at CREATED (see above); 0 days for a date outside
// the 32-bit range.
std::array<uint8_t, 4> passwordMask(double created);

// The stored form of the account SID in a file whose SID key is SID_KEY, and back: the
// same XOR both ways.
std::vector<uint8_t> maskSid(uint32_t sidKey, std::span<const uint8_t> sid);

// The RC4 key stream that masks the header's region at 0x18 (XOR it in to mask or unmask).
const std::array<uint8_t, kHeaderMaskLength>& headerMask();

// Checks that BYTES begin like a Jet 4 file: throws kCorrupt for an empty file,
// kUnsupportedFormat for something that is not a Jet file or is Jet 3 / ACE.
void checkHeaderSignature(std::span<const uint8_t> bytes, const std::string& file);

// Reads the header page (4096 bytes). Throws as checkHeaderSignature, and kUnsupported
// for an encrypted database.
HeaderInfo parseHeader(std::span<const uint8_t> page0, const std::string& file);

}  // namespace jet
