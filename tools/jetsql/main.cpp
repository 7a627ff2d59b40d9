// jetsql — Jet SQL statements run on a database from the command line.
//
//   jetsql [--unit] [--stop] [--create] [--wait SECONDS] [--csv|--tsv] [-f FILE]...
//          [-q QUERY]... DATABASE [STATEMENT]...
//
// With --create, DATABASE is first made as a new, empty Jet 4 database (jet/create.h): a
// name that exists is refused and left as it was, and a creation stopped midway leaves no
// file. Then the statements run on it as on any database; given none, jetsql only makes it
// (it reads standard input, as below, only when that is not a terminal).
// Statements come from each -f FILE ("-" is standard input) and then from the command
// line, and run in that order; with neither, from standard input. A script holds
// statements ended by ';', over several lines or several on a line, and "--" comment
// lines (jetsql/script.h); a statement on the command line needs no ';'. With no statement
// and a terminal as standard input, jetsql is an interactive shell (shell.h). A SELECT prints
// its rows as JSON Lines, keys in column order, values in jetdump's forms (or CSV / TSV,
// as jetdump prints them, with the same output options); any other statement prints the
// number of rows it changed. A failing statement prints "jetsql: 0xNNNNNNNN <description>
// [statement N: <its first 60 characters>]" on standard error and makes the exit status 1;
// the statements after it still run, unless --stop is given. With --unit every statement
// runs inside one all-or-nothing unit: the file changes only when all of them succeed, so
// the first failure ends the run, rolls the unit back and says which statements were not
// run; what the unit's statements print is held until it is kept, so that a unit rolled
// back prints nothing that looks kept. Output that cannot be written (a full disk) ends
// the run with status 1 and its cause. A change waits up to --wait SECONDS (10 by default,
// 0: not at all) for another program's change of the file to end. A wrong command line
// exits with status 2 (tools/common/options.h).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "ado/connection.h"
#include "ado/recordset.h"
#include "jet/create.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/text.h"
#include "jetsql/script.h"
#include "options.h"
#include "output.h"
#include "queries.h"
#include "shell.h"
#include "valueforms.h"

