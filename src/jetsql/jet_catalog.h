// jetsql/jet_catalog.h — the engine's reading side (jet::Database, jet::TableReader)
// behind the SQL layer's Catalog interface.
#pragma once

#include <memory>
#include <mutex>

#include "jet/database.h"
#include "jetsql/catalog.h"

namespace jetsql {

class JetCatalog : public Catalog {
  public:
    // Every table and bound query shares the database, so a scan running on a worker
    // thread keeps it open even when the connection that opened it closes meanwhile.
    explicit JetCatalog(std::shared_ptr<const jet::Database> db) : db_(std::move(db)) {}
    std::shared_ptr<const TableSource> findTable(std::string_view name) const override;
    const jet::Database& database() const { return *db_; }
    // How many data pages one part of a parallel scan covers in the tables found from now
    // on (see TableSource::partCount); tests make it small to split small files.
    void setPagesPerPart(size_t pages) { pagesPerPart_ = pages; }

  private:
    std::shared_ptr<const jet::Database> db_;
    size_t pagesPerPart_ = 64;
};

// One table of the database as a TableSource.
class JetTable : public TableSource {
  public:
    JetTable(std::shared_ptr<const jet::Database> db, std::shared_ptr<const jet::TableDef> def,
             size_t pagesPerPart = 64);

    const std::string& name() const override { return def_->name(); }
    const std::vector<ColumnInfo>& columns() const override { return columns_; }
    std::unique_ptr<RowCursor> scan() const override;
    std::optional<uint64_t> rowCount() const override { return def_->rowCount(); }
    // Parts of pagesPerPart data pages, in the table's storage order; a table of one
    // part is not split.
    size_t partCount() const override;
    std::unique_ptr<RowCursor> scanPart(size_t part) const override;
    std::unique_ptr<RowCursor> seek(const std::vector<jet::Narrowing>& narrow) const override;

    const jet::TableDef& definition() const { return *def_; }

  private:
    std::shared_ptr<const jet::Database> db_;
    std::shared_ptr<const jet::TableDef> def_;
    std::vector<ColumnInfo> columns_;
    size_t pagesPerPart_;
    mutable std::once_flag pagesOnce_;
    mutable std::vector<uint32_t> pages_;  // the data pages, listed at the first use
    const std::vector<uint32_t>& pages() const;
};

}  // namespace jetsql
