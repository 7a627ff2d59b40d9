// ado/rowmarks.cpp — reading rows with their slots and marks, and writing marks to slots
// (contract in rowmarks.h).
#include "ado/rowmarks.h"

#include <algorithm>
#include <functional>

#include "ado/jetwriter.h"
#include "ado/placedtable.h"
#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/txn.h"
#include "jet/writer.h"
#include "jetsql/jet_catalog.h"
#include "jetsql/select.h"
#include "jetsql/statement_target.h"

namespace ado {

namespace {

bool hasColumn(const jet::TableDef& def, const char* name) {
    return def.columnIndex(name) >= 0;
}

}  // namespace

RowMark LocatedRows::markOf(size_t row) const {
    const auto it = std::lower_bound(marked.begin(), marked.end(), row,
                                     [](const auto& entry, size_t r) { return entry.first < r; });
    return it != marked.end() && it->first == row ? it->second : RowMark{};
}

LocatedRows locateRows(std::shared_ptr<const jet::Database> view, std::string_view table,
                       std::string_view condition, const std::atomic<bool>* cancel) {
    LocatedRows out;
    out.hasMarkColumns = hasColumn(*view->table(table), kBookmarkColumn) &&
                         hasColumn(*view->table(table), kNotePresentColumn) &&
                         hasColumn(*view->table(table), kNotesColumn);
    std::string sql = std::string("SELECT [") + kPlaceColumn + "]";
    if (out.hasMarkColumns) {
        sql +=
            std::string(", ") + kBookmarkColumn + ", " + kNotePresentColumn + ", " + kNotesColumn;
    }
    sql += " FROM " + std::string(table) + " " + std::string(condition);
    PlacedCatalog catalog(view, true);
    auto bound = jetsql::prepare(sql, catalog);
    auto* select = std::get_if<std::shared_ptr<jetsql::BoundSelect>>(&bound);
    if (select == nullptr) {
        throw jet::Error(jet::err::kInvalidArgument, "the condition is not one of a SELECT");
    }
    jetsql::SelectCursor cursor(*select);
    jetsql::RowBatch batch;
    while (cursor.fetch(4096, batch) > 0) {
        for (size_t r = 0; r < batch.rowCount; ++r) {
            out.rowSlots.push_back(static_cast<uint32_t>(std::get<int32_t>(batch.columns[0][r])));
            RowMark mark;
            if (out.hasMarkColumns) {
                const jet::Value& b = batch.columns[1][r];
                const jet::Value& present = batch.columns[2][r];
                const auto* note = std::get_if<std::string>(&batch.columns[3][r]);
                mark.bookmarked = std::holds_alternative<bool>(b) && std::get<bool>(b);
                if (std::holds_alternative<bool>(present) && std::get<bool>(present) && note) {
                    mark.note = *note;
                }
            }
            if (!mark.empty()) {
                out.marked.emplace_back(out.rowSlots.size() - 1, std::move(mark));
            }
        }
        batch.clear();
        if (cancel && cancel->load()) {
            out.cancelled = true;
            break;
        }
    }
    return out;
}

namespace {

// One change of the marks of TABLE in the file PATH: the mark columns it lacks added first (a
// file made by another tool), as the upgrade adds them, then WRITE given the writer and the
// bookmark, note-present and notes columns' positions, then the commit (see writeMarks).
MarksWritten changeMarks(
    const std::string& path, std::string_view table, const AddColumnStatements& addColumns,
    const std::shared_ptr<const jet::Database>& reader,
    const std::function<void(jet::Writer&, size_t bookmark, size_t present, size_t notes)>& write) {
    MarksWritten out;
    jet::Transaction txn(path);
    const std::string name(table);
    for (const char* column : {kBookmarkColumn, kNotePresentColumn, kNotesColumn}) {
        if (hasColumn(*txn.database().table(name), column)) {
            continue;
        }
        auto it = std::find_if(addColumns.begin(), addColumns.end(),
                               [&](const auto& entry) { return entry.first == column; });
        if (it == addColumns.end()) {
            throw jet::Error(jet::err::kNoValueGiven,
                             name + " has no column " + column + " and none is to be added");
        }
        const jet::Database& current = txn.database();
        jetsql::JetCatalog catalog(
            std::shared_ptr<const jet::Database>(std::shared_ptr<const jet::Database>(), &current));
        auto target = makeJetWriter(txn);
        jetsql::execute(jetsql::prepare(it->second, catalog), *target);
        out.addedColumns = true;
    }
    auto def = txn.database().table(name);
    jet::Writer writer(txn);
    write(writer, static_cast<size_t>(def->columnIndex(kBookmarkColumn)),
          static_cast<size_t>(def->columnIndex(kNotePresentColumn)),
          static_cast<size_t>(def->columnIndex(kNotesColumn)));
    if (reader) {
        reader->releaseReadHold();
    }
    txn.commit();
    out.inPlace = txn.committedInPlace();
    return out;
}

}  // namespace

MarksWritten writeMarks(const std::string& path, std::string_view table,
                        const std::vector<uint32_t>& slots, const std::vector<RowMark>& marks,
                        const AddColumnStatements& addColumns,
                        std::shared_ptr<const jet::Database> reader) {
    if (slots.size() != marks.size()) {
        throw jet::Error(jet::err::kInvalidArgument, "one mark per slot is needed");
    }
    const std::string name(table);
    return changeMarks(path, table, addColumns, reader,
                       [&](jet::Writer& writer, size_t bookmark, size_t present, size_t notes) {
                           writer.updateRowsAt(
                               name, slots, {{}, {bookmark, present, notes}},
                               [&](size_t i, std::vector<jet::Value>& row) {
                                   row[bookmark] = marks[i].bookmarked;
                                   row[present] = !marks[i].note.empty();
                                   row[notes] = marks[i].note.empty() ? jet::Value{}
                                                                      : jet::Value{marks[i].note};
                               });
                       });
}

MarksWritten writeBookmarks(const std::string& path, std::string_view table,
                            const std::vector<uint32_t>& slots, const std::vector<bool>& on,
                            const AddColumnStatements& addColumns,
                            std::shared_ptr<const jet::Database> reader) {
    if (slots.size() != on.size()) {
        throw jet::Error(jet::err::kInvalidArgument, "one bookmark per slot is needed");
    }
    const std::string name(table);
    return changeMarks(path, table, addColumns, reader,
                       [&](jet::Writer& writer, size_t bookmark, size_t, size_t) {
                           writer.setFlagsAt(name, slots, {bookmark},
                                             [&](size_t i, size_t) { return on[i]; });
                       });
}

}  // namespace ado
