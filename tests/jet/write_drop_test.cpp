// write_drop_test.cpp — indexes and columns taken out of tables: a table without a column
// is laid out, row by row, as the same table made without it; the foreign-key entries of
// related tables still name each other after the indexes are renumbered; an index's pages
// are freed and used again; a dropped column's long values are freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "jet/check.h"
#include "jet/error.h"
#include "jet/tablereader.h"
#include "jet/txn.h"
#include "jet/usagemap.h"
#include "jet/writer.h"
#include "jet_test_util.h"

namespace {

using jet::ColumnType;
using jet::Value;

std::string emptyCopy(const jettest::ScratchDir& dir, const std::string& name,
                      const std::string& fixture = "access/empty2000.mdb") {
    std::string to = dir.file(name);
    std::filesystem::copy_file(jettest::fixture(fixture), to,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(
        to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return to;
}

// A column of every kind of storage: fixed-length, variable-length, in the null mask,
// long values (in the row, on a shared page, chained over pages).
const std::vector<jet::ColumnSpec> kColumns = {
    {"Id", ColumnType::Long, 0, false, true},
    {"Name", ColumnType::Text, 40},
    {"Value", ColumnType::Double},
    {"Flag", ColumnType::Boolean},
    {"Body", ColumnType::Memo},
    {"Small", ColumnType::Byte},
    {"Raw", ColumnType::Binary, 16},
    {"When", ColumnType::DateTime},
    {"Blob", ColumnType::OLE},
};

std::vector<Value> rowOf(int i) {
    return {Value{},
            i % 5 == 0 ? Value{} : Value{"name " + std::to_string(i)},
            i % 3 == 0 ? Value{} : Value{i * 1.5},
            i % 2 == 0,
            i % 7 == 0 ? Value{} : Value{std::string(static_cast<size_t>(i * 37 % 9000), 'm')},
            static_cast<uint8_t>(i),
            jet::Bytes{static_cast<uint8_t>(i), 0, 0xFF},
            jet::DateTime{40000.25 + i},
            jet::Bytes(static_cast<size_t>(i * 53 % 7000), static_cast<uint8_t>(i))};
}

constexpr int kRows = 400;

// The table T of kColumns without the column at SKIP (none: all), with kRows rows.
void makeTable(const std::string& path, size_t skip = SIZE_MAX) {
    std::vector<jet::ColumnSpec> columns;
    std::vector<std::vector<Value>> rows;
    for (size_t c = 0; c < kColumns.size(); ++c) {
        if (c != skip) {
            columns.push_back(kColumns[c]);
        }
    }
    for (int i = 0; i < kRows; ++i) {
        std::vector<Value> all = rowOf(i);
        if (skip < all.size()) {
            all.erase(all.begin() + static_cast<std::ptrdiff_t>(skip));
        }
        rows.push_back(std::move(all));
    }
    jet::Transaction txn(path);
    jet::Writer w(txn);
    w.createTable("T", columns);
    w.insertRows("T", rows);
    txn.commit();
}

TEST(DropColumn, TheTableIsLaidOutAsIfMadeWithoutIt) {
    jettest::ScratchDir dir;
    const std::string full = emptyCopy(dir, "full.mdb");
    makeTable(full);
    for (size_t skip = 0; skip < kColumns.size(); ++skip) {
        SCOPED_TRACE("without " + kColumns[skip].name);
        const std::string dropped = dir.file("dropped.mdb");
        std::filesystem::copy_file(full, dropped,
                                   std::filesystem::copy_options::overwrite_existing);
        {
            jet::Transaction txn(dropped);
            jet::Writer(txn).dropColumn("T", kColumns[skip].name);
            txn.commit();
            EXPECT_FALSE(txn.committedInPlace());  // rows and definition seen at once
        }
        const std::string reference = emptyCopy(dir, "reference.mdb");
        makeTable(reference, skip);

        auto got = jet::Database::open(dropped);
        auto want = jet::Database::open(reference);
        const auto g = got->table("T");
        const auto w = want->table("T");
        ASSERT_EQ(g->columns().size(), w->columns().size());
        for (size_t c = 0; c < g->columns().size(); ++c) {
            const jet::ColumnDef& a = g->columns()[c];
            const jet::ColumnDef& b = w->columns()[c];
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.number, b.number) << a.name;
            EXPECT_EQ(a.varIndex, b.varIndex) << a.name;
            EXPECT_EQ(a.fixedOffset, b.fixedOffset) << a.name;
            EXPECT_EQ(a.flags, b.flags) << a.name;
        }
        EXPECT_EQ(g->maxColumns(), w->maxColumns());
        EXPECT_EQ(g->variableColumnSlots(), w->variableColumnSlots());
        EXPECT_EQ(g->rowCount(), static_cast<uint32_t>(kRows));
        // Row by row the same values in rows of the same size (a long value's field
        // names other pages).
        jet::TableReader a(*got, g);
        jet::TableReader b(*want, w);
        size_t rows = 0;
        while (a.next()) {
            ASSERT_TRUE(b.next());
            EXPECT_EQ(a.row().bytes().size(), b.row().bytes().size()) << "row " << rows;
            for (size_t c = 0; c < g->columns().size(); ++c) {
                EXPECT_EQ(a.value(c), b.value(c)) << "row " << rows << ", " << g->columns()[c].name;
            }
            ++rows;
        }
        EXPECT_FALSE(b.next());
        EXPECT_EQ(rows, static_cast<size_t>(kRows));
        // A dropped Memo or OLE column's data is freed: the long values left are the
        // reference's, and no page is left unused but not free.
        const jet::CheckReport gr = jet::checkDatabase(*got, 5);
        const jet::CheckReport wr = jet::checkDatabase(*want, 5);
        EXPECT_TRUE(gr.ok()) << gr.summary() << (gr.faults.empty() ? "" : gr.faults[0]);
        EXPECT_EQ(gr.longValues, wr.longValues);
        EXPECT_EQ(gr.unreferencedPages, 0u);
        if (kColumns[skip].type == ColumnType::Memo || kColumns[skip].type == ColumnType::OLE) {
            EXPECT_GT(gr.freePages, 50u);
        }
    }
}

// Every foreign-key entry names, by table and number, an entry of the related table that
// names it back; logical numbers run from 0; every entry's real index exists.
void expectRelationshipsLinked(const jet::Database& db) {
    std::map<uint32_t, std::shared_ptr<const jet::TableDef>> byPage;
    for (const auto& name : db.tableNames(false)) {
        auto t = db.table(name);
        byPage[t->definitionPage()] = t;
    }
    size_t links = 0;
    for (const auto& [page, t] : byPage) {
        std::set<uint32_t> numbers;
        for (const auto& idx : t->indexes()) {
            numbers.insert(idx.number);
            EXPECT_LT(idx.realIndex, t->realIndexes().size()) << t->name() << "." << idx.name;
            if (idx.kind != jet::IndexDef::kForeignKey) {
                continue;
            }
            ASSERT_EQ(byPage.count(idx.relatedTablePage), 1u) << t->name() << "." << idx.name;
            const auto& other = byPage[idx.relatedTablePage];
            const auto it = std::find_if(
                other->indexes().begin(), other->indexes().end(),
                [&](const jet::IndexDef& o) { return o.number == idx.relatedIndex; });
            ASSERT_NE(it, other->indexes().end()) << t->name() << "." << idx.name;
            EXPECT_EQ(it->kind, jet::IndexDef::kForeignKey) << it->name;
            EXPECT_EQ(it->relatedTablePage, page) << it->name;
            EXPECT_EQ(it->relatedIndex, idx.number) << t->name() << "." << idx.name;
            ++links;
        }
        EXPECT_EQ(numbers.size(), t->indexes().size()) << t->name();
        EXPECT_TRUE(numbers.empty() || *numbers.rbegin() + 1 == numbers.size()) << t->name();
    }
    EXPECT_GT(links, 0u);
}

TEST(DropIndex, TheForeignKeysOfRelatedTablesFollowTheRenumbering) {
    jettest::ScratchDir dir;
    const std::string path = emptyCopy(dir, "r.mdb", "access/indexTestV2003.mdb");
    expectRelationshipsLinked(*jet::Database::open(path));
    {
        // Table1's first index goes: its key and both foreign keys move down one, and
        // Table2 and Table3 name Table1's entries by those numbers.
        jet::Transaction txn(path);
        jet::Writer w(txn);
        w.dropIndex("Table1", "id");
        w.dropIndex("Table3", "id");
        txn.commit();
    }
    auto db = jet::Database::open(path);
    EXPECT_EQ(db->table("Table1")->indexes().size(), 3u);
    expectRelationshipsLinked(*db);
    const jet::CheckReport report = jet::checkDatabase(*db, 5);
    EXPECT_TRUE(report.ok()) << (report.faults.empty() ? "" : report.faults[0]);
}

TEST(DropIndex, ItsPagesAreFreedAndUsedAgain) {
    jettest::ScratchDir dir;
    const std::string path = emptyCopy(dir, "i.mdb");
    {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        w.createTable("T", {{"Id", ColumnType::Long}, {"Name", ColumnType::Text, 200}});
        std::vector<std::vector<Value>> rows;
        for (int i = 0; i < 3000; ++i) {
            rows.push_back({i, std::string(120, static_cast<char>('a' + i % 26)) +
                                   std::to_string(i)});
        }
        w.insertRows("T", rows);
        w.createIndex("T", {"ById", {{"Id", true}}, true, true});
        w.createIndex("T", {"ByName", {{"Name", true}}});
        txn.commit();
    }
    size_t indexPages = 0;
    uint32_t pagesBefore = 0;
    jet::CheckReport before;
    {
        auto db = jet::Database::open(path);
        pagesBefore = db->pageCount();
        before = jet::checkDatabase(*db, 5);
        ASSERT_TRUE(before.ok());
        const auto t = db->table("T");
        const auto& real = t->realIndexes()[t->indexes()[1].realIndex];
        jet::Transaction peek(path);
        indexPages = jet::UsageMap(peek, real.usageMap).pages().size();
        ASSERT_GT(indexPages, 20u);
    }
    {
        jet::Transaction txn(path);
        jet::Writer(txn).dropIndex("T", "byname");
        txn.commit();
    }
    {
        auto db = jet::Database::open(path);
        const auto t = db->table("T");
        ASSERT_EQ(t->indexes().size(), 1u);
        EXPECT_EQ(t->indexes()[0].name, "ById");
        EXPECT_EQ(t->indexes()[0].number, 0u);
        const jet::CheckReport after = jet::checkDatabase(*db, 5);
        EXPECT_TRUE(after.ok()) << (after.faults.empty() ? "" : after.faults[0]);
        EXPECT_EQ(after.unreferencedPages, before.unreferencedPages);
        // The pages at the file's end are cut off, the others listed free.
        EXPECT_EQ(after.freePages + (pagesBefore - db->pageCount()),
                  before.freePages + indexPages);
        EXPECT_EQ(after.indexEntries, before.indexEntries - 3000);
    }
    {
        // The same index made again fits the pages given back.
        jet::Transaction txn(path);
        jet::Writer(txn).createIndex("T", {"ByName", {{"Name", true}}});
        txn.commit();
    }
    auto db = jet::Database::open(path);
    EXPECT_LE(db->pageCount(), pagesBefore);
    EXPECT_TRUE(jet::checkDatabase(*db, 5).ok());
}

// Rows written before a column was added carry fewer columns than the table: rewritten
// without another column, they read the added one as null and keep every other value.
TEST(DropColumn, RowsThatCarryFewerColumnsKeepTheirValues) {
    jettest::ScratchDir dir;
    const std::string path = emptyCopy(dir, "a.mdb", "traces/newer-format.mdb");
    std::vector<std::vector<Value>> want;
    {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        w.addColumn("tblTraces", {"Extra", ColumnType::Long});
        const auto def = txn.database().table("tblTraces");
        const auto number = static_cast<size_t>(def->columnIndex("TraceNumber"));
        const auto extra = static_cast<size_t>(def->columnIndex("Extra"));
        // A few rows in place (these carry Extra), the others as they were.
        w.updateRows(
            "tblTraces",
            [&](std::vector<Value>& row) {
                if (std::get<int32_t>(row[number]) % 50 != 0) {
                    return false;
                }
                row[extra] = std::get<int32_t>(row[number]);
                return true;
            },
            jet::UpdateMode::InPlace);
        txn.commit();
        want = jettest::readAll(*jet::Database::open(path), "tblTraces");
        for (auto& row : want) {
            row.erase(row.begin());  // Date, the first column
        }
    }
    {
        jet::Transaction txn(path);
        jet::Writer(txn).dropColumn("tblTraces", "Date");
        txn.commit();
    }
    auto db = jet::Database::open(path);
    EXPECT_EQ(jettest::readAll(*db, "tblTraces"), want);
    EXPECT_TRUE(jet::checkDatabase(*db, 5).ok());
}

// A failed drop leaves the unit of work as it was, and the unit goes on.
TEST(DropColumn, ARefusedDropChangesNothing) {
    jettest::ScratchDir dir;
    const std::string path = emptyCopy(dir, "f.mdb", "traces/newer-format.mdb");
    const auto original = jettest::readBytes(path);
    struct Case {
        std::function<void(jet::Writer&)> drop;
        int32_t number;
    };
    const std::vector<Case> cases = {
        {[](jet::Writer& w) { w.dropColumn("tblTraces", "jolIndex"); }, jet::err::kEngineRefused},
        {[](jet::Writer& w) { w.dropColumn("tblTraces", "nope"); }, jet::err::kNoValueGiven},
        {[](jet::Writer& w) { w.dropColumn("nope", "Notes"); }, jet::err::kTableNotFound},
        {[](jet::Writer& w) { w.dropColumn("MSysObjects", "Name"); }, jet::err::kEngineRefused},
        {[](jet::Writer& w) { w.dropIndex("tblTraces", "nope"); }, jet::err::kEngineRefused},
        {[](jet::Writer& w) { w.dropIndex("MSysObjects", "Id"); }, jet::err::kEngineRefused},
    };
    jet::Transaction txn(path);
    jet::Writer w(txn);
    for (const auto& c : cases) {
        try {
            c.drop(w);
            ADD_FAILURE() << "not refused";
        } catch (const jet::Error& e) {
            EXPECT_EQ(e.number(), c.number) << e.what();
        }
    }
    w.dropColumn("tblTraces", "Notes");
    txn.commit();
    auto db = jet::Database::open(path);
    EXPECT_EQ(db->table("tblTraces")->columnIndex("Notes"), -1);
    EXPECT_EQ(jettest::readAll(*db, "tblTraces").size(), 400u);
    EXPECT_NE(jettest::readBytes(path), original);
}

}  // namespace
