// damage_test.cpp — damaged and foreign files: each gives a clear jet::Error naming the
// file (and the page, where there is one), never a crash or a hang, and reading never
// changes the file. Damaged files are copies of fixtures with a few bytes patched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <map>
#include <random>

#include "jet/check.h"
#include "jet/datapage.h"
#include "jet/error.h"
#include "jet/header.h"
#include "jet/longvalue.h"
#include "jet_test_util.h"

using jettest::fixture;

namespace {

const char* const kTraceFile = "traces/newer-format.mdb";

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Facts about the trace fixture that the patches need, found with the engine itself.
struct Layout {
    uint32_t tracesDefinition = 0;
    uint32_t firstDataPage = 0;
    size_t firstRowOffset = 0;  // file offset of the first row on that page
    size_t chainedMemo = 0;     // file offset of a chained memo's 12-byte field
    uint32_t chainFirst = 0;    // that memo's first long-value row pointer
    size_t chainFirstRow = 0;   // file offset of that row
    uint32_t usageMapPage = 0;  // the first page of tblTraces's usage map (by reference)
};

Layout findLayout() {
    auto db = jet::Database::open(fixture(kTraceFile));
    Layout l;
    auto t = db->table("tblTraces");
    l.tracesDefinition = t->definitionPage();
    l.firstDataPage = db->dataPages(*t).at(0);
    const uint8_t* base = db->file().bytes().data();
    auto page = db->page(l.firstDataPage);
    l.firstRowOffset = static_cast<size_t>(jet::rowSlot(page, 0, {}).bytes.data() - base);
    auto mapPtr = jet::RowPointer::decode(t->usageMap());
    auto mapRow = jet::rowSlot(db->page(mapPtr.page), mapPtr.row, {}).bytes;
    EXPECT_EQ(mapRow[0], 1) << "expected a usage map by reference";
    l.usageMapPage = jet::rd32(mapRow.data() + 1);
    jet::TableReader reader(*db, t);
    while (reader.next()) {
        std::span<const uint8_t> raw;
        if (reader.rawBytes(8, raw) && (jet::rd32(raw.data()) >> 30) == 0) {
            l.chainedMemo = static_cast<size_t>(raw.data() - base);
            l.chainFirst = jet::rd32(raw.data() + 4);
            auto ptr = jet::RowPointer::decode(l.chainFirst);
            auto row = jet::rowSlot(db->page(ptr.page), ptr.row, {}).bytes;
            l.chainFirstRow = static_cast<size_t>(row.data() - base);
            break;
        }
    }
    EXPECT_NE(l.chainedMemo, 0u);
    return l;
}

struct Case {
    const char* name;
    std::function<void(Bytes&, const Layout&)> patch;
    int32_t expected;
    bool namesPage;
};

void expectError(const std::string& path, int32_t expected, bool namesPage,
                 const std::string& label) {
    try {
        auto db = jet::Database::open(path);
        jettest::readEverything(*db);
        ADD_FAILURE() << label << ": no error";
    } catch (const jet::Error& e) {
        std::string what = e.what();
        EXPECT_EQ(e.number(), expected) << label << ": " << what;
        EXPECT_NE(what.find(path), std::string::npos) << label << ": " << what;
        if (namesPage) {
            EXPECT_NE(what.find(", page "), std::string::npos) << label << ": " << what;
        }
        EXPECT_EQ(what.find('\n'), std::string::npos) << label;
    }
}

}  // namespace

