// jet/tablereader.cpp — the row scan: pages, slots, deleted and overflow rows.
#include "jet/tablereader.h"

#include "jet/columnvalue.h"
#include "jet/database.h"
#include "jet/datapage.h"
#include "jet/error.h"
#include "jet/salvage.h"

namespace jet {

TableReader::TableReader(const Database& db, std::shared_ptr<const TableDef> table)
    : TableReader(db, table, db.tablePages(*table)) {}

TableReader::TableReader(const Database& db, std::shared_ptr<const TableDef> table,
                         std::vector<uint32_t> pages)
    : db_(db), table_(std::move(table)), path_(&db.path()), pages_(std::move(pages)) {
    hasVariable_ = table_->variableColumnSlots() > 0;
    salvage_ = db.options().salvage;
}

bool TableReader::salvaging(const Error& e) const {
    // Damage seen in the bytes of a file that shrank or was replaced under us is the
    // change, not damage: that fails the read (kIo) in every mode. (A cut inside the
    // system's last page of the mapping shows zeros without any fault: only the file's
    // length and identity tell it.)
    if (e.number() == err::kCorrupt) {
        db_.file().checkUnchanged();
    } else {
        db_.file().checkIntact();
    }
    return salvage_ && e.number() == err::kCorrupt;
}

void TableReader::noteRow(uint16_t slot, const Error& e) const {
    db_.salvage().note(SalvageLog::Kind::Row, table_->name(), slotPage_, slot, {}, e.what());
}

bool TableReader::next() {
    onRow_ = false;
    // A mapped file that shrinks under the scan shows zeros where its pages were: the
    // slots and rows read from them fail their checks, and salvaging() then reports the
    // change (kIo); each page read checks it too, and the end of the scan once more.
    while (true) {
        while (nextSlot_ < slotCount_) {
            const uint16_t slot = nextSlot_++;
            try {
                if (loadRow(slot)) {
                    onRow_ = true;
                    return true;
                }
            } catch (const Error& e) {
                if (!salvaging(e)) {
                    throw;
                }
                noteRow(slot, e);
            }
        }
        if (nextPage_ >= pages_.size()) {
            db_.file().checkIntact();
            return false;
        }
        slotPage_ = pages_[nextPage_++];
        try {
            loadPage();
        } catch (const Error& e) {
            if (!salvaging(e)) {
                throw;
            }
            slotCount_ = 0;
            nextSlot_ = 0;
            db_.salvage().note(SalvageLog::Kind::Page, table_->name(), slotPage_, -1, {}, e.what());
        }
    }
}

void TableReader::loadPage() {
    slotCount_ = 0;
    nextSlot_ = 0;
    page_ = pageAt(slotPage_);
    // The usage map lists the table's long-value pages too (and a damaged map may list
    // anything): only the table's own data pages hold its rows.
    if (!isDataPageOf(page_, table_->definitionPage())) {
        return;
    }
    slotCount_ = slotsOfPage();
}

bool TableReader::readsTail() const {
    return salvage_ && !db_.file().tailPage().empty();
}

std::span<const uint8_t> TableReader::pageAt(uint32_t number) const {
    return number == db_.pageCount() && readsTail() ? db_.file().tailPage() : db_.page(number);
}

uint16_t TableReader::slotsOfPage() const {
    try {
        return rowSlotCount(page_, Where{path_, slotPage_});
    } catch (const Error& e) {
        // An impossible row count (0xFFFF): the slots are read one by one for as long as
        // they look sound, which finds the page's rows when only the count is damaged.
        if (!salvaging(e)) {
            throw;
        }
        db_.salvage().note(SalvageLog::Kind::Slots, table_->name(), slotPage_, -1, {}, e.what());
        return soundSlotCount(page_);
    }
}

template <class Read, class Empty>
auto TableReader::salvaged(size_t columnIndex, Read read, Empty empty) const -> decltype(read()) {
    try {
        return read();
    } catch (const Error& e) {
        if (!salvaging(e)) {
            throw;
        }
        db_.salvage().note(SalvageLog::Kind::Cell, table_->name(), slotPage_, slotRow_,
                           column(columnIndex).name, e.what());
        return empty();
    }
}

bool TableReader::loadRow(uint16_t slotNo) {
    slotRow_ = slotNo;
    rowPage_ = slotPage_;
    RowSlot slot = rowSlot(page_, slotNo, slotCount_, Where{path_, slotPage_});
    if (slot.deleted()) {
        return false;
    }
    if (slot.overflow()) {
        RowHome home = followOverflow([this](uint32_t n) { return db_.page(n); }, db_.pageCount(),
                                      path_, table_->definitionPage(), slotPage_, slotNo, slot);
        rowPage_ = home.page;
        slot = home.slot;
    }
    // On the page cut off mid-way only what lies wholly in the bytes that are there is a row.
    if (rowPage_ == db_.pageCount() &&
        slot.bytes.data() + slot.bytes.size() > page_.data() + db_.file().tail()) {
        throwCorrupt(Where{path_, rowPage_}, "row " + std::to_string(slotNo) +
                                                 " lies past the end of the file, which is cut "
                                                 "off mid-page");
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
    const ColumnDef& col = cols[columnIndex];
    if (!salvage_) {
        return decodeColumn(db_.file(), row_, col, where());
    }
    // A value that cannot be read is an empty text in a text column, else a null.
    const bool text = col.type == ColumnType::Text || col.type == ColumnType::Memo;
    return salvaged(
        columnIndex, [&] { return decodeColumn(db_.file(), row_, col, where()); },
        [text] { return text ? Value(std::string()) : Value(std::monostate{}); });
}

bool TableReader::text(size_t columnIndex, std::string& out) const {
    if (!salvage_) {
        return decodeText(db_.file(), row_, column(columnIndex), where(), out, scratch_);
    }
    const bool present = salvaged(
        columnIndex,
        [&] { return decodeText(db_.file(), row_, column(columnIndex), where(), out, scratch_); },
        [] { return false; });
    if (!present && salvage_ && !isNull(columnIndex)) {
        out.clear();  // passed over: an empty text, as value() gives
        return true;
    }
    return present;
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

void TableReader::seek(uint32_t page, uint16_t row) {
    onRow_ = false;
    // The place was read from this file before: whatever no longer fits it is a change of
    // the file, told as one (a page past the end, or zeros where a shrunk file's pages were).
    auto changed = [&](const char* what) {
        db_.file().checkIntact();
        throwFileError(err::kIo, *path_,
                       std::string(kChangedWhileRead) + ": page " + std::to_string(page) +
                           " row " + std::to_string(row) + " " + what);
    };
    if (page > db_.pageCount() || (page == db_.pageCount() && !readsTail())) {
        changed("is past the end of the file");
    }
    if (page != slotPage_ || page_.empty()) {
        slotPage_ = page;
        slotCount_ = 0;
        page_ = pageAt(page);
        if (!isDataPageOf(page_, table_->definitionPage())) {
            page_ = {};
            changed("is no longer a data page of the table");
        }
        slotCount_ = slotsOfPage();
    }
    if (row >= slotCount_) {
        changed("is past the rows of its page");
    }
    nextSlot_ = static_cast<uint16_t>(row + 1);
    if (!loadRow(row)) {
        changed("was deleted");
    }
    db_.file().checkIntact();
    onRow_ = true;
}

}  // namespace jet
