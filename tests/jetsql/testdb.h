// tests/jetsql/testdb.h — in-memory trace tables, a writer over them, and small helpers
// shared by the SQL layer's tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "jet/error.h"
#include "jetsql/memory_catalog.h"
#include "jetsql/select.h"
#include "jetsql/statement_target.h"
#include "support/failure.h"
#include "support/tracesql.h"

namespace jetsql::test {

using jet::ColumnType;

// The statement texts the program sends, exactly as it sends them.
using tracesql::kCatalogueQuery;
using tracesql::kFullTraceQuery;
using tracesql::kShortTraceQuery;
using tracesql::kUpgradeStatements;
inline const std::string kMacroQuery = "SELECT * FROM tblMacroTraces";

// The condition the filter page builds for the given keys: one comparison per key, each
// key written as a string literal with its quotes doubled.
inline std::string filterFor(const std::vector<std::string>& keys) {
    std::string f;
    for (const auto& k : keys) {
        if (!f.empty()) {
            f += " OR ";
        }
        std::string lit;
        for (char c : k) {
            lit += c;
            if (c == '\'') {
                lit += '\'';
            }
        }
        f += " ( jolIndex = '" + lit + "' ) ";
    }
    return "WHERE " + f;
}

// tblTraces as the collecting tool writes it; `newer` adds Port and CallId.
inline std::shared_ptr<MemoryTable> traceTable(bool newer) {
    std::vector<ColumnInfo> cols = {
        {"Date", ColumnType::DateTime, 0},   {"Process", ColumnType::Text, 50},
        {"Source", ColumnType::Text, 50},    {"TraceNumber", ColumnType::Long, 0},
        {"Component", ColumnType::Text, 50}, {"TraceLevel", ColumnType::Integer, 0}};
    if (newer) {
        cols.push_back({"Port", ColumnType::Long, 0});
        cols.push_back({"CallId", ColumnType::Text, 50});
    }
    cols.push_back({"Trace", ColumnType::Memo, 0});
    return std::make_shared<MemoryTable>("tblTraces", cols);
}

// Appends a trace row to a table made by traceTable(false).
inline void addTrace(MemoryTable& t, double date, jet::Value process, jet::Value source,
                     int32_t number, jet::Value component, int16_t level, jet::Value trace) {
    t.addRow({jet::DateTime{date}, std::move(process), std::move(source), number,
              std::move(component), level, std::move(trace)});
}

inline RowBatch run(const Catalog& catalog, std::string_view sql) {
    auto bound = prepare(sql, catalog);
    return selectAll(std::get<std::shared_ptr<BoundSelect>>(bound));
}

using testsupport::failureOf;

// A Text value's text; anything else reads "<not text>", so that a wrong type shows in the
// failure message.
inline std::string text(const jet::Value& v) {
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : "<not text>";
}

// The writing side over in-memory tables, as the engine's writer will do it on a file.
class MemoryWriter : public StatementTarget {
  public:
    explicit MemoryWriter(MemoryCatalog& catalog) : catalog_(catalog) {}

    void addColumn(const BoundAddColumn& s) override {
        table(s.table->name()).addColumn({s.column.name, s.column.type, s.column.size});
    }
    void createTable(const BoundCreateTable& s) override {
        std::vector<ColumnInfo> cols;
        for (const auto& c : s.columns) {
            ColumnInfo info{c.name, c.type, c.size};
            info.precision = c.precision;
            info.scale = c.scale;
            info.autoNumber = c.autoIncrement;
            info.required = c.notNull;
            cols.push_back(std::move(info));
        }
        catalog_.add(std::make_shared<MemoryTable>(s.name, cols));
    }
    void createIndex(const BoundCreateIndex& s) override {
        for (const auto& [table, name] : indexes) {
            if (sameName(table, s.table->name()) && sameName(name, s.name)) {
                throw jet::Error(jet::err::kDuplicate, "Index " + s.name + " already exists.");
            }
        }
        indexes.emplace_back(s.table->name(), s.name);
    }
    uint64_t update(const BoundUpdate& s) override {
        MemoryTable& t = table(s.table->name());
        std::vector<jet::Value> values;
        uint64_t changed = 0;
        for (auto& row : t.rows()) {
            if (s.apply(row, values)) {
                for (size_t i = 0; i < values.size(); ++i) {
                    row[s.assignments[i].column] = std::move(values[i]);
                }
                ++changed;
            }
        }
        return changed;
    }
    uint64_t insertRows(const BoundInsert& s,
                        const std::vector<std::vector<jet::Value>>& rows) override {
        MemoryTable& t = table(s.table->name());
        for (const auto& r : rows) {
            std::vector<jet::Value> row(t.columns().size());
            for (size_t i = 0; i < r.size(); ++i) {
                row[s.columns[i]] = r[i];
            }
            t.addRow(std::move(row));
        }
        return rows.size();
    }

    uint64_t deleteRows(const BoundDelete& s) override {
        auto& rows = table(s.table->name()).rows();
        const size_t before = rows.size();
        std::erase_if(rows, [&](const std::vector<jet::Value>& row) { return s.matches(row); });
        return before - rows.size();
    }

    void drop(const BoundDrop& s) override { dropped.push_back(s.table->name() + "." + s.name); }

    // Runs one statement text.
    uint64_t exec(std::string_view sql) { return execute(prepare(sql, catalog_), *this); }

    std::vector<std::pair<std::string, std::string>> indexes;  // (table, index)
    std::vector<std::string> dropped;                          // table.name of each DROP

  private:
    MemoryTable& table(const std::string& name) { return *catalog_.memoryTable(name); }
    MemoryCatalog& catalog_;
};

}  // namespace jetsql::test
