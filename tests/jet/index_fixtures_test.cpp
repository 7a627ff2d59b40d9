// Index pages and sort keys against indexes that Microsoft Access wrote: every index of
// the Access-made index fixtures (system tables included) must hold exactly one entry per
// row, in order, each equal to the key we compute from its row.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "jet/database.h"
#include "jet/index.h"
#include "jet/index_check.h"

namespace {

std::string fixture(const std::string& name) {
    return std::string(VDV_FIXTURES_DIR) + "/access/" + name + ".mdb";
}

class AccessIndexes : public ::testing::TestWithParam<const char*> {};

TEST_P(AccessIndexes, EveryIndexMatchesItsRows) {
    const auto db = jet::Database::open(fixture(GetParam()));
    EXPECT_EQ(jet::databaseSortOrder(*db), jet::TextSortOrder::GeneralLegacy);
    size_t checked = 0;
    for (const std::string& name : db->tableNames(true)) {
        const auto table = db->table(name);
        for (const jet::RealIndexDef& index : table->realIndexes()) {
            SCOPED_TRACE(name + ", index " + std::to_string(index.number));
            const jet::IndexCheck check = jet::checkIndex(*db, table, index);
            EXPECT_TRUE(check.ok())
                << check.problemCount
                << " problems, first: " << (check.problems.empty() ? "" : check.problems[0]);
            EXPECT_EQ(check.entries, check.rows);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u);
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

INSTANTIATE_TEST_SUITE_P(Fixtures, AccessIndexes,
                         ::testing::Values("indexTestV2000", "indexTestV2003", "compIndexTestV2000",
                                           "compIndexTestV2003", "bigIndexTestV2000",
                                           "bigIndexTestV2003", "indexCursorTestV2000",
                                           "indexCursorTestV2003", "testIndexPropertiesV2000",
                                           "testIndexPropertiesV2003"));

}  // namespace
