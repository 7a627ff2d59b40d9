// The stored form of text ("Unicode compression") as a property: whatever the characters,
// the bytes written read back as the same text both ways readers split the runs: at any 00
// byte (Jet, mdb-reader, ours) and only at a 00 byte where a character would start
// (mdbtools). The same strings go through the real write path and all three readers in
// text_property.py.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "jet/encode_row.h"
#include "jet/text.h"
#include "jet_test_util.h"

namespace {

// Compressed text read the way mdbtools reads it: a 00 byte switches only where a
// character starts, so inside a two-byte run a 00 byte belongs to its character.
std::string readPairwise(const jet::Bytes& b) {
    if (b.size() < 2 || b[0] != 0xFF || b[1] != 0xFE) {
        return jet::decodeJetText(b);
    }
    jet::Bytes ucs2;
    bool single = true;
    for (size_t i = 2; i < b.size();) {
        if (b[i] == 0) {
            single = !single;
            ++i;
        } else if (single) {
            ucs2.push_back(b[i++]);
            ucs2.push_back(0);
        } else if (i + 1 < b.size()) {
            ucs2.push_back(b[i]);
            ucs2.push_back(b[i + 1]);
            i += 2;
        } else {
            break;
        }
    }
    std::string out;
    jet::appendUcs2(out, ucs2.data(), ucs2.size());
    return out;
}

// Characters from the kinds that meet in trace texts and in the faults of this form.
char32_t pick(std::mt19937& rng) {
    static constexpr char32_t kHard[] = {0x20, 0x0100, 0x4E00, 0x3000, 0x0A,   0x0D,
                                         0x09, 0x00,   0xFF,   0x0101, 0xFF00, 0x1000};
    std::uniform_int_distribution<int> kind(0, 8);
    auto in = [&rng](char32_t lo, char32_t hi) {
        return std::uniform_int_distribution<char32_t>(lo, hi)(rng);
    };
    switch (kind(rng)) {
        case 0:
        case 1:
            return in(0x20, 0x7E);  // ASCII
        case 2:
            return in(0xA0, 0xFF);  // Latin-1
        case 3:
            return kHard[in(0, std::size(kHard) - 1)];
        case 4:
            return in(0x4E00, 0x9FFF);  // CJK ideographs
        case 5:
            return in(0x3040, 0x30FF);  // kana
        case 6:
            return in(0x0600, 0x06FF);  // Arabic
        case 7:
            return in(0x1F300, 0x1F6FF);  // emoji, outside the BMP
        default:
            return in(0x01, 0x1F);  // control characters
    }
}

TEST(TextStoredForm, ReadsBackOneWayWhateverTheCharacters) {
    std::mt19937 rng(20261218);
    std::uniform_int_distribution<int> shortLength(0, 40);
    size_t compressed = 0;
    for (int n = 0; n < 4000; ++n) {
        // Mostly short texts, where compression applies; a few past its limit.
        const int length = n % 50 == 49 ? 1000 + shortLength(rng) : shortLength(rng);
        std::string s;
        for (int i = 0; i < length; ++i) {
            s += jettest::utf8Of(pick(rng));
        }
        const jet::Bytes stored = jet::encodeText(s, true);
        compressed += stored.size() >= 2 && stored[0] == 0xFF && stored[1] == 0xFE;
        ASSERT_EQ(jet::decodeJetText(stored), s) << n;
        ASSERT_EQ(readPairwise(stored), s) << n;
    }
    EXPECT_GT(compressed, 200u);  // the property must not hold by never compressing
}

TEST(TextStoredForm, MixedScriptsStayCompressedWhereTheyCan) {
    struct Case {
        const char* text;
        const char* stored;  // hex of the stored form
    };
    const Case cases[] = {
        // A blank between two-byte characters goes in a one-byte run of its own.
        {"Port \xE5\x8F\x97\xE4\xBF\xA1 \xE3\x83\x9D", "fffe506f72742000d753e14f002000dd30"},
        // U+3000 has a 00 low byte: no run can hold it, so the text is not compressed.
        {"ab\xE3\x80\x80"
         "cd",
         "610062000030630064 00"},
    };
    for (const auto& c : cases) {
        std::string hex;
        for (uint8_t b : jet::encodeText(c.text, true)) {
            static constexpr char kDigits[] = "0123456789abcdef";
            hex += kDigits[b >> 4];
            hex += kDigits[b & 15];
        }
        std::string want = c.stored;
        std::erase(want, ' ');
        EXPECT_EQ(hex, want) << c.text;
    }
}

}  // namespace

