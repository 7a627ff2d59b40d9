// ado/jetwriter.cpp — bound statements onto jet::Writer (see jetwriter.h).
#include "ado/jetwriter.h"

#include "jet/error.h"
#include "jet/writer.h"

namespace ado {

namespace {

jet::ColumnSpec columnSpecOf(const jetsql::ast::ColumnSpec& c) {
    jet::ColumnSpec spec;
    spec.name = c.name;
    spec.type = c.type;
    if (c.type == jet::ColumnType::Text || c.type == jet::ColumnType::Binary) {
        // A Text column without a size is Jet's default of 255 characters.
        spec.length = c.size != 0 ? c.size : 255;
    }
    return spec;
}

class JetWriterTarget : public jetsql::StatementTarget {
  public:
    explicit JetWriterTarget(jet::Transaction& txn) : writer_(txn) {}

    void addColumn(const jetsql::BoundAddColumn& s) override {
        if (s.column.autoIncrement || s.column.notNull || s.column.primaryKey || s.column.unique ||
            s.column.fixedLength) {
            throw jet::Error(jet::err::kUnsupported,
                             "ALTER TABLE ADD COLUMN: column constraints are not supported (" +
                                 s.column.name + ")");
        }
        writer_.addColumn(s.table->name(), columnSpecOf(s.column));
    }

    void createTable(const jetsql::BoundCreateTable& s) override {
        std::vector<jet::ColumnSpec> columns;
        for (const auto& c : s.columns) {
            if (c.autoIncrement || c.notNull || c.unique || c.fixedLength) {
                throw jet::Error(
                    jet::err::kUnsupported,
                    "CREATE TABLE: column constraints are not supported (" + c.name + ")");
            }
            columns.push_back(columnSpecOf(c));
        }
        writer_.createTable(s.name, columns);
        if (!s.primaryKey.empty()) {
            jet::IndexSpec key;
            key.name = s.primaryKeyName.empty() ? "PrimaryKey" : s.primaryKeyName;
            key.primary = true;
            key.unique = true;
            for (size_t pos : s.primaryKey) {
                key.columns.emplace_back(s.columns[pos].name, true);
            }
            writer_.createIndex(s.name, key);
        }
    }

    void createIndex(const jetsql::BoundCreateIndex& s) override {
        if (s.disallowNull) {
            throw jet::Error(
                jet::err::kUnsupported,
                "CREATE INDEX ... WITH DISALLOW NULL is not supported (" + s.name + ")");
        }
        jet::IndexSpec index;
        index.name = s.name;
        index.unique = s.unique || s.primary;
        index.primary = s.primary;
        index.ignoreNulls = s.ignoreNull;
        const auto& columns = s.table->columns();
        for (const auto& c : s.columns) {
            index.columns.emplace_back(columns[c.column].name, !c.descending);
        }
        writer_.createIndex(s.table->name(), index);
    }

    uint64_t update(const jetsql::BoundUpdate& s) override {
        // Only the columns the statement reads are decoded, and only those it sets are
        // written again: every other column keeps its stored bytes.
        jet::Writer::ChangedColumns columns;
        columns.reads = s.neededColumns;
        for (const auto& a : s.assignments) {
            columns.writes.push_back(a.column);
        }
        std::vector<jet::Value> newValues;
        return writer_.updateRows(s.table->name(), columns, [&](std::vector<jet::Value>& row) {
            if (!s.apply(jetsql::Row(row.data(), row.size()), newValues)) {
                return false;
            }
            for (size_t i = 0; i < s.assignments.size(); ++i) {
                row[s.assignments[i].column] = std::move(newValues[i]);
            }
            return true;
        });
    }

    uint64_t insertRows(const jetsql::BoundInsert& s,
                        const std::vector<std::vector<jet::Value>>& rows) override {
        const size_t width = s.table->columns().size();
        std::vector<std::vector<jet::Value>> full;
        full.reserve(rows.size());
        for (const auto& r : rows) {
            std::vector<jet::Value> row(width);
            for (size_t i = 0; i < s.columns.size() && i < r.size(); ++i) {
                row[s.columns[i]] = r[i];
            }
            full.push_back(std::move(row));
        }
        writer_.insertRows(s.table->name(), full);
        return rows.size();
    }

  private:
    jet::Writer writer_;
};

}  // namespace

std::unique_ptr<jetsql::StatementTarget> makeJetWriter(jet::Transaction& txn) {
    return std::make_unique<JetWriterTarget>(txn);
}

}  // namespace ado
