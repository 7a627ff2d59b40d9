// ado/rowmarks.cpp — reading rows with their slots and marks, and writing marks to slots
// (contract in rowmarks.h).
#include "ado/rowmarks.h"

#include <algorithm>

#include "ado/jetwriter.h"
#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/tablereader.h"
#include "jet/txn.h"
#include "jet/writer.h"
#include "jetsql/jet_catalog.h"
#include "jetsql/select.h"
#include "jetsql/statement_target.h"

namespace ado {

namespace {

// The slot pseudo-column: a name no Jet column can have (Jet refuses '!' in names), so
// that it never hides a real one.
constexpr const char* kSlotColumn = "Slot!";
constexpr size_t kPagesPerPart = 64;  // as the trace query's own scan splits the table

// A table scan that also answers the slot of each row, as one more column after the
// table's own.
class SlotCursor : public jetsql::RowCursor {
  public:
    SlotCursor(std::shared_ptr<const jet::Database> db, std::shared_ptr<const jet::TableDef> def,
               std::vector<uint32_t> pages)
        : db_(std::move(db)),
          columns_(def->columns().size()),
          reader_(*db_, std::move(def), std::move(pages)) {}
    bool next() override { return reader_.next(); }
    void read(size_t column, jet::Value& out) override {
        if (column == columns_) {
            out = static_cast<int32_t>(reader_.pageNumber() << 8 | reader_.rowNumber());
        } else {
            out = reader_.value(column);
        }
    }

  private:
    std::shared_ptr<const jet::Database> db_;  // before reader_: it must outlive it
    size_t columns_;
    jet::TableReader reader_;
};

class SlotTable : public jetsql::TableSource {
  public:
    SlotTable(std::shared_ptr<const jet::Database> db, std::shared_ptr<const jet::TableDef> def)
        : db_(db), def_(def), pages_(db->tablePages(*def)) {
        jetsql::JetTable plain(db, def);
        columns_ = plain.columns();
        jetsql::ColumnInfo slot;
        slot.name = kSlotColumn;
        slot.type = jet::ColumnType::Long;
        columns_.push_back(slot);
    }
    const std::string& name() const override { return def_->name(); }
    const std::vector<jetsql::ColumnInfo>& columns() const override { return columns_; }
    std::unique_ptr<jetsql::RowCursor> scan() const override {
        return std::make_unique<SlotCursor>(db_, def_, pages_);
    }
    size_t partCount() const override {
        const size_t n = pages_.size();
        return n <= kPagesPerPart ? 0 : (n + kPagesPerPart - 1) / kPagesPerPart;
    }
    std::unique_ptr<jetsql::RowCursor> scanPart(size_t part) const override {
        const size_t from = std::min(pages_.size(), part * kPagesPerPart);
        const size_t to = std::min(pages_.size(), from + kPagesPerPart);
        return std::make_unique<SlotCursor>(
            db_, def_,
            std::vector<uint32_t>(pages_.begin() + static_cast<std::ptrdiff_t>(from),
                                  pages_.begin() + static_cast<std::ptrdiff_t>(to)));
    }

  private:
    std::shared_ptr<const jet::Database> db_;
    std::shared_ptr<const jet::TableDef> def_;
    std::vector<uint32_t> pages_;
    std::vector<jetsql::ColumnInfo> columns_;
};

class SlotCatalog : public jetsql::Catalog {
  public:
    explicit SlotCatalog(std::shared_ptr<const jet::Database> db) : db_(std::move(db)) {}
    std::shared_ptr<const jetsql::TableSource> findTable(std::string_view name) const override {
        if (!db_->hasTable(name)) {
            return nullptr;
        }
        return std::make_shared<SlotTable>(db_, db_->table(name));
    }

  private:
    std::shared_ptr<const jet::Database> db_;
};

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
    std::string sql = std::string("SELECT [") + kSlotColumn + "]";
    if (out.hasMarkColumns) {
        sql +=
            std::string(", ") + kBookmarkColumn + ", " + kNotePresentColumn + ", " + kNotesColumn;
    }
    sql += " FROM " + std::string(table) + " " + std::string(condition);
    SlotCatalog catalog(view);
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

MarksWritten writeMarks(const std::string& path, std::string_view table,
                        const std::vector<uint32_t>& slots, const std::vector<RowMark>& marks,
                        const AddColumnStatements& addColumns,
                        std::shared_ptr<const jet::Database> reader) {
    if (slots.size() != marks.size()) {
        throw jet::Error(jet::err::kInvalidArgument, "one mark per slot is needed");
    }
    MarksWritten out;
    jet::Transaction txn(path);
    const std::string name(table);
    // A file made by another tool may lack the columns: they are added as the upgrade adds
    // them, in the same change as the marks.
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
    const size_t bookmark = static_cast<size_t>(def->columnIndex(kBookmarkColumn));
    const size_t present = static_cast<size_t>(def->columnIndex(kNotePresentColumn));
    const size_t notes = static_cast<size_t>(def->columnIndex(kNotesColumn));
    jet::Writer writer(txn);
    writer.updateRowsAt(
        name, slots, {{}, {bookmark, present, notes}}, [&](size_t i, std::vector<jet::Value>& row) {
            row[bookmark] = marks[i].bookmarked;
            row[present] = !marks[i].note.empty();
            row[notes] = marks[i].note.empty() ? jet::Value{} : jet::Value{marks[i].note};
        });
    if (reader) {
        reader->releaseReadHold();
    }
    txn.commit();
    out.inPlace = txn.committedInPlace();
    return out;
}

}  // namespace ado
