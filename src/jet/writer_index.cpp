// jet/writer_index.cpp — the writer's indexes kept up to date row by row (Writer::IndexUpkeep),
// and rows deleted.
#include <algorithm>

#include "jet/bytes.h"
#include "jet/columnvalue.h"
#include "jet/database.h"
#include "jet/datapage.h"
#include "jet/encode_tabledef.h"
#include "jet/error.h"
#include "jet/index_check.h"
#include "jet/index_update.h"
#include "jet/row.h"
#include "jet/sortkey.h"
#include "jet/tablereader.h"
#include "jet/writer.h"
#include "jet/writer_longvalue.h"
#include "jet/writer_pages.h"
#include "jet/writer_table.h"

namespace jet {

std::unique_ptr<Writer::IndexUpkeep> Writer::indexUpkeep(const Database& db,
                                                         std::shared_ptr<const TableDef> def) {
    return std::make_unique<IndexUpkeep>(*this, db, std::move(def));
}

size_t Writer::deleteRows(const std::string& table,
                          const std::function<bool(const std::vector<Value>&)>& which) {
    return statement([&] {
        const Database& db = txn_.database();
        auto def = db.table(table);
        TableState state(txn_, def);
        struct Doomed {
            uint32_t page;
            uint16_t row;
            std::vector<Value> values;
            std::vector<Bytes> raw;
        };
        std::vector<Doomed> doomed;
        {
            TableReader reader(db, def);
            const size_t n = def->columns().size();
            while (reader.next()) {
                Doomed d;
                d.values = rowValues(reader, n, d.raw);
                if (!which(d.values)) {
                    continue;
                }
                d.page = reader.pageNumber();
                d.row = reader.rowNumber();
                doomed.push_back(std::move(d));
            }
        }
        auto upkeep = indexUpkeep(db, def);
        const auto& columns = def->columns();
        for (const auto& d : doomed) {
            // Its long values are freed; the slot (and where an overflow pointer leads) is
            // marked deleted, its bytes dropped, as Jet leaves a deleted row.
            for (size_t c = 0; c < columns.size(); ++c) {
                if (columns[c].isLongValue() && !d.raw[c].empty()) {
                    longValues_->release(d.raw[c], state.mapsOf(columns[c]));
                }
            }
            Where where{&txn_.path(), d.page};
            RowHome home =
                followOverflow([this](uint32_t p) { return txn_.read(p); }, txn_.pageCount(),
                               &txn_.path(), def->definitionPage(), d.page, d.row,
                               rowSlot(txn_.read(d.page), d.row, where, true));
            std::vector<std::pair<uint32_t, uint16_t>> slotsGone{{d.page, d.row}};
            if (home.page != d.page || home.row != d.row) {
                slotsGone.emplace_back(home.page, home.row);
            }
            for (auto [page, row] : slotsGone) {
                auto slots = loadSlots(txn_.read(page), Where{&txn_.path(), page});
                slots[row].bytes.clear();
                slots[row].flags = kRowDeleted | kRowOverflow;
                layoutSlots(txn_.modify(page), slots);
                state.free.set(page, rd16(txn_.read(page).data() + 2) >= kFreeSpaceWorthListing,
                               &alloc_);
            }
            upkeep->change(&d.values, nullptr, RowPointer{d.page, static_cast<uint8_t>(d.row)});
        }
        finishTable(state, -static_cast<int64_t>(doomed.size()));
        upkeep->finish();
        return doomed.size();
    });
}

}  // namespace jet
