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
//                                    jsonvalue.h for the value forms)
//
// Any failure prints one line "jetdump: <what and where>" on standard error and exits
// with status 1.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/error.h"
#include "jet/tablereader.h"
#include "jsonvalue.h"

namespace {

constexpr size_t kFlushAt = 1 << 20;

void flush(std::string& buf) {
    if (!buf.empty()) {
        if (std::fwrite(buf.data(), 1, buf.size(), stdout) != buf.size()) {
            throw jet::Error(jet::err::kIo, "standard output: write failed");
        }
        buf.clear();
    }
}

int usage() {
    std::fputs(
        "usage: jetdump [--system] FILE\n"
        "       jetdump --schema FILE TABLE\n"
        "       jetdump FILE TABLE\n",
        stderr);
    return 1;
}

void listTables(const jet::Database& db, bool system) {
    std::string out;
    for (const auto& name : db.tableNames(system)) {
        out += name;
        out += '\n';
    }
    flush(out);
}

std::string columnName(const jet::TableDef& t, uint16_t number) {
    for (const auto& c : t.columns()) {
        if (c.number == number) {
            return c.name;
        }
    }
    return "#" + std::to_string(number);
}

void printSchema(const jet::Database& db, const std::string& tableName) {
    auto t = db.table(tableName);
    std::string out;
    for (const auto& c : t->columns()) {
        unsigned length = c.length;
        if (c.type == jet::ColumnType::Text) {
            length /= 2;
        }
        out += "column\t" + c.name + "\t" + jet::columnTypeName(c.type) + "\t" +
               std::to_string(length) + "\n";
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
        std::string flags;
        auto add = [&](const char* f) {
            if (!flags.empty()) {
                flags += ",";
            }
            flags += f;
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
        out += "index\t" + idx.name + "\t" + cols + "\t" + (flags.empty() ? "-" : flags) + "\n";
    }
    flush(out);
}

void printRows(const jet::Database& db, const std::string& tableName) {
    auto t = db.table(tableName);
    const auto& cols = t->columns();
    std::vector<std::string> keys;
    for (size_t i = 0; i < cols.size(); ++i) {
        std::string k = i == 0 ? "{" : ",";
        jetdump::appendJsonString(k, cols[i].name);
        k += ':';
        keys.push_back(std::move(k));
    }
    jet::TableReader reader(db, t);
    std::string out;
    out.reserve(kFlushAt + 65536);
    while (reader.next()) {
        if (cols.empty()) {
            out += '{';
        }
        for (size_t i = 0; i < cols.size(); ++i) {
            out += keys[i];
            jetdump::appendJsonValue(out, reader.value(i));
        }
        out += "}\n";
        if (out.size() >= kFlushAt) {
            flush(out);
        }
    }
    flush(out);
}

}  // namespace

int main(int argc, char** argv) {
    bool system = false;
    bool schema = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--system") == 0) {
            system = true;
        } else if (std::strcmp(argv[i], "--schema") == 0) {
            schema = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage();
            return 0;
        } else {
            args.emplace_back(argv[i]);
        }
    }
    if (args.empty() || args.size() > 2 || (schema && args.size() != 2) ||
        (system && args.size() != 1)) {
        return usage();
    }
    try {
        auto db = jet::Database::open(args[0]);
        if (args.size() == 1) {
            listTables(*db, system);
        } else if (schema) {
            printSchema(*db, args[1]);
        } else {
            printRows(*db, args[1]);
        }
        if (std::fflush(stdout) != 0) {
            throw jet::Error(jet::err::kIo, "standard output: write failed");
        }
    } catch (const jet::Error& e) {
        std::fprintf(stderr, "jetdump: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "jetdump: %s: %s\n", args[0].c_str(), e.what());
        return 1;
    }
    return 0;
}
