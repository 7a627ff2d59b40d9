// alloc_test.cpp — page allocation and usage maps under the writer: a table whose pages
// outgrow its inline map still lists every page (the map turns into a reference map),
// pages a change gives up are listed free and used again before the file grows, and the
// file keeps its permissions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "jet/bytes.h"
#include "jet/datapage.h"
#include "jet/txn.h"
#include "jet/writer.h"
#include "jet_test_util.h"

namespace {

using jet::Value;

std::string scratchCopy(const jettest::ScratchDir& dir, const std::string& fixture) {
    std::string to = dir.file("t.mdb");
    std::filesystem::copy_file(jettest::fixture(fixture), to);
    ::chmod(to.c_str(), 0640);
    return to;
}

size_t mdbJsonRows(const std::string& path, const std::string& table) {
    std::string cmd = "mdb-json '" + path + "' '" + table + "' | wc -l";
    FILE* p = ::popen(cmd.c_str(), "r");
    size_t n = 0;
    if (p != nullptr) {
        if (std::fscanf(p, "%zu", &n) != 1) {
            n = 0;
        }
        ::pclose(p);
    }
    return n;
}

// Free pages the global usage map lists inside the file.
size_t freePages(const jet::Database& db) {
    auto page = db.page(1);
    jet::Where where{&db.path(), 1};
    auto row = jet::rowSlot(page, 0, where).bytes;
    if (row[0] != 0) {
        return 0;
    }
    uint32_t start = jet::rd32(row.data() + 1);
    size_t n = 0;
    for (uint32_t bit = 0; bit < (row.size() - 5) * 8; ++bit) {
        uint32_t p = start + bit;
        if (p >= 3 && p < db.pageCount() && ((row[5 + bit / 8] >> (bit % 8)) & 1)) {
            ++n;
        }
    }
    return n;
}

TEST(Alloc, TablePagesBeyondTheInlineWindowAreAllListed) {
    jettest::ScratchDir dir;
    std::string path = scratchCopy(dir, "access/empty2000.mdb");
    const size_t rows = 1500;
    {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        w.createTable("T", {{"N", jet::ColumnType::Long},
                            {"Body", jet::ColumnType::Memo},
                            {"Pad", jet::ColumnType::Text, 255}});
        // Each row takes about a third of a data page, and its Memo (uncompressed, being
        // long) a chain of two long-value pages: the table's pages spread over far more
        // than the 512 an inline map covers.
        std::vector<std::vector<Value>> batch;
        for (size_t i = 0; i < rows; ++i) {
            batch.push_back({static_cast<int32_t>(i), std::string(4000 + i, 'b'),
                             std::string(250, static_cast<char>('a' + i % 26))});
        }
        w.insertRows("T", batch);
        txn.commit();
    }
    auto db = jet::Database::open(path);
    ASSERT_GT(db->pageCount(), 2000u);
    auto all = jettest::readAll(*db, "T");
    ASSERT_EQ(all.size(), rows);
    for (size_t i = 0; i < rows; ++i) {
        ASSERT_EQ(all[i][0], Value(static_cast<int32_t>(i)));
        ASSERT_EQ(jettest::text(all[i][1]).size(), 4000 + i);
    }
    // The map has become a reference map.
    auto def = db->table("T");
    jet::RowPointer map = jet::RowPointer::decode(def->usageMap());
    jet::Where where{&db->path(), map.page};
    EXPECT_EQ(jet::rowSlot(db->page(map.page), map.row, where).bytes[0], 1);
    EXPECT_EQ(mdbJsonRows(path, "T"), rows);
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(Alloc, PagesGivenUpAreReusedBeforeTheFileGrows) {
    jettest::ScratchDir dir;
    std::string path = scratchCopy(dir, "traces/older-format.mdb");
    auto rowsWith = [](const jet::TableDef& def, size_t n, size_t textLength) {
        std::vector<std::vector<Value>> rows(n, std::vector<Value>(def.columns().size()));
        for (auto& r : rows) {
            r[static_cast<size_t>(def.columnIndex("Source"))] = std::string(textLength, 's');
            r[static_cast<size_t>(def.columnIndex("Component"))] = std::string(textLength, 'c');
        }
        return rows;
    };
    {
        // The table grows by some hundred pages, then its rows shrink: the rewrite gives
        // most of those pages up.
        jet::Transaction txn(path);
        jet::Writer w(txn);
        auto def = txn.database().table("tblTraces");
        w.insertRows("tblTraces", rowsWith(*def, 3000, 50));
        w.updateRows("tblTraces", [&](std::vector<Value>& row) {
            row[static_cast<size_t>(def->columnIndex("Source"))] = Value{};
            row[static_cast<size_t>(def->columnIndex("Component"))] = Value{};
            return true;
        });
        txn.commit();
    }
    auto shrunk = jet::Database::open(path);
    size_t freed = freePages(*shrunk);
    ASSERT_GT(freed, 100u);
    uint32_t before = shrunk->pageCount();
    shrunk.reset();
    {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        auto def = txn.database().table("tblTraces");
        w.insertRows("tblTraces", rowsWith(*def, 1000, 40));
        txn.commit();
    }
    auto db = jet::Database::open(path);
    EXPECT_EQ(db->pageCount(), before);
    EXPECT_LT(freePages(*db), freed);
    EXPECT_EQ(jettest::readAll(*db, "tblTraces").size(), 4250u);
    EXPECT_EQ(mdbJsonRows(path, "tblTraces"), 4250u);
}

}  // namespace
