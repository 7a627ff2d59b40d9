// Index pages and sort keys against indexes that Microsoft Access wrote: every index of
// every Access-made fixture (system tables included) must hold exactly one entry per row,
// in order, each equal to the key we compute from its row. Between them they hold
// ascending and descending Long keys in a tree of several pages, multi-column keys, Byte,
// Binary and Date/Time keys, and texts in many scripts, with control characters,
// hyphens and apostrophes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/error.h"
#include "jet/index.h"
#include "jet/index_check.h"

namespace {

std::string fixture(const std::string& name) {
    return std::string(VDV_FIXTURES_DIR) + "/access/" + name + ".mdb";
}

std::vector<std::string> accessFixtures() {
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(VDV_FIXTURES_DIR) + "/access")) {
        if (entry.path().extension() == ".mdb") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

void expectIndexesMatch(const jet::Database& db, const std::string& tableName) {
    const auto table = db.table(tableName);
    for (const jet::RealIndexDef& index : table->realIndexes()) {
        SCOPED_TRACE(tableName + ", index " + std::to_string(index.number));
        const jet::IndexCheck check = jet::checkIndex(db, table, index);
        EXPECT_TRUE(check.ok()) << check.problemCount << " problems, first: "
                                << (check.problems.empty() ? "" : check.problems[0]);
        EXPECT_EQ(check.entries, check.rows);
    }
}

class AccessIndexes : public ::testing::TestWithParam<std::string> {};

TEST_P(AccessIndexes, EveryIndexMatchesItsRows) {
    const auto db = jet::Database::open(fixture(GetParam()));
    EXPECT_EQ(jet::databaseSortOrder(*db), jet::TextSortOrder::GeneralLegacy);
    for (const std::string& name : db->tableNames(true)) {
        expectIndexesMatch(*db, name);
    }
}

// The walk above must also have crossed intermediate pages: this index spans a root, a
// full leaf with a shared prefix and the root's tail leaf.
TEST(AccessIndexes, WalksATreeOfSeveralPages) {
    const auto db = jet::Database::open(fixture("compIndexTestV2003"));
    const auto table = db->table("Table1");
    size_t trees = 0;
    for (const jet::RealIndexDef& index : table->realIndexes()) {
        jet::indexpage::Page root;
        root.load(db->page(index.firstPage), index.firstPage, db->path());
        if (root.leaf()) {
            continue;
        }
        ++trees;
        jet::IndexCursor cursor(*db, index);
        std::set<uint32_t> leaves;
        size_t entries = 0;
        while (cursor.next()) {
            ++entries;
            leaves.insert(cursor.leafPage());
        }
        EXPECT_EQ(entries, table->rowCount());
        EXPECT_GE(leaves.size(), 2u);
    }
    EXPECT_EQ(trees, 1u);
}

// Seeking each key of that tree finds the first entry with the key, by descending from
// the root alone.
TEST(AccessIndexes, SeekFindsTheFirstEntryOfEveryKey) {
    const auto db = jet::Database::open(fixture("compIndexTestV2003"));
    for (const jet::RealIndexDef& index : db->table("Table1")->realIndexes()) {
        SCOPED_TRACE(index.number);
        jet::IndexCursor cursor(*db, index);
        std::vector<std::pair<jet::Bytes, jet::RowPointer>> all;
        while (cursor.next()) {
            all.emplace_back(jet::Bytes(cursor.key().begin(), cursor.key().end()), cursor.row());
        }
        for (size_t i = 0; i < all.size(); ++i) {
            if (i > 0 && all[i].first == all[i - 1].first) {
                continue;
            }
            cursor.seek(all[i].first);
            ASSERT_TRUE(cursor.next());
            EXPECT_EQ(jet::Bytes(cursor.key().begin(), cursor.key().end()), all[i].first);
            EXPECT_EQ(cursor.row().page, all[i].second.page);
            EXPECT_EQ(cursor.row().row, all[i].second.row);
        }
        jet::Bytes past = all.back().first;
        past.push_back(0xFF);
        cursor.seek(past);
        EXPECT_FALSE(cursor.next());
    }
}

// Hostile bytes anywhere in the pages of that tree give an error or a walk that ends,
// never a crash or a hang.
TEST(AccessIndexes, RandomDamageIsAnErrorOrAnEndingWalk) {
    const std::string path = fixture("compIndexTestV2003");
    const auto db = jet::Database::open(path);
    const jet::RealIndexDef index = db->table("Table1")->realIndexes().at(0);
    std::vector<uint32_t> pages;
    {
        jet::IndexCursor cursor(*db, index);
        pages.push_back(index.firstPage);
        while (cursor.next()) {
            if (pages.back() != cursor.leafPage()) {
                pages.push_back(cursor.leafPage());
            }
        }
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> original{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
    std::mt19937 random(20261218);
    size_t errors = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> file = original;
        for (int k = 0; k < 1 + round % 4; ++k) {
            const uint32_t page = pages[random() % pages.size()];
            // Mostly the header and mask, where one byte changes the most.
            const size_t offset = random() % 2 == 0 ? random() % 480 : random() % 4096;
            file[size_t{page} * 4096 + offset] = static_cast<uint8_t>(random());
        }
        const auto count = static_cast<uint32_t>(file.size() / 4096);
        const jet::PageFetch fetch = [&](uint32_t n) {
            if (n >= count) {
                throw jet::Error(jet::err::kCorrupt, "past the end");
            }
            return std::span<const uint8_t>(file.data() + size_t{n} * 4096, 4096);
        };
        try {
            jet::IndexCursor cursor(fetch, count, index.firstPage, "copy.mdb");
            size_t steps = 0;
            while (cursor.next()) {
                ASSERT_LT(++steps, 4000u);
            }
        } catch (const jet::Error& e) {
            EXPECT_EQ(e.number(), jet::err::kCorrupt);
            ++errors;
        }
    }
    EXPECT_GT(errors, 0u);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AccessIndexes, ::testing::ValuesIn(accessFixtures()),
                         [](const auto& param) { return param.param; });

// The trace-kind index on jolIndex, as the collecting tool's files carry it: a root with
// a tail child over five leaves, and kinds with an apostrophe in their source.
TEST(TraceIndexes, JolIndexMatchesItsRows) {
    const auto db = jet::Database::open(std::string(VDV_FIXTURES_DIR) + "/traces/newer-format.mdb");
    ASSERT_FALSE(db->table("tblTraces")->realIndexes().empty());
    expectIndexesMatch(*db, "tblTraces");
}

}  // namespace
