// jetsql — Jet SQL statements run on a database from the command line.
//
//   jetsql [--unit] [--stop] [-f FILE]... DATABASE [STATEMENT]...
//
// Statements come from each -f FILE (one statement per line; empty lines are skipped)
// and then from the command line, and run in that order. A SELECT prints its rows as
// JSON Lines, keys in column order, values in jetdump's forms; any other statement prints
// the number of rows it changed. A failing statement prints "jetsql: 0xNNNNNNNN
// <description>" on standard error and makes the exit status 1; the statements after it
// still run, unless --stop is given. With --unit every statement runs inside one
// all-or-nothing unit: the file changes only when all of them succeed.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ado/connection.h"
#include "ado/recordset.h"
#include "jet/error.h"
#include "jsonvalue.h"

namespace {

using jetdump::flushToStdout;
using jetdump::kFlushAt;

int usage() {
    std::fputs(
        "usage: jetsql [--unit] [--stop] [-f FILE]... DATABASE [STATEMENT]...\n"
        "  runs Jet SQL statements on DATABASE: a SELECT prints its rows as JSON Lines,\n"
        "  other statements the number of rows they changed\n"
        "  -f FILE   read statements from FILE, one per line\n"
        "  --unit    run all statements as one all-or-nothing unit\n"
        "  --stop    stop at the first failing statement\n",
        stderr);
    return 2;
}

void report(const jet::Error& e) {
    std::fprintf(stderr, "jetsql: 0x%08X %s\n", static_cast<unsigned>(e.number()), e.what());
}

bool readStatements(const char* path, std::vector<std::string>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "jetsql: cannot read %s: %s\n", path, std::strerror(errno));
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.find_first_not_of(" \t") != std::string::npos) {
            out.push_back(line);
        }
    }
    return true;
}

void printRows(ado::Recordset& rs) {
    const auto names = rs.fieldNames();
    std::vector<std::string> keys;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string k = i == 0 ? "{" : ",";
        jetdump::appendJsonString(k, names[i]);
        k += ':';
        keys.push_back(std::move(k));
    }
    std::string out;
    for (; !rs.eof(); rs.moveNext()) {
        if (keys.empty()) {
            out += '{';
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            out += keys[i];
            jetdump::appendJsonValue(out, rs.field(i));
        }
        out += "}\n";
        if (out.size() >= kFlushAt) {
            flushToStdout(out);
        }
    }
    flushToStdout(out);
}

}  // namespace

int main(int argc, char** argv) {
    bool unit = false;
    bool stop = false;
    std::string database;
    std::vector<std::string> statements;
    std::vector<std::string> fromArgs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--unit") {
            unit = true;
        } else if (arg == "--stop") {
            stop = true;
        } else if (arg == "-f") {
            if (i + 1 >= argc) {
                return usage();
            }
            if (!readStatements(argv[++i], statements)) {
                return 1;
            }
        } else if (arg == "-h" || arg == "--help") {
            usage();
            return 0;
        } else if (database.empty()) {
            database = arg;
        } else {
            fromArgs.push_back(arg);
        }
    }
    if (database.empty()) {
        return usage();
    }
    statements.insert(statements.end(), fromArgs.begin(), fromArgs.end());

    ado::Connection connection;
    connection.setConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + database +
                                   ";Persist Security Info=False");
    try {
        connection.open();
        if (unit) {
            connection.beginTrans();
        }
    } catch (const jet::Error& e) {
        report(e);
        return 1;
    }

    bool failed = false;
    for (const auto& sql : statements) {
        try {
            ado::Recordset rs;
            rs.open(sql, connection, ado::CursorType::Static, ado::LockType::ReadOnly);
            if (rs.isOpen()) {
                printRows(rs);
            } else {
                std::printf("%lld\n", static_cast<long long>(rs.recordsAffected()));
                std::fflush(stdout);
            }
        } catch (const jet::Error& e) {
            std::fflush(stdout);
            report(e);
            failed = true;
            if (stop) {
                break;
            }
        }
    }
    if (unit) {
        try {
            if (failed) {
                connection.rollbackTrans();
                std::fputs("jetsql: the unit failed; the database is unchanged\n", stderr);
            } else {
                connection.commitTrans();
            }
        } catch (const jet::Error& e) {
            report(e);
            failed = true;
        }
    }
    return failed ? 1 : 0;
}
