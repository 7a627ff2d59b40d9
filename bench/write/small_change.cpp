// bench_write --small BIG.mdb SMALL.mdb — the small-change figures, on copies of a large and
// a small newer-format trace database: one-row changes (an UPDATE of Highlight, one of Notes
// with 100 characters, one of the indexed jolIndex, an INSERT and a DELETE), each one unit
// committed with its syncs, through the small-change path (in place under the journal) and,
// in the same run, the same change through the working-copy path. Each change is timed
// three ways:
//   - engine: the engine's own API (Transaction, Writer), as a program of ours drives it;
//   - sql:    the same change as a Jet SQL statement, prepared and run on the unit as
//             jetsql and the data-access objects run it (ado's writer target);
//   - jetsql: the jetsql program run on the file with that statement, start to exit: what a
//             user at the command line waits for (the small-change path only: the program
//             has no way to ask for the other).
// The parts: open (the unit begun on the file: lock, leftovers tidied, the reader's view),
// statement (up to the commit), commit (with its syncs). Every figure is the median of N
// runs; before each timed run the system's dirty pages are written out (sync), so that no
// run pays for the writing back of what an earlier one left, whichever path that was (see
// quiet()).
// Then 1,000 one-row INSERTs into tblTraces of BIG as one unit and as 1,000 units.
// Then one-row changes found by their WHERE (as statements, in place), on BIG and SMALL:
// an UPDATE and a DELETE by the indexed jolIndex (a key only that row has), and an UPDATE
// and a DELETE by TraceNumber, which no index serves, beside the SELECT of that WHERE (the
// database opened, then every row of the result fetched: its "statement").
//
// The goals: on BIG, the small-change commit at least 50x faster than the working-copy
// commit, and no more than 2x the commit on SMALL (its cost must not grow with the file);
// a one-row change by an indexed column on BIG within 3x of the same on SMALL, and one by
// an unindexed column within 1.5x of the SELECT of its WHERE.
#include "small_change.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ado/jetwriter.h"
#include "jet/database.h"
#include "jet/tablereader.h"
#include "jet/txn.h"
#include "jet/writer.h"
#include "jetsql/bound.h"
#include "jetsql/jet_catalog.h"
#include "jetsql/select.h"
#include "jetsql/statement_target.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using jet::Value;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Timed {
    double open = 0;       // the unit begun on the file
    double statement = 0;  // the change, up to the commit
    double commit = 0;     // the commit, with its syncs
    bool inPlace = false;
    double total() const { return open + statement + commit; }
};