namespace {

using jetsql_tool::Output;
using jetsql_tool::OutputFailed;
using jetsql_tool::report;
using jetsql_tool::Statement;

const cli::Program& program() {
    static const cli::Program built = [] {
        cli::Program p{
            "jetsql",
            "jetsql [--unit] [--stop] [--create] [--wait SECONDS] [--csv|--tsv]\n"
            "       [--no-header] [--null TEXT] [--date-format FORMAT] [-f FILE]...\n"
            "       [-q QUERY]... DATABASE [STATEMENT]...\n",
            "Runs Jet SQL statements on the Jet 4.0 database DATABASE: first those of each -f\n"
            "FILE, then those on the command line; with neither, those of standard input. In a\n"
            "script a statement ends with ';' and may run over several lines; \"--\" starts a\n"
            "comment. A SELECT prints its rows as JSON Lines (or CSV, TSV), other statements\n"
            "the number of rows they changed. With no statement and a terminal, jetsql is an\n"
            "interactive shell (.help there lists its commands). With --create, DATABASE is\n"
            "first made as a new, empty database (an existing file is refused, untouched).\n",
            {
                {"create", 0, nullptr,
                 "make DATABASE first, as a new, empty Jet 4 database (it must not exist)"},
                {"file", 'f', "FILE", "read statements from the script FILE (- : standard input)"},
                {"unit", 0, nullptr, "run all statements as one all-or-nothing unit"},
                {"stop", 0, nullptr, "stop at the first failing statement"},
                {"query", 'q', "NAME", "run the database's saved SELECT query NAME"},
                {"wait", 0, "SECONDS",
                 "wait up to SECONDS for another change to end (default 10, 0: fail at once)"},
            },
            "Exit status: 0 when every statement succeeded, 1 when one failed (its error on\n"
            "standard error, naming the statement) or the output could not be written, 2 for a\n"
            "wrong command line.\n",
        };
        const auto style = jetdump::styleOptions();
        p.options.insert(p.options.end(), style.begin(), style.end());
        return p;
    }();
    return built;
}

// Reads the script PATH ("-": standard input) into TEXT.
bool readScript(const std::string& path, std::string& text) {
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
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::fprintf(stderr, "jetsql: cannot read %s\n",
                     fromStdin ? "standard input" : path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const cli::Program& kProgram = program();
    cli::Parsed cmd;
    if (auto status = cli::parse(kProgram, argc, argv, cmd)) {
        return *status;
    }
    const bool unit = cmd.has("unit");
    const bool stop = cmd.has("stop");
    jetdump::RowStyle style;
    if (const std::string wrong = jetdump::chooseStyle(cmd, style); !wrong.empty()) {
        return cli::usageError(kProgram, wrong);
    }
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
    std::vector<Statement> statements;
    auto files = cmd.values("file");
    const bool nothingGiven = files.empty() && cmd.operands.size() == 1 && !cmd.has("query");
    if (cmd.has("create")) {
        try {
            jet::createDatabase(database);
        } catch (const jet::Error& e) {
            report(e);
            return 1;
        }
        // Made, and nothing to run: a terminal is not read (no shell on a "make" command),
        // a script on standard input is.
        if (nothingGiven && ::isatty(STDIN_FILENO) == 1) {
            return 0;
        }
    }
#ifdef VDV_HAVE_EDITLINE
    if (nothingGiven && ::isatty(STDIN_FILENO) == 1) {
        if (unit) {
            return cli::usageError(kProgram, "--unit needs statements (the shell keeps each one)");
        }
        ado::Connection connection;
        connection.setConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                       database + ";Persist Security Info=False");
        connection.setLockWait(waitMs);
        try {
            connection.open();
            if (const std::string notice = connection.openNotice(); !notice.empty()) {
                std::fprintf(stderr, "jetsql: %s\n", notice.c_str());
            }
        } catch (const jet::Error& e) {
            report(e);
            return 1;
        }
        return jetsql_shell::run(connection, database, style);
    }
#endif
    if (nothingGiven) {
        files.emplace_back("-");  // jetsql DB < script.sql
    }
    for (const auto& file : files) {
        std::string script;
        if (!readScript(file, script)) {
            return 1;
        }
        for (auto& st : jetsql::splitScript(script)) {
            statements.push_back({std::move(st.text), statements.size() + 1});
        }
    }
    if (cmd.has("query")) {
        // Saved queries by name, as jetdump --queries lists them: their Jet SQL runs like
        // any statement.
        try {
            const auto saved = jetdump::savedQueries(*jet::Database::open(database));
            for (const auto& name : cmd.values("query")) {
                const auto found = std::find_if(saved.begin(), saved.end(), [&](const auto& q) {
                    return jet::namesEqual(q.name, name);
                });
                if (found == saved.end()) {
                    std::fprintf(stderr, "jetsql: %s has no saved query %s\n", database.c_str(),
                                 name.c_str());
                    return 1;
                }
                if (found->kind != "SELECT") {
                    const bool vowel = std::string("AEIOU").find(found->kind[0]) != std::string::npos;
                    std::fprintf(stderr,
                                 "jetsql: %s is %s %s query: only SELECT queries run by name\n",
                                 found->name.c_str(), vowel ? "an" : "a", found->kind.c_str());
                    return 1;
                }
                statements.push_back({found->sql, statements.size() + 1});
            }
        } catch (const jet::Error& e) {
            report(e);
            return 1;
        }
    }
    for (auto it = cmd.operands.begin() + 1; it != cmd.operands.end(); ++it) {
        statements.push_back({*it, statements.size() + 1});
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

    Output out;
    out.hold = unit;
    bool failed = false;
    size_t ran = 0;
    try {
        for (const auto& statement : statements) {
            ++ran;
            try {
                ado::Recordset rs;
                rs.open(statement.text, connection, ado::CursorType::Static,
                        ado::LockType::ReadOnly);
                if (rs.isOpen()) {
                    printRows(rs, style, out);
                } else {
                    out.text += std::to_string(rs.recordsAffected()) + "\n";
                }
                out.flush();
            } catch (const jet::Error& e) {
                out.flush();  // the rows before the failure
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
                out.hold = false;
                out.flush();
            }
        }
    } catch (const OutputFailed& e) {
        std::fprintf(stderr, "jetsql: %s\n", e.what());
        return 1;
    } catch (const jet::Error& e) {
        report(e);
        return 1;
    }
    return failed ? 1 : 0;
}
