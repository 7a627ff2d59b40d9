// ado/jetwriter.cpp — bound statements onto jet::Writer (see jetwriter.h).
#include "ado/jetwriter.h"

#include "jet/database.h"
#include "jet/error.h"
#include "jet/properties.h"
#include "jet/writer.h"
#include "jetsql/catalog.h"
#include "jetsql/jet_catalog.h"
#include "jetsql/jet_errors.h"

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
    spec.autoNumber = c.autoIncrement;
    spec.autoNumberSeed = c.seed;
    if (c.autoIncrement && c.increment != 1) {
        throw jet::Error(
            jet::err::kUnsupported,
            "an AutoNumber counting in steps other than 1 is not supported (" + c.name + ")");
    }
    if (c.type == jet::ColumnType::Numeric) {
        spec.precision = c.precision;
        spec.scale = c.scale;
    }
    return spec;
}

// The writer refuses a value twice in a unique index with kDuplicate; Jet's own refusal
// is its error 3022. (An index name in use, the other kDuplicate of createIndex, is
// checked before the writer runs.)
template <class F>
auto refusingDuplicates(F&& body) {
    try {
        return body();
    } catch (const jet::Error& e) {
        if (e.number() == jet::err::kDuplicate) {
            throw jetsql::jeterr::duplicateKey();
        }
        throw;
    }
}

class JetWriterTarget : public jetsql::StatementTarget {
  public:
    explicit JetWriterTarget(jet::Transaction& txn) : txn_(txn), writer_(txn) {}

