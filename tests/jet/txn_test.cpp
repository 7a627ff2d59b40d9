// txn_test.cpp — the unit of work against other programs of ours on the same file:
// concurrent writers lose no committed change, a reader that opens the file tidies what a
// killed writer left beside it, and the small-change path (in place under the journal)
// leaves the old or the new state whatever write or sync it is killed at, and shows
// readers no half change.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>
#include <map>
#include <thread>

#include "jet/check.h"
#include "jet/error.h"
#include "jet/journal.h"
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
// work from the replaced contents, and writers that meet wait their turn: six writers of 40
// increments each are none of them refused, and all 240 are in the final count.
TEST(TxnConcurrency, ConcurrentWritersWaitTheirTurnAndLoseNoChange) {
    jettest::ScratchDir dir;
    std::string path = scratchCopy(dir, "traces/newer-format.mdb", "t.mdb");
    const int32_t row = 100000;
    int before = traceLevel(path, row);
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 6; ++t) {
        writers.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                try {
                    increment(path, row);
                } catch (const jet::Error& e) {
                    ADD_FAILURE() << e.what();
                    ++failures;
                }
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(traceLevel(path, row), before + 240);
}

// A change that finds another holding the file's lock (here a second process, which the test
// lets go of once the change is seen waiting) waits for it; with no wait it fails at once,
// and past its wait it fails, saying why.
TEST(TxnConcurrency, AChangeWaitsForTheLockAndFailsOnlyPastItsWait) {
    jettest::ScratchDir dir;
    std::string path = scratchCopy(dir, "traces/newer-format.mdb", "t.mdb");
    const int32_t row = 100000;
    int before = traceLevel(path, row);
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t holder = ::fork();
    if (holder == 0) {
        int fd = ::open(path.c_str(), O_RDWR);
        char c = ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    auto refusal = [&](int waitMs) {
        try {
            jet::Transaction txn(path, {.lockWaitMs = waitMs});
        } catch (const jet::Error& e) {
            EXPECT_EQ(e.number(), jet::err::kIo);
            return std::string(e.what());
        }
        return std::string("<not refused>");
    };
    EXPECT_NE(refusal(0).find("another change of the database is under way"), std::string::npos);
    EXPECT_NE(refusal(30).find("did not end within 30 ms"), std::string::npos) << refusal(30);
    std::mutex m;
    std::condition_variable cv;
    bool waiting = false;
    std::string failure;
    std::thread writer([&] {
        try {
            jet::Transaction txn(path, {.lockWaitMs = 600000, .beforeWait = [&] {
                                            std::lock_guard<std::mutex> lock(m);
                                            waiting = true;
                                            cv.notify_all();
                                        }});
            jet::Writer w(txn);
            auto def = txn.database().table("tblTraces");
            auto number = static_cast<size_t>(def->columnIndex("TraceNumber"));
            auto level = static_cast<size_t>(def->columnIndex("TraceLevel"));
            w.updateRows("tblTraces", {{number, level}, {level}}, [&](std::vector<Value>& r) {
                if (r[number] != Value(row)) {
                    return false;
                }
                r[level] = static_cast<int16_t>(std::get<int16_t>(r[level]) + 1);
                return true;
            });
            txn.commit();
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return waiting; });
    }
    ASSERT_EQ(::write(release[1], "x", 1), 1);
    writer.join();
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(traceLevel(path, row), before + 1);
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

// A small change as the viewer will make them: the bookmark and the note of one row (its
// Highlight and a 100-character Notes), and one row added. Exits the process with 3 when
// the change did not take the small-change path.
void markRow(const std::string& path, jet::TransactionOptions options, const std::string& note) {
    jet::Transaction txn(path, options);
    jet::Writer w(txn);
    auto def = txn.database().table("tblTraces");
    auto number = static_cast<size_t>(def->columnIndex("TraceNumber"));
    auto highlight = static_cast<size_t>(def->columnIndex("Highlight"));
    auto notes = static_cast<size_t>(def->columnIndex("Notes"));
    w.updateRows("tblTraces", {{number}, {highlight, notes}}, [&](std::vector<Value>& row) {
        if (row[number] != Value(int32_t{100000})) {
            return false;
        }
        row[highlight] = true;
        row[notes] = note;
        return true;
    });
    std::vector<Value> added(def->columns().size());
    added[number] = int32_t{7777777};
    added[notes] = note;
    added[highlight] = false;
    added[static_cast<size_t>(def->columnIndex("NotePresent"))] = true;
    w.insertRows("tblTraces", {added});
    txn.commit();
    if (!txn.committedInPlace()) {
        ::_exit(3);
    }
}

std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    char buf[65536];
    for (size_t n = 0; p != nullptr && (n = fread(buf, 1, sizeof buf, p)) > 0;) {
        out.append(buf, n);
    }
    if (p == nullptr || ::pclose(p) != 0) {
        out += "<failed>";
    }
    return out;
}

// What a program that knows nothing of the journal reads of tblTraces: mdbtools' mdb-export
// and the npm package mdb-reader.
struct PeerView {
    std::string mdbExport;
    std::string mdbReader;
};

PeerView peerView(const std::string& path) {
    std::string script =
        (std::filesystem::path(__FILE__).parent_path().parent_path() / "node" / "mdbreader-dump.mjs")
            .string();
    return {jettest::run("mdb-export '" + path + "' tblTraces 2>&1"),
            jettest::run("node '" + script + "' '" + path + "' tblTraces 2>&1")};
}

// How a reader's text at a kill point stands beside its texts of the file before and after.
std::string standing(const std::string& now, const std::string& oldText,
                     const std::string& newText) {
    if (now.find("<exit") != std::string::npos) {
        return "FAILS";
    }
    return now == oldText ? "old" : now == newText ? "new" : "MIXED";
}

const char* kindName(jet::WriteStep::Kind kind) {
    using K = jet::WriteStep::Kind;
    switch (kind) {
        case K::CopyPage: return "copy page";
        case K::CopySync: return "copy sync";
        case K::Rename: return "rename";
        case K::JournalRecord: return "journal record";
        case K::JournalHeader: return "journal header";
        case K::JournalSync: return "journal sync";
        case K::FolderSync: return "folder sync";
        case K::PageInPlace: return "page in place";
        case K::Cut: return "cut";
        case K::FileSync: return "file sync";
        case K::JournalRemove: return "journal removed";
    }
    return "?";
}

// Killed at every write and sync, the file is the old or the new state once our next open
// has run. Before that open, programs that know nothing of the journal see what the writes
// so far left: their view at each kill point is recorded (the test's output, and the
// property peer_views), and must never be a failure to read the file or a row set that is
// neither the old nor the new one outside the windows the commit names (txn.cpp,
// inPlaceRank).
TEST(TxnSmallChange, KilledAtEveryWriteAndSyncLeavesOldOrNewState) {
    jettest::ScratchDir dir;
    std::string original = jettest::fixture("traces/newer-format.mdb");
    auto oldBytes = jettest::readBytes(original);
    std::string done = scratchCopy(dir, "traces/newer-format.mdb", "done.mdb");
    struct stat before {};
    ::stat(done.c_str(), &before);
    std::string note(100, 'n');
    std::vector<jet::WriteStep> steps;
    markRow(done, {.atWrite = [&](const jet::WriteStep& step) { steps.push_back(step); }}, note);
    struct stat after {};
    ::stat(done.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, changed in place
    auto newBytes = jettest::readBytes(done);
    ASSERT_NE(newBytes, oldBytes);
    const PeerView oldView = peerView(original);
    const PeerView newView = peerView(done);
    ASSERT_EQ(oldView.mdbExport.find("<exit"), std::string::npos) << oldView.mdbExport;
    ASSERT_EQ(newView.mdbReader.find("<exit"), std::string::npos) << newView.mdbReader;
    ASSERT_NE(oldView.mdbExport, newView.mdbExport);
    size_t kills = 0;
    bool sawOld = false;
    bool sawNew = false;
    std::string table = "kill at write N: mdb-export, mdb-reader, our check of the bytes as they are\n";
    size_t peerFailures = 0;
    for (uint64_t n = 1; n < 1000; ++n) {
        std::string path = scratchCopy(dir, "traces/newer-format.mdb", "k.mdb");
        pid_t pid = ::fork();
        if (pid == 0) {
            try {
                markRow(path, {.killAtWrite = n}, note);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << n;
        if (killed) {
            // The peers read a copy: our own open below would undo the change first.
            std::string peer = dir.file("peer.mdb");
            std::filesystem::copy_file(path, peer, std::filesystem::copy_options::overwrite_existing);
            PeerView view = peerView(peer);
            std::string e = standing(view.mdbExport, oldView.mdbExport, newView.mdbExport);
            std::string r = standing(view.mdbReader, oldView.mdbReader, newView.mdbReader);
            // Our whole-file check of the bytes as they are (no journal applied): what a
            // checker of indexes and counts sees.
            jet::CheckReport seen =
                jet::checkDatabase(*jet::Database::fromBytes(jettest::readBytes(peer), "peer"), 1);
            const jet::WriteStep& step = steps.at(n - 1);
            auto pageType = [&](const jet::WriteStep& s) {
                return newBytes[static_cast<size_t>(s.page) * 4096];
            };
            table += std::to_string(n) + " (before " + kindName(step.kind) +
                     (step.kind == jet::WriteStep::Kind::PageInPlace
                          ? " " + std::to_string(step.page) + ", type " +
                                std::to_string(pageType(step))
                          : std::string()) +
                     "): " + e + ", " + r + ", check " + (seen.ok() ? "ok" : "FAULT") + "\n";
            peerFailures += (e == "FAILS" ? 1u : 0u) + (r == "FAILS" ? 1u : 0u);
            // The one window a scanning reader can see: between two data pages of the change.
            auto dataPage = [&](const jet::WriteStep& s) {
                return s.kind == jet::WriteStep::Kind::PageInPlace && pageType(s) == 0x01;
            };
            bool between = std::any_of(steps.begin(), steps.begin() + static_cast<long>(n - 1), dataPage) &&
                           std::any_of(steps.begin() + static_cast<long>(n - 1), steps.end(), dataPage);
            if (!between) {
                EXPECT_TRUE(e != "MIXED" && r != "MIXED") << "kill at write " << n;
            }
        }
        {
            // The next open of ours undoes a half change before anything reads the file.
            auto db = jet::Database::open(path);
            EXPECT_FALSE(std::filesystem::exists(jet::journalPath(path))) << n;
            auto now = jettest::readBytes(path);
            ASSERT_TRUE(now == oldBytes || now == newBytes) << "kill at write " << n;
            sawOld = sawOld || now == oldBytes;
            sawNew = sawNew || now == newBytes;
            jet::CheckReport report = jet::checkDatabase(*db, 5);
            EXPECT_TRUE(report.ok()) << n << ": " << report.summary();
            size_t rows = jettest::readAll(*db, "tblTraces").size();
            // mdbtools reads the same rows (one line of JSON each).
            std::string lines = run("mdb-json '" + path + "' tblTraces | wc -l");
            EXPECT_EQ(std::stoul(lines), rows) << n << ": " << lines;
        }
        std::filesystem::remove(path);
        if (!killed) {
            break;
        }
        ++kills;
    }
    std::cout << table;
    ::testing::Test::RecordProperty("peer_views", table);
    EXPECT_EQ(peerFailures, 0u) << table;
    EXPECT_GT(kills, 8u);
    EXPECT_TRUE(sawOld && sawNew);
}

// A one-row change commits in place and writes the pages it changes, no others: every page
// it writes differs afterwards, and there are only as many as the change needs: its row's
// page; for a change of the row count or of an index key, the definition and the index's
// leaves; for a deleted row, its long value's page and the map of pages with free space; for
// a row that outgrew its page, the page it moves to (one the table has, not a new one).
TEST(TxnSmallChange, AOneRowChangeWritesOnlyThePagesItChanges) {
    struct Case {
        const char* what;
        std::function<size_t(jet::Writer&, const jet::TableDef&, int32_t row)> change;
        size_t atMost;
    };
    auto setWhere = [](const char* column, Value value) {
        return [column, value](jet::Writer& w, const jet::TableDef& def, int32_t row) {
            auto number = static_cast<size_t>(def.columnIndex("TraceNumber"));
            auto target = static_cast<size_t>(def.columnIndex(column));
            return w.updateRows("tblTraces", {{number}, {target}}, [&](std::vector<Value>& r) {
                if (r[number] != Value(row)) {
                    return false;
                }
                r[target] = value;
                return true;
            });
        };
    };
    const std::vector<Case> cases = {
        {"UPDATE of an unindexed Boolean", setWhere("Highlight", Value(true)), 1},
        {"UPDATE of an unindexed text", setWhere("Notes", Value(std::string(100, 'n'))), 3},
        {"UPDATE of the indexed column", setWhere("jolIndex", Value(std::string("Zz_new_key"))), 4},
        {"DELETE",
         [](jet::Writer& w, const jet::TableDef& def, int32_t row) {
             auto number = static_cast<size_t>(def.columnIndex("TraceNumber"));
             return w.deleteRows("tblTraces", {number}, [&](const std::vector<Value>& r) {
                 return r[number] == Value(row);
             });
         },
         5},
        {"INSERT",
         [](jet::Writer& w, const jet::TableDef& def, int32_t) {
             std::vector<Value> added(def.columns().size());
             added[static_cast<size_t>(def.columnIndex("TraceNumber"))] = int32_t{7777777};
             added[static_cast<size_t>(def.columnIndex("jolIndex"))] = std::string("Aa_key");
             w.insertRows("tblTraces", {added});
             return size_t{1};
         },
         4},
    };
    jettest::ScratchDir dir;
    int32_t row = 0;
    {
        auto db = jet::Database::open(jettest::fixture("traces/newer-format.mdb"));
        auto rows = jettest::readAll(*db, "tblTraces");
        auto number = static_cast<size_t>(db->table("tblTraces")->columnIndex("TraceNumber"));
        row = std::get<int32_t>(rows[rows.size() / 2][number]);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = scratchCopy(dir, "traces/newer-format.mdb", "w.mdb");
        auto before = jettest::readBytes(path);
        size_t written = 0;
        {
            jet::Transaction txn(path);
            jet::Writer w(txn);
            auto def = txn.database().table("tblTraces");
            EXPECT_EQ(c.change(w, *def, row), 1u);
            written = txn.pendingPages();
            txn.commit();
            EXPECT_TRUE(txn.committedInPlace());
        }
        auto after = jettest::readBytes(path);
        size_t differ = 0;
        for (size_t at = 0; at < std::max(before.size(), after.size()); at += 4096) {
            bool both = at < before.size() && at < after.size();
            if (!both || std::memcmp(before.data() + at, after.data() + at, 4096) != 0) {
                ++differ;
            }
        }
        EXPECT_EQ(written, differ);
        EXPECT_EQ(after.size(), before.size());  // the table's pages had room
        EXPECT_GE(written, 1u);
        EXPECT_LE(written, c.atMost);
        jet::CheckReport report = jet::checkDatabase(*jet::Database::open(path), 5);
        EXPECT_TRUE(report.ok()) << report.summary();
        std::filesystem::remove(path);
    }
}

// Readers of ours that open the file while small changes commit see each change whole:
// the two rows a change sets together always agree.
TEST(TxnSmallChange, ReadersNeverSeeAHalfChange) {
    jettest::ScratchDir dir;
    std::string path = scratchCopy(dir, "traces/newer-format.mdb", "t.mdb");
    int32_t first = 0;
    int32_t last = 0;
    {
        auto db = jet::Database::open(path);
        auto rows = jettest::readAll(*db, "tblTraces");
        auto number = static_cast<size_t>(db->table("tblTraces")->columnIndex("TraceNumber"));
        first = std::get<int32_t>(rows.front()[number]);
        last = std::get<int32_t>(rows.back()[number]);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                auto db = jet::Database::open(path);
                auto def = db->table("tblTraces");
                auto number = static_cast<size_t>(def->columnIndex("TraceNumber"));
                auto notes = static_cast<size_t>(def->columnIndex("Notes"));
                std::map<int32_t, Value> seen;
                for (const auto& row : jettest::readAll(*db, "tblTraces")) {
                    seen[std::get<int32_t>(row[number])] = row[notes];
                }
                if (seen[first] != seen[last]) {
                    ++torn;
                }
                ++reads;
                db.reset();
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
    }
    int inPlace = 0;
    for (int i = 0; i < 40; ++i) {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        auto def = txn.database().table("tblTraces");
        auto number = static_cast<size_t>(def->columnIndex("TraceNumber"));
        auto notes = static_cast<size_t>(def->columnIndex("Notes"));
        w.updateRows("tblTraces", {{number}, {notes}}, [&](std::vector<Value>& row) {
            if (row[number] != Value(first) && row[number] != Value(last)) {
                return false;
            }
            row[notes] = "change " + std::to_string(i);
            return true;
        });
        txn.commit();
        if (txn.committedInPlace()) {
            ++inPlace;
        }
    }
    stop = true;
    for (auto& r : readers) {
        r.join();
    }
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(reads.load(), 10);
    EXPECT_GT(inPlace, 0);  // the readers let the small path through between their reads
}

}  // namespace
