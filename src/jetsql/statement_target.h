// jetsql/statement_target.h — what the engine's writing side provides so that the
// statements which change a database can run: UPDATE, INSERT, DELETE, ALTER TABLE ...
// ADD COLUMN, CREATE TABLE and CREATE INDEX arrive here bound, with every name resolved
// and every value already converted to its column's type.
#pragma once

#include <cstdint>
#include <vector>

#include "jetsql/bound.h"

namespace jetsql {

// Implemented by the writer. Each call is one statement and must be all-or-nothing: on
// failure it throws jet::Error and leaves the file as it was. The SQL layer has already
// checked what it can see (the table exists, the names resolve, a new column or table
// does not exist yet); the writer checks the rest: an index name already used on the
// table (err::kDuplicate), NOT NULL and unique violations, limits of the file format,
// a read-only file (err::kReadOnly).
class StatementTarget {
  public:
    virtual ~StatementTarget() = default;

    // ALTER TABLE ... ADD COLUMN: append `s.column` to `s.table`; existing rows get Null
    // (a Yes/No column reads as False, Jet having no Null for it).
    virtual void addColumn(const BoundAddColumn& s) = 0;

    // CREATE TABLE: a new, empty table with the columns in order (NOT NULL ones with their
    // Required property), and, when `s.primaryKey` is not empty, a primary-key index over
    // those columns, and a unique index for each of `s.uniqueKeys`.
    virtual void createTable(const BoundCreateTable& s) = 0;

    // CREATE INDEX: a new index on existing rows (err::kDuplicate for an existing name;
    // a unique index over duplicate values fails).
    virtual void createIndex(const BoundCreateIndex& s) = 0;

    // UPDATE: for every row of `s.table`, read the columns of `s.neededColumns` into a
    // row addressed by column index (other positions may hold anything) and call
    // `s.apply(row, values)`; when it returns true, store values[i] into column
    // `s.assignments[i].column`, and keep indexes in step. Returns the number of rows
    // changed.
    virtual uint64_t update(const BoundUpdate& s) = 0;

    // INSERT ... SELECT: append one row per element of `rows`; rows[r][i] goes to column
    // `s.columns[i]` of `s.table` (already converted to that column's type), every other
    // column gets Null (or its next AutoNumber). The rows were read completely before
    // this call, so the writer never reads a table it is writing. Returns rows.size().
    virtual uint64_t insertRows(const BoundInsert& s,
                                const std::vector<std::vector<jet::Value>>& rows) = 0;

    // DELETE: removes every row of `s.table` for which `s.matches(row)` holds, the row
    // holding the columns of `s.neededColumns` (addressed by column index), and keeps
    // indexes in step. Returns the number of rows deleted.
    virtual uint64_t deleteRows(const BoundDelete& s) = 0;

    // DROP TABLE, DROP INDEX, ALTER TABLE ... DROP COLUMN (err::kTableNotFound, or Jet's
    // refusals: a system table, a table, index or column a relationship needs, an unknown
    // index, a column an index has as a key, a table's last column).
    virtual void drop(const BoundDrop& s) = 0;
};

// Runs a bound statement that changes the database; returns the rows affected (0 for
// DDL). A SELECT is err::kInvalidArgument here: it is run with SelectCursor.
uint64_t execute(const BoundStatement& statement, StatementTarget& target);

// The rows an INSERT will append (those of its SELECT, or its one row of VALUES),
// converted to the target columns' types. A Null for a required column, given or left
// out, is refused with Jet's error (see checkNotNull).
std::vector<std::vector<jet::Value>> insertRowsOf(const BoundInsert& s);

}  // namespace jetsql
