// jetsql/statement_target.cpp — hands bound statements that change a database to the
// writer.
#include "jetsql/statement_target.h"

#include "jet/error.h"
#include "jetsql/select.h"

namespace jetsql {

std::vector<std::vector<jet::Value>> insertRowsOf(const BoundInsert& s) {
    RowBatch batch;
    if (s.source) {
        batch = selectAll(s.source);
    } else {
        batch.columns.resize(s.values.size());
        for (size_t i = 0; i < s.values.size(); ++i) {
            batch.columns[i].push_back(evaluate(*s.values[i], Row{}));
        }
        batch.rowCount = 1;
    }
    const auto& cols = s.table->columns();
    // Columns the statement leaves out get Null, which a required column refuses.
    std::vector<bool> given(cols.size(), false);
    for (size_t c : s.columns) {
        given[c] = true;
    }
    for (size_t c = 0; c < cols.size() && batch.rowCount > 0; ++c) {
        if (!given[c]) {
            checkNotNull(s.table->name(), cols[c], jet::Value{});
        }
    }
    std::vector<std::vector<jet::Value>> rows(batch.rowCount);
    for (size_t r = 0; r < batch.rowCount; ++r) {
        rows[r].reserve(s.columns.size());
        for (size_t i = 0; i < s.columns.size(); ++i) {
            const ColumnInfo& target = cols[s.columns[i]];
            rows[r].push_back(convertForColumn(batch.columns[i][r], target));
            checkNotNull(s.table->name(), target, rows[r].back());
        }
    }
    return rows;
}

uint64_t execute(const BoundStatement& statement, StatementTarget& target) {
    struct Visitor {
        StatementTarget& t;
        uint64_t operator()(const std::shared_ptr<BoundSelect>&) const {
            throw jet::Error(jet::err::kInvalidArgument,
                             "A SELECT returns rows; open it with a SelectCursor.");
        }
        uint64_t operator()(const BoundUpdate& s) const { return t.update(s); }
        uint64_t operator()(const BoundInsert& s) const { return t.insertRows(s, insertRowsOf(s)); }
        uint64_t operator()(const BoundAddColumn& s) const {
            t.addColumn(s);
            return 0;
        }
        uint64_t operator()(const BoundCreateTable& s) const {
            t.createTable(s);
            return 0;
        }
        uint64_t operator()(const BoundCreateIndex& s) const {
            t.createIndex(s);
            return 0;
        }
        uint64_t operator()(const BoundDelete& s) const { return t.deleteRows(s); }
        uint64_t operator()(const BoundDrop& s) const {
            t.drop(s);
            return 0;
        }
    };
    return std::visit(Visitor{target}, statement);
}

}  // namespace jetsql
