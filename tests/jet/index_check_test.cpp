// The index check finds what it is for: entries pointing at the wrong rows, rows without
// an entry, entries for rows that do not exist, and repeated keys in a unique index. The
// damage is done in memory to an Access-made file whose indexes check out whole.
#include "jet/index_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/index.h"

namespace {

namespace ip = jet::indexpage;

std::vector<uint8_t> readFixture() {
    std::ifstream in(std::string(VDV_FIXTURES_DIR) + "/access/indexTestV2003.mdb",
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint8_t* pageAt(std::vector<uint8_t>& file, uint32_t n) {
    return file.data() + size_t{n} * 4096;
}

// Rewrites the index page N of FILE after CHANGE has had its way with the entries.
void rewrite(std::vector<uint8_t>& file, uint32_t n,
             const std::function<void(std::vector<ip::Entry>&)>& change) {
    ip::Page page;
    page.load(std::span<const uint8_t>(pageAt(file, n), 4096), n, "copy");
    std::vector<ip::Entry> entries;
    for (size_t i = 0; i < page.size(); ++i) {
        entries.push_back(page.entry(i));
    }
    change(entries);
    ip::PageImage image{page.leaf(), page.owner(), page.prev(), page.next(), page.tail(), {}};
    for (const ip::Entry& e : entries) {
        image.entries.push_back(ip::makeEntry(e.key, e.row, e.child, page.leaf()));
    }
    ip::writePage(image, std::span<uint8_t>(pageAt(file, n), 4096));
}

struct Checked {
    jet::IndexCheck check;
    std::string all;  // every problem described, for matching
};

Checked checkTable1(std::vector<uint8_t> file, uint32_t indexNumber) {
    const auto db = jet::Database::fromBytes(std::move(file), "copy.mdb");
    const auto table = db->table("Table1");
    Checked out{jet::checkIndex(*db, table, table->realIndexes().at(indexNumber)), ""};
    for (const std::string& p : out.check.problems) {
        out.all += p + "\n";
    }
    return out;
}

const jet::RealIndexDef& table1Index(uint32_t number) {
    static const auto db = jet::Database::fromBytes(readFixture(), "indexTestV2003.mdb");
    return db->table("Table1")->realIndexes().at(number);
}

TEST(IndexCheck, FindsEntriesThatPointAtTheWrongRows) {
    std::vector<uint8_t> file = readFixture();
    const uint32_t root = table1Index(0).firstPage;
    rewrite(file, root, [](std::vector<ip::Entry>& e) { std::swap(e[0].row, e[1].row); });
    const Checked c = checkTable1(std::move(file), 0);
    EXPECT_EQ(c.check.problemCount, 2u) << c.all;
    EXPECT_NE(c.all.find("index holds"), std::string::npos) << c.all;
}

TEST(IndexCheck, FindsRowsWithoutEntriesAndEntriesWithoutRows) {
    std::vector<uint8_t> file = readFixture();
    const uint32_t root = table1Index(0).firstPage;
    rewrite(file, root, [](std::vector<ip::Entry>& e) { e[0].row.row = 200; });
    const Checked c = checkTable1(std::move(file), 0);
    EXPECT_EQ(c.check.problemCount, 2u) << c.all;
    EXPECT_NE(c.all.find("which the table does not have"), std::string::npos) << c.all;
    EXPECT_NE(c.all.find("has no index entry"), std::string::npos) << c.all;
    EXPECT_EQ(c.check.entries, c.check.rows);
}

// Index 2 of Table1 holds a repeated key; marked unique in the table definition, the check
// must object. (All-null keys may repeat in a unique index: the Access-made unique indexes
// of testIndexPropertiesV2003 do so and check out in index_fixtures_test.cpp.)
TEST(IndexCheck, FindsRepeatedKeysInAUniqueIndex) {
    std::vector<uint8_t> file = readFixture();
    const jet::RealIndexDef& index = table1Index(2);
    ASSERT_FALSE(index.unique());
    ASSERT_TRUE(checkTable1(file, 2).check.ok());
    // The real-index block holds the root page number and, 8 bytes on, the flags.
    const auto db = jet::Database::fromBytes(readFixture(), "indexTestV2003.mdb");
    uint8_t* tdef = pageAt(file, db->table("Table1")->definitionPage());
    const uint8_t root[4] = {static_cast<uint8_t>(index.firstPage),
                             static_cast<uint8_t>(index.firstPage >> 8), 0, 0};
    uint8_t* at = std::search(tdef, tdef + 4096, root, root + 4);
    ASSERT_NE(at, tdef + 4096);
    ASSERT_EQ(at[8], index.flags);
    at[8] |= jet::RealIndexDef::kUnique;
    const Checked c = checkTable1(std::move(file), 2);
    EXPECT_EQ(c.check.problemCount, 1u) << c.all;
    EXPECT_NE(c.all.find("unique"), std::string::npos) << c.all;
}

}  // namespace
