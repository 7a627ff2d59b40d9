// damage_test.cpp — damaged and foreign files: each gives a clear jet::Error naming the
// file (and the page, where there is one), never a crash or a hang, and reading never
// changes the file. Damaged files are copies of fixtures with a few bytes patched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <random>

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
        try {
            auto db = jet::Database::fromBytes(std::move(bytes), "fuzzed");
            jettest::readEverything(*db);
        } catch (const jet::Error& e) {
            ++errors;
            EXPECT_NE(std::string(e.what()).find("fuzzed"), std::string::npos) << e.what();
        }
    }
    EXPECT_GT(errors, 0);
}
