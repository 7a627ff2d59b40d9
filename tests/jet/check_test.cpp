// check_test.cpp — the whole-file check: each kind of damage, patched into a copy of a
// trace fixture, is found and named (what and where); damage anywhere never crashes or
// hangs it. That every fixture passes is shown through jetdump --check (jetdump_test).
#include "jet/check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "jet/datapage.h"
#include "jet/encode_tabledef.h"
#include "jet/error.h"
#include "jet/index.h"
#include "jet/txn.h"
#include "jet/usagemap.h"
#include "jet/writer.h"
#include "jet_test_util.h"

using jettest::fixture;

namespace {

using Bytes = std::vector<uint8_t>;

const char* const kTraceFile = "traces/newer-format.mdb";
constexpr uint32_t kBitsPerMapPage = (jet::kPageSize - 4) * 8;

size_t fileOffset(const jet::Database& db, std::span<const uint8_t> bytes) {
    return static_cast<size_t>(bytes.data() - db.file().bytes().data());
}

void put32(Bytes& b, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Where the bit for PAGE is in the usage map at ROW_POINTER (inline or by reference).
struct MapBit {
    size_t offset = 0;
    uint8_t mask = 0;
};
MapBit mapBit(const jet::Database& db, uint32_t rowPointer, uint32_t page) {
    auto ptr = jet::RowPointer::decode(rowPointer);
    auto row = jet::rowSlot(db.page(ptr.page), ptr.row, {}).bytes;
    uint32_t bit = 0;
    size_t bitmap = 0;
    if (row[0] == 0) {
        const uint32_t first = jet::rd32(row.data() + 1);
        bit = page - first;
        EXPECT_LT(5 + bit / 8, row.size()) << "page " << page << " is outside the inline map";
        bitmap = fileOffset(db, row) + 5;
    } else {
        const uint32_t mapPage = jet::rd32(row.data() + 1 + 4 * (page / kBitsPerMapPage));
        bit = page % kBitsPerMapPage;
        bitmap = size_t{mapPage} * jet::kPageSize + 4;
    }
    return MapBit{bitmap + bit / 8, static_cast<uint8_t>(1u << (bit % 8))};
}

void setBit(Bytes& b, MapBit bit, bool on) {
    b[bit.offset] =
        static_cast<uint8_t>(on ? (b[bit.offset] | bit.mask) : (b[bit.offset] & ~bit.mask));
}

// Lays out index page NUMBER again with its entries passed through EDIT.
void rewriteIndexPage(const jet::Database& db, Bytes& b, uint32_t number,
                      const std::function<void(std::vector<Bytes>&)>& edit) {
    jet::indexpage::Page page;
    page.load(db.page(number), number, db.path());
    jet::indexpage::PageImage image{page.leaf(), page.owner(), page.prev(),
                                    page.next(), page.tail(),  {}};
    for (size_t i = 0; i < page.size(); ++i) {
        auto e = page.entry(i);
        image.entries.push_back(jet::indexpage::makeEntry(e.key, e.row, e.child, page.leaf()));
    }
    edit(image.entries);
    jet::indexpage::writePage(
        image, std::span<uint8_t>(b.data() + size_t{number} * jet::kPageSize, jet::kPageSize));
}

uint32_t firstLeafOf(const jet::Database& db, const jet::TableDef& t, const std::string& index) {
    for (const auto& logical : t.indexes()) {
        if (logical.name == index) {
            jet::IndexCursor cursor(db, t.realIndexes().at(logical.realIndex));
            EXPECT_TRUE(cursor.next());
            return cursor.leafPage();
        }
    }
    ADD_FAILURE() << "no index " << index;
    return 0;
}

jet::CheckReport checkBytes(Bytes bytes, size_t maxFaults = 1) {
    auto db = jet::Database::fromBytes(std::move(bytes), "damaged.mdb");
    return jet::checkDatabase(*db, maxFaults);
}

struct DamageCase {
    const char* name;
    // Patches the copy; DB is the undamaged file, to find things in.
    std::function<void(const jet::Database& db, Bytes& bytes)> damage;
    std::vector<std::string> expected;  // parts of the fault's text
};

class Damage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damage, IsFoundAndNamed) {
    const Bytes original = jettest::readBytes(fixture(kTraceFile));
    auto db = jet::Database::fromBytes(original, "damaged.mdb");
    ASSERT_TRUE(jet::checkDatabase(*db).ok());
    Bytes damaged = original;
    GetParam().damage(*db, damaged);
    ASSERT_NE(damaged, original);
    jet::CheckReport report = checkBytes(damaged);
    ASSERT_EQ(report.faults.size(), 1u);
    const std::string& fault = report.faults.front();
    EXPECT_EQ(fault.rfind("damaged.mdb", 0), 0u) << fault;
    EXPECT_EQ(fault.find('\n'), std::string::npos) << fault;
    for (const auto& part : GetParam().expected) {
        EXPECT_NE(fault.find(part), std::string::npos) << "'" << part << "' not in: " << fault;
    }
}

std::shared_ptr<const jet::TableDef> traces(const jet::Database& db) {
    return db.table("tblTraces");
}

// The usage maps of the Trace column's long-value pages, and where in the file the
// definition names the first of them.
struct TraceLongValueMaps {
    jet::LongValueColumnMaps maps;
    size_t ownedAt = 0;
};
TraceLongValueMaps traceLongValueMaps(const jet::Database& db) {
    auto t = traces(db);
    const auto column = t->columns().at(static_cast<size_t>(t->columnIndex("Trace"))).number;
    Bytes raw(db.page(t->definitionPage()).begin(), db.page(t->definitionPage()).end());
    raw.resize(std::min<size_t>(jet::rd32(raw.data() + 8), raw.size()));
    for (const auto& m : jet::longValueColumnMaps(raw, t->name())) {
        if (m.column != column) {
            continue;
        }
        for (size_t at = 0; at + 10 <= raw.size(); ++at) {
            if (jet::rd16(raw.data() + at) == column && jet::rd32(raw.data() + at + 2) == m.owned &&
                jet::rd32(raw.data() + at + 6) == m.free) {
                return {m, size_t{t->definitionPage()} * jet::kPageSize + at + 2};
            }
        }
    }
    ADD_FAILURE() << "the Trace column names no long-value maps on the definition's first page";
    return {};
}

const DamageCase kDamage[] = {
    {"DataPageInNoUsageMap",
     [](const jet::Database& db, Bytes& b) {
         auto t = traces(db);
         const uint32_t p = db.dataPages(*t).at(1);
         setBit(b, mapBit(db, t->usageMap(), p), false);
         setBit(b, mapBit(db, t->freeSpaceMap(), p), false);
     },
     {"a data page of table tblTraces", "listed in no usage map", "page "}},
    {"UsageMapListsAPageOfAnotherTable",
     [](const jet::Database& db, Bytes& b) {
         auto t = traces(db);
         const uint32_t other = db.dataPages(*db.table("tblUniqueFilters")).at(0);
         setBit(b, mapBit(db, t->usageMap(), other), true);
     },
     {"table tblTraces's usage map lists this page", "a data page of table tblUniqueFilters"}},
    {"WrongPageTypeInATable",
     [](const jet::Database& db, Bytes& b) {
         const uint32_t p = db.dataPages(*traces(db)).at(2);
         b[size_t{p} * jet::kPageSize] = jet::indexpage::kLeaf;
     },
     {"table tblTraces's usage map lists this page", "an index leaf page"}},
    {"UnreadableRow",
     [](const jet::Database& db, Bytes& b) {
         const uint32_t p = db.dataPages(*traces(db)).at(3);
         // Slot 1 starting one byte before the end of the page: no room for a row frame.
         b[size_t{p} * jet::kPageSize + jet::kDataPageHeader + 2] = 0xFF;
         b[size_t{p} * jet::kPageSize + jet::kDataPageHeader + 3] = 0x0F;
     },
     {"table tblTraces, row 1 on page "}},
    {"IndexEntryRemoved",
     [](const jet::Database& db, Bytes& b) {
         auto t = traces(db);
         rewriteIndexPage(db, b, firstLeafOf(db, *t, "jolIndex"),
                          [](std::vector<Bytes>& entries) { entries.erase(entries.begin()); });
     },
     {"table tblTraces, index jolIndex", "has no index entry"}},
    {"IndexKeyChanged",
     [](const jet::Database& db, Bytes& b) {
         auto t = traces(db);
         rewriteIndexPage(db, b, firstLeafOf(db, *t, "jolIndex"), [](std::vector<Bytes>& entries) {
             // The first entry of the first leaf: a smaller key keeps the order.
             Bytes& e = entries.front();
             size_t k = e.size() - jet::indexpage::kLeafTrailer;
             while (k > 0 && e[k - 1] == 0) {
                 --k;
             }
             ASSERT_GT(k, 0u);
             --e[k - 1];
         });
     },
     {"table tblTraces, index jolIndex", "index holds", "the row's values give"}},
    {"LongValueChainBroken",
     [](const jet::Database& db, Bytes& b) {
         auto t = traces(db);
         jet::TableReader reader(db, t);
         const size_t trace = static_cast<size_t>(t->columnIndex("Trace"));
         while (reader.next()) {
             std::span<const uint8_t> field;
             if (reader.rawBytes(trace, field) && (jet::rd32(field.data()) >> 30) == 0) {
                 auto ptr = jet::RowPointer::decode(jet::rd32(field.data() + 4));
                 auto row = jet::rowSlot(db.page(ptr.page), ptr.row, {}).bytes;
                 put32(b, fileOffset(db, row), 0);  // the chain ends after its first part
                 return;
             }
         }
         FAIL() << "no chained trace text";
     },
     {"table tblTraces, row ", "long value chain ends"}},
    {"UsedPageMarkedFree",
     [](const jet::Database& db, Bytes& b) {
         const uint32_t p = db.dataPages(*traces(db)).at(0);
         setBit(b, mapBit(db, (1u << 8) | 0, p), true);
     },
     {"the global usage map marks this page free", "a data page of table tblTraces"}},
    {"IndexPageOfAnotherTable",
     [](const jet::Database& db, Bytes& b) {
         const uint32_t leaf = firstLeafOf(db, *traces(db), "jolIndex");
         put32(b, size_t{leaf} * jet::kPageSize + jet::indexpage::kOffsetOwner, 2);
     },
     {"index jolIndex", "belongs to the table defined on page 2"}},
    {"IndexPageMissingFromItsUsageMap",
     [](const jet::Database& db, Bytes& b) {
         auto t = traces(db);
         const uint32_t leaf = firstLeafOf(db, *t, "jolIndex");
         for (const auto& logical : t->indexes()) {
             if (logical.name == "jolIndex") {
                 setBit(b, mapBit(db, t->realIndexes()[logical.realIndex].usageMap, leaf), false);
             }
         }
     },
     {"index jolIndex", "missing from its usage map"}},
    {"LongValueMapListsADataPage",
     [](const jet::Database& db, Bytes& b) {
         const uint32_t p = db.dataPages(*traces(db)).at(0);
         setBit(b, mapBit(db, traceLongValueMaps(db).maps.owned, p), true);
     },
     {"table tblTraces's long-value map of column ", "lists this page, but it is a data page"}},
    {"LongValueMapUnreadable",
     [](const jet::Database& db, Bytes& b) {
         // The owned-pages map named as a row its page does not have.
         const TraceLongValueMaps lv = traceLongValueMaps(db);
         put32(b, lv.ownedAt, (lv.maps.owned & ~0xFFu) | 0xFE);
     },
     {"table tblTraces: the long-value maps of column ", "cannot be read"}},
    {"FreeSpaceFieldOfAllOnes",
     [](const jet::Database& db, Bytes& b) {
         const uint32_t p = db.dataPages(*traces(db)).at(1);
         b[size_t{p} * jet::kPageSize + 2] = 0xFF;
         b[size_t{p} * jet::kPageSize + 3] = 0xFF;
     },
     {"table tblTraces's usage map lists this data page", "free-space field says 65535"}},
    {"CutOffMidPage",
     [](const jet::Database&, Bytes& b) { b.resize(b.size() - jet::kPageSize / 2); },
     {"cut off mid-page or has bytes appended", "and 2048 bytes more"}},
    {"BytesAppended",
     [](const jet::Database&, Bytes& b) {
         b.insert(b.end(), {1, 2, 3});
     },
     {"cut off mid-page or has bytes appended", "and 3 bytes more"}},
};

std::string damageName(const ::testing::TestParamInfo<DamageCase>& c) {
    return c.param.name;
}

INSTANTIATE_TEST_SUITE_P(Check, Damage, ::testing::ValuesIn(kDamage), damageName);

TEST(Check, CountsWhatItCheckedAndGathersSeveralFaultsWhenAsked) {
    const Bytes original = jettest::readBytes(fixture(kTraceFile));
    auto db = jet::Database::fromBytes(original, "trace.mdb");
    jet::CheckReport report = jet::checkDatabase(*db);
    ASSERT_TRUE(report.ok()) << report.faults.front();
    EXPECT_EQ(report.pages, db->pageCount());
    EXPECT_EQ(report.tables, db->tableNames(true).size());
    EXPECT_EQ(report.rows, jettest::readEverything(*db));
    EXPECT_GT(report.longValues, 0u);
    EXPECT_GE(report.indexEntries, db->table("tblTraces")->rowCount());

    // Two unrelated faults: one in the pages, one in a row; the pages come first.
    Bytes damaged = original;
    auto t = db->table("tblTraces");
    const uint32_t wrong = db->dataPages(*t).at(2);
    damaged[size_t{wrong} * jet::kPageSize] = 0x02;
    const uint32_t rows = db->dataPages(*db->table("tblMacroTraces")).at(0);
    damaged[size_t{rows} * jet::kPageSize + jet::kDataPageHeader + 1] = 0x1F;
    jet::CheckReport two = checkBytes(damaged, 10);
    ASSERT_GE(two.faults.size(), 2u);
    EXPECT_NE(two.faults[0].find("a table-definition page"), std::string::npos) << two.faults[0];
    EXPECT_NE(two.faults[1].find("table tblMacroTraces, row 0"), std::string::npos)
        << two.faults[1];
    EXPECT_EQ(checkBytes(damaged, 1).faults, std::vector<std::string>{two.faults[0]});
}

// A Memo column whose long-value pages spread wider than an inline map's window keeps its
// maps by reference, on usage-map pages of their own: those are the table's, not pages
// left over.
TEST(Check, LongValueMapsByReferenceAccountForTheirMapPages) {
    jettest::ScratchDir dir;
    const std::string path = dir.file("memo.mdb");
    jettest::writeBytes(path, jettest::readBytes(fixture("access/empty2000.mdb")));
    {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        w.createTable("T", {{"Id", jet::ColumnType::Long}, {"Text", jet::ColumnType::Memo}});
        std::vector<std::vector<jet::Value>> rows;
        for (int32_t i = 0; i < 800; ++i) {  // a long-value page each
            rows.push_back({i, std::string(3000, static_cast<char>('a' + i % 26))});
        }
        w.insertRows("T", rows);
        txn.commit();
    }
    auto db = jet::Database::open(path);
    auto t = db->table("T");
    Bytes raw(db->page(t->definitionPage()).begin(), db->page(t->definitionPage()).end());
    raw.resize(std::min<size_t>(jet::rd32(raw.data() + 8), raw.size()));
    const auto maps = jet::longValueColumnMaps(raw, "T");
    ASSERT_EQ(maps.size(), 1u);
    ASSERT_FALSE(
        jet::readUsageMapLayout(db->file(), maps[0].owned, t->definitionPage()).mapPages.empty())
        << "the long-value map is still inline";

    jet::CheckReport report = jet::checkDatabase(*db);
    ASSERT_TRUE(report.ok()) << report.faults.front();
    EXPECT_GE(report.longValues, 800u);
    EXPECT_EQ(report.unreferencedPages, 0u);
}

TEST(Check, DamageAnywhereGivesAReportNotACrash) {
    const Bytes original = jettest::readBytes(fixture(kTraceFile));
    std::mt19937 random(20261218);
    const size_t pages = original.size() / jet::kPageSize;
    size_t faulted = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes damaged = original;
        const size_t page = 1 + random() % (pages - 1);
        for (int i = 0; i < 4; ++i) {
            damaged[page * jet::kPageSize + random() % jet::kPageSize] =
                static_cast<uint8_t>(random());
        }
        try {
            auto db = jet::Database::fromBytes(std::move(damaged), "fuzzed.mdb");
            jet::CheckReport report = jet::checkDatabase(*db, 5);
            faulted += report.ok() ? size_t{0} : size_t{1};
            for (const auto& f : report.faults) {
                EXPECT_EQ(f.find('\n'), std::string::npos) << f;
            }
        } catch (const jet::Error&) {
            ++faulted;  // the catalogue itself is damaged: the file does not open
        }
    }
    EXPECT_GT(faulted, 0u);
}

