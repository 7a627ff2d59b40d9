// txn_test.cpp — the unit of work against other programs of ours on the same file:
// concurrent writers lose no committed change, a reader that opens the file tidies what a
// killed writer left beside it, and the small-change path (in place under the journal)
// leaves the old or the new state whatever write or sync it is killed at, and shows
// readers no half change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "jet/check.h"
#include "jet/index_check.h"
#include "jet/error.h"
#include "jet/journal.h"
#include "jet/tablereader.h"
#include "jet/txn.h"
#include "jet/writer.h"
#include "jet_test_util.h"

namespace {

using jet::Value;
using jettest::killedRunning;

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
// Highlight and a 100-character Notes), and one row added. Returns whether it was written in
// place.
bool changeRow(const std::string& path, jet::TransactionOptions options, const std::string& note) {
    jet::Transaction txn(path, std::move(options));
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
    return txn.committedInPlace();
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
    const std::string script = std::string(VDV_NODE_DIR) + "/mdbreader-dump.mjs";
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
        case K::CopyPage:
            return "copy page";
        case K::CopySync:
            return "copy sync";
        case K::Rename:
            return "rename";
        case K::JournalRecord:
            return "journal record";
        case K::JournalHeader:
            return "journal header";
        case K::JournalSync:
            return "journal sync";
        case K::FolderSync:
            return "folder sync";
        case K::PageInPlace:
            return "page in place";
        case K::Cut:
            return "cut";
        case K::FileSync:
            return "file sync";
        case K::JournalRemove:
            return "journal removed";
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
    struct Case {
        const char* what;
        std::function<bool(const std::string&, jet::TransactionOptions)> change;
    };
    const std::string note(100, 'n');
    const std::vector<Case> cases = {
        {"a row's marks set and a row added",
         [&](const std::string& path, jet::TransactionOptions o) {
             return changeRow(path, std::move(o), note);
         }},
        {"rows added on pages the file grows by",
         [](const std::string& path, jet::TransactionOptions o) {
             jet::Transaction txn(path, std::move(o));
             jet::Writer w(txn);
             auto def = txn.database().table("tblTraces");
             std::vector<std::vector<Value>> rows(24, std::vector<Value>(def->columns().size()));
             for (size_t i = 0; i < rows.size(); ++i) {
                 rows[i][static_cast<size_t>(def->columnIndex("TraceNumber"))] =
                     static_cast<int32_t>(8000000 + i);
                 rows[i][static_cast<size_t>(def->columnIndex("Notes"))] = std::string(250, 'g');
                 rows[i][static_cast<size_t>(def->columnIndex("jolIndex"))] =
                     "Added_" + std::to_string(i);
             }
             w.insertRows("tblTraces", rows);
             const uint32_t pagesBefore = txn.pageCount();
             txn.commit();
             return txn.committedInPlace() && pagesBefore > 0;
         }},
        {"bookmarks of rows on several pages flipped where they lie",
         [](const std::string& path, jet::TransactionOptions o) {
             std::vector<uint32_t> slots;
             {
                 auto db = jet::Database::open(path);
                 jet::TableReader reader(*db, db->table("tblTraces"));
                 for (size_t r = 0; reader.next(); ++r) {
                     if (r % 5 == 0) {
                         slots.push_back(reader.pageNumber() << 8 | reader.rowNumber());
                     }
                 }
             }
             jet::Transaction txn(path, std::move(o));
             jet::Writer w(txn);
             auto def = txn.database().table("tblTraces");
             const auto highlight = static_cast<size_t>(def->columnIndex("Highlight"));
             w.setFlagsAt("tblTraces", slots, {highlight}, [](size_t, size_t) { return true; });
             const bool pages = txn.pendingPages() > 4;
             txn.commit();
             return txn.committedInPlace() && pages;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        jettest::ScratchDir dir;
        std::string original = jettest::fixture("traces/newer-format.mdb");
        auto oldBytes = jettest::readBytes(original);
        std::string done = scratchCopy(dir, "traces/newer-format.mdb", "done.mdb");
        struct stat before {};
        ::stat(done.c_str(), &before);
        std::vector<jet::WriteStep> steps;
        ASSERT_TRUE(
            c.change(done, {.atWrite = [&](const jet::WriteStep& step) { steps.push_back(step); }}))
            << "not the small-change path";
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
        std::string table = std::string(c.what) +
                            "; kill at write N: mdb-export, mdb-reader, our check of the bytes as "
                            "they are\n";
        size_t peerFailures = 0;
        for (uint64_t n = 1; n < 1000; ++n) {
            std::string path = scratchCopy(dir, "traces/newer-format.mdb", "k.mdb");
            bool killed = killedRunning([&] { return c.change(path, {.killAtWrite = n}); });
            if (killed) {
                // The peers read a copy: our own open below would undo the change first.
                std::string peer = dir.file("peer.mdb");
                std::filesystem::copy_file(path, peer,
                                           std::filesystem::copy_options::overwrite_existing);
                PeerView view = peerView(peer);
                std::string e = standing(view.mdbExport, oldView.mdbExport, newView.mdbExport);
                std::string r = standing(view.mdbReader, oldView.mdbReader, newView.mdbReader);
                // Our whole-file check of the bytes as they are (no journal applied): what a
                // checker of indexes and counts sees.
                jet::CheckReport seen = jet::checkDatabase(
                    *jet::Database::fromBytes(jettest::readBytes(peer), "peer"), 1);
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
                // The window a scanning reader can see (txn.cpp, inPlaceRank): from the first data
                // page that holds rows it already reaches to the last page that makes the rest
                // reachable (the definition). Before the first page written in place it reads the
                // old rows, after the last one the new.
                auto visible = [&](const jet::WriteStep& s) {
                    return s.kind == jet::WriteStep::Kind::PageInPlace &&
                           s.page < oldBytes.size() / 4096;
                };
                bool during =
                    std::any_of(steps.begin(), steps.begin() + static_cast<long>(n - 1), visible) &&
                    std::any_of(steps.begin() + static_cast<long>(n - 1), steps.end(), visible);
                if (!during) {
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
}

// A dropped index or column, killed at every write and sync (every tenth page written to
// the working copy): programs that know nothing of the journal read the table's schema
// (mdb-schema, with its indexes) and rows (mdb-export, mdb-reader) as before or as after,
// never a mixture, and an index the definition names is whole: DROP INDEX changes one
// definition page in place (the index pages it frees are zeroed after it), DROP COLUMN
// writes the rows anew with the definition and so commits through the working copy. Our
// next open finds the old file or the new one, whole.
TEST(TxnDrop, KilledAtEveryWriteAndSyncLeavesTheOldOrTheNewTable) {
    struct Case {
        const char* what;
        std::function<void(jet::Writer&)> drop;
        bool inPlace;
        const char* table = "tblTraces";
        size_t kills = 4;  // at least, over the writes and syncs not skipped
    };
    const std::vector<Case> cases = {
        {"DROP INDEX", [](jet::Writer& w) { w.dropIndex("tblTraces", "jolIndex"); }, true},
        {"DROP COLUMN of a Memo", [](jet::Writer& w) { w.dropColumn("tblTraces", "Trace"); },
         false},
        // The table's only variable-length column dropped, then one added: its rows are
        // written without their variable-length part and then anew with it.
        {"DROP COLUMN, then ADD COLUMN of the first variable-length column",
         [](jet::Writer& w) {
             w.dropColumn("tblMacroTraces", "Data");
             jet::ColumnSpec text;
             text.name = "Data";
             text.length = 10;
             w.addColumn("tblMacroTraces", text);
         },
         false, "tblMacroTraces", 3},
    };
    const std::string script = std::string(VDV_NODE_DIR) + "/mdbreader-dump.mjs";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string table = c.table;
        auto views = [&](const std::string& path) {
            return std::vector<std::string>{
                jettest::run("mdb-schema --indexes -T " + table + " '" + path + "' postgres 2>&1"),
                jettest::run("mdb-export '" + path + "' " + table + " 2>&1"),
                jettest::run("node '" + script + "' '" + path + "' " + table + " 2>&1")};
        };
        jettest::ScratchDir dir;
        auto change = [&](const std::string& path, jet::TransactionOptions o) {
            jet::Transaction txn(path, std::move(o));
            jet::Writer w(txn);
            c.drop(w);
            txn.commit();
            return txn.committedInPlace() == c.inPlace;
        };
        const std::string original = jettest::fixture("traces/newer-format.mdb");
        const auto oldBytes = jettest::readBytes(original);
        const std::string done = scratchCopy(dir, "traces/newer-format.mdb", "done.mdb");
        std::vector<jet::WriteStep> steps;
        ASSERT_TRUE(change(done, {.atWrite = [&](const jet::WriteStep& s) { steps.push_back(s); }}));
        const auto newBytes = jettest::readBytes(done);
        const auto oldViews = views(original);
        const auto newViews = views(done);
        ASSERT_NE(oldViews[0], newViews[0]);
        size_t kills = 0;
        bool sawOld = false;
        bool sawNew = false;
        for (uint64_t n = 1; n <= steps.size() + 1; ++n) {
            const bool copying = n <= steps.size() && steps[n - 1].kind == jet::WriteStep::Kind::CopyPage;
            if (copying && n % 10 != 0) {
                continue;
            }
            const std::string path = scratchCopy(dir, "traces/newer-format.mdb", "k.mdb");
            const bool killed = killedRunning([&] { return change(path, {.killAtWrite = n}); });
            EXPECT_EQ(killed, n <= steps.size()) << n;
            if (killed) {
                const std::string peer = dir.file("peer.mdb");
                std::filesystem::copy_file(path, peer,
                                           std::filesystem::copy_options::overwrite_existing);
                const auto seen = views(peer);
                for (size_t v = 0; v < seen.size(); ++v) {
                    EXPECT_NE(standing(seen[v], oldViews[v], newViews[v]), "MIXED")
                        << "kill at write " << n << " (" << kindName(steps[n - 1].kind)
                        << "), reader " << v << ":\n" << seen[v].substr(0, 2000);
                    EXPECT_NE(standing(seen[v], oldViews[v], newViews[v]), "FAILS")
                        << "kill at write " << n << ", reader " << v;
                }
                // A reader that seeks by the index finds it whole while the definition
                // still names it: its pages are freed only after.
                auto bytes = jet::Database::fromBytes(jettest::readBytes(peer), "peer");
                const auto def = bytes->table(table);
                for (const auto& idx : def->indexes()) {
                    EXPECT_TRUE(jet::checkIndex(*bytes, def, def->realIndexes()[idx.realIndex]).ok())
                        << "kill at write " << n << " (" << kindName(steps[n - 1].kind) << ")";
                }
                ++kills;
            }
            {
                auto db = jet::Database::open(path);
                const auto now = jettest::readBytes(path);
                ASSERT_TRUE(now == oldBytes || now == newBytes) << "kill at write " << n;
                sawOld = sawOld || now == oldBytes;
                sawNew = sawNew || now == newBytes;
                const jet::CheckReport report = jet::checkDatabase(*db, 5);
                EXPECT_TRUE(report.ok()) << n << ": " << report.summary();
            }
            std::filesystem::remove(path);
        }
        EXPECT_GE(kills, c.kills);
        EXPECT_TRUE(sawOld && sawNew);
    }
}

// A write or sync that fails (the seam throws, as a full disk or an I/O error would) at any
// step of the in-place commit: the change fails and the file is as it was, at once or (when
// the journal could not be removed) by the next open; a failure of the last folder sync,
// after the commit, is not one of the change.
TEST(TxnSmallChange, AFailedWriteAtAnyStepLeavesTheOldState) {
    using K = jet::WriteStep::Kind;
    jettest::ScratchDir dir;
    auto oldBytes = jettest::readBytes(jettest::fixture("traces/newer-format.mdb"));
    const std::string note(100, 'n');
    std::string done = scratchCopy(dir, "traces/newer-format.mdb", "done.mdb");
    std::vector<jet::WriteStep> steps;
    ASSERT_TRUE(changeRow(done, {.atWrite = [&](const jet::WriteStep& s) { steps.push_back(s); }},
                          note));
    auto newBytes = jettest::readBytes(done);
    for (const jet::WriteStep& step : steps) {
        SCOPED_TRACE(std::string("failing at write ") + std::to_string(step.number) + " (" +
                     kindName(step.kind) + ")");
        std::string path = scratchCopy(dir, "traces/newer-format.mdb", "f.mdb");
        bool failed = false;
        try {
            changeRow(path, {.atWrite = [&](const jet::WriteStep& s) {
                                 if (s.number == step.number) {
                                     throw jet::Error(jet::err::kIo, "injected write failure");
                                 }
                             }},
                      note);
        } catch (const jet::Error& e) {
            failed = true;
            EXPECT_EQ(e.number(), jet::err::kIo);
        }
        const bool last = step.number == steps.size();
        EXPECT_EQ(failed, !last);
        EXPECT_EQ(std::filesystem::exists(jet::journalPath(path)), step.kind == K::JournalRemove);
        jet::Database::open(path);
        EXPECT_EQ(jettest::readBytes(path), last ? newBytes : oldBytes);
        EXPECT_FALSE(std::filesystem::exists(jet::journalPath(path)));
        std::filesystem::remove(path);
    }
}

// Runs changeRow on PATH in a child that the seam kills just before the change's second page
// written in place: the file is left half changed, with its journal beside it.
void leaveHalfChange(const std::string& path, const std::string& note) {
    int pages = 0;
    auto killAtSecondPage = [&](const jet::WriteStep& step) {
        if (step.kind == jet::WriteStep::Kind::PageInPlace && ++pages == 2) {
            ::raise(SIGKILL);
        }
    };
    ASSERT_TRUE(killedRunning([&] { return changeRow(path, {.atWrite = killAtSecondPage}, note); }))
        << "the change was not killed";
    ASSERT_TRUE(std::filesystem::exists(jet::journalPath(path)));
}

std::vector<std::string> setAsideJournals(const jettest::ScratchDir& dir) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir.file(""))) {
        if (e.path().filename().string().find("-journal.set-aside-") != std::string::npos) {
            found.push_back(e.path().string());
        }
    }
    return found;
}

// A journal left beside a name is applied only to the file it was made for, as that change
// left it: a database put in its place, or the file changed since by another program, is
// left byte for byte as it is; the journal is set aside, and the open says so once.
TEST(TxnJournal, AJournalIsAppliedOnlyToTheFileItWasMadeFor) {
    jettest::ScratchDir dir;
    std::string note(100, 'n');
    // A database of the same length: the same fixture with another row's note changed.
    std::string sameLength = scratchCopy(dir, "traces/newer-format.mdb", "same.mdb");
    {
        jet::Transaction txn(sameLength);
        jet::Writer w(txn);
        auto def = txn.database().table("tblTraces");
        auto notes = static_cast<size_t>(def->columnIndex("Notes"));
        size_t seen = 0;
        w.updateRows("tblTraces", {{}, {notes}}, [&](std::vector<Value>& row) {
            row[notes] = std::string("another database");
            return ++seen == 1;
        });
        txn.commit();
    }
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> replace;
    };
    const std::vector<Case> cases = {
        {"another database copied over it",
         [](const std::string& path) {
             jettest::writeBytes(path,
                                 jettest::readBytes(jettest::fixture("traces/older-format.mdb")));
         }},
        {"another database moved over it",
         [&](const std::string& path) {
             std::string other = scratchCopy(dir, "traces/older-format.mdb", "other.mdb");
             std::filesystem::rename(other, path);
         }},
        {"a database of the same length copied over it",
         [&](const std::string& path) {
             jettest::writeBytes(path, jettest::readBytes(sameLength));
         }},
        {"a page the change wrote, written anew by another program",
         [](const std::string& path) {
             auto bytes = jettest::readBytes(path);
             auto original = jettest::readBytes(jettest::fixture("traces/newer-format.mdb"));
             for (size_t at = 0; at < original.size(); at += 4096) {
                 if (std::memcmp(bytes.data() + at, original.data() + at, 4096) != 0) {
                     bytes[at + 4095] ^= 0x5A;
                     break;
                 }
             }
             jettest::writeBytes(path, bytes);
         }},
        {"a page added to it by another program",
         [](const std::string& path) {
             auto bytes = jettest::readBytes(path);
             bytes.resize(bytes.size() + 4096, 0);
             jettest::writeBytes(path, bytes);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = scratchCopy(dir, "traces/newer-format.mdb", "t.mdb");
        leaveHalfChange(path, note);
        c.replace(path);
        auto expected = jettest::readBytes(path);
        {
            auto db = jet::Database::open(path);
            EXPECT_EQ(db->journalRecovery().outcome, jet::JournalRecovery::Outcome::SetAside);
            std::string notice = db->journalRecovery().notice(path);
            EXPECT_NE(notice.find("was not undone"), std::string::npos) << notice;
            EXPECT_NE(notice.find(db->journalRecovery().setAsideAs), std::string::npos);
        }
        EXPECT_EQ(jettest::readBytes(path), expected);
        EXPECT_FALSE(std::filesystem::exists(jet::journalPath(path)));
        auto aside = setAsideJournals(dir);
        ASSERT_EQ(aside.size(), 1u);
        // Told once: the next open finds nothing to tell.
        EXPECT_EQ(jet::Database::open(path)->journalRecovery().outcome,
                  jet::JournalRecovery::Outcome::None);
        std::filesystem::remove(aside.front());
        std::filesystem::remove(path);
    }
    // jetdump, whose open sets the journal aside, says so on standard error.
    std::string path = scratchCopy(dir, "traces/newer-format.mdb", "t.mdb");
    leaveHalfChange(path, note);
    jettest::writeBytes(path, jettest::readBytes(sameLength));
    auto expected = jettest::readBytes(path);
    std::string out =
        jettest::run(std::string(VDV_BIN_DIR) + "/jetdump --check '" + path + "' 2>&1");
    EXPECT_NE(out.find("jetdump: " + path + ": a change that a stopped program left unfinished"),
              std::string::npos)
        << out;
    EXPECT_EQ(jettest::readBytes(path), expected);
}

// A journal of the earlier format (no record of the file it was made for) is applied where the
// file's length and the kind and owner of every page it restores still fit; anything else is
// set aside.
TEST(TxnJournal, AJournalOfTheEarlierFormatIsAppliedOnlyWhereItFits) {
    jettest::ScratchDir dir;
    auto oldBytes = jettest::readBytes(jettest::fixture("traces/newer-format.mdb"));
    std::string done = scratchCopy(dir, "traces/newer-format.mdb", "done.mdb");
    ASSERT_TRUE(changeRow(done, {}, "changed"));
    auto newBytes = jettest::readBytes(done);
    ASSERT_EQ(newBytes.size(), oldBytes.size());
    std::vector<uint32_t> changed;
    for (uint32_t p = 0; p < oldBytes.size() / 4096; ++p) {
        if (std::memcmp(oldBytes.data() + p * 4096, newBytes.data() + p * 4096, 4096) != 0) {
            changed.push_back(p);
        }
    }
    ASSERT_GE(changed.size(), 2u);
    // The earlier format: "VDVJRNL1", page size, pages, records, salt, CRC-32 of those 24
    // bytes; records of page number, CRC-32 of salt, page number and image, and the image.
    auto crc = jet::journalChecksum;
    auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    std::vector<uint8_t> journal(512, 0);
    std::memcpy(journal.data(), "VDVJRNL1", 8);
    const uint32_t salt = 12345;
    put(journal, 8, 4096);
    put(journal, 12, static_cast<uint32_t>(oldBytes.size() / 4096));
    put(journal, 16, static_cast<uint32_t>(changed.size()));
    put(journal, 20, salt);
    put(journal, 24, crc(0, journal.data(), 24));
    for (uint32_t p : changed) {
        std::vector<uint8_t> rec(8 + 4096);
        put(rec, 0, p);
        std::memcpy(rec.data() + 8, oldBytes.data() + p * 4096, 4096);
        uint8_t head[8];
        std::memcpy(head, &salt, 4);
        std::memcpy(head + 4, &p, 4);
        put(rec, 4, crc(crc(0, head, 8), rec.data() + 8, 4096));
        journal.insert(journal.end(), rec.begin(), rec.end());
    }
    // Half the change made: the first changed page written.
    auto half = oldBytes;
    std::memcpy(half.data() + changed[0] * 4096, newBytes.data() + changed[0] * 4096, 4096);
    // The same, with a page of another kind where the change wrote (not a change of ours).
    auto foreign = half;
    uint32_t otherKind = 1;
    while (oldBytes[otherKind * 4096] == oldBytes[changed[0] * 4096]) {
        ++otherKind;
    }
    std::memcpy(foreign.data() + changed[0] * 4096, oldBytes.data() + otherKind * 4096, 4096);
    auto longer = half;
    longer.resize(longer.size() + 4096, 0);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool applied;
    };
    for (const auto& c :
         {Case{"half the change", half, true}, Case{"a page of another kind", foreign, false},
          Case{"another length", longer, false}}) {
        SCOPED_TRACE(c.what);
        std::string path = dir.file("t.mdb");
        jettest::writeBytes(path, c.file);
        jettest::writeBytes(jet::journalPath(path), journal);
        auto db = jet::Database::open(path);
        EXPECT_EQ(db->journalRecovery().outcome, c.applied
                                                     ? jet::JournalRecovery::Outcome::Restored
                                                     : jet::JournalRecovery::Outcome::SetAside);
        EXPECT_EQ(jettest::readBytes(path), c.applied ? oldBytes : c.file);
        EXPECT_FALSE(std::filesystem::exists(jet::journalPath(path)));
        for (const auto& aside : setAsideJournals(dir)) {
            std::filesystem::remove(aside);
        }
    }
}

// Every name of a file finds the change a killed writer left half done: through a symbolic
// link the journal is the file's own; a file with several hard links is never written in
// place, so its other names never see a half change. Killed at every write, each other name
// reads the old or the new state, whole.
TEST(TxnNames, AChangeKilledThroughOneNameIsUndoneThroughEveryOther) {
    jettest::ScratchDir dir;
    auto oldBytes = jettest::readBytes(jettest::fixture("traces/newer-format.mdb"));
    std::string note(100, 'n');
    std::string done = scratchCopy(dir, "traces/newer-format.mdb", "done.mdb");
    ASSERT_TRUE(changeRow(done, {}, note));
    auto newBytes = jettest::readBytes(done);
    struct Case {
        const char* what;
        bool symbolic;
        bool throughLink;  // the change through the link, the reading through the file
    };
    for (const Case c : {Case{"symbolic link, change through the link", true, true},
                         Case{"symbolic link, change through the file", true, false},
                         Case{"hard link", false, true}}) {
        SCOPED_TRACE(c.what);
        size_t kills = 0;
        for (uint64_t n = 1; n < 1000; ++n) {
            std::string file = scratchCopy(dir, "traces/newer-format.mdb", "file.mdb");
            std::string link = dir.file("link.mdb");
            if (c.symbolic) {
                std::filesystem::create_symlink(file, link);
            } else {
                std::filesystem::create_hard_link(file, link);
            }
            const std::string& via = c.throughLink ? link : file;
            const std::string& other = c.throughLink ? file : link;
            // In place through a symbolic link; through the working copy for a file with two
            // names.
            bool killed = killedRunning(
                [&] { return changeRow(via, {.killAtWrite = n}, note) == c.symbolic; });
            {
                auto db = jet::Database::open(other);
                auto now = jettest::readBytes(other);
                if (c.symbolic) {
                    EXPECT_TRUE(now == oldBytes || now == newBytes) << "kill at write " << n;
                } else {
                    // The change replaced the file under the name it was made through; the
                    // other name keeps the whole old contents, killed or not.
                    EXPECT_EQ(now, oldBytes) << "kill at write " << n;
                }
                if (!killed) {
                    EXPECT_EQ(jettest::readBytes(via), newBytes);
                }
                EXPECT_TRUE(jet::checkDatabase(*db, 5).ok()) << "kill at write " << n;
                EXPECT_FALSE(std::filesystem::exists(jet::journalPath(file))) << n;
                EXPECT_FALSE(std::filesystem::exists(link + "-journal")) << n;
            }
            std::filesystem::remove(link);
            std::filesystem::remove(file);
            if (!killed) {
                break;
            }
            ++kills;
        }
        EXPECT_GT(kills, 5u);
    }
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
