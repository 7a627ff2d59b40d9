// jetsql/catalog.h — what the SQL layer needs of a database: its tables by name, their
// columns, and a pass over their rows that decodes only the columns asked for. The
// engine's reading side is adapted to this by jetsql/jet_catalog.h; tests and the
// writer's staging use the in-memory tables of jetsql/memory_catalog.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/value.h"

namespace jet {
struct Narrowing;  // jet/index_seek.h
}

namespace jetsql {

struct ColumnInfo {
    std::string name;
    jet::ColumnType type = jet::ColumnType::Text;
    uint16_t size = 0;      // Text: maximum characters; Binary: maximum bytes; else 0
    uint8_t precision = 0;  // Decimal: digits in all
    uint8_t scale = 0;      // Decimal: digits after the point
    bool autoNumber = false;
    bool required = false;         // the column's Required property (NOT NULL)
    bool inRequiredIndex = false;  // a key column of the primary key or a DISALLOW NULL index
};

// One forward pass over a table's rows. Values are decoded on demand, so a filter that
// rejects a row never pays for its long trace text.
class RowCursor {
  public:
    virtual ~RowCursor() = default;
    // Moves to the next row; false after the last.
    virtual bool next() = 0;
    // Decodes column `column` (an index into TableSource::columns()) of the current row.
    virtual void read(size_t column, jet::Value& out) = 0;
};

class TableSource {
  public:
    virtual ~TableSource() = default;
    virtual const std::string& name() const = 0;
    virtual const std::vector<ColumnInfo>& columns() const = 0;
    virtual std::unique_ptr<RowCursor> scan() const = 0;
    // The number of rows when known cheaply (for progress), else nothing.
    virtual std::optional<uint64_t> rowCount() const { return std::nullopt; }

    // The table split into consecutive parts that can be read at the same time on
    // different threads: reading parts 0, 1, ... in turn gives the rows of scan() in the
    // same order. 0 when the table is not split (small tables, or sources that cannot).
    virtual size_t partCount() const { return 0; }
    virtual std::unique_ptr<RowCursor> scanPart(size_t part) const;

    // The rows an index lists for the first of NARROW that one serves (jet/index_seek.h),
    // in the order of scan(): among them every row the narrowings' condition holds for.
    // Null when none serves (or the source has no indexes, or scanning is faster): the
    // caller scans.
    virtual std::unique_ptr<RowCursor> seek(const std::vector<jet::Narrowing>& narrow) const;

    // The index of the column named `name`, letter case ignored as Jet does; -1 if none.
    int columnIndex(std::string_view name) const;
};

class Catalog {
  public:
    virtual ~Catalog() = default;
    // The table named `name` (letter case ignored), or null when there is none.
    virtual std::shared_ptr<const TableSource> findTable(std::string_view name) const = 0;
    // As findTable, but a missing table is jet::Error(err::kTableNotFound).
    std::shared_ptr<const TableSource> table(std::string_view name) const;
};

// True when two names are the same to Jet (letter case ignored).
bool sameName(std::string_view a, std::string_view b);

}  // namespace jetsql