namespace {

std::string hexOf(const jet::Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

jet::Bytes ucs2Of(std::u16string_view units) {
    jet::Bytes out;
    for (char16_t u : units) {
        out.push_back(static_cast<uint8_t>(u));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return out;
}

// Uncompressed, a text that begins with U+FEFF would begin FF FE, the marker: it is stored
// compressed whatever the column asks and however long it is, and reads back both ways.
TEST(TextStoredForm, ByteOrderMarkFirstIsAlwaysStoredCompressed) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string text;
        const char* start;  // hex the stored form begins with
    };
    const std::vector<Case> cases = {
        {bom, "fffe00fffe"},
        {bom + "BOM first", "fffe00fffe00424f4d"},
        {bom + bom + "x", "fffe00fffefffe0078"},
        {bom + "\xE5\x8F\x97\xE4\xBF\xA1", "fffe00fffed753e14f"},  // CJK stays in the run
        {bom + std::string(2000, 'm'), "fffe00fffe006d6d"},        // past the compressed limit
        {bom + std::string(5000, 'z') + "\xE2\x82\xAC", "fffe00fffe007a7a"},
    };
    for (const auto& c : cases) {
        for (bool compress : {true, false}) {
            const jet::Bytes stored = jet::encodeText(c.text, compress);
            EXPECT_EQ(hexOf(stored).rfind(c.start, 0), 0u) << c.start << " " << compress;
            EXPECT_EQ(jet::decodeJetText(stored), c.text) << c.start;
            EXPECT_EQ(readPairwise(stored), c.text) << c.start;
        }
    }
    // A character no run can hold (a 00 byte, not one-byte) leaves no form that reads
    // back: refused rather than stored to be misread.
    for (const std::string& text : {bom + "\xE4\xB8\x80", bom + std::string("a\0b", 3)}) {
        EXPECT_THROW(jet::encodeText(text, true), jet::Error);
    }
    // Elsewhere in a text, U+FEFF is an ordinary character.
    EXPECT_EQ(hexOf(jet::encodeText("a" + bom, false)), "6100fffe");
}

// Older writers stored such texts as UCS-2. Where the bytes are no well-formed compressed
// text (a two-byte run of an odd length) they read as what was written; where they are,
// both readings are valid and the compressed one stands.
TEST(TextStoredForm, OlderUncompressedByteOrderMarkTextsReadAsWellAsTheFormAllows) {
    struct Case {
        std::u16string written;
        std::string read;
    };
    const std::string bom = "\xEF\xBB\xBF";
    const std::vector<Case> cases = {
        {u"\uFEFFBOM first", bom + "BOM first"},
        {u"\uFEFFab", bom + "ab"},
        {u"\uFEFF" + std::u16string(2000, u'q'), bom + std::string(2000, 'q')},
        {u"\uFEFF\u53D7\u4FE1 Port", bom + "\xE5\x8F\x97\xE4\xBF\xA1 Port"},
        {u"\uFEFFcaf\u00E9", bom + "caf\xC3\xA9"},
        // Unrecoverable: well-formed compressed text as they stand.
        {u"\uFEFF", ""},
        {u"\uFEFFa", "a"},
        {u"\uFEFF\u53D7\u4FE1", "\xC3\x97S\xC3\xA1O"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jet::decodeJetText(ucs2Of(c.written)), c.read) << c.read;
    }
}

}  // namespace
