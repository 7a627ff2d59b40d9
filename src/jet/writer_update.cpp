// jet/writer_update.cpp — Writer's updates: rows changed where they are (moving those
// that outgrow their page), or the table's rows written anew compactly.
#include <algorithm>
#include <deque>
#include <map>
#include <string>

#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/datapage.h"
#include "jet/encode_row.h"
#include "jet/error.h"
#include "jet/index_seek.h"
#include "jet/tablereader.h"
#include "jet/writer.h"
#include "jet/writer_longvalue.h"
#include "jet/writer_pages.h"
#include "jet/writer_table.h"

namespace jet {

// A row an update takes, with its place and its values before and after. Defined before
// the first function that holds a vector of them: clang needs the type complete there.
struct Writer::PendingRow {
    uint32_t page;
    uint16_t row;
    std::vector<Value> values, old;
    std::vector<Bytes> raw;

    // The row READER stands on, whole, with the columns WRITES marks taken from VALUES.
    static PendingRow of(const TableReader& reader, size_t n, const std::vector<Value>& values,
                         const std::vector<bool>& writes) {
        PendingRow p;
        p.old = rowValues(reader, n, p.raw);
        p.values = p.old;
        for (size_t c = 0; c < n; ++c) {
            if (writes[c]) {
                p.values[c] = values[c];
            }
        }
        p.page = reader.pageNumber();
        p.row = reader.rowNumber();
        return p;
    }
};

size_t Writer::updateRows(const std::string& table,
                          const std::function<bool(std::vector<Value>&)>& change, UpdateMode mode) {
    return update(table, change, mode, nullptr);
}

size_t Writer::updateRows(const std::string& table, const ChangedColumns& columns,
                          const std::function<bool(std::vector<Value>&)>& change, UpdateMode mode) {
    return update(table, change, mode, &columns);
}

size_t Writer::updateRows(const std::string& table, const ChangedColumns& columns,
                          const RowChoice& choice,
                          const std::function<bool(std::vector<Value>&)>& change) {
    return update(table, change, UpdateMode::Auto, &columns, &choice);
}

std::optional<std::vector<RowPointer>> Writer::chosenRows(
    const std::shared_ptr<const TableDef>& table, const RowChoice& choice,
    const std::vector<size_t>& reads, size_t limit) {
    const Database& db = txn_.database();
    for (const Narrowing& narrow : choice.narrow) {
        if (auto rows = seekRows(db, *table, narrow)) {
            return rows;
        }
    }
    if (choice.mayMatch) {
        return rowsWhere(db, table, reads, choice.mayMatch, limit);
    }
    return std::nullopt;
}

size_t Writer::update(const std::string& table,
                      const std::function<bool(std::vector<Value>&)>& change, UpdateMode mode,
                      const ChangedColumns* columns, const RowChoice* choice) {
    return statement([&] {
        auto def = tableDef(table);
        if (columns != nullptr) {
            for (const auto* list : {&columns->reads, &columns->writes}) {
                for (size_t c : *list) {
                    if (c >= def->columns().size()) {
                        throw Error(err::kInvalidArgument,
                                    "table " + table + " has no column " + std::to_string(c));
                    }
                }
            }
        }
        TableState state(txn_, def);
        size_t n = 0;
        bool moved = true;  // whether rows may have new row pointers
        if (mode == UpdateMode::Compact) {
            n = updateCompact(state, change, columns);
        } else if (mode == UpdateMode::InPlace) {
            // In place, every column is read (a change that reads fewer is given more).
            std::vector<PendingRow> pending;
            collectChanges(state, change, nullptr, SIZE_MAX, pending, nullptr);
            n = applyInPlace(state, pending);
            moved = false;
        } else {
            // A change of a few rows (at most an eighth of the table's) is made where they
            // are (it costs the pages they are on); one of more rows rewrites the table compactly,
            // so that the file grows only by what the rows gained. The rows the change saw while it
            // looked few are not shown to it again: their results are replayed.
            std::vector<PendingRow> pending;
            Replay replay;
            size_t few = std::min<size_t>(kFewRows, std::max<size_t>(1, def->rowCount() / 8));
            // Rows found by an index or judged on all cores: when they are few, only they
            // are shown to the change (before it has seen any other).
            std::optional<std::vector<RowPointer>> chosen;
            if (choice != nullptr && columns != nullptr) {
                chosen = chosenRows(def, *choice, columns->reads, few);
            }
            if (chosen && chosen->size() <= few) {
                collectAt(state, std::move(*chosen), change, *columns, pending);
                n = applyInPlace(state, pending);
                moved = false;
            } else if (collectChanges(state, change, columns, few, pending, &replay)) {
                n = applyInPlace(state, pending);
                moved = false;
            } else {
                pending.clear();
                size_t at = 0;
                size_t taken = 0;
                n = updateCompact(
                    state,
                    [&](std::vector<Value>& values) {
                        if (at >= replay.taken.size()) {
                            return change(values);
                        }
                        if (!replay.taken[at++]) {
                            return false;
                        }
                        values = std::move(replay.values[taken++]);
                        return true;
                    },
                    columns);
            }
        }
        if (n > 0 && moved && !def->realIndexes().empty()) {
            rebuildIndexes(table);
        }
        return n;
    });
}

namespace {

// For each page, the last position in PAGES (the scan order) at which something still to
// be read lives on it: its own rows, and rows that overflow pointers of earlier pages lead
// to. A page may be overwritten only after that position.
std::map<uint32_t, size_t> lastUses(const Database& db, const TableDef& def,
                                    const std::vector<uint32_t>& pages) {
    std::map<uint32_t, size_t> lastUse;
    auto pageAt = [&db](uint32_t n) { return db.page(n); };
    for (size_t i = 0; i < pages.size(); ++i) {
        lastUse[pages[i]] = std::max(lastUse[pages[i]], i);
        auto page = db.page(pages[i]);
        Where where{&db.path(), pages[i]};
        uint16_t count = rowSlotCount(page, where);
        for (uint16_t r = 0; r < count; ++r) {
            RowSlot s = rowSlot(page, r, where);
            if (s.overflow() && !s.deleted()) {
                RowHome home = followOverflow(pageAt, db.pageCount(), &db.path(),
                                              def.definitionPage(), pages[i], r, s);
                lastUse[home.page] = std::max(lastUse[home.page], i);
            }
        }
    }
    return lastUse;
}

}  // namespace

// Calls CHANGE on every row (with the columns ONLY reads, or all), and keeps each row it
// takes, whole, with its new values. Past LIMIT rows taken it stops and returns false.
// REPLAY, when given, records what the change did to each row seen.
bool Writer::collectChanges(TableState& state,
                            const std::function<bool(std::vector<Value>&)>& change,
                            const ChangedColumns* only, size_t limit,
                            std::vector<PendingRow>& pending, Replay* replay) {
    const Database& db = txn_.database();
    TableReader reader(db, state.def);
    const size_t n = state.def->columns().size();
    std::vector<bool> reads(n, only == nullptr);
    std::vector<bool> writes(n, only == nullptr);
    if (only != nullptr) {
        for (size_t c : only->reads) {
            reads[c] = true;
        }
        for (size_t c : only->writes) {
            writes[c] = true;
        }
    }
    std::vector<Value> values(n);
    while (reader.next()) {
        readRow(reader, values, reads);
        bool taken = change(values);
        if (replay != nullptr) {
            replay->taken.push_back(taken);
            if (taken) {
                replay->values.push_back(values);
            }
        }
        if (!taken) {
            continue;
        }
        if (values.size() != n) {
            throw Error(err::kInvalidArgument,
                        "table " + state.def->name() + ": " + std::to_string(values.size()) +
                            " values given for " + std::to_string(n) + " columns");
        }
        if (pending.size() >= limit) {
            return false;
        }
        pending.push_back(PendingRow::of(reader, n, values, writes));
    }
    db.file().releaseResident();  // the whole table was read: its pages go now, not at commit
    return true;
}

namespace {

// Which columns of TABLE a change reads and writes, as flags; kInvalidArgument for a
// position past its columns.
std::pair<std::vector<bool>, std::vector<bool>> columnFlags(const TableDef& table,
                                                            const Writer::ChangedColumns& columns) {
    const size_t n = table.columns().size();
    std::vector<bool> reads(n, false);
    std::vector<bool> writes(n, false);
    for (const auto& [list, flags] :
         {std::pair{&columns.reads, &reads}, std::pair{&columns.writes, &writes}}) {
        for (size_t c : *list) {
            if (c >= n) {
                throw Error(err::kInvalidArgument,
                            "table " + table.name() + " has no column " + std::to_string(c));
            }
            (*flags)[c] = true;
        }
    }
    return {reads, writes};
}

}  // namespace

// Shows CHANGE the rows at ROWS, in turn, and keeps each it takes, whole, with its new
// values.
void Writer::collectAt(TableState& state, std::vector<RowPointer> rows,
                       const std::function<bool(std::vector<Value>&)>& change,
                       const ChangedColumns& columns, std::vector<PendingRow>& pending,
                       int32_t missing) {
    // (Plain names, not a structured binding: a lambda cannot capture one in C++20.)
    const auto flags = columnFlags(*state.def, columns);
    const std::vector<bool>& reads = flags.first;
    const std::vector<bool>& writes = flags.second;
    const size_t n = state.def->columns().size();
    std::vector<Value> values(n);
    forRowsAt(
        txn_.database(), state.def, std::move(rows),
        [&](const TableReader& reader) {
            readRow(reader, values, reads);
            if (change(values)) {
                pending.push_back(PendingRow::of(reader, n, values, writes));
            }
        },
        missing);
}

size_t Writer::updateRowsAt(const std::string& table, const std::vector<uint32_t>& rows,
                            const ChangedColumns& columns,
                            const std::function<void(size_t, std::vector<Value>&)>& change) {
    return statement([&] {
        auto def = tableDef(table);
        TableState state(txn_, def);
        std::vector<RowPointer> at;
        at.reserve(rows.size());
        for (uint32_t raw : rows) {
            at.push_back(RowPointer::decode(raw));
        }
        std::vector<PendingRow> pending;
        size_t i = 0;
        collectAt(
            state, std::move(at),
            [&](std::vector<Value>& values) {
                change(i++, values);
                return true;
            },
            columns, pending, err::kInvalidArgument);
        return applyInPlace(state, pending);
    });
}

size_t Writer::applyInPlace(TableState& state, std::vector<PendingRow>& pending) {
    // The rows keep their row pointers: only entries whose keys changed move.
    std::unique_ptr<IndexUpkeep> upkeep;
    if (!state.def->realIndexes().empty() && !pending.empty()) {
        upkeep = indexUpkeep(txn_.database(), state.def);
    }
    for (auto& p : pending) {
        Bytes row = encode(state, p.values, &p.raw, &p.old);
        if (upkeep) {
            std::vector<Value> stored = upkeep->keyValues(row);
            upkeep->change(&p.old, &stored, RowPointer{p.page, static_cast<uint8_t>(p.row)});
        }
        Where where{&txn_.path(), p.page};
        // Where the row lives now: its slot, or where the slot's overflow pointer leads.
        RowHome home = followOverflow([this](uint32_t n) { return txn_.read(n); }, txn_.pageCount(),
                                      &txn_.path(), state.def->definitionPage(), p.page, p.row,
                                      rowSlot(txn_.read(p.page), p.row, where, true));
        uint32_t livePage = home.page;
        uint16_t liveRow = home.row;
        auto slots = loadSlots(txn_.read(livePage), Where{&txn_.path(), livePage});
        Bytes before = slots[liveRow].bytes;
        slots[liveRow].bytes = row;
        if (layoutSlots(txn_.modify(livePage), slots)) {
            continue;
        }
        slots[liveRow].bytes = before;
        // It does not fit: the row moves to another page, marked as living elsewhere (so
        // that scans skip it there), and its slot points to it. It goes where new rows go
        // (the table's last page, while it has room), not to a page of its own.
        if (state.target == 0) {
            targetLastPage(state);
        }
        uint32_t moved = place(state, row, kRowDeleted);
        if (livePage != p.page || liveRow != p.row) {
            // Its earlier new home is now dead: Jet marks a deleted row with both flags.
            slots[liveRow].bytes.clear();
            slots[liveRow].flags = kRowDeleted | kRowOverflow;
            layoutSlots(txn_.modify(livePage), slots);
        }
        auto origin = loadSlots(txn_.read(p.page), where);
        origin[p.row].bytes.assign(4, 0);
        put32(origin[p.row].bytes.data(), moved);
        origin[p.row].flags = kRowOverflow;
        if (!layoutSlots(txn_.modify(p.page), origin)) {
            throwCorrupt(where, "no room for an overflow pointer");
        }
    }
    finishTable(state, 0);
    if (upkeep) {
        upkeep->finish();
    }
    return pending.size();
}

namespace {

// Rows made and not yet placed by a compacting update, one after another in one buffer;
// those before head_ are placed.
class PendingRows {
  public:
    void add(const Bytes& row) {
        rows_.emplace_back(data_.size(), row.size());
        data_.insert(data_.end(), row.begin(), row.end());
        bytes_ += row.size();
    }
    size_t count() const { return rows_.size() - head_; }
    // Enough rows wait to fill a page completely.
    bool pageFull() const {
        return bytes_ + 2 * count() > kPageSize - kDataPageHeader || count() >= kMaxRowsPerPage;
    }
    // Lays PAGE out anew as a data page of the table on OWNER, with as many of the rows as
    // fit; returns how many.
    size_t fill(std::span<uint8_t> page, uint32_t owner) {
        initDataPage(page, owner, false);
        size_t placed = 0;
        while (head_ < rows_.size()) {
            auto [at, size] = rows_[head_];
            if (appendRow(page, data_.data() + at, size, 0) < 0) {
                break;
            }
            bytes_ -= size;
            ++head_;
            ++placed;
        }
        dropPlaced();
        return placed;
    }

