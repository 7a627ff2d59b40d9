// jetsql/memory_catalog.h — tables held in memory behind the Catalog interface: the
// fixture type of the SQL layer's tests, and a staging area for callers that need a
// small table the engine does not hold.
#pragma once

#include <map>

#include "jetsql/catalog.h"

namespace jetsql {

class MemoryTable : public TableSource {
  public:
    MemoryTable(std::string name, std::vector<ColumnInfo> columns);

    const std::string& name() const override { return name_; }
    const std::vector<ColumnInfo>& columns() const override { return columns_; }
    std::unique_ptr<RowCursor> scan() const override;
    std::optional<uint64_t> rowCount() const override { return rows_.size(); }
    size_t partCount() const override;
    std::unique_ptr<RowCursor> scanPart(size_t part) const override;
    // Splits scans into parts of this many rows (0, the default: not split), so that
    // callers can exercise the parallel scan with small tables.
    void setPartRows(size_t rows) { partRows_ = rows; }

    // Appends a row; it must have one value per column (else err::kInvalidArgument).
    void addRow(std::vector<jet::Value> row);
    const std::vector<std::vector<jet::Value>>& rows() const { return rows_; }
    std::vector<std::vector<jet::Value>>& rows() { return rows_; }
    // Appends a column; every existing row gets Null in it.
    void addColumn(ColumnInfo column);

  private:
    std::string name_;
    std::vector<ColumnInfo> columns_;
    std::vector<std::vector<jet::Value>> rows_;
    size_t partRows_ = 0;
};

class MemoryCatalog : public Catalog {
  public:
    // Adds or replaces the table of that name.
    void add(std::shared_ptr<MemoryTable> table);
    std::shared_ptr<const TableSource> findTable(std::string_view name) const override;
    // The same table, changeable; null when there is none.
    std::shared_ptr<MemoryTable> memoryTable(std::string_view name) const;

  private:
    std::vector<std::shared_ptr<MemoryTable>> tables_;
};

}  // namespace jetsql
