// jet/header.cpp — recognising a Jet 4 file and unmasking its header fields.
#include "jet/header.h"

#include <cstring>

#include "jet/bytes.h"
#include "jet/error.h"

namespace jet {

namespace {

// Plain RC4 over a 4-byte key: the key schedule, then OUT.size() bytes of key stream
// XORed into OUT.
void rc4Xor(const uint8_t (&key)[4], std::span<uint8_t> out) {
    uint8_t s[256];
    for (int i = 0; i < 256; ++i) {
        s[i] = static_cast<uint8_t>(i);
    }
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<uint8_t>(j + s[i] + key[i % 4]);
        std::swap(s[i], s[j]);
    }
    uint8_t a = 0;
    uint8_t b = 0;
    for (auto& byte : out) {
        a = static_cast<uint8_t>(a + 1);
        b = static_cast<uint8_t>(b + s[a]);
        std::swap(s[a], s[b]);
        byte ^= s[static_cast<uint8_t>(s[a] + s[b])];
    }
}

std::array<uint8_t, kHeaderMaskLength> makeMask() {
    const uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    std::array<uint8_t, kHeaderMaskLength> out{};
    rc4Xor(key, out);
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

std::array<uint8_t, 4> passwordMask(double created) {
    int32_t days = 0;
    if (created > -2147483648.0 && created < 2147483648.0) {
        days = static_cast<int32_t>(created);
    }
    std::array<uint8_t, 4> mask{};
    put32(mask.data(), static_cast<uint32_t>(days));
    return mask;
}

std::vector<uint8_t> maskSid(uint32_t sidKey, std::span<const uint8_t> sid) {
    uint8_t key[4];
    put32(key, sidKey);
    std::vector<uint8_t> out(sid.begin(), sid.end());
    rc4Xor(key, out);
    return out;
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
    info.codePage = rd16(at(kHeaderCodePage));
    info.databaseKey = rd32(at(kHeaderDatabaseKey));
    info.sortOrder = rd32(at(kHeaderSortOrder));
    uint64_t createdBits = rd64(at(kHeaderCreated));
    std::memcpy(&info.created, &createdBits, sizeof info.created);
    // The SID key (see the top of header.h): the password region unmasked, its even bytes
    // folded over the creation date's first four bytes.
    const auto pwMask = passwordMask(info.created);
    uint32_t key = rd32(at(kHeaderCreated));
    for (size_t i = 0; i < kHeaderPasswordLength; ++i) {
        const size_t offset = 2 * i;  // into the 80 bytes from kHeaderPassword
        uint8_t byte = at(kHeaderPassword)[offset];
        if (offset < kHeaderPasswordLength) {
            byte = static_cast<uint8_t>(byte ^ pwMask[offset % 4]);
        }
        key ^= static_cast<uint32_t>(byte) << (i % 24);
    }
    info.sidKey = key;
    if (info.databaseKey != 0) {
        throwFileError(err::kUnsupported, file, "encrypted database, cannot be read");
    }
    return info;
}

}  // namespace jet
