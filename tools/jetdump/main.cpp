// jetdump — the Jet engine on the command line, for tests, benchmarks and people.
//
//   jetdump [--system] FILE          the user tables (with --system also the system
//                                    tables), one name per line, in catalogue order
//   jetdump --schema FILE TABLE      the table's columns and indexes, tab-separated:
//                                      column <name> <type> <length>
//                                      index <name> <col ASC|DESC, ...> <flags>
//                                    (Text lengths in characters, others in bytes; flags
//                                    a comma list of primary, unique, foreign,
//                                    ignore-nulls, required, or "-")
//   jetdump FILE TABLE               the rows as JSON Lines, keys in column order (see
//                                    valueforms.h for the value forms)
//   jetdump --salvage FILE TABLE     the rows as above (or CSV), passing over what cannot be
//                                    read: pages, rows, values (a value as an empty text);
//                                    standard error says what was passed over and where,
//                                    one line each ("skipped page P row R: why"), then a count
//   jetdump --check FILE             verifies the whole file (pages, usage maps, every
//                                    row and value, every index); prints "ok" and a line
//                                    saying what was checked, or exits with status 1 and
//                                    the first fault found (see jet/check.h)
//
// Rows are formatted on several threads and written in storage order.
//
// Any failure prints one line "jetdump: <what and where>" on standard error and exits
// with status 1; a wrong command line exits with status 2 (see tools/common/options.h).
#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "jet/check.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/properties.h"
#include "jet/text.h"
#include "jet/tablereader.h"
#include "options.h"
#include "queries.h"
#include "schema.h"
#include "valueforms.h"

