// The windows decode the store's UTF-8 with Qt (QString::fromUtf8), the engine and the SQL
// layer with base/utf8.h: on a hundred thousand random byte strings, most of them broken,
// both give the same text, so that what is shown, found and written agrees.
#include "base/utf8.h"

#include <QString>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::u16string ours(std::string_view s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        char32_t c = base::nextCodePoint(s, i);
        if (c == base::kInvalidCodePoint)
            c = base::kReplacementCharacter;
        if (c > 0xFFFF) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

}  // namespace

TEST(Utf8, TheEnginesDecoderAgreesWithTheWindowsOnRandomBytes) {
    std::mt19937 random(20240);
    // Bytes drawn mostly from the leads and continuations, where the cases lie.
    const unsigned char pool[] = {'a',  0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                  0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    std::uniform_int_distribution<size_t> pick(0, sizeof pool - 1);
    std::uniform_int_distribution<size_t> length(1, 8);
    int disagreements = 0;
    for (int n = 0; n < 100000; ++n) {
        std::string bytes(length(random), '\0');
        for (char& b : bytes)
            b = static_cast<char>(pool[pick(random)]);
        const QString qt = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
        const std::u16string engine = ours(bytes);
        if (qt != QString::fromStdU16String(engine) && ++disagreements <= 5)
            ADD_FAILURE() << "differ on " << QByteArray::fromStdString(bytes).toHex(' ').toStdString();
        EXPECT_EQ(base::utf16Units(bytes), static_cast<size_t>(qt.size()));
    }
    EXPECT_EQ(disagreements, 0);
}