  private:
    // The placed rows' bytes are dropped once they are most of the buffer, so that moving
    // what is left costs no more than making it did.
    void dropPlaced() {
        if (head_ == rows_.size()) {
            data_.clear();
            rows_.clear();
            head_ = 0;
        } else if (rows_[head_].first > data_.size() / 2) {
            size_t cut = rows_[head_].first;
            data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(cut));
            rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(head_));
            for (auto& r : rows_) {
                r.first -= cut;
            }
            head_ = 0;
        }
    }

    Bytes data_;
    std::vector<std::pair<size_t, size_t>> rows_;  // offset, size
    size_t head_ = 0;
    size_t bytes_ = 0;
};

}  // namespace

// The per-row work of a compacting update, its buffers reused from row to row: the row's
// values as the change sees them, the values as they were, and the row's parts.
class Writer::CompactRow {
  public:
    CompactRow(Writer& writer, TableState& state, const ChangedColumns* only)
        : writer_(writer),
          state_(state),
          n_(state.def->columns().size()),
          layout_(rowLayout(*state.def)),
          reads_(n_, only == nullptr),
          writes_(n_, only == nullptr),
          values_(n_),
          old_(n_),
          pieces_(n_) {
        if (only != nullptr) {
            for (size_t c : only->reads) {
                reads_[c] = true;
            }
            for (size_t c : only->writes) {
                writes_[c] = true;
            }
        }
    }