namespace {

using jetdump::columnName;
using jetdump::flushToStdout;
using jetdump::kFlushAt;

void listTables(const jet::Database& db, bool system) {
    std::string out;
    for (const auto& name : db.tableNames(system)) {
        out += name;
        out += '\n';
    }
    flushToStdout(out);
}


// What --schema says of a column beyond its type and length: Required (NOT NULL),
// AutoNumber, a Decimal's precision and scale, fixed-length text, a hyperlink memo.
std::string columnFlags(const jet::ColumnDef& c, const std::vector<std::string>& required) {
    std::string flags;
    auto add = [&](const std::string& f) {
        flags += (flags.empty() ? "" : ",") + f;
    };
    for (const auto& r : required) {
        if (jet::namesEqual(r, c.name)) {
            add("required");
        }
    }
    if (c.autoNumber()) {
        add("autonumber");
    }
    if (c.type == jet::ColumnType::Numeric) {
        add("precision=" + std::to_string(c.precision));
        add("scale=" + std::to_string(c.scale));
    }
    if (c.fixedLength() && (c.type == jet::ColumnType::Text || c.type == jet::ColumnType::Binary)) {
        add("fixed-length");
    }
    if (c.type == jet::ColumnType::Memo && (c.flags & jet::ColumnDef::kHyperlink) != 0) {
        add("hyperlink");
    }
    return flags.empty() ? "-" : flags;
}

std::string indexFlags(const jet::TableDef& t, const jet::IndexDef& idx) {
    const auto& real = t.realIndexes()[idx.realIndex];
    std::string flags;
    auto add = [&](const char* f) {
        flags += (flags.empty() ? "" : ",") + std::string(f);
    };
    if (idx.primary()) {
        add("primary");
    }
    if (idx.unique()) {
        add("unique");
    }
    if (idx.kind == jet::IndexDef::kForeignKey) {
        add("foreign");
    }
    if (real.flags & jet::RealIndexDef::kIgnoreNulls) {
        add("ignore-nulls");
    }
    if (real.flags & jet::RealIndexDef::kRequired) {
        add("required");
    }
    return flags.empty() ? "-" : flags;
}

void printSchema(const jet::Database& db, const std::string& tableName) {
    auto t = db.table(tableName);
    const auto required = jet::requiredColumns(db, t->name());
    std::string out;
    for (const auto& c : t->columns()) {
        unsigned length = c.length;
        if (c.type == jet::ColumnType::Text) {
            length /= 2;
        }
        out += "column\t" + c.name + "\t" + jet::columnTypeName(c.type) + "\t" +
               std::to_string(length) + "\t" + columnFlags(c, required) + "\n";
    }
    for (const auto& idx : t->indexes()) {
        const auto& real = t->realIndexes()[idx.realIndex];
        std::string cols;
        for (const auto& ic : real.columns) {
            if (!cols.empty()) {
                cols += ", ";
            }
            cols += columnName(*t, ic.columnNumber) + (ic.ascending ? " ASC" : " DESC");
        }
        out += "index\t" + idx.name + "\t" + cols + "\t" + indexFlags(*t, idx) + "\n";
    }
    flushToStdout(out);
}

using jetdump::RowStyle;

// Formats the rows of PAGES (in order) into OUT. KEYS are what stands before each value
// (jetdump::rowKeys).
void formatRows(const jet::Database& db, const std::shared_ptr<const jet::TableDef>& t,
                const RowStyle& style, const std::vector<std::string>& keys,
                std::vector<uint32_t> pages, std::string& out) {
    const auto& cols = t->columns();
    const char* end = jetdump::rowEnd(style);
    const bool json = style.form == RowStyle::Form::JsonLines;
    jet::TableReader reader(db, t, std::move(pages));
    std::string text;
    while (reader.next()) {
        if (cols.empty() && json) {
            out += '{';
        }
        for (size_t i = 0; i < cols.size(); ++i) {
            out += keys[i];
            if (cols[i].type == jet::ColumnType::Text || cols[i].type == jet::ColumnType::Memo) {
                if (reader.text(i, text)) {
                    jetdump::appendText(out, text, style);
                } else {
                    jetdump::appendNull(out, style);
                }
            } else {
                jetdump::appendValue(out, reader.value(i), style);
            }
        }
        out += end;
    }
}

std::vector<std::string> columnNames(const jet::TableDef& t) {
    std::vector<std::string> names;
    for (const auto& c : t.columns()) {
        names.push_back(c.name);
    }
    return names;
}

// Rows are formatted in parallel, a run of data pages per task, and written in page order,
// so the output is exactly that of one pass; on damage, everything before the damaged row
// is written, then the error is raised. Pages decode independently of each other.
void printRows(const jet::Database& db, const std::string& tableName, const RowStyle& style) {
    auto t = db.table(tableName);
    const auto names = columnNames(*t);
    const std::vector<std::string> keys = jetdump::rowKeys(names, style);
    std::string heading = jetdump::headingLine(names, style);
    flushToStdout(heading);
    const std::vector<uint32_t> pages = db.tablePages(*t);
    constexpr size_t kPagesPerTask = 8;
    const size_t tasks = (pages.size() + kPagesPerTask - 1) / kPagesPerTask;
    const size_t threads =
        std::min(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8), tasks);
    auto runTask = [&](size_t k, std::string& out) {
        size_t from = k * kPagesPerTask;
        size_t to = std::min(pages.size(), from + kPagesPerTask);
        formatRows(db, t, style, keys,
                   std::vector<uint32_t>(pages.begin() + static_cast<ptrdiff_t>(from),
                                         pages.begin() + static_cast<ptrdiff_t>(to)),
                   out);
    };
    if (threads <= 1) {
        std::string out;
        for (size_t k = 0; k < tasks; ++k) {
            try {
                runTask(k, out);
            } catch (const jet::Error&) {
                flushToStdout(out);  // the rows before the damage
                throw;
            }
            if (out.size() >= kFlushAt) {
                flushToStdout(out);
            }
        }
        flushToStdout(out);
        return;
    }
    // A ring of result slots: workers fill task K into slot K % ring once the writer has
    // written task K - ring; the writer takes the tasks in order. Slots keep their buffers.
    struct Slot {
        std::string out;
        std::exception_ptr error;
        size_t task = SIZE_MAX;  // the task whose result the slot holds
    };
    const size_t ring = threads * 3;
    std::vector<Slot> slots(ring);
    std::mutex mutex;
    std::condition_variable changed;
    size_t nextTask = 0;
    size_t written = 0;
    bool stop = false;
    auto worker = [&] {
        std::string local;
        while (true) {
            size_t k;
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (stop || nextTask >= tasks) {
                    return;
                }
                k = nextTask++;
                changed.wait(lock, [&] { return stop || k < written + ring; });
                if (stop) {
                    return;
                }
                std::swap(local, slots[k % ring].out);
            }
            local.clear();
            std::exception_ptr error;
            try {
                runTask(k, local);
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                Slot& slot = slots[k % ring];
                std::swap(local, slot.out);
                slot.error = error;
                slot.task = k;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (size_t i = 0; i < threads; ++i) {
        pool.emplace_back(worker);
    }
    std::exception_ptr failure;
    std::string out;
    for (size_t k = 0; k < tasks && !failure; ++k) {
        std::exception_ptr error;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return slots[k % ring].task == k; });
            std::swap(out, slots[k % ring].out);
            error = slots[k % ring].error;
        }
        try {
            flushToStdout(out);
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            std::swap(out, slots[k % ring].out);
            written = k + 1;
            if (error) {
                stop = true;
                failure = error;
            }
        }
        changed.notify_all();
    }
    for (auto& th : pool) {
        th.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// What the open did about a journal that did not belong to the file: told once, here.
void tellJournalSetAside(const jet::Database& db) {
    if (const std::string notice = db.journalRecovery().notice(db.path()); !notice.empty()) {
        std::fprintf(stderr, "jetdump: %s\n", notice.c_str());
    }
}

// The file is opened read-only and never changed (but for undoing a killed change, as any
// open does); a fault is one line on standard error.
int checkFile(const std::string& path) {
    try {
        // The check's own open finds the journal already dealt with: what this open did
        // about it is told first.
        tellJournalSetAside(*jet::Database::open(path));
    } catch (const std::exception&) {
        // The check reports why the file cannot be opened.
    }
    jet::CheckReport report = jet::checkFile(path);
    if (!report.ok()) {
        std::fprintf(stderr, "jetdump: %s\n", report.faults.front().c_str());
        return 1;
    }
    // The format as mdb-ver names it; only a Jet 4 file passes the check.
    std::string out = "ok\n" + report.summary() + "\nformat: Jet 4 (Access 2000-2003)\n";
    try {
        flushToStdout(out);
    } catch (const jet::Error& e) {
        std::fprintf(stderr, "jetdump: %s\n", e.what());
        return 1;
    }
    return 0;
}

// What a salvaging read of TABLE passed over, on standard error.
void reportSalvage(const jet::Database& db, const std::string& table) {
    // Noted by several threads: written in file order.
    auto entries = db.salvage().entries();
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return std::tie(a.page, a.row) < std::tie(b.page, b.row);
    });
    for (const auto& e : entries) {
        if (e.kind == jet::SalvageLog::Kind::Map) {
            std::fprintf(stderr, "jetdump: %s: usage map unreadable, every page searched: %s\n",
                         e.table.c_str(), e.reason.c_str());
            continue;
        }
        if (e.kind == jet::SalvageLog::Kind::Slots) {
            std::fprintf(stderr, "jetdump: read page %u of %s slot by slot: %s\n", e.page,
                         e.table.c_str(), e.reason.c_str());
            continue;
        }
        std::string where = "page " + std::to_string(e.page);
        if (e.row >= 0) {
            where += " row " + std::to_string(e.row);
        }
        if (!e.column.empty()) {
            where += " column " + e.column + " (shown empty)";
        }
        std::fprintf(stderr, "jetdump: skipped %s of %s: %s\n", where.c_str(), e.table.c_str(),
                     e.reason.c_str());
    }
    if (db.file().tail() != 0) {
        std::fprintf(stderr,
                     "jetdump: %s: the file ends %u bytes into a page (cut off mid-page, or "
                     "bytes appended)\n",
                     db.path().c_str(), db.file().tail());
    }
    std::fprintf(stderr, "jetdump: %s: passed over %s\n", table.c_str(),
                 jet::describe(db.salvage().counts(table)).c_str());
}

