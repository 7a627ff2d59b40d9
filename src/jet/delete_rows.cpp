// jet/delete_rows.cpp — row deletion on data pages (see delete_rows.h).
#include "jet/delete_rows.h"

#include <map>

#include "jet/alloc.h"
#include "jet/database.h"
#include "jet/datapage.h"
#include "jet/error.h"
#include "jet/index_seek.h"
#include "jet/row.h"
#include "jet/tablereader.h"
#include "jet/txn.h"

namespace jet {

namespace {

constexpr int kMaxHops = 8;  // an overflow chain longer than this is damage

// Empties the slots ROWS of PAGE; returns the overflow pointers they held.
std::vector<RowPointer> emptySlots(Transaction& txn, uint32_t page,
                                   const std::vector<uint16_t>& rows) {
    const Where where{&txn.path(), page};
    auto slots = loadSlots(txn.read(page), where);
    std::vector<RowPointer> next;
    for (uint16_t r : rows) {
        if (r >= slots.size()) {
            throwCorrupt(where, "row " + std::to_string(r) + " past the page's rows");
        }
        Slot& slot = slots[r];
        if ((slot.flags & kRowOverflow) != 0 && !slot.deleted() && slot.bytes.size() >= 4) {
            RowPointer ptr = RowPointer::decode(rd32(slot.bytes.data()));
            if (ptr.page == 0 || ptr.page >= txn.pageCount()) {
                throwCorrupt(where, "overflow pointer leaves the file");
            }
            next.push_back(ptr);
        }
        slot.bytes.clear();
        slot.flags = kRowDeleted | kRowOverflow;
    }
    if (!layoutSlots(txn.modify(page), slots)) {
        throwCorrupt(where, "the page's rows do not fit it");  // fewer bytes than before
    }
    return next;
}

}  // namespace

size_t deleteRows(Transaction& txn, PageAllocator& alloc, std::shared_ptr<const TableDef> table,
                  const RowDeletion& deletion) {
    // First every row is read and judged, then the pages change: the reader's view of the
    // pages must not move under it.
    std::map<uint32_t, std::vector<uint16_t>> byPage;
    std::vector<std::pair<const ColumnDef*, Bytes>> longValues;
    size_t count = 0;
    {
        const Database& db = txn.database();
        const auto& columns = table->columns();
        std::vector<Value> values(columns.size());
        std::vector<bool> read(columns.size(), false);
        for (size_t c : *deletion.reads) {
            if (c >= columns.size()) {
                throw Error(err::kInvalidArgument,
                            "table " + table->name() + " has no column " + std::to_string(c));
            }
            read[c] = true;
        }
        auto judge = [&](const TableReader& reader) {
            for (size_t c : *deletion.reads) {
                values[c] = reader.value(c);
            }
            if (!deletion.match(values)) {
                return;
            }
            ++count;
            byPage[reader.pageNumber()].push_back(reader.rowNumber());
            if (deletion.deleted) {
                // The row's every value, for its index entries: decoded only for the rows
                // that go, however few columns MATCH needs to judge them.
                std::vector<Value> whole = values;
                for (size_t c = 0; c < columns.size(); ++c) {
                    if (!read[c]) {
                        whole[c] = reader.value(c);
                    }
                }
                deletion.deleted(
                    RowPointer{reader.pageNumber(), static_cast<uint8_t>(reader.rowNumber())},
                    whole);
            }
            for (size_t c = 0; c < columns.size(); ++c) {
                std::span<const uint8_t> field;
                if (columns[c].isLongValue() && reader.rawBytes(c, field) && !field.empty()) {
                    longValues.emplace_back(&columns[c], Bytes(field.begin(), field.end()));
                }
            }
        };
        if (deletion.only != nullptr) {
            forRowsAt(db, table, *deletion.only, judge);
        } else {
            TableReader reader(db, table);
            while (reader.next()) {
                judge(reader);
            }
            db.file().releaseResident();  // the whole table was read: its pages go now
        }
    }
    UsageMap freeMap(txn, table->freeSpaceMap());
    for (int hop = 0; !byPage.empty(); ++hop) {
        if (hop > kMaxHops) {
            throwCorrupt(Where{&txn.path(), byPage.begin()->first}, "overflow rows form a loop");
        }
        std::map<uint32_t, std::vector<uint16_t>> nextHop;
        for (const auto& [page, rows] : byPage) {
            for (const RowPointer& ptr : emptySlots(txn, page, rows)) {
                nextHop[ptr.page].push_back(ptr.row);
            }
            if (hop == 0) {
                freeMap.set(page, true, &alloc);
            }
            if (txn.cachedPages() > 8192) {
                txn.checkpoint();
            }
        }
        byPage = std::move(nextHop);
    }
    for (const auto& [column, field] : longValues) {
        deletion.releaseLongValue(*column, field);
    }
    return count;
}

}  // namespace jet
