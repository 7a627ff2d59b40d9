// ado/placedtable.h — a table of the file as the SQL layer reads it, that also knows where
// each row is: the engine's reader behind jetsql's TableSource, able to answer a row's
// place and to leave chosen columns unread.
//
// A row's place is its slot in RowPointer's form, page << 8 | row (a Jet 4 page holds
// fewer than 256 rows, and 24 bits of page number cover the 2 GB a file may hold); an
// update made where the rows are never changes it. Two uses:
//   - the place as one more column after the table's own (kPlaceColumn), for the marks a
//     user puts on rows (rowmarks.h);
//   - columns read "in the file": such a column's value is not decoded; it reads as the
//     row's place (a Long), or null when the row holds no value there, and the client
//     cursor reads the value from that place when it is asked for (rowstore.h). The value
//     is still decoded (and dropped) as the row is read, so that damage in it is found
//     then, as for every other value: noted by a salvaging view, a failure otherwise.
// The table is split into parts of 64 data pages, in storage order, as the engine's own
// table of the SQL layer is, so that a query over it is read side by side in the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jetsql/catalog.h"

namespace ado {

// The place pseudo-column: a name no Jet column can have (Jet refuses '!' in names), so
// that it never hides a real one.
inline constexpr const char* kPlaceColumn = "Slot!";

inline uint32_t placeOf(uint32_t page, uint16_t row) {
    return page << 8 | row;
}
inline uint32_t placePage(uint32_t place) {
    return place >> 8;
}
inline uint16_t placeRow(uint32_t place) {
    return static_cast<uint16_t>(place & 0xFF);
}

class PlacedTable : public jetsql::TableSource {
  public:
    // INFILE[c] true: table column c reads as its row's place (see above); shorter than the
    // columns: the others are read. PLACE_COLUMN: the place pseudo-column follows the
    // table's own columns.
    PlacedTable(std::shared_ptr<const jet::Database> db, std::shared_ptr<const jet::TableDef> def,
                std::vector<bool> inFile, bool placeColumn);

    const std::string& name() const override { return def_->name(); }
    const std::vector<jetsql::ColumnInfo>& columns() const override { return columns_; }
    std::unique_ptr<jetsql::RowCursor> scan() const override;
    std::optional<uint64_t> rowCount() const override { return def_->rowCount(); }
    size_t partCount() const override;
    std::unique_ptr<jetsql::RowCursor> scanPart(size_t part) const override;

    const std::shared_ptr<const jet::Database>& database() const { return db_; }
    const std::shared_ptr<const jet::TableDef>& definition() const { return def_; }

  private:
    std::shared_ptr<const jet::Database> db_;
    std::shared_ptr<const jet::TableDef> def_;
    std::vector<bool> inFile_;
    bool placeColumn_;
    std::vector<uint32_t> pages_;
    std::vector<jetsql::ColumnInfo> columns_;
};

// The tables of DB as PlacedTables: the table named IN_FILE_TABLE with the columns INFILE
// read in the file (every other table reads all its columns), each with the place column
// when PLACE_COLUMN is set.
class PlacedCatalog : public jetsql::Catalog {
  public:
    PlacedCatalog(std::shared_ptr<const jet::Database> db, bool placeColumn,
                  std::string inFileTable = {}, std::vector<bool> inFile = {})
        : db_(std::move(db)),
          placeColumn_(placeColumn),
          inFileTable_(std::move(inFileTable)),
          inFile_(std::move(inFile)) {}
    std::shared_ptr<const jetsql::TableSource> findTable(std::string_view name) const override;

  private:
    std::shared_ptr<const jet::Database> db_;
    bool placeColumn_;
    std::string inFileTable_;
    std::vector<bool> inFile_;
};

}  // namespace ado
