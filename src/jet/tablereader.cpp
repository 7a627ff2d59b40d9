// jet/tablereader.cpp — the row scan: pages, slots, deleted and overflow rows.
#include "jet/tablereader.h"

#include "jet/columnvalue.h"
#include "jet/database.h"
#include "jet/datapage.h"
#include "jet/error.h"

namespace jet {

TableReader::TableReader(const Database& db, std::shared_ptr<const TableDef> table)
    : TableReader(db, table, db.tablePages(*table)) {}

TableReader::TableReader(const Database& db, std::shared_ptr<const TableDef> table,
                         std::vector<uint32_t> pages)
    : db_(db), table_(std::move(table)), path_(&db.path()), pages_(std::move(pages)) {
    hasVariable_ = table_->variableColumnSlots() > 0;
}

bool TableReader::next() {
    onRow_ = false;
    while (true) {
        while (nextSlot_ < slotCount_) {
            if (loadRow(nextSlot_++)) {
                onRow_ = true;
                return true;
            }
        }
        if (nextPage_ >= pages_.size()) {
            return false;
        }
        slotPage_ = pages_[nextPage_++];
        page_ = db_.page(slotPage_);
        // The usage map lists the table's long-value pages too (and a damaged map may list
        // anything): only the table's own data pages hold its rows.
        if (!isDataPageOf(page_, table_->definitionPage())) {
            slotCount_ = 0;
            nextSlot_ = 0;
            continue;
        }
        slotCount_ = rowSlotCount(page_, Where{path_, slotPage_});
        nextSlot_ = 0;
    }
}

bool TableReader::loadRow(uint16_t slotNo) {
    slotRow_ = slotNo;
    rowPage_ = slotPage_;
    RowSlot slot = rowSlot(page_, slotNo, Where{path_, slotPage_});
    if (slot.deleted()) {
        return false;
    }
    if (slot.overflow()) {
        RowHome home = followOverflow([this](uint32_t n) { return db_.page(n); }, db_.pageCount(),
                                      path_, table_->definitionPage(), slotPage_, slotNo, slot);
        rowPage_ = home.page;
        slot = home.slot;
    }
    row_ = RowView(slot.bytes, hasVariable_, Where{path_, rowPage_});
    return true;
}

Value TableReader::value(size_t columnIndex) const {
    const auto& cols = table_->columns();
    if (!onRow_ || columnIndex >= cols.size()) {
        throw Error(
            err::kInvalidArgument,
            "no current row or no column " + std::to_string(columnIndex) + " in " + table_->name());
    }
    return decodeColumn(db_.file(), row_, cols[columnIndex], where());
}

bool TableReader::text(size_t columnIndex, std::string& out) const {
    return decodeText(db_.file(), row_, column(columnIndex), where(), out, scratch_);
}

const ColumnDef& TableReader::column(size_t columnIndex) const {
    const auto& cols = table_->columns();
    if (!onRow_ || columnIndex >= cols.size()) {
        throw Error(
            err::kInvalidArgument,
            "no current row or no column " + std::to_string(columnIndex) + " in " + table_->name());
    }
    return cols[columnIndex];
}

bool TableReader::isNull(size_t columnIndex) const {
    const auto& col = column(columnIndex);
    if (col.type == ColumnType::Boolean) {
        return false;
    }
    return !row_.present(col.number);
}

bool TableReader::rawBytes(size_t columnIndex, std::span<const uint8_t>& bytes) const {
    return columnBytes(row_, column(columnIndex), where(), bytes);
}

}  // namespace jet
