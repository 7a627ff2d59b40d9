// bench_write [--runs N] [--work DIR] [--keep OUT.mdb] FILE.mdb — the in-place upgrade of an older
// trace database, timed on a copy of FILE exactly as the viewer runs it: the eight statements
// through the data-access objects (a keyset, pessimistically locked recordset opened with
// each statement) inside one all-or-nothing unit on one connection. Beside it, in the same
// run, mdbtools' mdb-export reads every row of tblTraces of FILE to /dev/null. Each figure
// is the best of N runs (default 3); FILE itself is never changed. --keep leaves the last
// run's upgraded copy at OUT.mdb, for checking.
//
// The goals: the whole upgrade in less time than mdb-export needs only to read the rows,
// and the upgraded file at most 15% larger than the original.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "small_change.h"

#include "ado/connection.h"
#include "ado/recordset.h"
#include "jet/error.h"
#include "tracedb/moddatabase.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Upgrade {
    std::vector<double> statements;  // one per upgrade statement
    double open = 0;                 // the connection opened on the file
    double begin = 0;                // the unit begun
    double commit = 0;               // the unit written to the file
    double close = 0;                // the connection closed
    double total = 0;                // open of the connection to its close
    uintmax_t sizeAfter = 0;
};

// The viewer's upgrade on the file at PATH (which it changes).
Upgrade upgrade(const std::string& path) {
    Upgrade result;
    const auto start = Clock::now();
    ado::Connection connection;
    connection.setConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path +
                                   ";Persist Security Info=False");
    connection.open();
    result.open = secondsSince(start);
    const auto b = Clock::now();
    connection.beginTrans();
    result.begin = secondsSince(b);
    ado::Recordset rs;
    for (const char* statement : tracedb::kUpgradeStatements) {
        const auto t = Clock::now();
        rs.open(statement, connection, ado::CursorType::Keyset, ado::LockType::Pessimistic,
                ado::kOptionUnspecified);
        result.statements.push_back(secondsSince(t));
    }
    const auto t = Clock::now();
    connection.commitTrans();
    result.commit = secondsSince(t);
    const auto c = Clock::now();
    connection.close();
    result.close = secondsSince(c);
    result.total = secondsSince(start);
    result.sizeAfter = fs::file_size(path);
    return result;
}

// mdb-export FILE tblTraces, its output to /dev/null; the wall time of the whole process.
double mdbExport(const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "mdb-export", table = "tblTraces";
    std::string file = path;
    char* argv[] = {program.data(), file.data(), table.data(), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "mdb-export", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error(std::string("cannot run mdb-export: ") + std::strerror(rc));
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("mdb-export failed on " + path);
    return secondsSince(start);
}

int usage() {
    std::fputs(
        "usage: bench_write [--runs N] [--work DIR] [--keep OUT.mdb] FILE.mdb\n"
        "  times the viewer's upgrade of an older trace database (on a copy in DIR,\n"
        "  default the system's temporary folder) beside mdb-export reading it;\n"
        "  --keep leaves the last upgraded copy at OUT.mdb\n"
        "       bench_write [--runs N] [--work DIR] --small BIG.mdb SMALL.mdb\n"
        "  times one-row changes in place and through the working copy, and inserts\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    fs::path work = fs::temp_directory_path();
    std::string file;
    std::string keep;
    std::string small;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--small" && i + 2 < argc) {
            file = argv[++i];
            small = argv[++i];
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (arg == "--keep" && i + 1 < argc) {
            keep = argv[++i];
        } else if (arg == "--work" && i + 1 < argc) {
            work = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && file.empty()) {
            file = arg;
        } else {
            return usage();
        }
    }
    if (file.empty() || runs < 1)
        return usage();
    if (!small.empty()) {
        try {
            return smallChangeBenchmark(file, small, work, runs);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_write: %s\n", e.what());
            return 1;
        }
    }

    const fs::path copy = work / ("bench-write-" + std::to_string(getpid()) + ".mdb");
    try {
        const uintmax_t sizeBefore = fs::file_size(file);
        Upgrade best;
        double bestExport = 0;
        // Alternating the two keeps both under the same page-cache conditions.
        for (int run = 0; run < runs; ++run) {
            const double exported = mdbExport(file);
            if (run == 0 || exported < bestExport)
                bestExport = exported;
            fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
            Upgrade u = upgrade(copy.string());
            if (!keep.empty() && run + 1 == runs)
                fs::rename(copy, keep);
            else
                fs::remove(copy);
            if (run == 0 || u.total < best.total)
                best = std::move(u);
        }

        std::printf("upgrade of %s, best of %d runs (on a copy; the original is unchanged)\n",
                    file.c_str(), runs);
        std::printf("  %-62s %9.3f s\n", "open the connection", best.open);
        std::printf("  %-62s %9.3f s\n", "begin the unit", best.begin);
        for (size_t i = 0; i < best.statements.size(); ++i) {
            std::string text = tracedb::kUpgradeStatements[i];
            if (text.size() > 60)
                text = text.substr(0, 57) + "...";
            std::printf("  %-62s %9.3f s\n", text.c_str(), best.statements[i]);
        }
        std::printf("  %-62s %9.3f s\n", "commit (the unit written to the file)", best.commit);
        std::printf("  %-62s %9.3f s\n", "close the connection", best.close);
        std::printf("%-64s %9.3f s\n", "whole upgrade (open, eight statements, commit, close)",
                    best.total);
        std::printf("%-64s %9.3f s\n", "mdb-export FILE tblTraces >/dev/null", bestExport);
        const double growth =
            100.0 * (static_cast<double>(best.sizeAfter) - static_cast<double>(sizeBefore)) /
            static_cast<double>(sizeBefore);
        std::printf("file size before %ju bytes, after %ju bytes (%+.1f%%)\n", sizeBefore,
                    best.sizeAfter, growth);
        std::printf(
            "goal: whole upgrade faster than mdb-export reads the rows: %s (%.2fx its time)\n",
            best.total < bestExport ? "met" : "NOT met", best.total / bestExport);
        std::printf("goal: upgraded file at most 15%% larger: %s (%+.1f%%)\n",
                    growth <= 15.0 ? "met" : "NOT met", growth);
    } catch (const jet::Error& e) {
        std::fprintf(stderr, "bench_write: 0x%08X %s\n", static_cast<unsigned>(e.number()),
                     e.what());
        fs::remove(copy);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_write: %s\n", e.what());
        fs::remove(copy);
        return 1;
    }
    return 0;
}
