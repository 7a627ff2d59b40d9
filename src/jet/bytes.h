// jet/bytes.h — little-endian field access (reading and writing) and the one way the engine reports
// a damaged file. Every multi-byte integer in a Jet 4 file is little-endian; callers check the
// bounds before they read (see the helpers in the files that parse each structure).
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace jet {

inline uint16_t rd16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t rd24(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16);
}
inline uint32_t rd32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t rd64(const uint8_t* p) {
    return static_cast<uint64_t>(rd32(p)) | (static_cast<uint64_t>(rd32(p + 4)) << 32);
}

inline void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Where a structure was read from, for error descriptions: the file and the page.
struct Where {
    const std::string* file = nullptr;
    uint32_t page = 0;
};

// Throws jet::Error(kCorrupt) with "FILE, page N: what".
[[noreturn]] void throwCorrupt(const Where& where, const std::string& what);
// Throws jet::Error(number) with "FILE: what" (no page: the file as a whole).
[[noreturn]] void throwFileError(int32_t number, const std::string& file, const std::string& what);

// A pointer to a row: the row number in the low byte, the page number in the upper three.
// Jet uses it for long values, overflow rows and usage maps.
struct RowPointer {
    uint32_t page = 0;
    uint8_t row = 0;
    static RowPointer decode(uint32_t raw) {
        return RowPointer{raw >> 8, static_cast<uint8_t>(raw & 0xFF)};
    }
};

}  // namespace jet