const cli::Program& program() {
    static const cli::Program built = [] {
        cli::Program p{
            "jetdump",
            "jetdump [--system] FILE\n"
            "jetdump --schema FILE TABLE\n"
            "jetdump --ddl FILE [TABLE]\n"
            "jetdump --queries FILE\n"
            "jetdump [--csv|--tsv] [--no-header] [--null TEXT] [--date-format FORMAT]\n"
            "        [--salvage] FILE TABLE\n"
            "jetdump --check FILE\n",
            "Reads a Jet 4.0 (Access 2000-2003) database without changing it (but see below):\n"
            "lists its tables, prints a table's columns and indexes, its rows as JSON Lines, CSV\n"
            "or TSV, or checks the whole file.\n",
            {
                {"system", 0, nullptr, "list the system tables too"},
                {"schema", 0, nullptr, "print TABLE's columns and indexes, tab-separated"},
                {"ddl", 0, nullptr,
                 "print CREATE TABLE and CREATE INDEX statements for TABLE (or every table)"},
                {"queries", 0, nullptr, "list the saved queries: name, kind and Jet SQL"},
                {"check", 0, nullptr,
                 "verify the whole file; print \"ok\", what was checked and the format"},
                {"salvage", 0, nullptr,
                 "print TABLE's readable rows; what was passed over on standard error"},
            },
            "Rows as JSON Lines (the default) have their keys in column order. The statements of\n"
            "--ddl rebuild the tables in another database: jetsql NEW.mdb < schema.sql.\n"
            "Exit status: 0 on success, 1 when the file cannot be read or the output cannot be\n"
            "written (one line on standard error), 2 for a wrong command line.\n"
            "One thing changes FILE: when a program writing it was stopped midway and left its\n"
            "journal FILE-journal beside it, the change is undone first (as by every program of\n"
            "these tools and the viewer), so that FILE is read whole. A journal that was not\n"
            "made for FILE as it is now is not applied: it is renamed aside and that is told on\n"
            "standard error.\n",
        };
        const auto style = jetdump::styleOptions();
        p.options.insert(p.options.begin() + 4, style.begin(), style.end());
        return p;
    }();
    return built;
}

}  // namespace

