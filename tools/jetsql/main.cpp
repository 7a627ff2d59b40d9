// jetsql — Jet SQL statements run on a database from the command line.
//
//   jetsql [--unit] [--stop] [--csv] [--wait SECONDS] [-f FILE]... DATABASE [STATEMENT]...
//
// Statements come from each -f FILE (one statement per line; empty lines are skipped;
// "-" is standard input) and then from the command line, and run in that order. A SELECT
// prints its rows as JSON Lines, keys in column order, values in jetdump's forms (with
// --csv: a heading line and CSV rows, as jetdump --csv); any other statement prints the
// number of rows it changed. A failing statement prints "jetsql: 0xNNNNNNNN <description>
// [statement N: <its first 60 characters>]" on standard error and makes the exit status 1;
// the statements after it still run, unless --stop is given. With --unit every statement
// runs inside one all-or-nothing unit: the file changes only when all of them succeed, so
// the first failure ends the run, rolls the unit back and says which statements were not
// run. A change waits up to --wait SECONDS (10 by default, 0: not at all) for another
// program's change of the file to end. A wrong command line exits with status 2
// (tools/common/options.h).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ado/connection.h"
#include "ado/recordset.h"
#include "jet/error.h"
#include "options.h"
#include "valueforms.h"

namespace {

using jetdump::flushToStdout;
using jetdump::kFlushAt;

const cli::Program kProgram{
    "jetsql",
    "jetsql [--unit] [--stop] [--csv] [--wait SECONDS] [-f FILE]... DATABASE [STATEMENT]...\n",
    "Runs Jet SQL statements on the Jet 4.0 database DATABASE: first those of each -f FILE,\n"
    "then those on the command line. A SELECT prints its rows as JSON Lines (or CSV),\n"
    "other statements the number of rows they changed.\n",
    {
        {"file", 'f', "FILE", "read statements from FILE, one a line (- : standard input)"},
        {"unit", 0, nullptr, "run all statements as one all-or-nothing unit"},
        {"stop", 0, nullptr, "stop at the first failing statement"},
        {"csv", 0, nullptr, "print a SELECT's rows as CSV (RFC 4180) with a heading line"},
        {"wait", 0, "SECONDS",
         "wait up to SECONDS for another change to end (default 10, 0: fail at once)"},
    },
    "Exit status: 0 when every statement succeeded, 1 when one failed (its error on standard\n"
    "error, naming the statement), 2 for a wrong command line.\n",
};

// One statement and where it stands in the run (1-based), for the error lines.
struct Statement {
    std::string text;
    size_t number = 0;
};

std::string shortText(const std::string& sql) {
    constexpr size_t kShown = 60;
    // Cut at a character boundary: a UTF-8 continuation byte never starts the cut.
    size_t end = 0;
    size_t characters = 0;
    while (end < sql.size() && characters < kShown) {
        ++end;
        while (end < sql.size() && (static_cast<unsigned char>(sql[end]) & 0xC0) == 0x80) {
            ++end;
        }
        ++characters;
    }
    return end < sql.size() ? sql.substr(0, end) + "..." : sql;
}

void report(const jet::Error& e, const Statement* statement = nullptr) {
    std::string line = "jetsql: ";
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X ", static_cast<unsigned>(e.number()));
    line += number;
    line += e.what();
    if (statement != nullptr) {
        line += " [statement " + std::to_string(statement->number) + ": " +
                shortText(statement->text) + "]";
    }
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

bool readStatements(const std::string& path, std::vector<std::string>& out) {
    std::ifstream file;
    const bool fromStdin = path == "-";
    if (!fromStdin) {
        file.open(path, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "jetsql: cannot read %s: %s\n", path.c_str(),
                         std::strerror(errno));
            return false;
        }
    }
    std::istream& in = fromStdin ? std::cin : file;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.find_first_not_of(" \t") != std::string::npos) {
            out.push_back(line);
        }
    }
    if (in.bad()) {
        std::fprintf(stderr, "jetsql: cannot read %s\n",
                     fromStdin ? "standard input" : path.c_str());
        return false;
    }
    return true;
}

