// alloc_test.cpp — page allocation and usage maps under the writer: a table whose pages
// outgrow its inline map still lists every page (the map turns into a reference map),
// pages a change gives up are listed free wherever they lie (the global map turns into a
// reference map too) and used again before the file grows, free pages at the end of the
// file are cut off, and the file keeps its permissions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "jet/alloc.h"
#include "jet/check.h"
#include "jet/database.h"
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

// The whole-file check passes, and every page is either in use or listed free.
jet::CheckReport expectWhole(const std::string& path) {
    auto db = jet::Database::open(path);
    jet::CheckReport report = jet::checkDatabase(*db);
    EXPECT_TRUE(report.ok()) << report.faults.at(0);
    EXPECT_EQ(report.unreferencedPages, 0u) << report.summary();
    return report;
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

    // The end of a map (where an insert looks for room) read from its end alone: the same
    // pages as the tail of the whole list, for the reference map and for an inline one.
    jet::Transaction txn(path);
    for (const char* table : {"T", "MSysObjects"}) {
        jet::UsageMap usage(txn, txn.database().table(table)->usageMap());
        std::vector<uint32_t> listed = usage.pages();
        ASSERT_FALSE(listed.empty());
        for (size_t count : {size_t{1}, size_t{16}, listed.size(), listed.size() + 5}) {
            std::vector<uint32_t> tail(listed.rbegin(), listed.rend());
            tail.resize(std::min(count, listed.size()));
            EXPECT_EQ(usage.lastListed(count), tail) << table << ", last " << count;
        }
        // And the first page listed from a page on (where the allocator looks for a free one),
        // within a limit, against the whole list.
        const uint32_t top = listed.back() + 20;
        for (uint32_t from = 0; from < top; from += 7) {
            for (uint32_t limit : {from + 1, from + 9, from + 64, top}) {
                auto it = std::lower_bound(listed.begin(), listed.end(), from);
                uint32_t expected = it != listed.end() && *it < limit ? *it : 0;
                ASSERT_EQ(usage.firstFrom(from, limit), expected)
                    << table << " from " << from << " below " << limit;
            }
        }
    }
}

TEST(Alloc, PagesGivenUpAnywhereAreReusedAndAtTheEndCut) {
    jettest::ScratchDir dir;
    std::string path = scratchCopy(dir, "access/empty2000.mdb");
    // About fifteen rows a page: T spreads over some 1,300 pages, most past the 512 the
    // global map covers inline; After's pages follow T's at the end of the file.
    auto rows = [](size_t n, size_t padLength) {
        std::vector<std::vector<Value>> out;
        for (size_t i = 0; i < n; ++i) {
            out.push_back({static_cast<int32_t>(i), std::string(padLength, 'p')});
        }
        return out;
    };
    auto change = [&](const std::function<void(jet::Writer&)>& body) {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        body(w);
        txn.commit();
        return expectWhole(path);
    };
    auto dropPad = [](std::vector<Value>& row) {
        row[1] = Value{};
        return true;
    };
    const std::vector<jet::ColumnSpec> columns = {{"N", jet::ColumnType::Long},
                                                  {"Pad", jet::ColumnType::Text, 255}};
    auto filled = change([&](jet::Writer& w) {
        w.createTable("T", columns);
        w.insertRows("T", rows(20000, 250));
        w.createTable("After", columns);
        w.insertRows("After", rows(2000, 250));
    });
    ASSERT_GT(filled.pages, 1400u);

    // T's rows shrink: the pages it gives up lie inside the file, and are listed free.
    auto shrunk = change([&](jet::Writer& w) { w.updateRows("T", dropPad); });
    EXPECT_EQ(shrunk.pages, filled.pages);
    EXPECT_GT(shrunk.freePages, 1000u);
    EXPECT_EQ(mdbJsonRows(path, "T"), 20000u);

    // After's rows shrink: its pages are the file's last, and the file is cut after
    // what it still uses.
    auto cut = change([&](jet::Writer& w) { w.updateRows("After", dropPad); });
    EXPECT_LT(cut.pages + 100, shrunk.pages);
    EXPECT_EQ(cut.freePages, shrunk.freePages);

    // New rows go to the free pages before the file grows.
    auto refilled = change([&](jet::Writer& w) { w.insertRows("T", rows(10000, 250)); });
    EXPECT_EQ(refilled.pages, cut.pages);
    EXPECT_LT(refilled.freePages + 500, cut.freePages);
    auto db = jet::Database::open(path);
    EXPECT_EQ(jettest::readAll(*db, "T").size(), 30000u);
    EXPECT_EQ(jettest::readAll(*db, "After").size(), 2000u);
    EXPECT_EQ(mdbJsonRows(path, "T"), 30000u);
    EXPECT_EQ(mdbJsonRows(path, "After"), 2000u);
}

// Access stores the global map of this file by reference, with a stray page number in
// the entry for its first pages: the writer takes such an entry as "no map page" and
// keeps the map whole.
TEST(Alloc, GlobalMapStoredByReferenceWithStrayEntries) {
    jettest::ScratchDir dir;
    std::string path = scratchCopy(dir, "access/testRefGlobalV2000.mdb");
    size_t before = jettest::readAll(*jet::Database::open(path), "Table1").size();
    {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        auto def = txn.database().table("Table1");
        std::vector<std::vector<Value>> rows;
        for (int i = 0; i < 3000; ++i) {
            std::vector<Value> row(def->columns().size());
            row[0] = "key " + std::to_string(i);
            row[1] = std::string(90, 'b');
            rows.push_back(std::move(row));
        }
        w.insertRows("Table1", rows);
        w.updateRows("Table1", [](std::vector<Value>& row) {
            row[1] = Value{};
            return true;
        });
        txn.commit();
    }
    auto db = jet::Database::open(path);
    jet::CheckReport report = jet::checkDatabase(*db);
    EXPECT_TRUE(report.ok()) << report.faults.at(0);
    EXPECT_GT(report.freePages, 0u);
    EXPECT_EQ(jettest::readAll(*db, "Table1").size(), before + 3000);
    EXPECT_EQ(mdbJsonRows(path, "Table1"), before + 3000);
}

}  // namespace
