// jet/tablereader.h — reading a table's rows in storage order.
//
// Rows come page by page in the order of the table's usage map and slot by slot within a
// page; pages the map lists that are not data pages of the table (its long-value pages)
// are passed over, deleted rows are skipped, and an overflow slot is followed to the row
// it points to. Only the columns asked for are decoded; fixed-length columns and null
// checks cost no allocation.
//
// Over a salvaging database (ReadOptions::salvage) the reader passes over damage and notes
// it in Database::salvage(): a page it cannot read (damaged, past the end of a truncated
// copy; of the page cut off mid-way the rows wholly in the bytes that are there are read),
// a row whose frame is impossible (its column count, null mask or offset table), a
// page whose row count is impossible (its slots are then read while they look sound),
// and a value it cannot read (a long value whose chain is broken or loops, a column whose
// offsets leave the row), which reads as an empty text (a null for other types). A file that
// changes under the reader (kIo) is never passed over: it always fails the read, and damage
// met in a file whose length or identity is no longer what it was is that change.
//
// Rows at known places. A reader may instead be moved straight to one row by the place a
// scan named it by (pageNumber(), rowNumber()), so that a row read once can be read again
// later without the scan: the client cursor keeps only that place and reads the row's long
// texts when they are asked for. The place is checked before anything of the row is read:
// a page that is no longer a data page of the table (the file was rewritten), a slot past
// the page's row count or one that was deleted, and a file that shrank all fail with kIo,
// the row having been read from that place before.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/row.h"
#include "jet/tabledef.h"
#include "jet/value.h"

namespace jet {

class Database;

class TableReader {
  public:
    TableReader(const Database& db, std::shared_ptr<const TableDef> table);
    // Reads only PAGES (a share of Database::tablePages or dataPages, e.g. one worker's),
    // skipping those that are not data pages of the table.
    TableReader(const Database& db, std::shared_ptr<const TableDef> table,
                std::vector<uint32_t> pages);

    // Moves to the next row; false at the end. Throws jet::Error on damage.
    bool next();
    // Moves to the row at slot ROW of PAGE (see "Rows at known places"); the values are then
    // read as after next(). A later next() goes on with the slot after it. Throws kIo when
    // the row is no longer there, kCorrupt when its frame cannot be read.
    void seek(uint32_t page, uint16_t row);
    // COLUMN_INDEX is the position in TableDef::columns().
    Value value(size_t columnIndex) const;
    bool isNull(size_t columnIndex) const;
    // Text and Memo columns: the value into OUT, reusing its capacity (no allocation per
    // row once OUT has grown); false when null.
    bool text(size_t columnIndex, std::string& out) const;
    // The raw bytes of a column (see columnBytes); false when null.
    bool rawBytes(size_t columnIndex, std::span<const uint8_t>& bytes) const;

    // Where the current row's slot is (for an overflow row, its original slot).
    uint32_t pageNumber() const { return slotPage_; }
    uint16_t rowNumber() const { return slotRow_; }
    const RowView& row() const { return row_; }
    const TableDef& table() const { return *table_; }

  private:
    bool loadRow(uint16_t slot);
    void loadPage();
    // The slots of page_: its row count, or (salvaging, when the count is impossible) the
    // slots that look sound, which is noted.
    uint16_t slotsOfPage() const;
    // Page NUMBER, or (salvaging) the page cut off after the last whole one.
    std::span<const uint8_t> pageAt(uint32_t number) const;
    bool readsTail() const;
    // Salvage: whether a failure of this kind may be passed over, and noting it.
    bool salvaging(const Error& e) const;
    void noteRow(uint16_t slot, const Error& e) const;
    // READ's result, or (salvaging) EMPTY's when READ meets damage, which is noted.
    template <class Read, class Empty>
    auto salvaged(size_t columnIndex, Read read, Empty empty) const -> decltype(read());
    const ColumnDef& column(size_t columnIndex) const;  // throws kInvalidArgument
    Where where() const { return Where{path_, rowPage_}; }

    const Database& db_;
    std::shared_ptr<const TableDef> table_;
    const std::string* path_;
    std::vector<uint32_t> pages_;
    size_t nextPage_ = 0;
    std::span<const uint8_t> page_;
    uint16_t slotCount_ = 0;
    uint16_t nextSlot_ = 0;
    bool hasVariable_ = false;
    bool salvage_ = false;
    uint32_t slotPage_ = 0;
    uint16_t slotRow_ = 0;
    uint32_t rowPage_ = 0;  // where the row's bytes are
    RowView row_;
    bool onRow_ = false;
    mutable std::vector<uint8_t> scratch_;  // long-value bytes on their way to text
};

}  // namespace jet
