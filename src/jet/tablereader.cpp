// jet/tablereader.cpp — the row scan: pages, slots, deleted and overflow rows.
#include "jet/tablereader.h"

#include "jet/columnvalue.h"
#include "jet/database.h"
#include "jet/datapage.h"
#include "jet/error.h"

namespace jet {

namespace {

// An overflow row points to where the row now lives; a row moved twice leaves a second
// pointer there. Jet never chains them deeper than that, so a longer chain is damage.
constexpr int kMaxOverflowHops = 8;

}  // namespace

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
    int hops = 0;
    while (slot.overflow()) {
        Where w{path_, rowPage_};
        if (++hops > kMaxOverflowHops) {
            throwCorrupt(w, "overflow row pointers form a loop");
        }
        if (slot.bytes.size() < 4) {
            throwCorrupt(w, "overflow row " + std::to_string(slotNo) + " is too short");
        }
        RowPointer ptr = RowPointer::decode(rd32(slot.bytes.data()));
        if (ptr.page == 0 || ptr.page >= db_.pageCount()) {
            throwCorrupt(w, "overflow row points to page " + std::to_string(ptr.page) +
                                ", which is not in the file");
        }
        auto target = db_.page(ptr.page);
        rowPage_ = ptr.page;
        Where tw{path_, rowPage_};
        if (!isDataPageOf(target, table_->definitionPage())) {
            throwCorrupt(
                tw, "overflow row points to a page that is not a data page of " + table_->name());
        }
        // The moved row is marked deleted in its new slot so that a scan of that page
        // skips it; reached through the pointer, it is read all the same.
        slot = rowSlot(target, ptr.row, tw, true);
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