TEST(Damage, EachDamageGivesAClearErrorAndLeavesTheFileAlone) {
    const Layout layout = findLayout();
    const Case cases[] = {
        {"empty file", [](Bytes& b, const Layout&) { b.clear(); }, jet::err::kCorrupt, false},
        {"not a database",
         [](Bytes& b, const Layout&) {
             std::string s(5000, 'x');
             b.assign(s.begin(), s.end());
         },
         jet::err::kUnsupportedFormat, false},
        {"cut inside a page", [](Bytes& b, const Layout&) { b.resize(10000); }, jet::err::kCorrupt,
         false},
        {"cut at a page boundary",
         [](Bytes& b, const Layout&) { b.resize(b.size() / 2 / 4096 * 4096); }, jet::err::kCorrupt,
         true},
        {"Jet 3 header", [](Bytes& b, const Layout&) { b[0x14] = 0; }, jet::err::kUnsupportedFormat,
         false},
        {"ACE header",
         [](Bytes& b, const Layout&) {
             std::memcpy(b.data() + 4, "Standard ACE DB", 15);
             b[0x14] = 2;
         },
         jet::err::kUnsupportedFormat, false},
        {"encrypted", [](Bytes& b, const Layout&) { b[0x3E] ^= 0x01; }, jet::err::kUnsupported,
         false},
        {"catalogue page is not a table definition",
         [](Bytes& b, const Layout&) { b[2 * 4096] = jet::kDataPage; }, jet::err::kCorrupt, true},
        {"table definition continues into itself",
         [](Bytes& b, const Layout& l) {
             put32(b, l.tracesDefinition * 4096u + 4, l.tracesDefinition);
         },
         jet::err::kCorrupt, true},
        {"usage map page is not one",
         [](Bytes& b, const Layout& l) { b[l.usageMapPage * 4096u] = jet::kDataPage; },
         jet::err::kCorrupt, true},
        {"row offset past the page",
         [](Bytes& b, const Layout& l) {
             b[l.firstDataPage * 4096u + 14] = 0xF0;
             b[l.firstDataPage * 4096u + 15] = 0x1F;
         },
         jet::err::kCorrupt, true},
        {"row claims more columns than it holds",
         [](Bytes& b, const Layout& l) {
             b[l.firstRowOffset] = 0xFF;
             b[l.firstRowOffset + 1] = 0x7F;
         },
         jet::err::kCorrupt, true},
        {"long-value page is not one",
         [](Bytes& b, const Layout& l) {
             std::memcpy(b.data() + (l.chainFirst >> 8) * 4096u + 4, "XXXX", 4);
         },
         jet::err::kCorrupt, true},
        {"long-value chain loops",
         [](Bytes& b, const Layout& l) { put32(b, l.chainFirstRow, l.chainFirst); },
         jet::err::kCorrupt, true},
        {"long value longer than its chain",
         [](Bytes& b, const Layout& l) { put32(b, l.chainedMemo, 0x3FFFFFFF); }, jet::err::kCorrupt,
         true},
        {"long value points past the file",
         [](Bytes& b, const Layout& l) { put32(b, l.chainedMemo + 4, 0xFFFFFF00u); },
         jet::err::kCorrupt, true},
    };
    jettest::ScratchDir dir;
    const Bytes original = jettest::readBytes(fixture(kTraceFile));
    ASSERT_FALSE(original.empty());
    for (const auto& c : cases) {
        Bytes bytes = original;
        c.patch(bytes, layout);
        std::string path = dir.file("damaged.mdb");
        jettest::writeBytes(path, bytes);
        expectError(path, c.expected, c.namesPage, c.name);
        EXPECT_EQ(jettest::readBytes(path), bytes) << c.name << ": file changed";
    }
}

TEST(Damage, MissingFileAndFolderAreIoErrors) {
    jettest::ScratchDir dir;
    for (const auto& path : {dir.file("missing.mdb"), dir.file("")}) {
        try {
            jet::Database::open(path);
            ADD_FAILURE() << path;
        } catch (const jet::Error& e) {
            EXPECT_EQ(e.number(), jet::err::kIo) << e.what();
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
        }
    }
}

TEST(Damage, ReadOnlyFileOpensAndReads) {
    jettest::ScratchDir dir;
    std::string path = dir.file("readonly.mdb");
    auto original = jettest::readBytes(fixture("traces/no-macro-table.mdb"));
    jettest::writeBytes(path, original);
    ::chmod(path.c_str(), 0444);
    auto db = jet::Database::open(path);
    EXPECT_EQ(jettest::readAll(*db, "tblTraces").size(), 80u);
    db.reset();
    EXPECT_EQ(jettest::readBytes(path), original);
}

// Random damage anywhere past the header: whatever the bytes, reading ends normally or
// with jet::Error, and finishes.
TEST(Damage, RandomByteDamageNeverCrashes) {
    const Bytes original = jettest::readBytes(fixture("traces/no-macro-table.mdb"));
    std::mt19937 rng(20241212);
    std::uniform_int_distribution<size_t> where(4096, original.size() - 1);
    std::uniform_int_distribution<int> count(1, 24);
    std::uniform_int_distribution<int> value(0, 255);
    int errors = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes bytes = original;
        int n = count(rng);
        for (int i = 0; i < n; ++i) {
            bytes[where(rng)] = static_cast<uint8_t>(value(rng));
        }
        // A salvaging read of the same bytes must end as well (and fail no more often).
        for (bool salvage : {false, true}) {
            try {
                auto db = jet::Database::fromBytes(bytes, "fuzzed", jet::ReadOptions{salvage});
                jettest::readEverything(*db);
            } catch (const jet::Error& e) {
                errors += salvage ? 0 : 1;
                EXPECT_NE(std::string(e.what()).find("fuzzed"), std::string::npos) << e.what();
            }
        }
    }
    EXPECT_GT(errors, 0);
}