    // Applies CHANGE to the reader's row and makes the row anew into ROW; true when the
    // change took the row (a row it does not take stays as it is stored).
    bool make(const TableReader& reader, const std::function<bool(std::vector<Value>&)>& change,
              Bytes& row) {
        readRow(reader, values_, reads_);
        for (size_t c = 0; c < n_; ++c) {
            if (reads_[c] && writes_[c]) {
                old_[c] = values_[c];
            }
        }
        const bool taken = change(values_);
        if (values_.size() != n_) {
            throw Error(err::kInvalidArgument,
                        "table " + state_.def->name() + ": " + std::to_string(values_.size()) +
                            " values given for " + std::to_string(n_) + " columns");
        }
        gatherPieces(reader, taken);
        encodeRowInto(*state_.def, layout_, pieces_, row);
        for (const auto& [field, maps] : replaced_) {
            writer_.longValues_->release(field, maps);
        }
        return taken;
    }

  private:
    // A column the change left as it was keeps its stored bytes (a long value its field,
    // so its data is neither read again nor written again); only changed columns are
    // encoded.
    void gatherPieces(const TableReader& reader, bool taken) {
        const auto& columns = state_.def->columns();
        longFields_.clear();
        replaced_.clear();
        for (size_t c = 0; c < n_; ++c) {
            RowPiece& piece = pieces_[c];
            piece = RowPiece{};
            if (!taken || !writes_[c] || (reads_[c] && values_[c] == old_[c])) {
                piece.present = reader.rawBytes(c, piece.stored);
                continue;
            }
            piece.value = &values_[c];
            const ColumnDef& col = columns[c];
            if (!col.isLongValue()) {
                continue;
            }
            std::span<const uint8_t> field;
            if (reader.rawBytes(c, field) && !field.empty()) {
                replaced_.emplace_back(Bytes(field.begin(), field.end()), state_.mapsOf(col));
            }
            if (isNull(values_[c])) {
                continue;
            }
            longFields_.push_back(writer_.storeLongValue(state_, col, values_[c]));
            piece.value = nullptr;
            piece.stored = longFields_.back();
            piece.present = true;
        }
    }

