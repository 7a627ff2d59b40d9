// Seeking an index: the rows it finds for equality and prefixes of a text, against the rows
// a scan finds; and why a text seek may ignore letter case: the letters of a case pair
// have the same primary weights, the part of the key a seek matches (checked for every
// character the SQL layer folds, against the sort-key tables).
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "jet/database.h"
#include "jet/error.h"
#include "jet/index_seek.h"
#include "jet/sortkey.h"
#include "jet/tablereader.h"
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

// The trace fixture's jolIndex index: each key the rows hold, in another letter case too,
// and prefixes of it, finds exactly the rows a scan finds (plain ASCII keys: the superset
// a seek may give is no larger here), in scan order.
TEST(IndexSeek, TextEqualityAndPrefixFindTheRowsAScanFinds) {
    auto db = jet::Database::open(jettest::fixture("traces/newer-format.mdb"));
    auto def = db->table("tblTraces");
    const auto column = static_cast<size_t>(def->columnIndex("jolIndex"));
    std::vector<std::pair<std::string, jet::RowPointer>> rows;  // folded key, slot
    jet::TableReader reader(*db, def);
    while (reader.next()) {
        const jet::Value v = reader.value(column);
        if (const auto* s = std::get_if<std::string>(&v)) {
            rows.emplace_back(
                jet::foldName(*s),
                jet::RowPointer{reader.pageNumber(), static_cast<uint8_t>(reader.rowNumber())});
        }
    }
    std::set<std::string> keys;
    for (const auto& [key, at] : rows) {
        keys.insert(key);
    }
    ASSERT_GT(keys.size(), 10u);
    auto slots = [](const std::vector<jet::RowPointer>& found) {
        std::vector<std::pair<uint32_t, int>> out;
        for (const auto& r : found) {
            out.emplace_back(r.page, r.row);
        }
        return out;
    };
    for (const std::string& key : keys) {
        for (size_t cut : {key.size(), size_t{4}, size_t{1}}) {
            const std::string prefix = key.substr(0, cut);
            const bool whole = cut == key.size();
            std::string upper = prefix;
            for (char& c : upper) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            jet::Narrowing narrow{column, {}};
            narrow.ranges.push_back(whole ? jet::SeekRange{upper, upper, false}
                                          : jet::SeekRange{upper, {}, true});
            const auto found = jet::seekRows(*db, *def, narrow);
            ASSERT_TRUE(found.has_value()) << key;
            std::vector<jet::RowPointer> want;
            for (const auto& [k, at] : rows) {
                if (whole ? k == key : k.compare(0, prefix.size(), prefix) == 0) {
                    want.push_back(at);
                }
            }
            EXPECT_EQ(slots(*found), slots(want)) << upper;
        }
    }
    // A column no index leads with is left to the scan.
    EXPECT_FALSE(jet::seekRows(*db, *def,
                               {static_cast<size_t>(def->columnIndex("Source")),
                                {jet::SeekRange{std::string("x"), std::string("x"), false}}}));
}

}  // namespace