    void addColumn(const jetsql::BoundAddColumn& s) override {
        refuseSystemTable(s.table->name());
        // (An AutoNumber added to rows already there would leave them unnumbered.)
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
            if (c.fixedLength) {
                throw jet::Error(
                    jet::err::kUnsupported,
                    "CREATE TABLE: fixed-length text is not supported (" + c.name + ")");
            }
            columns.push_back(columnSpecOf(c));
        }
        writer_.createTable(s.name, columns);
        setRequired(s);
        if (!s.primaryKey.empty()) {
            jet::IndexSpec key;
            key.name = s.primaryKeyName.empty() ? "PrimaryKey" : s.primaryKeyName;
            key.primary = true;
            key.unique = true;
            key.required = true;
            for (size_t pos : s.primaryKey) {
                key.columns.emplace_back(s.columns[pos].name, true);
            }
            addIndex(s.name, key);
        }
        for (const auto& [name, positions] : s.uniqueKeys) {
            jet::IndexSpec index;
            index.name = name;
            index.unique = true;
            for (size_t pos : positions) {
                index.columns.emplace_back(s.columns[pos].name, true);
            }
            addIndex(s.name, index);
        }
    }

    void createIndex(const jetsql::BoundCreateIndex& s) override {
        refuseSystemTable(s.table->name());
        jet::IndexSpec index;
        index.name = s.name;
        index.unique = s.unique || s.primary;
        index.primary = s.primary;
        index.ignoreNulls = s.ignoreNull;
        index.required = s.disallowNull || s.primary;
        const auto& columns = s.table->columns();
        for (const auto& c : s.columns) {
            index.columns.emplace_back(columns[c.column].name, !c.descending);
        }
        checkIndex(s.table->name(), index);
        if (index.required) {
            // Rows already there must have every key column filled.
            std::vector<size_t> keys;
            for (const auto& c : s.columns) {
                keys.push_back(c.column);
            }
            refuseNulls(s.table->name(), keys);
        }
        refusingDuplicates([&] { writer_.createIndex(s.table->name(), index); });
    }

    uint64_t update(const jetsql::BoundUpdate& s) override {
        refuseSystemTable(s.table->name());
        // Only the columns the statement reads are decoded, and only those it sets are
        // written again: every other column keeps its stored bytes.
        jet::Writer::ChangedColumns columns;
        columns.reads = s.neededColumns;
        for (const auto& a : s.assignments) {
            columns.writes.push_back(a.column);
        }
        std::vector<jet::Value> newValues;
        return refusingDuplicates([&] {
            return writer_.updateRows(
                s.table->name(), columns, rowChoice(s.where.get()),
                [&](std::vector<jet::Value>& row) {
                    if (!s.apply(jetsql::Row(row.data(), row.size()), newValues)) {
                        return false;
                    }
                    for (size_t i = 0; i < s.assignments.size(); ++i) {
                        row[s.assignments[i].column] = std::move(newValues[i]);
                    }
                    return true;
                });
        });
    }

    uint64_t insertRows(const jetsql::BoundInsert& s,
                        const std::vector<std::vector<jet::Value>>& rows) override {
        refuseSystemTable(s.table->name());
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
        refusingDuplicates([&] { writer_.insertRows(s.table->name(), full); });
        return rows.size();
    }

    uint64_t deleteRows(const jetsql::BoundDelete& s) override {
        // Jet's error 3086.
        refuseSystemTable(s.table->name(), "Could not delete from specified tables.");
        // Only the columns the condition reads are decoded, but for the rows that go.
        return writer_.deleteRows(s.table->name(), s.neededColumns, rowChoice(s.where.get()),
                                  [&](const std::vector<jet::Value>& row) {
                                      return s.matches(jetsql::Row(row.data(), row.size()));
                                  });
    }

    void drop(const jetsql::BoundDrop& s) override {
        using What = jetsql::ast::Drop::What;
        // Jet's error 3027 for the engine's own tables.
        refuseSystemTable(s.table->name());
        switch (s.what) {
            case What::Table:
                writer_.dropTable(s.table->name());
                break;
            case What::Index:
                writer_.dropIndex(s.table->name(), s.name);
                break;
            case What::Column:
                writer_.dropColumn(s.table->name(), s.table->columns()[s.column].name);
                break;
        }
    }

  private:
    // A WHERE narrows the rows read by an index where one serves, else is judged on all
    // cores; the statement still tests it on every row it is shown.
    static jet::Writer::RowChoice rowChoice(const jetsql::BoundExpr* where) {
        jet::Writer::RowChoice choice;
        if (where != nullptr) {
            choice.narrow = jetsql::narrowingsOf(*where);
            choice.mayMatch = [where](const std::vector<jet::Value>& row) {
                return jetsql::evaluateTruth(*where, jetsql::Row(row.data(), row.size())) ==
                       jetsql::Truth::True;
            };
        }
        return choice;
    }

    // The catalogue tables (MSysObjects and the others) are the engine's own: statements
    // do not change them, as Jet's do not (its error 3027 for a change, 3086 for a delete).
    void refuseSystemTable(const std::string& table,
                           const char* text = "Cannot update. Database or object is read-only.") {
        if (txn_.database().table(table)->systemTable()) {
            throw jet::Error(jet::err::kEngineRefused, text);
        }
    }

    // NOT NULL columns: their Required property, in the new table's row of MSysObjects,
    // where Access keeps it and every reader of it looks.
    void setRequired(const jetsql::BoundCreateTable& s) {
        std::vector<std::string> required;
        for (const auto& c : s.columns) {
            if (c.notNull) {
                required.push_back(c.name);
            }
        }
        if (required.empty()) {
            return;
        }
        const auto objects = txn_.database().table("MSysObjects");
        const int name = objects->columnIndex("Name");
        const int type = objects->columnIndex("Type");
        const int props = objects->columnIndex("LvProp");
        if (name < 0 || type < 0 || props < 0) {
            throw jet::Error(jet::err::kUnsupported,
                             "the catalogue of this file has no place for column properties");
        }
        const auto n = static_cast<size_t>(name);
        const auto t = static_cast<size_t>(type);
        const auto p = static_cast<size_t>(props);
        const jet::Value blob = jet::requiredColumnsProperties(required);
        jet::Writer::ChangedColumns columns{{n, t}, {p}};
        writer_.updateRows("MSysObjects", columns, [&](std::vector<jet::Value>& row) {
            const auto* k = std::get_if<int16_t>(&row[t]);
            const auto* rowName = std::get_if<std::string>(&row[n]);
            if (k == nullptr || (*k & 0x7F) != 1 || rowName == nullptr ||
                !jetsql::sameName(*rowName, s.name)) {
                return false;
            }
            row[p] = blob;
            return true;
        });
    }

    void addIndex(const std::string& table, const jet::IndexSpec& index) {
        checkIndex(table, index);
        refusingDuplicates([&] { writer_.createIndex(table, index); });
    }

    // The index's name is free on the table, and a second primary key is refused.
    void checkIndex(const std::string& table, const jet::IndexSpec& index) {
        const auto def = txn_.database().table(table);
        for (const auto& existing : def->indexes()) {
            if (jetsql::sameName(existing.name, index.name)) {
                // Jet's error 3375.
                throw jet::Error(
                    jet::err::kDuplicate,
                    "Table '" + def->name() + "' already has an index named '" + index.name + "'.");
            }
            if (index.primary && existing.primary()) {
                throw jetsql::jeterr::primaryKeyExists();
            }
        }
    }

    void refuseNulls(const std::string& table, const std::vector<size_t>& columns) {
        jetsql::JetCatalog catalog(std::shared_ptr<const jet::Database>(
            std::shared_ptr<const jet::Database>(), &txn_.database()));
        auto source = catalog.table(table);
        auto cursor = source->scan();
        jet::Value v;
        while (cursor->next()) {
            for (size_t c : columns) {
                cursor->read(c, v);
                if (jet::isNull(v)) {
                    throw jetsql::jeterr::indexNull();
                }
            }
        }
    }

    jet::Transaction& txn_;
    jet::Writer writer_;
};

}  // namespace

std::unique_ptr<jetsql::StatementTarget> makeJetWriter(jet::Transaction& txn) {
    return std::make_unique<JetWriterTarget>(txn);
}

}  // namespace ado