void printRows(ado::Recordset& rs, bool csv) {
    const auto names = rs.fieldNames();
    std::vector<std::string> keys;
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (csv) {
            keys.emplace_back(i == 0 ? "" : ",");
            out += keys.back();
            jetdump::appendCsvField(out, names[i]);
        } else {
            std::string k = i == 0 ? "{" : ",";
            jetdump::appendJsonString(k, names[i]);
            k += ':';
            keys.push_back(std::move(k));
        }
    }
    if (csv) {
        out += "\r\n";
    }
    for (; !rs.eof(); rs.moveNext()) {
        if (keys.empty() && !csv) {
            out += '{';
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            out += keys[i];
            csv ? jetdump::appendCsvValue(out, rs.field(i))
                : jetdump::appendJsonValue(out, rs.field(i));
        }
        out += csv ? "\r\n" : "}\n";
        if (out.size() >= kFlushAt) {
            flushToStdout(out);
        }
    }
    flushToStdout(out);
}

}  // namespace

int main(int argc, char** argv) {
    cli::Parsed cmd;
    if (auto status = cli::parse(kProgram, argc, argv, cmd)) {
        return *status;
    }
    const bool unit = cmd.has("unit");
    const bool stop = cmd.has("stop");
    const bool csv = cmd.has("csv");
    if (cmd.operands.empty()) {
        return cli::usageError(kProgram, "no DATABASE given");
    }
    int waitMs = jet::kDefaultLockWaitMs;
    for (const auto& value : cmd.values("wait")) {
        char* end = nullptr;
        errno = 0;
        const double seconds = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || errno != 0 || !(seconds >= 0) || seconds > 86400) {
            return cli::usageError(kProgram, "--wait takes a number of seconds from 0 to 86400");
        }
        waitMs = static_cast<int>(seconds * 1000 + 0.5);
    }
    const std::string database = cmd.operands.front();
    std::vector<std::string> texts;
    for (const auto& file : cmd.values("file")) {
        if (!readStatements(file, texts)) {
            return 1;
        }
    }
    texts.insert(texts.end(), cmd.operands.begin() + 1, cmd.operands.end());
    std::vector<Statement> statements;
    for (auto& text : texts) {
        statements.push_back({std::move(text), statements.size() + 1});
    }

    ado::Connection connection;
    connection.setConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + database +
                                   ";Persist Security Info=False");
    connection.setLockWait(waitMs);
    try {
        connection.open();
        if (const std::string notice = connection.openNotice(); !notice.empty()) {
            std::fprintf(stderr, "jetsql: %s\n", notice.c_str());
        }
        if (unit) {
            connection.beginTrans();
        }
    } catch (const jet::Error& e) {
        report(e);
        return 1;
    }

    bool failed = false;
    size_t ran = 0;
    for (const auto& statement : statements) {
        ++ran;
        try {
            ado::Recordset rs;
            rs.open(statement.text, connection, ado::CursorType::Static, ado::LockType::ReadOnly);
            if (rs.isOpen()) {
                printRows(rs, csv);
            } else {
                std::printf("%lld\n", static_cast<long long>(rs.recordsAffected()));
                std::fflush(stdout);
            }
        } catch (const jet::Error& e) {
            std::fflush(stdout);
            report(e, &statement);
            failed = true;
            // A unit that failed once can only be rolled back: what follows would run
            // against a change that will not be kept.
            if (stop || unit) {
                break;
            }
        }
    }
    if (unit) {
        try {
            if (failed) {
                connection.rollbackTrans();
                std::string line = "jetsql: the unit was rolled back; the database is unchanged";
                if (ran < statements.size()) {
                    line += ran + 1 == statements.size()
                                ? "; statement " + std::to_string(ran + 1) + " was not run"
                                : "; statements " + std::to_string(ran + 1) + " to " +
                                      std::to_string(statements.size()) + " were not run";
                }
                std::fputs((line + "\n").c_str(), stderr);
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