TEST(Check, AFileThatDoesNotOpenIsItsOneFault) {
    jettest::ScratchDir dir;
    const std::string path = dir.file("short.mdb");
    Bytes bytes = jettest::readBytes(fixture(kTraceFile));
    bytes.resize(jet::kPageSize + 100);
    jettest::writeBytes(path, bytes);
    jet::CheckReport report = jet::checkFile(path);
    ASSERT_EQ(report.faults.size(), 1u);
    EXPECT_NE(report.faults[0].find(path), std::string::npos) << report.faults[0];
    EXPECT_EQ(jet::checkFile(dir.file("missing.mdb")).faults.size(), 1u);
}

}  // namespace

namespace {

// The quick look a viewer takes before reading rows: silent on every fixture (and on what
// our writer made of one), and it names each way a copy is cut short or padded.
TEST(Check, QuickCheckIsSilentOnSoundFilesAndNamesCutsAndTails) {
    for (const char* folder : {"access", "traces"}) {
        for (const auto& entry : std::filesystem::directory_iterator(fixture(folder))) {
            if (entry.path().extension() == ".mdb") {
                auto db = jet::Database::open(entry.path().string());
                EXPECT_EQ(jet::quickCheck(*db), "") << entry.path();
            }
        }
    }
    const Bytes original = jettest::readBytes(fixture(kTraceFile));
    const size_t pages = original.size() / jet::kPageSize;
    const struct {
        size_t keep;  // bytes kept; past the end: 3 bytes appended
        const char* expected;
    } cuts[] = {
        {(pages - 1) * jet::kPageSize, "past the end of the file (which has"},
        {pages * 9 / 10 * jet::kPageSize, "past the end of the file (table tblTraces)"},
        {pages / 2 * jet::kPageSize, "past the end of the file (table "},
        {original.size() - 100, "cut off mid-page or has bytes appended (3996 bytes"},
        {original.size() + 3, "cut off mid-page or has bytes appended (3 bytes"},
    };
    for (const auto& cut : cuts) {
        Bytes bytes = original;
        bytes.resize(cut.keep, 0);
        auto db = jet::Database::fromBytes(std::move(bytes), "cut.mdb", jet::ReadOptions{true});
        const std::string found = jet::quickCheck(*db);
        EXPECT_NE(found.find(cut.expected), std::string::npos) << cut.keep << ": " << found;
        EXPECT_EQ(found.rfind("cut.mdb", 0), 0u) << found;
    }
}

}  // namespace

namespace {

// The free space a writer goes by is counted from a page's slots, never taken from its
// free-space field: on every data page Access or another writer made the two agree, and a
// field of 0xFFFF changes nothing.
TEST(Check, FreeSpaceIsCountedFromTheSlotsAsJetStoresIt) {
    size_t pages = 0;
    for (const char* folder : {"access", "traces"}) {
        for (const auto& entry : std::filesystem::directory_iterator(fixture(folder))) {
            if (entry.path().extension() != ".mdb") {
                continue;
            }
            auto db = jet::Database::open(entry.path().string());
            for (uint32_t p = 1; p < db->pageCount(); ++p) {
                auto page = db->page(p);
                if (page[0] == jet::kDataPage) {
                    ++pages;
                    ASSERT_EQ(jet::freeSpaceOf(page), jet::rd16(page.data() + 2))
                        << entry.path() << ", page " << p;
                    Bytes damaged(page.begin(), page.end());
                    damaged[2] = damaged[3] = 0xFF;
                    ASSERT_EQ(jet::freeSpaceOf(damaged), jet::rd16(page.data() + 2));
                }
            }
        }
    }
    EXPECT_GT(pages, 1000u);
}

}  // namespace
