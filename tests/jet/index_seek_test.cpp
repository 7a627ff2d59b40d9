// Seeking an index by a text ignores letter case because the letters of a case pair have
// the same primary weights, the part of the key a seek matches: checked here for every
// character the SQL layer folds, against the sort-key tables.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "jet/error.h"
#include "jet/sortkey.h"
#include "jet/text.h"
#include "jet_test_util.h"

namespace {

// The primary weights of TEXT's key (after the flag byte, up to the byte that ends them),
// or nothing when the tables have no code for a character of it.
std::optional<jet::Bytes> primaryWeights(jet::SortKeyEncoder& encoder, const std::string& text) {
    jet::Bytes key;
    try {
        encoder.appendText(key, true, text);
    } catch (const jet::Error& e) {
        EXPECT_EQ(e.number(), jet::err::kUnsupported) << text;
        return std::nullopt;
    }
    return jet::Bytes(key.begin() + 1, std::find(key.begin() + 1, key.end(), uint8_t{0x01}));
}

TEST(IndexSeek, CasePairsShareTheirPrimaryWeights) {
    jet::SortKeyEncoder encoder;
    size_t pairs = 0;
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        const std::string text = jettest::utf8Of(c);
        const std::string folded = jet::foldName(text);
        if (folded == text) {
            continue;
        }
        ++pairs;
        EXPECT_EQ(primaryWeights(encoder, text), primaryWeights(encoder, folded))
            << "U+" << std::hex << static_cast<uint32_t>(c);
    }
    EXPECT_GT(pairs, 150u);  // ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic
}

}  // namespace
