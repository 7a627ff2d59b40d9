// jet/header.cpp — recognising a Jet 4 file and unmasking its header fields.
#include "jet/header.h"

#include <cstring>

#include "jet/bytes.h"
#include "jet/error.h"

namespace jet {

namespace {

std::array<uint8_t, kHeaderMaskLength> makeMask() {
    // Plain RC4: key schedule over the 4-byte key, then the first 128 bytes of output.
    const uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    uint8_t s[256];
    for (int i = 0; i < 256; ++i) {
        s[i] = static_cast<uint8_t>(i);
    }
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<uint8_t>(j + s[i] + key[i % 4]);
        std::swap(s[i], s[j]);
    }
    std::array<uint8_t, kHeaderMaskLength> out{};
    uint8_t a = 0;
    uint8_t b = 0;
    for (size_t n = 0; n < out.size(); ++n) {
        a = static_cast<uint8_t>(a + 1);
        b = static_cast<uint8_t>(b + s[a]);
        std::swap(s[a], s[b]);
        out[n] = s[static_cast<uint8_t>(s[a] + s[b])];
    }
    return out;
}

constexpr char kJetName[] = "Standard Jet DB";
constexpr char kAceName[] = "Standard ACE DB";

}  // namespace

const std::array<uint8_t, kHeaderMaskLength>& headerMask() {
    static const std::array<uint8_t, kHeaderMaskLength> mask = makeMask();
    return mask;
}

void checkHeaderSignature(std::span<const uint8_t> bytes, const std::string& file) {
    if (bytes.empty()) {
        throwFileError(err::kCorrupt, file, "empty file, not a Jet database");
    }
    if (bytes.size() < 0x18 || bytes[0] != 0) {
        throwFileError(err::kUnsupportedFormat, file, "not a Jet database");
    }
    const char* name = reinterpret_cast<const char*>(bytes.data() + 4);
    if (std::memcmp(name, kAceName, 15) == 0) {
        throwFileError(err::kUnsupportedFormat, file,
                       "unsupported format: Access 2007 or later (ACE) database, only "
                       "Jet 4 (Access 2000-2003) is read");
    }
    if (std::memcmp(name, kJetName, 15) != 0) {
        throwFileError(err::kUnsupportedFormat, file, "not a Jet database");
    }
    uint8_t version = bytes[0x14];
    if (version == 0) {
        throwFileError(err::kUnsupportedFormat, file,
                       "unsupported format: Jet 3 (Access 97) database, only Jet 4 "
                       "(Access 2000-2003) is read");
    }
    if (version != 1) {
        throwFileError(err::kUnsupportedFormat, file,
                       "unsupported format: version code " + std::to_string(version) +
                           ", only Jet 4 (Access 2000-2003) is read");
    }
}

HeaderInfo parseHeader(std::span<const uint8_t> page0, const std::string& file) {
    checkHeaderSignature(page0, file);
    if (page0.size() < kHeaderMaskOffset + kHeaderMaskLength) {
        throwFileError(err::kCorrupt, file, "header page is truncated");
    }
    uint8_t plain[kHeaderMaskLength];
    const auto& mask = headerMask();
    for (size_t i = 0; i < kHeaderMaskLength; ++i) {
        plain[i] = static_cast<uint8_t>(page0[kHeaderMaskOffset + i] ^ mask[i]);
    }
    auto at = [&](size_t offset) { return plain + (offset - kHeaderMaskOffset); };
    HeaderInfo info;
    info.version = page0[0x14];
    info.codePage = rd16(at(0x3C));
    info.databaseKey = rd32(at(0x3E));
    info.sortOrder = rd32(at(0x6E));
    if (info.databaseKey != 0) {
        throwFileError(err::kUnsupported, file, "encrypted database, cannot be read");
    }
    return info;
}

}  // namespace jet
