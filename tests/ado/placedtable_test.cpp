// Rows read again at the places a scan named them by: the same values as the scan, for
// plain and overflow rows; a place that no longer holds the row (past the file, not a data
// page of the table, past the page's rows, deleted) and a file cut short are kIo, never a
// crash; and a recordset's Memo column is kept as places and read from them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "adotest.h"
#include "ado/placedtable.h"
#include "jet/database.h"
#include "jet/datapage.h"
#include "jet/tablereader.h"

namespace {

using adotest::TempCopy;

struct Read {
    uint32_t page;
    uint16_t row;
    std::vector<jet::Value> values;
};

std::vector<Read> scan(const jet::Database& db, const std::string& table) {
    std::vector<Read> rows;
    jet::TableReader reader(db, db.table(table));
    while (reader.next()) {
        Read r{reader.pageNumber(), reader.rowNumber(), {}};
        for (size_t c = 0; c < reader.table().columns().size(); ++c) {
            r.values.push_back(reader.value(c));
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

int32_t failureAt(const jet::Database& db, const std::string& table, uint32_t page,
                  uint16_t row) {
    jet::TableReader reader(db, db.table(table), std::vector<uint32_t>{});
    try {
        reader.seek(page, row);
    } catch (const jet::Error& e) {
        return e.number();
    }
    return 0;
}

TEST(RowsAtPlaces, ReadBackAsTheScanReadThem) {
    // Trace rows; rows moved to other pages by updates (overflow slots); deleted rows.
    for (const auto& [fixture, table] : std::vector<std::pair<std::string, std::string>>{
             {"newer-format.mdb", "tblTraces"},
             {"access/overflowTestV2000.mdb", "Table1"},
             {"access/delTestV2000.mdb", "Table"}}) {
        SCOPED_TRACE(fixture);
        TempCopy copy(fixture);
        auto db = jet::Database::open(copy.path());
        const auto rows = scan(*db, table);
        ASSERT_FALSE(rows.empty());
        jet::TableReader reader(*db, db->table(table), std::vector<uint32_t>{});
        size_t differ = 0;
        // Backwards, so that no read is helped by the one before.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            reader.seek(it->page, it->row);
            for (size_t c = 0; c < it->values.size(); ++c) {
                differ += reader.value(c) == it->values[c] ? 0u : 1u;
            }
        }
        EXPECT_EQ(differ, 0u);
    }
}

TEST(RowsAtPlaces, APlaceThatNoLongerHoldsTheRowIsTheFileChanged) {
    TempCopy copy("newer-format.mdb");
    auto db = jet::Database::open(copy.path());
    const auto rows = scan(*db, "tblTraces");
    ASSERT_FALSE(rows.empty());
    const Read& last = rows.back();
    const uint16_t rowsOnPage = jet::rowSlotCount(db->page(last.page), {});
    EXPECT_EQ(failureAt(*db, "tblTraces", db->pageCount() + 5, 0), jet::err::kIo);
    EXPECT_EQ(failureAt(*db, "tblTraces", 0, 0), jet::err::kIo);  // the header page
    EXPECT_EQ(failureAt(*db, "tblTraces", last.page, rowsOnPage), jet::err::kIo);
    EXPECT_EQ(failureAt(*db, "tblTraces", last.page, 0xFF), jet::err::kIo);
    // Another table's data page.
    EXPECT_EQ(failureAt(*db, "tblMacroTraces", last.page, 0), jet::err::kIo);
    // A deleted row's slot.
    TempCopy deleted("access/delTestV2000.mdb");
    auto del = jet::Database::open(deleted.path());
    const auto kept = scan(*del, "Table");
    ASSERT_FALSE(kept.empty());
    bool sawDeleted = false;
    for (uint16_t r = 0; r < jet::rowSlotCount(del->page(kept.front().page), {}); ++r) {
        const bool live = std::any_of(kept.begin(), kept.end(), [&](const Read& k) {
            return k.page == kept.front().page && k.row == r;
        });
        if (!live) {
            sawDeleted = true;
            EXPECT_EQ(failureAt(*del, "Table", kept.front().page, r), jet::err::kIo);
        }
    }
    EXPECT_TRUE(sawDeleted);

    // The file cut short under the mapping: the rows' pages read as zeros, told as kIo.
    ASSERT_EQ(::truncate(copy.path().c_str(), 8 * 4096), 0);
    EXPECT_EQ(failureAt(*db, "tblTraces", last.page, last.row), jet::err::kIo);
}

TEST(RowsAtPlaces, ARecordsetKeepsItsMemoColumnAsPlacesAndReadsThem) {
    TempCopy copy("newer-format.mdb");
    ado::Connection c;
    adotest::connect(c, copy.path());
    auto db = jet::Database::open(copy.path());
    const auto rows = scan(*db, "tblTraces");
    const int traceColumn = db->table("tblTraces")->columnIndex("Trace");
    // The condition on a short column keeps Trace in the file; one on Trace itself reads it.
    for (const auto& [where, inFile] : std::vector<std::pair<std::string, bool>>{
             {"", true}, {" WHERE TraceLevel >= 0", true}, {" WHERE Trace IS NULL OR Trace LIKE '*'", false}}) {
        SCOPED_TRACE(where);
        ado::Recordset rs;
        rs.open("SELECT TraceNumber, Trace FROM tblTraces" + where, c);
        EXPECT_EQ(rs.store().inFile(1), inFile);
        ASSERT_EQ(static_cast<size_t>(rs.recordCount()), rows.size());
        size_t differ = 0;
        for (size_t r = 0; r < rows.size(); ++r) {
            rs.setAbsolutePosition(static_cast<long>(r + 1));
            differ += rs.field("Trace") == rows[r].values[static_cast<size_t>(traceColumn)] ? 0u : 1u;
        }
        EXPECT_EQ(differ, 0u);
        EXPECT_FALSE(rs.store().failed());
    }
}

}  // namespace

namespace {

// A text that cannot be read fails the read of the rows, as it did when the rows held
// their texts: it is not found out later as an empty text.
TEST(RowsAtPlaces, ADamagedTextFailsTheRead) {
    TempCopy copy("newer-format.mdb");
    uint32_t longValuePage = 0;
    {
        auto db = jet::Database::open(copy.path());
        jet::TableReader reader(*db, db->table("tblTraces"));
        const auto trace = static_cast<size_t>(db->table("tblTraces")->columnIndex("Trace"));
        std::span<const uint8_t> field;
        // A Memo's field: its length with the flags in the top byte (0x80: the text is in the
        // row), then where its first long-value row is (row << 0, page << 8).
        while (longValuePage == 0 && reader.next()) {
            if (reader.rawBytes(trace, field) && field.size() >= 12 && (field[3] & 0x80) == 0) {
                longValuePage = (uint32_t{field[5]} | uint32_t{field[6]} << 8 |
                                 uint32_t{field[7]} << 16);
            }
        }
    }
    ASSERT_NE(longValuePage, 0u);
    {
        std::fstream f(copy.path(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(longValuePage) * 4096);
        const std::vector<char> zeros(4096, 0);
        f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    ado::Connection c;
    adotest::connect(c, copy.path());
    ado::Recordset rs;
    int32_t failure = 0;
    try {
        rs.open("SELECT TraceNumber, Trace FROM tblTraces", c);
    } catch (const jet::Error& e) {
        failure = e.number();
    }
    EXPECT_EQ(failure, jet::err::kCorrupt);
    EXPECT_FALSE(rs.isOpen());
}

}  // namespace