// The median of each part (and of the whole) over RUNS.
struct Median {
    Timed parts;
    double total = 0;
    bool inPlace = true;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Median medianOf(const std::vector<Timed>& runs) {
    Median m;
    std::vector<double> open, statement, commit, total;
    for (const auto& r : runs) {
        open.push_back(r.open);
        statement.push_back(r.statement);
        commit.push_back(r.commit);
        total.push_back(r.total());
        m.inPlace = m.inPlace && r.inPlace;
    }
    m.parts.open = median(open);
    m.parts.statement = median(statement);
    m.parts.commit = median(commit);
    m.total = median(total);
    return m;
}

// The TraceNumbers of PATH's tblTraces in storage order.
std::vector<int32_t> traceNumbers(const std::string& path) {
    auto db = jet::Database::open(path);
    auto def = db->table("tblTraces");
    auto number = static_cast<size_t>(def->columnIndex("TraceNumber"));
    std::vector<int32_t> numbers;
    jet::TableReader reader(*db, def);
    while (reader.next()) {
        numbers.push_back(std::get<int32_t>(reader.value(number)));
    }
    return numbers;
}

// One change, for run RUN of it: through the engine's API, and as a statement.
struct Change {
    std::string name;
    std::function<void(jet::Transaction&, jet::Writer&, int run)> engine;
    std::function<std::string(int run)> sql;
};

size_t column(const jet::TableDef& def, const char* name) {
    int c = def.columnIndex(name);
    if (c < 0) {
        throw std::runtime_error(std::string("tblTraces has no column ") + name);
    }
    return static_cast<size_t>(c);
}

// UPDATE tblTraces SET COLUMN = value(run) WHERE TraceNumber = ROW.
Change updateOf(const char* columnName, int32_t row, std::function<Value(int)> value,
                std::function<std::string(int)> literal) {
    Change c;
    c.name = std::string("UPDATE ") + columnName;
    c.engine = [=](jet::Transaction& txn, jet::Writer& w, int run) {
        auto def = txn.database().table("tblTraces");
        size_t number = column(*def, "TraceNumber");
        size_t target = column(*def, columnName);
        Value v = value(run);
        size_t n = w.updateRows("tblTraces", {{number}, {target}}, [&](std::vector<Value>& r) {
            if (r[number] != Value(row)) {
                return false;
            }
            r[target] = v;
            return true;
        });
        if (n != 1) {
            throw std::runtime_error("the update changed " + std::to_string(n) + " rows");
        }
    };
    c.sql = [=](int run) {
        return std::string("UPDATE tblTraces SET ") + columnName + " = " + literal(run) +
               " WHERE TraceNumber = " + std::to_string(row);
    };
    return c;
}

constexpr int32_t kInsertedFrom = 50000000;

std::vector<Value> newTrace(const jet::TableDef& def, int32_t number) {
    std::vector<Value> row(def.columns().size());
    auto set = [&](const char* name, Value v) { row[column(def, name)] = std::move(v); };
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

std::vector<Change> changes(const std::vector<int32_t>& numbers) {
    const int32_t middle = numbers.at(numbers.size() / 2);
    std::vector<Change> out;
    out.push_back(updateOf(
        "Highlight", middle, [](int run) { return Value(run % 2 == 0); },
        [](int run) { return std::string(run % 2 == 0 ? "True" : "False"); }));
    out.push_back(updateOf(
        "Notes", middle,
        [](int run) { return Value(std::string(100, static_cast<char>('a' + run % 26))); },
        [](int run) { return "'" + std::string(100, static_cast<char>('a' + run % 26)) + "'"; }));
    // A new key each run, so that every run moves the row's index entry.
    out.push_back(updateOf(
        "jolIndex", middle,
        [](int run) { return Value("Bench_Bench.exe_" + std::to_string(run) + "_Update"); },
        [](int run) { return "'Bench_Bench.exe_" + std::to_string(run) + "_Update'"; }));
    Change insert;
    insert.name = "INSERT";
    insert.engine = [](jet::Transaction& txn, jet::Writer& w, int run) {
        auto def = txn.database().table("tblTraces");
        w.insertRows("tblTraces", {newTrace(*def, kInsertedFrom + run)});
    };
    insert.sql = [](int run) {
        return "INSERT INTO tblTraces (TraceNumber, Process, Source, Component, TraceLevel, "
               "Trace, Highlight, NotePresent, jolIndex) VALUES (" +
               std::to_string(kInsertedFrom + run) +
               ", 'Bench.exe', 'Insert', 'Bench', 3, 'a trace added by the benchmark', False, "
               "False, 'Bench_Bench.exe_3_Insert')";
    };
    out.push_back(insert);
    // Another row of the middle each run (the rows after the middle one).
    Change erase;
    erase.name = "DELETE";
    auto victim = [numbers](int run) {
        return numbers.at((numbers.size() / 2 + 1 + static_cast<size_t>(run)) % numbers.size());
    };
    erase.engine = [victim](jet::Transaction& txn, jet::Writer& w, int run) {
        auto def = txn.database().table("tblTraces");
        size_t number = column(*def, "TraceNumber");
        const Value row(victim(run));
        size_t n = w.deleteRows("tblTraces", {number},
                                [&](const std::vector<Value>& r) { return r[number] == row; });
        if (n != 1) {
            throw std::runtime_error("the delete removed " + std::to_string(n) + " rows");
        }
    };
    erase.sql = [victim](int run) {
        return "DELETE FROM tblTraces WHERE TraceNumber = " + std::to_string(victim(run));
    };
    out.push_back(erase);
    return out;
}

Timed throughEngine(const std::string& path, const Change& change, int run, bool workingCopy) {
    Timed t;
    auto start = Clock::now();
    jet::Transaction txn(path, {.workingCopy = workingCopy});
    t.open = secondsSince(start);
    auto s = Clock::now();
    jet::Writer w(txn);
    change.engine(txn, w, run);
    t.statement = secondsSince(s);
    auto c = Clock::now();
    txn.commit();
    t.commit = secondsSince(c);
    t.inPlace = txn.committedInPlace();
    return t;
}

Timed throughSql(const std::string& path, const Change& change, int run, bool workingCopy) {
    Timed t;
    auto start = Clock::now();
    jet::Transaction txn(path, {.workingCopy = workingCopy});
    std::shared_ptr<const jet::Database> view(std::shared_ptr<const jet::Database>(),
                                              &txn.database());
    t.open = secondsSince(start);
    auto s = Clock::now();
    {
        jetsql::JetCatalog catalog(view);
        auto target = ado::makeJetWriter(txn);
        uint64_t n = jetsql::execute(jetsql::prepare(change.sql(run), catalog), *target);
        if (n != 1) {
            throw std::runtime_error(change.sql(run) + ": " + std::to_string(n) + " rows");
        }
    }
    t.statement = secondsSince(s);
    auto c = Clock::now();
    txn.commit();
    t.commit = secondsSince(c);
    t.inPlace = txn.committedInPlace();
    return t;
}

// The jetsql program beside this one, run on PATH with the change's statement.
Timed throughProgram(const std::string& path, const Change& change, int run) {
    std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "jetsql").string();
    std::string file = path;
    std::string sql = change.sql(run);
    char* argv[] = {program.data(), file.data(), sql.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    Timed t;
    struct stat was {};
    ::stat(path.c_str(), &was);
    auto start = Clock::now();
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw std::runtime_error("cannot run " + program);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(program + " failed: " + sql);
    }
    t.statement = secondsSince(start);
    // The program does not say which path it took: the small-change path keeps the file.
    struct stat now {};
    t.inPlace = ::stat(path.c_str(), &now) == 0 && now.st_ino == was.st_ino;
    return t;
}

double insertsAsOneUnit(const std::string& path, int count) {
    ::sync();
    auto start = Clock::now();
    jet::Transaction txn(path);
    jet::Writer w(txn);
    auto def = txn.database().table("tblTraces");
    for (int i = 0; i < count; ++i) {
        w.insertRows("tblTraces", {newTrace(*def, 60000000 + i)});
    }
    txn.commit();
    return secondsSince(start);
}

double insertsAsUnits(const std::string& path, int count, int& inPlace) {
    ::sync();
    auto start = Clock::now();
    inPlace = 0;
    for (int i = 0; i < count; ++i) {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        auto def = txn.database().table("tblTraces");
        w.insertRows("tblTraces", {newTrace(*def, 70000000 + i)});
        txn.commit();
        if (txn.committedInPlace()) {
            ++inPlace;
        }
    }
    return secondsSince(start);
}

// Before a timed run: what earlier runs left is written out. After a working-copy run the
// disk is also given a moment: the file that the copy replaced is freed, and on a file
// system mounted with discard its blocks are discarded after the sync returns, which would
// slow the syncs of whichever run came next.
void quiet(bool afterWorkingCopy) {
    ::sync();
    if (afterWorkingCopy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::sync();
    }
}

struct Figure {
    std::string file, change, how;
    Median inPlace, workingCopy;
    bool hasWorkingCopy = true;
};

void printRow(const std::string& what, const Median& m) {
    std::printf("  %-44s %9.4f s %9.4f s %9.4f s %9.4f s  %s\n", what.c_str(), m.parts.open,
                m.parts.statement, m.parts.commit, m.total,
                m.inPlace ? "in place" : "working copy");
}

// One unit of its own on PATH running SQL (not timed: the setting up of a timed run).
void runUnit(const std::string& path, const std::string& sql) {
    jet::Transaction txn(path);
    std::shared_ptr<const jet::Database> view(std::shared_ptr<const jet::Database>(),
                                              &txn.database());
    jetsql::JetCatalog catalog(view);
    auto target = ado::makeJetWriter(txn);
    jetsql::execute(jetsql::prepare(sql, catalog), *target);
    txn.commit();
}

// The database opened on PATH (open) and every row of SQL's result fetched (statement).
Timed throughSelect(const std::string& path, const std::string& sql) {
    Timed t;
    const auto start = Clock::now();
    std::shared_ptr<const jet::Database> db = jet::Database::open(path);
    jetsql::JetCatalog catalog(db);
    t.open = secondsSince(start);
    const auto s = Clock::now();
    auto bound = jetsql::prepare(sql, catalog);
    const jetsql::RowBatch rows =
        jetsql::selectAll(std::get<std::shared_ptr<jetsql::BoundSelect>>(bound));
    if (rows.rowCount != 1) {
        throw std::runtime_error(sql + ": " + std::to_string(rows.rowCount) + " rows");
    }
    t.statement = secondsSince(s);
    t.inPlace = true;  // (nothing is written)
    return t;
}

struct WhereFigures {
    Median indexedUpdate, indexedDelete, scanUpdate, scanDelete, select;
};

// The one-row changes by WHERE on a copy of FILE at COPY (see the top of the file).
WhereFigures whereFigures(const std::string& file, const fs::path& copy, int runs) {
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    const std::string path = copy.string();
    const std::vector<int32_t> numbers = traceNumbers(path);
    const int32_t middle = numbers.at(numbers.size() / 2);
    auto victim = [&numbers](int run, size_t from) {
        return numbers.at((from + static_cast<size_t>(run)) % numbers.size());
    };
    const std::string byNumber = " WHERE TraceNumber = " + std::to_string(middle);
    runUnit(path, "UPDATE tblTraces SET jolIndex = 'Bench_Where_0'" + byNumber);

    Change indexedUpdate{"UPDATE by jolIndex", {}, [](int run) {
                             return "UPDATE tblTraces SET jolIndex = 'Bench_Where_" +
                                    std::to_string(run + 1) + "' WHERE jolIndex = 'Bench_Where_" +
                                    std::to_string(run) + "'";
                         }};
    Change indexedDelete{"DELETE by jolIndex", {}, [](int run) {
                             return "DELETE FROM tblTraces WHERE jolIndex = 'Bench_Gone_" +
                                    std::to_string(run) + "'";
                         }};
    Change scanUpdate{"UPDATE by TraceNumber", {}, [byNumber](int run) {
                          return "UPDATE tblTraces SET Notes = 'where " + std::to_string(run) +
                                 "'" + byNumber;
                      }};
    Change scanDelete{"DELETE by TraceNumber", {}, [&victim, &numbers](int run) {
                          return "DELETE FROM tblTraces WHERE TraceNumber = " +
                                 std::to_string(victim(run, numbers.size() / 3));
                      }};
    std::vector<Timed> iu, id, su, sd;
    std::vector<Timed> select;
    for (int run = 0; run < runs; ++run) {
        quiet(false);
        iu.push_back(throughSql(path, indexedUpdate, run, false));
        // The row to go gets a key of its own first, in a unit of its own.
        runUnit(path,
                "UPDATE tblTraces SET jolIndex = 'Bench_Gone_" + std::to_string(run) +
                    "' WHERE TraceNumber = " + std::to_string(victim(run, 2 * numbers.size() / 3)));
        quiet(false);
        id.push_back(throughSql(path, indexedDelete, run, false));
        quiet(false);
        su.push_back(throughSql(path, scanUpdate, run, false));
        quiet(false);
        sd.push_back(throughSql(path, scanDelete, run, false));
        quiet(false);
        select.push_back(throughSelect(path, "SELECT * FROM tblTraces" + byNumber));
    }
    return WhereFigures{medianOf(iu), medianOf(id), medianOf(su), medianOf(sd), medianOf(select)};
}

void whereBenchmark(const std::string& big, const std::string& small, const fs::path& copy,
                    int runs) {
    const WhereFigures onBig = whereFigures(big, copy, runs);
    const WhereFigures onSmall = whereFigures(small, copy, runs);
    const std::string bigName = fs::path(big).filename().string();
    const std::string smallName = fs::path(small).filename().string();
    std::printf("one-row changes by WHERE, median of %d runs (sql, in place)\n", runs);
    std::printf("  %-44s %11s %11s %11s %11s  %s\n", "", "open", "statement", "commit", "unit",
                "path");
    for (const auto& [name, f] : {std::pair{bigName, onBig}, std::pair{smallName, onSmall}}) {
        printRow(name + ": UPDATE by jolIndex (indexed)", f.indexedUpdate);
        printRow(name + ": DELETE by jolIndex (indexed)", f.indexedDelete);
        printRow(name + ": UPDATE by TraceNumber (no index)", f.scanUpdate);
        printRow(name + ": DELETE by TraceNumber (no index)", f.scanDelete);
        printRow(name + ": SELECT by TraceNumber (no index)", f.select);
    }
    for (const auto& [what, b, s] :
         {std::tuple{"UPDATE", onBig.indexedUpdate, onSmall.indexedUpdate},
          std::tuple{"DELETE", onBig.indexedDelete, onSmall.indexedDelete}}) {
        const double ratio = b.total / s.total;
        std::printf(
            "goal: %s: one-row %s by an indexed column within 3x of %s's: %.4f s against "
            "%.4f s, %.2fx, %s\n",
            bigName.c_str(), what, smallName.c_str(), b.total, s.total, ratio,
            ratio <= 3 ? "met" : "NOT met");
    }
    for (const auto& [what, m] :
         {std::pair{"UPDATE", onBig.scanUpdate}, std::pair{"DELETE", onBig.scanDelete}}) {
        // Both units open the file; the change's also commits (with its syncs). The
        // statements alone (the SELECT's without its open) are shown beside.
        const double ratio = m.total / onBig.select.total;
        std::printf(
            "goal: %s: one-row %s by an unindexed column within 1.5x of the SELECT of its "
            "WHERE: %.4f s against %.4f s, %.2fx, %s (statements alone: %.4f s against %.4f s, "
            "%.2fx)\n",
            bigName.c_str(), what, m.total, onBig.select.total, ratio,
            ratio <= 1.5 ? "met" : "NOT met", m.parts.statement, onBig.select.parts.statement,
            m.parts.statement / onBig.select.parts.statement);
    }
}

}  // namespace

