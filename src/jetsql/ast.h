// jetsql/ast.h — the parsed form of a Jet SQL statement, before names are resolved.
// Positions are offsets into the statement text, kept for error descriptions.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "jet/value.h"

namespace jetsql::ast {

enum class ExprKind {
    Literal,   // literal
    Column,    // [qualifier.]name
    Unary,     // op, args[0]
    Binary,    // op, args[0], args[1]
    IsNull,    // args[0] IS [NOT] NULL; negated for IS NOT
    And,       // args (two or more), flattened so long chains are not deep trees
    Or,        // args (two or more), flattened likewise
    Function,  // name(args) or name(*) with star set
    Like,      // args[0] [NOT] LIKE args[1]; negated for NOT LIKE
    Between,   // args[0] [NOT] BETWEEN args[1] AND args[2]
    InList,    // args[0] [NOT] IN (args[1], ...)
};

enum class Op {
    None,
    Neg,
    Plus,
    Not,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Concat,
    Add,
    Sub,
    Mul,
    Div,
    IntDiv,
    Mod,
    Pow,
};

struct Expr {
    ExprKind kind = ExprKind::Literal;
    size_t pos = 0;
    Op op = Op::None;
    jet::Value literal;
    std::string qualifier;  // column: the table part of tblTraces.Date, else empty
    std::string name;       // column name, or function name
    bool negated = false;   // IS NOT NULL, NOT LIKE, NOT BETWEEN, NOT IN
    bool star = false;      // COUNT(*)
    std::vector<std::unique_ptr<Expr>> args;
};
using ExprPtr = std::unique_ptr<Expr>;

struct SelectItem {
    ExprPtr expr;           // null for * and t.*
    std::string starTable;  // t of t.*; empty for a plain *
    std::string alias;      // AS name, empty when none
    std::string text;       // the item as written, for error descriptions
    size_t pos = 0;
};

struct OrderItem {
    ExprPtr expr;
    bool descending = false;
};

struct TableRef {
    std::string name;
    std::string alias;  // FROM t AS x: x; else empty
    size_t pos = 0;
};

struct Select {
    bool distinct = false;
    uint64_t top = 0;         // TOP n: at most n rows (with ties, under ORDER BY); 0 = all
    bool topPercent = false;  // TOP n PERCENT: n percent of the rows, rounded up
    bool topZero = false;     // TOP 0 (or TOP 0 PERCENT): no rows
    std::vector<SelectItem> items;
    TableRef from;
    ExprPtr where;  // null when none
    std::vector<ExprPtr> groupBy;
    ExprPtr having;  // null when none
    std::vector<OrderItem> orderBy;
};

// A column definition of CREATE TABLE and ALTER TABLE ... ADD COLUMN, with the Jet type
// its type name stands for.
struct ColumnSpec {
    std::string name;
    std::string typeName;  // as written, e.g. "TEXT" or "YesNo"
    jet::ColumnType type = jet::ColumnType::Text;
    uint16_t size = 0;           // Text: maximum characters; Binary: maximum bytes; else 0
    uint8_t precision = 0;       // Numeric only
    uint8_t scale = 0;           // Numeric only
    bool autoIncrement = false;  // COUNTER / AUTOINCREMENT: a Long AutoNumber
    uint32_t seed = 1;           // COUNTER(seed, increment)
    uint32_t increment = 1;
    bool fixedLength = false;  // CHAR(n): fixed-length text
    bool notNull = false;      // NOT NULL: the column's Required property (a key's columns
                               // take no Null through their index instead)
    bool primaryKey = false;
    bool unique = false;
    std::string constraintName;  // CONSTRAINT name PRIMARY KEY / UNIQUE on the column
    size_t pos = 0;
};

struct ColumnName {
    std::string qualifier;
    std::string name;
    size_t pos = 0;
};

struct Assignment {
    ColumnName column;
    ExprPtr value;
};

struct Update {
    TableRef table;
    std::vector<Assignment> assignments;
    ExprPtr where;
};

// INSERT INTO table [(columns)] SELECT ... or INSERT INTO table [(columns)] VALUES (...).
struct InsertSelect {
    TableRef table;
    std::vector<ColumnName> columns;  // empty: all columns of the table, in order
    size_t columnsPos = 0;
    bool fromValues = false;      // VALUES: `values` is the one row; `source` is unused
    std::vector<ExprPtr> values;  // VALUES (...), in column order
    size_t valuesPos = 0;
    Select source;
};

struct Delete {
    TableRef table;
    ExprPtr where;  // null: every row
};

struct AlterAddColumn {
    TableRef table;
    ColumnSpec column;
};

struct CreateTable {
    TableRef table;
    std::vector<ColumnSpec> columns;
    std::vector<std::string> primaryKey;  // CONSTRAINT name PRIMARY KEY (cols)
    std::string primaryKeyName;
    // CONSTRAINT name UNIQUE (cols): one unique index each, named as the constraint.
    std::vector<std::pair<std::string, std::vector<std::string>>> uniqueKeys;
};

struct IndexColumn {
    std::string name;
    bool descending = false;
    size_t pos = 0;
};

struct CreateIndex {
    std::string name;
    TableRef table;
    std::vector<IndexColumn> columns;
    bool unique = false;
    bool primary = false;       // WITH PRIMARY
    bool disallowNull = false;  // WITH DISALLOW NULL
    bool ignoreNull = false;    // WITH IGNORE NULL
};

// DROP TABLE table; DROP INDEX name ON table (or ALTER TABLE table DROP CONSTRAINT name);
// ALTER TABLE table DROP [COLUMN] name.
struct Drop {
    enum class What { Table, Index, Column };
    What what = What::Table;
    TableRef table;
    std::string name;  // the index or column; empty for a table
    size_t namePos = 0;
};

using Statement = std::variant<Select, Update, InsertSelect, AlterAddColumn, CreateTable,
                               CreateIndex, Delete, Drop>;

}  // namespace jetsql::ast