    Writer& writer_;
    TableState& state_;
    const size_t n_;
    const RowLayout layout_;
    std::vector<bool> reads_;
    std::vector<bool> writes_;
    std::vector<Value> values_;
    std::vector<Value> old_;
    std::vector<RowPiece> pieces_;
    std::deque<Bytes> longFields_;  // long values stored anew, as fields
    std::vector<std::pair<Bytes, LongValueStore::Maps>> replaced_;  // their old fields
};

size_t Writer::updateCompact(TableState& state,
                             const std::function<bool(std::vector<Value>&)>& change,
                             const ChangedColumns* only) {
    CompactRow maker(*this, state, only);
    return rewriteRows(state, [&](const TableReader& reader, Bytes& row) {
        return maker.make(reader, change, row);
    });
}

// The rows are written anew, in the same order, over the table's own pages: a page is
// overwritten once nothing still to be read lives on it, and pages left over at the end
// are given back.
size_t Writer::rewriteRows(TableState& state,
                           const std::function<bool(const TableReader&, Bytes&)>& make) {
    const Database& db = txn_.database();
    std::vector<uint32_t> pages = db.dataPages(*state.def);
    std::map<uint32_t, size_t> lastUse = lastUses(db, *state.def, pages);
    std::map<size_t, std::vector<uint32_t>> freeAt;  // scan position -> pages free after it
    for (uint32_t p : pages) {
        freeAt[lastUse[p]].push_back(p);
    }
    std::deque<uint32_t> reusable;
    PendingRows pending;
    std::vector<uint32_t> written;
    size_t rowsOut = 0;
    size_t changed = 0;
    const uint32_t owner = state.def->definitionPage();
    auto fill = [&](uint32_t pageNo) {
        rowsOut += pending.fill(txn_.overwrite(pageNo), owner);  // laid out anew
        written.push_back(pageNo);
    };
    Bytes row;
    const uint64_t total = state.def->rowCount();
    uint64_t read = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        TableReader reader(db, state.def, std::vector<uint32_t>{pages[i]});
        while (reader.next()) {
            if (make(reader, row)) {
                ++changed;
            }
            pending.add(row);
            ++read;
        }
        // One data page of rows is the batch between two looks at the stop.
        txn_.rowsDone(std::min(read, total), total);
        if (auto it = freeAt.find(i); it != freeAt.end()) {
            reusable.insert(reusable.end(), it->second.begin(), it->second.end());
        }
        while (!reusable.empty() && pending.pageFull()) {
            fill(reusable.front());
            reusable.pop_front();
        }
        if (txn_.cachedPages() > 8192) {
            txn_.checkpoint();
        }
    }
    while (pending.count() > 0) {
        if (!reusable.empty()) {
            fill(reusable.front());
            reusable.pop_front();
        } else {
            uint32_t p = alloc_.allocate();
            state.owned.set(p, true, &alloc_);
            fill(p);
        }
    }
    for (uint32_t p : reusable) {
        state.owned.set(p, false, &alloc_);
        state.free.set(p, false, &alloc_);
        alloc_.release(p);
    }
    for (uint32_t p : written) {
        state.free.set(p, freeSpaceOf(txn_.read(p)) >= kFreeSpaceWorthListing, &alloc_);
    }
    auto tdef = txn_.modify(state.def->definitionPage());
    put32(tdef.data() + 16, static_cast<uint32_t>(rowsOut));
    return changed;
}
}  // namespace jet
