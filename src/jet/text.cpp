// jet/text.cpp — UCS-2 and compressed text to UTF-8; case folding of names.
#include "jet/text.h"

namespace jet {

namespace {

inline void putUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// One-byte characters are U+0000..U+00FF: ASCII copies straight through.
inline void appendLatin1(std::string& out, const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i < n) {
        size_t run = i;
        while (run < n && p[run] < 0x80) {
            ++run;
        }
        out.append(reinterpret_cast<const char*>(p + i), run - i);
        i = run;
        while (i < n && p[i] >= 0x80) {
            out.push_back(static_cast<char>(0xC0 | (p[i] >> 6)));
            out.push_back(static_cast<char>(0x80 | (p[i] & 0x3F)));
            ++i;
        }
    }
}

uint32_t decodeUtf8(std::string_view s, size_t& i) {
    auto b = static_cast<uint8_t>(s[i++]);
    if (b < 0x80) {
        return b;
    }
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    uint32_t c = b & (0x3Fu >> extra);
    for (int k = 0; k < extra && i < s.size(); ++k) {
        c = (c << 6) | (static_cast<uint8_t>(s[i++]) & 0x3Fu);
    }
    return c;
}

uint32_t foldChar(uint32_t c) {
    if (c < 0x80) {
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    }
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
        return c + 32;
    }
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs capital/small as even/odd, except around 0x138 and 0x178.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
            return (c % 2 == 1) ? c + 1 : c;
        }
        if (c == 0x178) {
            return 0xFF;
        }
        if (c != 0x138 && c != 0x149 && c % 2 == 0) {
            return c + 1;
        }
        return c;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) {
        return c + 32;
    }
    if (c >= 0x410 && c <= 0x42F) {
        return c + 32;
    }
    if (c >= 0x400 && c <= 0x40F) {
        return c + 80;
    }
    return c;
}

}  // namespace

void appendUcs2(std::string& out, const uint8_t* bytes, size_t length) {
    size_t n = length / 2;
    out.reserve(out.size() + n);
    for (size_t i = 0; i < n; ++i) {
        uint32_t c =
            static_cast<uint32_t>(bytes[2 * i]) | (static_cast<uint32_t>(bytes[2 * i + 1]) << 8);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n) {
            uint32_t low = static_cast<uint32_t>(bytes[2 * i + 2]) |
                           (static_cast<uint32_t>(bytes[2 * i + 3]) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                putUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        putUtf8(out, c);
    }
}

void appendJetText(std::string& out, std::span<const uint8_t> bytes) {
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
    if (n < 2 || p[0] != 0xFF || p[1] != 0xFE) {
        appendUcs2(out, p, n);
        return;
    }
    out.reserve(out.size() + n);
    bool oneByte = true;
    size_t start = 2;
    for (size_t i = 2; i <= n; ++i) {
        if (i == n || p[i] == 0x00) {
            if (oneByte) {
                appendLatin1(out, p + start, i - start);
            } else {
                appendUcs2(out, p + start, i - start);
            }
            oneByte = !oneByte;
            start = i + 1;
        }
    }
}

std::string foldName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    size_t i = 0;
    while (i < name.size()) {
        putUtf8(out, foldChar(decodeUtf8(name, i)));
    }
    return out;
}

bool namesEqual(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (foldChar(decodeUtf8(a, i)) != foldChar(decodeUtf8(b, j))) {
            return false;
        }
    }
    return i == a.size() && j == b.size();
}

}  // namespace jet