int smallChangeBenchmark(const std::string& big, const std::string& small, const fs::path& work,
                         int runs) {
    const fs::path copy = work / ("bench-small-" + std::to_string(::getpid()) + ".mdb");
    std::vector<Figure> figures;
    for (const std::string& file : {big, small}) {
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        const std::string name = fs::path(file).filename().string();
        for (const Change& change : changes(traceNumbers(copy.string()))) {
            Figure engine{name, change.name, "engine", {}, {}};
            Figure sql{name, change.name, "sql", {}, {}};
            Figure program{name, change.name, "jetsql", {}, {}, false};
            std::vector<Timed> ej, ec, sj, sc, pj;
            // Runs of both paths alternate, each with its own values (a run number of its
            // own), so that every run changes the row and both see the same cache.
            for (int run = 0; run < runs; ++run) {
                int n = 5 * run;
                quiet(false);
                ej.push_back(throughEngine(copy.string(), change, n, false));
                quiet(false);
                ec.push_back(throughEngine(copy.string(), change, n + 1, true));
                quiet(true);
                sj.push_back(throughSql(copy.string(), change, n + 2, false));
                quiet(false);
                sc.push_back(throughSql(copy.string(), change, n + 3, true));
                quiet(true);
                pj.push_back(throughProgram(copy.string(), change, n + 4));
            }
            engine.inPlace = medianOf(ej);
            engine.workingCopy = medianOf(ec);
            sql.inPlace = medianOf(sj);
            sql.workingCopy = medianOf(sc);
            program.inPlace = medianOf(pj);
            figures.push_back(engine);
            figures.push_back(sql);
            figures.push_back(program);
        }
    }
    std::printf("one-row changes, median of %d runs (on copies; the originals are unchanged)\n",
                runs);
    std::printf("  %-44s %11s %11s %11s %11s  %s\n", "", "open", "statement", "commit", "unit",
                "path");
    for (const auto& f : figures) {
        std::string what = f.file + ": " + f.change + " (" + f.how + ")";
        printRow(what, f.inPlace);
        if (f.hasWorkingCopy) {
            printRow(what + " copy", f.workingCopy);
        }
    }
    auto find = [&](const std::string& file, const std::string& change, const std::string& how) {
        for (const auto& f : figures) {
            if (f.file == file && f.change == change && f.how == how) {
                return f;
            }
        }
        throw std::logic_error("no figure");
    };
    const std::string bigName = fs::path(big).filename().string();
    const std::string smallName = fs::path(small).filename().string();
    for (const auto& change :
         {"UPDATE Highlight", "UPDATE Notes", "UPDATE jolIndex", "INSERT", "DELETE"}) {
        for (const auto& how : {"engine", "sql"}) {
            Figure onBig = find(bigName, change, how);
            Figure onSmall = find(smallName, change, how);
            double ratio = onBig.workingCopy.parts.commit / onBig.inPlace.parts.commit;
            double growth = onBig.inPlace.parts.commit / onSmall.inPlace.parts.commit;
            std::printf(
                "goal: %s %s (%s): commit in place 50x faster than by copy: %.0fx, %s "
                "(unit %.1fx); at most 2x the small file's: %.2fx, %s (unit %.1fx)\n",
                bigName.c_str(), change, how, ratio, ratio >= 50 ? "met" : "NOT met",
                onBig.workingCopy.total / onBig.inPlace.total, growth,
                growth <= 2 ? "met" : "NOT met", onBig.inPlace.total / onSmall.inPlace.total);
        }
    }
    fs::copy_file(big, copy, fs::copy_options::overwrite_existing);
    double one = insertsAsOneUnit(copy.string(), 1000);
    fs::copy_file(big, copy, fs::copy_options::overwrite_existing);
    int inPlace = 0;
    double many = insertsAsUnits(copy.string(), 1000, inPlace);
    std::printf("%s: 1,000 one-row INSERTs as one unit    %10.3f s\n", bigName.c_str(), one);
    std::printf("%s: 1,000 one-row INSERTs as 1,000 units %10.3f s (%d in place)\n",
                bigName.c_str(), many, inPlace);
    whereBenchmark(big, small, copy, runs);
    fs::remove(copy);
    return 0;
}
