// jetsql/bound.h — statements with every name resolved: what to read, compute and
// change, ready for the SELECT executor (jetsql/select.h) or the engine's writing side
// (jetsql/statement_target.h).
#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "jetsql/ast.h"
#include "jetsql/catalog.h"
#include "jetsql/expr.h"

namespace jetsql {

struct ResultColumn {
    std::string name;  // as Jet names it: the column's name, the alias, or Expr1000...
    jet::ColumnType type = jet::ColumnType::Text;
    uint16_t size = 0;
};

enum class AggregateKind { Count, CountStar, Sum, Avg, Min, Max, First, Last };

struct Aggregate {
    AggregateKind kind = AggregateKind::CountStar;
    BoundExprPtr arg;  // over the table row; null for COUNT(*)
};

struct SortKey {
    BoundExprPtr expr;  // over the same row as the outputs
    bool descending = false;
};

struct BoundSelect {
    std::shared_ptr<const TableSource> table;
    std::vector<ResultColumn> columns;

    // The scan: the WHERE's columns are decoded first and the rest only for rows that
    // pass. Both lists hold table column indexes.
    std::vector<size_t> whereColumns;
    std::vector<size_t> otherColumns;
    BoundExprPtr where;  // over the table row; null when there is none

    // Grouping (GROUP BY, or aggregates without it: one group over all rows). The group
    // row holds the group keys, then the aggregates' results.
    bool grouped = false;
    std::vector<BoundExprPtr> groupKeys;  // over the table row
    std::vector<Aggregate> aggregates;
    BoundExprPtr having;  // over the group row

    // One per result column, over the table row (ungrouped) or the group row (grouped).
    std::vector<BoundExprPtr> outputs;
    std::vector<SortKey> orderBy;  // over the same row as the outputs
    bool distinct = false;
    uint64_t top = 0;  // TOP n: 0 = every row
    bool topPercent = false;
    bool topZero = false;  // TOP 0: no rows at all, the table not read

    // Whether rows can be handed out while the table is still being read.
    bool streams() const { return !grouped && orderBy.empty() && !distinct && !topPercent; }
};

struct BoundAssignment {
    size_t column = 0;   // table column index
    ColumnInfo target;   // the column's definition, for conversion
    BoundExprPtr value;  // over the table row
};

// UPDATE table SET ... [WHERE ...]. The writer walks the rows of `table`, fills the
// columns of neededColumns() into a row addressed by table column index, and calls apply().
struct BoundUpdate {
    std::shared_ptr<const TableSource> table;
    std::vector<BoundAssignment> assignments;
    BoundExprPtr where;
    std::vector<size_t> neededColumns;

    // False when the row is not to change. Otherwise `newValues` holds one value per
    // assignment, in order, already converted to its column's type (text cut to size).
    // All values are computed from the row as it was before the update, as Jet does.
    // A Null for a required column is refused with Jet's error (kEngineRefused).
    bool apply(Row row, std::vector<jet::Value>& newValues) const;
};

// INSERT INTO table (columns) SELECT ... or VALUES (...): each source row (or the one
// row of values) gives one new row; `columns` lists, per value, the table column it
// goes to.
struct BoundInsert {
    std::shared_ptr<const TableSource> table;
    std::vector<size_t> columns;
    std::shared_ptr<BoundSelect> source;  // null for VALUES
    std::vector<BoundExprPtr> values;     // VALUES: one per column of `columns`
};

// DELETE FROM table [WHERE ...]. The writer walks the rows, fills (at least) the columns
// of neededColumns, those the WHERE reads, into a row addressed by table column index,
// and deletes those for which matches() is true.
struct BoundDelete {
    std::shared_ptr<const TableSource> table;
    BoundExprPtr where;  // null: every row
    std::vector<size_t> neededColumns;

    bool matches(Row row) const { return !where || evaluateTruth(*where, row) == Truth::True; }
};

struct BoundAddColumn {
    std::shared_ptr<const TableSource> table;
    ast::ColumnSpec column;
};

struct BoundCreateTable {
    std::string name;
    std::vector<ast::ColumnSpec> columns;
    std::vector<size_t> primaryKey;  // column positions of the primary key, if any
    std::string primaryKeyName;      // as written, or empty (the writer picks one)
    // Unique indexes: the name (as written, or one picked here) and column positions.
    std::vector<std::pair<std::string, std::vector<size_t>>> uniqueKeys;
};

struct BoundIndexColumn {
    size_t column = 0;  // table column index
    bool descending = false;
};

struct BoundCreateIndex {
    std::string name;
    std::shared_ptr<const TableSource> table;
    std::vector<BoundIndexColumn> columns;
    bool unique = false;
    bool primary = false;
    bool disallowNull = false;
    bool ignoreNull = false;
};

// DROP TABLE / DROP INDEX / ALTER TABLE ... DROP COLUMN: the table resolved, the column
// (by position) found.
struct BoundDrop {
    ast::Drop::What what = ast::Drop::What::Table;
    std::shared_ptr<const TableSource> table;
    std::string name;   // the index or column as named
    size_t column = 0;  // DROP COLUMN: its position in the table
};

using BoundStatement =
    std::variant<std::shared_ptr<BoundSelect>, BoundUpdate, BoundInsert, BoundAddColumn,
                 BoundCreateTable, BoundCreateIndex, BoundDelete, BoundDrop>;

// Refuses V for COLUMN of TABLE as Jet does when it is Null and the column is required
// (NOT NULL) or a key column of the primary key or of a DISALLOW NULL index. An
// AutoNumber column takes Null: the writer numbers it.
void checkNotNull(std::string_view table, const ColumnInfo& column, const jet::Value& v);

// Resolves the names of a parsed statement against the catalog. A missing table is
// err::kTableNotFound; a name that is neither a column of the table nor the table
// itself is err::kNoValueGiven (Jet takes it for a parameter without a value); a column
// or table that a DDL statement would add but exists is err::kDuplicate; other misuse
// (an ungrouped column beside aggregates, an unknown function) is err::kSyntax.
// Checks run in the order of the text, so the same statement always fails the same way.
BoundStatement bind(const ast::Statement& statement, const Catalog& catalog);
std::shared_ptr<BoundSelect> bindSelect(const ast::Select& select, const Catalog& catalog);

// parse() and bind() in one.
BoundStatement prepare(std::string_view sql, const Catalog& catalog);

}  // namespace jetsql