namespace {

struct SalvageRead {
    std::vector<std::vector<jet::Value>> rows;
    jet::SalvageLog::Counts counts;
    std::vector<jet::SalvageLog::Entry> entries;
};

SalvageRead salvageRead(Bytes bytes) {
    auto db = jet::Database::fromBytes(std::move(bytes), "damaged.mdb", jet::ReadOptions{true});
    SalvageRead r;
    r.rows = jettest::readAll(*db, "tblTraces");
    jettest::readAll(*db, "tblTraces");  // a second scan notes nothing new
    r.counts = db->salvage().counts("TBLTRACES");
    r.entries = db->salvage().entries();
    return r;
}

// The rows on PAGE of the undamaged trace fixture.
size_t rowsOnPage(uint32_t page) {
    auto db = jet::Database::open(fixture(kTraceFile));
    jet::TableReader reader(*db, db->table("tblTraces"));
    size_t n = 0;
    while (reader.next()) {
        n += reader.pageNumber() == page ? 1u : 0u;
    }
    return n;
}

}  // namespace

TEST(Salvage, EachDamageCostsOnlyWhatItDamages) {
    const Layout layout = findLayout();
    const Bytes original = jettest::readBytes(fixture(kTraceFile));
    const auto whole = salvageRead(original);
    ASSERT_EQ(whole.rows.size(), 400u);
    EXPECT_FALSE(whole.counts.any());
    const size_t firstPageRows = rowsOnPage(layout.firstDataPage);
    ASSERT_GT(firstPageRows, 1u);

    struct Case {
        const char* name;
        std::function<void(Bytes&, const Layout&)> patch;
        size_t rows;
        jet::SalvageLog::Counts counts;
        uint32_t page;  // where the entry says it was
        int row;
    };
    const Case cases[] = {
        {"long-value chain loops",
         [](Bytes& b, const Layout& l) { put32(b, l.chainFirstRow, l.chainFirst); },
         400,
         {0, 0, 1},
         0,
         -2},
        {"long value points past the file",
         [](Bytes& b, const Layout& l) { put32(b, l.chainedMemo + 4, 0xFFFFFF00u); },
         400,
         {0, 0, 1},
         0,
         -2},
        {"row claims more columns than it holds",
         [](Bytes& b, const Layout& l) {
             b[l.firstRowOffset] = 0xFF;
             b[l.firstRowOffset + 1] = 0x7F;
         },
         399,
         {0, 1, 0},
         layout.firstDataPage,
         0},
        // Read slot by slot while the slots look sound: every row is there.
        {"data page's row count does not fit it",
         [](Bytes& b, const Layout& l) {
             b[l.firstDataPage * 4096u + 12] = 0xFF;
             b[l.firstDataPage * 4096u + 13] = 0xFF;
         },
         400,
         {0, 0, 0, 0, 1},
         layout.firstDataPage,
         -1},
        {"data page's row count does not fit it, and its first slot is broken",
         [](Bytes& b, const Layout& l) {
             b[l.firstDataPage * 4096u + 12] = 0xFF;
             b[l.firstDataPage * 4096u + 13] = 0xFF;
             b[l.firstDataPage * 4096u + 14] = 0x00;
             b[l.firstDataPage * 4096u + 15] = 0x00;
         },
         400 - firstPageRows,
         {0, 0, 0, 0, 1},
         layout.firstDataPage,
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = original;
        c.patch(bytes, layout);
        const auto got = salvageRead(bytes);
        EXPECT_EQ(got.rows.size(), c.rows);
        EXPECT_EQ(got.counts.pages, c.counts.pages);
        EXPECT_EQ(got.counts.rows, c.counts.rows);
        EXPECT_EQ(got.counts.values, c.counts.values);
        EXPECT_EQ(got.counts.slotPages, c.counts.slotPages);
        EXPECT_TRUE(got.counts.damaged());
        ASSERT_EQ(got.entries.size(), 1u);
        const auto& e = got.entries[0];
        EXPECT_EQ(e.table, "tblTraces");
        EXPECT_NE(e.reason.find("damaged.mdb, page "), std::string::npos) << e.reason;
        if (c.row != -2) {
            EXPECT_EQ(e.page, c.page);
            EXPECT_EQ(e.row, c.row);
        }
        // Every row read is the undamaged one, in order, but for the value passed over: the
        // trace text, read as an empty text, of the row the entry names.
        size_t blanked = 0;
        for (size_t i = 0, j = 0; i < got.rows.size(); ++i, ++j) {
            if (got.rows.size() == whole.rows.size()) {
                if (got.rows[i] != whole.rows[j]) {
                    ++blanked;
                    EXPECT_EQ(e.column, "Trace");
                    auto expected = whole.rows[j];
                    expected[8] = std::string();
                    EXPECT_EQ(got.rows[i], expected);
                }
                continue;
            }
            while (j < whole.rows.size() && whole.rows[j] != got.rows[i]) {
                ++j;
            }
            ASSERT_LT(j, whole.rows.size()) << "row " << i << " is not one of the file's";
        }
        EXPECT_EQ(blanked, c.counts.values);
    }
}

// Damaged copies of both trace formats, made here from the fixtures: cut at page
// boundaries (a copy taken while the collecting tool was still writing), cut mid-page at
// 10, 50 and 90 % (an interrupted download or copy), a few bytes appended, and a data page
// whose row count is 0xFFFF. A salvaging read gives at least the rows of the file that
// mdb-export, an independent reader, gets from the same copy, and the copy is seen to be
// damaged. Prints the figures.
TEST(Salvage, DamagedCopiesGiveAtLeastTheRowsMdbExportReads) {
    jettest::ScratchDir dir;
    const std::string path = dir.file("copy.mdb");
    for (const char* name : {kTraceFile, "traces/older-format.mdb"}) {
        const Bytes original = jettest::readBytes(fixture(name));
        const size_t pages = original.size() / 4096;
        auto head = [&original](size_t bytes) {
            return Bytes(original.begin(), original.begin() + static_cast<ptrdiff_t>(bytes));
        };
        std::vector<std::pair<std::string, Bytes>> copies;
        for (size_t pct : {size_t{30}, size_t{50}, size_t{70}, size_t{90}}) {
            copies.emplace_back("cut at page " + std::to_string(pages * pct / 100),
                                head(pages * pct / 100 * 4096));
        }
        for (size_t pct : {size_t{10}, size_t{50}, size_t{90}}) {
            const size_t at = original.size() * pct / 100 + 5;
            copies.emplace_back("cut mid-page at byte " + std::to_string(at), head(at));
        }
        Bytes padded = original;
        padded.insert(padded.end(), {0x0D, 0x0A, 0x1A});
        copies.emplace_back("3 bytes appended", padded);
        Bytes count = original;
        {
            auto db = jet::Database::fromBytes(original, name);
            const uint32_t first = db->dataPages(*db->table("tblTraces")).at(0);
            count[first * 4096u + 12] = 0xFF;
            count[first * 4096u + 13] = 0xFF;
        }
        copies.emplace_back("row count 0xFFFF", count);

        // mdb-export's rows of a copy, and how many of them are rows of the undamaged file:
        // from a page cut off mid-way it also prints rows made of bytes that hold none.
        auto exported = [](const std::string& file) {
            const std::string out =
                jettest::run("mdb-export -H -R @ROW@ '" + file + "' tblTraces 2>/dev/null");
            std::map<std::string, size_t> rows;
            for (size_t from = 0, at = out.find("@ROW@"); at != std::string::npos;
                 from = at + 5, at = out.find("@ROW@", from)) {
                ++rows[out.substr(from, at - from)];
            }
            return rows;
        };
        jettest::writeBytes(path, original);
        const auto wholeRows = exported(path);
        std::printf("salvage of %s (%zu pages):\n", name, pages);
        for (const auto& [what, bytes] : copies) {
            SCOPED_TRACE(std::string(name) + ", " + what);
            jettest::writeBytes(path, bytes);
            size_t mdbRows = 0;
            for (const auto& [row, n] : exported(path)) {
                auto it = wholeRows.find(row);
                mdbRows += it == wholeRows.end() ? 0 : std::min(n, it->second);
            }
            auto db = jet::Database::open(path, jet::ReadOptions{true});
            // A copy cut early may have lost the catalogue's row of the table itself.
            const size_t ours =
                db->hasTable("tblTraces") ? jettest::readAll(*db, "tblTraces").size() : 0;
            const auto counts = db->salvage().counts("tblTraces");
            std::printf("  %-28s mdb-export %3zu rows of the file, salvage %3zu rows (passed over "
                        "%s)\n",
                        what.c_str(), mdbRows, ours, jet::describe(counts).c_str());
            EXPECT_GE(ours, mdbRows);
            // Cut or padded, the file's shape gives it away before a row is read; the row
            // count only when the page is read, whose rows are all found.
            if (what == "row count 0xFFFF") {
                EXPECT_EQ(counts.slotPages, 1u);
                EXPECT_EQ(ours, jettest::readAll(*jet::Database::fromBytes(original, name),
                                                 "tblTraces")
                                    .size());
            } else {
                EXPECT_NE(jet::quickCheck(*db), "");
            }
        }
    }
}
