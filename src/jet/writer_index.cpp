// jet/writer_index.cpp — the writer's indexes kept up to date row by row (Writer::IndexUpkeep),
// and rows deleted (their slots as delete_rows.h describes, their index entries by upkeep).
#include <algorithm>

#include "jet/bytes.h"
#include "jet/columnvalue.h"
#include "jet/database.h"
#include "jet/datapage.h"
#include "jet/delete_rows.h"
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
    std::vector<size_t> every(tableDef(table)->columns().size());
    for (size_t c = 0; c < every.size(); ++c) {
        every[c] = c;
    }
    return deleteRows(table, every, which);
}

size_t Writer::deleteRows(const std::string& table, const std::vector<size_t>& reads,
                          const std::function<bool(const std::vector<Value>&)>& which) {
    return deleteRows(table, reads, RowChoice{}, which);
}

size_t Writer::deleteRows(const std::string& table, const std::vector<size_t>& reads,
                          const RowChoice& choice,
                          const std::function<bool(const std::vector<Value>&)>& which) {
    return statement([&] {
        TableState state(txn_, tableDef(table));
        const std::optional<std::vector<RowPointer>> chosen = chosenRows(state.def, choice, reads);
        // The entries of a few rows are removed one by one; many rows, and the indexes
        // are built anew.
        std::vector<std::pair<RowPointer, std::vector<Value>>> gone;
        RowDeletion deletion{&reads, which,
                             [&](const ColumnDef& c, const Bytes& field) {
                                 longValues_->release(field, state.mapsOf(c));
                             },
                             [&](RowPointer at, const std::vector<Value>& values) {
                                 if (gone.size() <= kFewRows) {
                                     gone.emplace_back(at, values);
                                 }
                             },
                             chosen ? &*chosen : nullptr};
        const size_t n = jet::deleteRows(txn_, alloc_, state.def, deletion);
        finishTable(state, -static_cast<int64_t>(n));
        if (!state.def->realIndexes().empty() && n > 0) {
            if (n <= kFewRows) {
                // (A view of now: the deletion read its own.)
                auto upkeep = indexUpkeep(txn_.database(), state.def);
                for (const auto& [at, values] : gone) {
                    upkeep->change(&values, nullptr, at);
                }
                upkeep->finish();
            } else {
                rebuildIndexes(table);
            }
        }
        return n;
    });
}

}  // namespace jet