int main(int argc, char** argv) {
    const cli::Program& kProgram = program();
    cli::Parsed cmd;
    if (auto status = cli::parse(kProgram, argc, argv, cmd)) {
        return *status;
    }
    const bool system = cmd.has("system");
    const bool schema = cmd.has("schema");
    const bool check = cmd.has("check");
    const bool salvage = cmd.has("salvage");
    RowStyle style;
    if (const std::string wrong = jetdump::chooseStyle(cmd, style); !wrong.empty()) {
        return cli::usageError(kProgram, wrong);
    }
    const bool ddl = cmd.has("ddl");
    const bool queries = cmd.has("queries");
    const bool rowsStyled = cmd.has("csv") || cmd.has("tsv") || cmd.has("date-format");
    const auto& args = cmd.operands;
    if (schema + check + ddl + queries + rowsStyled > 1) {
        return cli::usageError(
            kProgram, "--schema, --ddl, --queries, --check and the row options do not go together");
    }
    if (queries && (args.size() != 1 || salvage || system)) {
        return cli::usageError(kProgram, "--queries takes one FILE and nothing else");
    }
    if (ddl && (salvage || system)) {
        return cli::usageError(kProgram, "--ddl takes FILE and a TABLE or none");
    }
    if (args.empty() || args.size() > 2) {
        return cli::usageError(kProgram, args.empty() ? "no FILE given" : "too many operands");
    }
    if (salvage && (schema || check || system || args.size() != 2)) {
        return cli::usageError(kProgram, "--salvage prints rows: it takes FILE and TABLE");
    }
    if ((schema || rowsStyled) && args.size() != 2) {
        return cli::usageError(kProgram, std::string(schema ? "--schema needs" : "the row options need") +
                                             " FILE and TABLE");
    }
    if (check && (args.size() != 1 || system)) {
        return cli::usageError(kProgram, "--check takes one FILE and nothing else");
    }
    if (system && args.size() != 1) {
        return cli::usageError(kProgram, "--system lists tables: it takes one FILE");
    }
    if (check) {
        return checkFile(args[0]);
    }
    try {
        auto db = jet::Database::open(args[0], jet::ReadOptions{salvage});
        tellJournalSetAside(*db);
        if (queries) {
            // One line each: name, kind, SQL (tab-separated; a line break in the SQL as a
            // blank, so that a line is a query).
            std::string out;
            for (const auto& q : jetdump::savedQueries(*db)) {
                std::string sql = q.sql;
                std::replace_if(sql.begin(), sql.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
                out += q.name + "\t" + q.kind + "\t" + sql + "\n";
            }
            flushToStdout(out);
        } else if (ddl) {
            std::string out;
            for (const auto& table :
                 args.size() == 2 ? std::vector<std::string>{args[1]} : db->tableNames(false)) {
                jetdump::appendDdl(*db, table, out);
            }
            flushToStdout(out);
        } else if (args.size() == 1) {
            listTables(*db, system);
        } else if (schema) {
            printSchema(*db, args[1]);
        } else {
            printRows(*db, args[1], style);
            if (salvage) {
                reportSalvage(*db, args[1]);
            }
        }
        std::string rest;
        flushToStdout(rest);
    } catch (const jet::Error& e) {
        std::fprintf(stderr, "jetdump: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "jetdump: %s: %s\n", args[0].c_str(), e.what());
        return 1;
    }
    return 0;
}
