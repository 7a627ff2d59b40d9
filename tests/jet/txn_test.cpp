// txn_test.cpp — the unit of work against other programs of ours on the same file:
// concurrent writers lose no committed change, and a reader that opens the file tidies
// what a killed writer left beside it.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "jet/error.h"
#include "jet/txn.h"
#include "jet/writer.h"
#include "jet_test_util.h"

namespace {

using jet::Value;

std::string scratchCopy(const jettest::ScratchDir& dir, const std::string& fixture,
                        const std::string& name) {
    std::string to = dir.file(name);
    std::filesystem::copy_file(jettest::fixture(fixture), to);
    std::filesystem::permissions(
        to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return to;
}

// TraceLevel of the row with TRACE_NUMBER, as the file has it now.
int traceLevel(const std::string& path, int32_t traceNumber) {
    auto db = jet::Database::open(path);
    auto def = db->table("tblTraces");
    auto number = static_cast<size_t>(def->columnIndex("TraceNumber"));
    auto level = static_cast<size_t>(def->columnIndex("TraceLevel"));
    jet::TableReader reader(*db, def);
    while (reader.next()) {
        if (reader.value(number) == Value(traceNumber)) {
            return std::get<int16_t>(reader.value(level));
        }
    }
    ADD_FAILURE() << "no row " << traceNumber;
    return -1;
}

// UPDATE tblTraces SET TraceLevel = TraceLevel + 1 WHERE TraceNumber = N, as one unit.
void increment(const std::string& path, int32_t traceNumber) {
    jet::Transaction txn(path);
    jet::Writer w(txn);
    auto def = txn.database().table("tblTraces");
    auto number = static_cast<size_t>(def->columnIndex("TraceNumber"));
    auto level = static_cast<size_t>(def->columnIndex("TraceLevel"));
    w.updateRows("tblTraces", {{number, level}, {level}}, [&](std::vector<Value>& row) {
        if (row[number] != Value(traceNumber)) {
            return false;
        }
        row[level] = static_cast<int16_t>(std::get<int16_t>(row[level]) + 1);
        return true;
    });
    txn.commit();
}

// Writers that opened the file just before another writer's commit replaced it must not
// work from the replaced contents: every reported success is in the final count.
TEST(TxnConcurrency, ConcurrentWritersLoseNoCommittedChange) {
    jettest::ScratchDir dir;
    std::string path = scratchCopy(dir, "traces/newer-format.mdb", "t.mdb");
    const int32_t row = 100000;
    int before = traceLevel(path, row);
    std::atomic<int> successes{0};
    std::atomic<int> failures{0};
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::vector<std::thread> writers;
    for (int t = 0; t < 6; ++t) {
        writers.emplace_back([&] {
            while (std::chrono::steady_clock::now() < until) {
                try {
                    increment(path, row);
                    ++successes;
                } catch (const jet::Error& e) {
                    // Only "another change is under way" is an expected refusal.
                    if (e.number() != jet::err::kIo ||
                        std::string(e.what()).find("under way") == std::string::npos) {
                        ++failures;
                    }
                }
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(successes.load(), 10);
    EXPECT_EQ(traceLevel(path, row), before + successes.load());
}

// A working copy whose writer was killed is removed by the next reader too; one that a
// live change holds stays.
TEST(TxnLeftovers, ReaderRemovesAWorkingCopyWhoseOwnerIsGone) {
    jettest::ScratchDir dir;
    std::string path = scratchCopy(dir, "traces/newer-format.mdb", "t.mdb");
    std::string leftover = dir.file(".t.mdb.write-AbC123");
    std::filesystem::copy_file(path, leftover);
    jet::Transaction live(path, {.workingCopy = true});
    jet::Database::open(path);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    size_t copies = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.file(""))) {
        if (e.path().filename().string().find(".write-") != std::string::npos) {
            ++copies;
        }
    }
    EXPECT_EQ(copies, 1u);  // the live change's own
    live.rollback();
}

}  // namespace
