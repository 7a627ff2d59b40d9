// jet/index_check.h — checks an index against its table: the index must hold exactly one
// entry per row (rows whose indexed columns are all null are left out when the index
// ignores nulls), in key order, each with the key recomputed from the row it points to.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "jet/sortkey.h"
#include "jet/tabledef.h"

namespace jet {

class Database;

struct IndexCheck {
    size_t entries = 0;  // entries walked in the index
    size_t rows = 0;     // rows that should have an entry
    size_t problemCount = 0;
    std::vector<std::string> problems;  // the first few, described
    bool ok() const { return problemCount == 0; }
};

// The text sort order the database header names (throws kUnsupported for one we cannot
// encode).
TextSortOrder databaseSortOrder(const Database& db);

// One column of an index key, resolved against the table.
struct KeyColumn {
    size_t position = 0;  // in TableDef::columns()
    ColumnType type = ColumnType::Long;
    bool ascending = true;
};

// The columns of INDEX in key order; throws kCorrupt when it names a column TABLE lacks,
// and kUnsupported when a text column names a sort order we cannot encode.
std::vector<KeyColumn> keyColumns(const TableDef& table, const RealIndexDef& index);

// Appends the key for one row: VALUES holds the row's value for each key column, in the
// order of COLUMNS.
void appendKey(SortKeyEncoder& encoder, Bytes& key, const std::vector<KeyColumn>& columns,
               std::span<const Value> values);

// Walks INDEX of TABLE and reads every row of the table; a unique index must not repeat a
// key (rows whose key columns are all null excepted). Mismatches are counted and the
// first MAX_DESCRIBED described; a damaged tree or row throws kCorrupt, and a key the
// encoder cannot write throws kUnsupported.
IndexCheck checkIndex(const Database& db, const std::shared_ptr<const TableDef>& table,
                      const RealIndexDef& index, size_t maxDescribed = 20);

}  // namespace jet
