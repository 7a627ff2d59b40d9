// bench_write --small BIG.mdb SMALL.mdb — the small-change figures: a one-row UPDATE of
// Highlight and one of Notes (100 characters), each committed with its syncs, on copies of
// a large and a small newer-format trace database, beside the same change through the
// working-copy path in the same run; and 1,000 one-row INSERTs into tblTraces of BIG as one
// unit and as 1,000 units. The engine's own API, as jetsql's UPDATE and INSERT drive it.
//
// The goals: on BIG, the small-change commit at least 50x faster than the working-copy
// path, and no more than 2x the commit on SMALL (its cost must not grow with the file).
#include "small_change.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/tablereader.h"
#include "jet/txn.h"
#include "jet/writer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using jet::Value;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Timed {
    double statement = 0;  // the UPDATE, up to the commit
    double commit = 0;     // the commit, with its syncs
    bool inPlace = false;
    double total() const { return statement + commit; }
};

// The TraceNumber of the middle row of PATH's tblTraces.
int32_t middleRow(const std::string& path) {
    auto db = jet::Database::open(path);
    auto def = db->table("tblTraces");
    auto number = static_cast<size_t>(def->columnIndex("TraceNumber"));
    std::vector<int32_t> numbers;
    jet::TableReader reader(*db, def);
    while (reader.next()) {
        numbers.push_back(std::get<int32_t>(reader.value(number)));
    }
    return numbers.at(numbers.size() / 2);
}

// UPDATE tblTraces SET COLUMN = VALUE WHERE TraceNumber = ROW, as one unit.
Timed updateOne(const std::string& path, const char* column, const Value& value, int32_t row,
                bool workingCopy) {
    Timed t;
    auto start = Clock::now();
    jet::Transaction txn(path, {.workingCopy = workingCopy});
    jet::Writer w(txn);
    auto def = txn.database().table("tblTraces");
    auto number = static_cast<size_t>(def->columnIndex("TraceNumber"));
    auto target = static_cast<size_t>(def->columnIndex(column));
    w.updateRows("tblTraces", {{number}, {target}}, [&](std::vector<Value>& r) {
        if (r[number] != Value(row)) {
            return false;
        }
        r[target] = value;
        return true;
    });
    t.statement = secondsSince(start);
    auto c = Clock::now();
    txn.commit();
    t.commit = secondsSince(c);
    t.inPlace = txn.committedInPlace();
    return t;
}

std::vector<Value> newTrace(const jet::TableDef& def, int32_t number) {
    std::vector<Value> row(def.columns().size());
    auto set = [&](const char* name, Value v) {
        row[static_cast<size_t>(def.columnIndex(name))] = std::move(v);
    };
    set("TraceNumber", number);
    set("Process", std::string("Bench.exe"));
    set("Source", std::string("Insert"));
    set("Component", std::string("Bench"));
    set("TraceLevel", int16_t{3});
    set("Trace", std::string("a trace added by the benchmark"));
    set("Highlight", false);
    set("NotePresent", false);
    set("jolIndex", std::string("Bench_Bench.exe_3_Insert"));
    return row;
}

double insertsAsOneUnit(const std::string& path, int count) {
    auto start = Clock::now();
    jet::Transaction txn(path);
    jet::Writer w(txn);
    auto def = txn.database().table("tblTraces");
    for (int i = 0; i < count; ++i) {
        w.insertRows("tblTraces", {newTrace(*def, 50000000 + i)});
    }
    txn.commit();
    return secondsSince(start);
}

double insertsAsUnits(const std::string& path, int count, int& inPlace) {
    auto start = Clock::now();
    inPlace = 0;
    for (int i = 0; i < count; ++i) {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        auto def = txn.database().table("tblTraces");
        w.insertRows("tblTraces", {newTrace(*def, 60000000 + i)});
        txn.commit();
        if (txn.committedInPlace()) {
            ++inPlace;
        }
    }
    return secondsSince(start);
}

Timed best(const std::vector<Timed>& runs) {
    Timed b = runs.front();
    for (const auto& r : runs) {
        if (r.total() < b.total()) {
            b = r;
        }
    }
    return b;
}

}  // namespace

int smallChangeBenchmark(const std::string& big, const std::string& small, const fs::path& work,
                         int runs) {
    const fs::path copy = work / ("bench-small-" + std::to_string(::getpid()) + ".mdb");
    struct Figure {
        std::string what;
        Timed journal, workingCopy;
    };
    std::vector<Figure> figures;
    const Value notes = std::string(100, 'n');
    for (const std::string& file : {big, small}) {
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        const int32_t row = middleRow(copy.string());
        for (const auto& [column, value] :
             {std::pair<const char*, Value>{"Highlight", true}, {"Notes", notes}}) {
            std::vector<Timed> j, c;
            for (int run = 0; run < runs; ++run) {
                j.push_back(updateOne(copy.string(), column, value, row, false));
                c.push_back(updateOne(copy.string(), column, value, row, true));
            }
            figures.push_back(
                {fs::path(file).filename().string() + ": UPDATE " + column, best(j), best(c)});
        }
    }
    std::printf("small changes, best of %d runs (on copies; the originals are unchanged)\n", runs);
    std::printf("  %-38s %12s %12s %12s %12s\n", "", "statement", "commit", "unit", "path");
    for (const auto& f : figures) {
        for (const auto* t : {&f.journal, &f.workingCopy}) {
            std::printf("  %-38s %10.4f s %10.4f s %10.4f s %12s\n",
                        (f.what + (t == &f.journal ? "" : " (copy)")).c_str(), t->statement,
                        t->commit, t->total(), t->inPlace ? "in place" : "working copy");
        }
    }
    for (size_t i = 0; i < 2; ++i) {
        const Figure& onBig = figures[i];
        const Figure& onSmall = figures[i + 2];
        std::printf("goal: %s commit 50x faster in place than by copy: %.0fx (unit %.0fx)\n",
                    onBig.what.c_str(), onBig.workingCopy.commit / onBig.journal.commit,
                    onBig.workingCopy.total() / onBig.journal.total());
        std::printf("goal: %s commit at most 2x the small file's: %.2fx (unit %.2fx)\n",
                    onBig.what.c_str(), onBig.journal.commit / onSmall.journal.commit,
                    onBig.journal.total() / onSmall.journal.total());
    }
    fs::copy_file(big, copy, fs::copy_options::overwrite_existing);
    double one = insertsAsOneUnit(copy.string(), 1000);
    fs::copy_file(big, copy, fs::copy_options::overwrite_existing);
    int inPlace = 0;
    double many = insertsAsUnits(copy.string(), 1000, inPlace);
    fs::remove(copy);
    std::printf("%s: 1,000 one-row INSERTs as one unit    %10.3f s\n",
                fs::path(big).filename().string().c_str(), one);
    std::printf("%s: 1,000 one-row INSERTs as 1,000 units %10.3f s (%d in place)\n",
                fs::path(big).filename().string().c_str(), many, inPlace);
    return 0;
}
