// jet/writer_table.h — what the writer keeps of one table while a statement changes it
// (internal to the writer's files).
#pragma once

#include <map>
#include <memory>
#include <type_traits>

#include "jet/alloc.h"
#include "jet/bytes.h"
#include "jet/columnvalue.h"
#include "jet/database.h"
#include "jet/encode_tabledef.h"
#include "jet/index_check.h"
#include "jet/index_update.h"
#include "jet/row.h"
#include "jet/sortkey.h"
#include "jet/tabledef.h"
#include "jet/tablereader.h"
#include "jet/txn.h"
#include "jet/writer.h"
#include "jet/writer_longvalue.h"

namespace jet {

struct Writer::TableState {
    std::shared_ptr<const TableDef> def;
    UsageMap owned;
    UsageMap free;
    uint32_t target = 0;  // data page new rows go to
    uint32_t autoNumber = 0;
    bool autoNumberUsed = false;

    std::map<uint16_t, LongValueStore::Maps> longValueMaps;  // by column number

    TableState(Transaction& txn, std::shared_ptr<const TableDef> d)
        : def(std::move(d)),
          owned(txn, def->usageMap()),
          free(txn, def->freeSpaceMap()),
          autoNumber(def->nextAutoNumber()) {
        auto raw = TableDef::gather(
            def->definitionPage(), txn.pageCount(), [&txn](uint32_t n) { return txn.read(n); },
            txn.path());
        raw.resize(std::min<size_t>(rd32(raw.data() + 8), raw.size()));
        for (const auto& m : longValueColumnMaps(raw, def->name())) {
            // Only maps that lie in the file are kept up; others are left as they are.
            if ((m.owned >> 8) >= 3 && (m.owned >> 8) < txn.pageCount() && (m.free >> 8) >= 3 &&
                (m.free >> 8) < txn.pageCount()) {
                longValueMaps[m.column] = LongValueStore::Maps{m.owned, m.free};
            }
        }
    }
    LongValueStore::Maps mapsOf(const ColumnDef& c) const {
        auto it = longValueMaps.find(c.number);
        return it == longValueMaps.end() ? LongValueStore::Maps{} : it->second;
    }
};

// One statement: undone as a whole when BODY fails (a statement run by another is part
// of it).
template <class F>
auto Writer::statement(F&& body) {
    if (depth_ > 0) {
        return body();  // part of the statement under way, undone with it
    }
    txn_.checkStop();  // a stop asked for between statements: nothing more is begun
    txn_.savepoint();
    ++depth_;
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } depthGuard{depth_};
    try {
        // Pages a statement freed at the end of the file (a compacting update, an index
        // built anew) are cut off rather than kept as free pages.
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            alloc_.trimTail();
            txn_.releaseSavepoint();
        } else {
            auto result = body();
            alloc_.trimTail();
            txn_.releaseSavepoint();
            return result;
        }
    } catch (...) {
        txn_.rollbackToSavepoint();
        alloc_.reset();
        longValues_->reset();
        throw;
    }
}

// Whether a relationship (a row of MSysRelationships) names TABLE, and, when COLUMN is
// given, that column of it.
bool inRelationship(const Database& db, const std::string& table, const std::string* column);

inline std::vector<Value> rowValues(const TableReader& reader, size_t n, std::vector<Bytes>& raw) {
    std::vector<Value> values(n);
    raw.assign(n, Bytes{});
    const auto& columns = reader.table().columns();
    for (size_t i = 0; i < n; ++i) {
        values[i] = reader.value(i);
        std::span<const uint8_t> bytes;
        if (columns[i].isLongValue() && reader.rawBytes(i, bytes)) {
            raw[i].assign(bytes.begin(), bytes.end());
        }
    }
    return values;
}

// The values of the reader's row into VALUES (one per column), reusing the memory of the
// texts already there; columns not in READ are null.
inline void readRow(const TableReader& reader, std::vector<Value>& values,
                    const std::vector<bool>& read) {
    const auto& columns = reader.table().columns();
    for (size_t i = 0; i < values.size(); ++i) {
        if (!read[i]) {
            if (!std::holds_alternative<std::monostate>(values[i])) {
                values[i] = std::monostate{};  // (the change may have set it on the last row)
            }
            continue;
        }
        ColumnType type = columns[i].type;
        if (type == ColumnType::Text || type == ColumnType::Memo) {
            auto* s = std::get_if<std::string>(&values[i]);
            if (s == nullptr) {
                s = &values[i].emplace<std::string>();
            }
            if (!reader.text(i, *s)) {
                values[i] = std::monostate{};
            }
        } else {
            values[i] = reader.value(i);
        }
    }
}

// One statement's changes to the entries of every index of a table. Keys are made from the
// values as stored (decoded from the row's bytes), as a build from the rows makes them.
class Writer::IndexUpkeep {
  public:
    IndexUpkeep(Writer& writer, const Database& db, std::shared_ptr<const TableDef> def)
        : writer_(writer), db_(db), def_(std::move(def)), encoder_(databaseSortOrder(db)) {
        for (const auto& idx : def_->realIndexes()) {
            indexes_.push_back(
                One{idx, keyColumns(*def_, idx), (idx.flags & RealIndexDef::kIgnoreNulls) != 0,
                    IndexUpdater(writer.txn_, writer.alloc_, def_->definitionPage(), idx)});
        }
    }

    bool empty() const { return indexes_.empty(); }

    // The values of ROW (a row's bytes as stored), those of key columns decoded.
    std::vector<Value> keyValues(std::span<const uint8_t> row) const {
        std::vector<Value> values(def_->columns().size());
        Where where{&db_.path(), 0};
        RowView view(row, def_->variableColumnSlots() > 0, where);
        for (const auto& one : indexes_) {
            for (const auto& c : one.columns) {
                values[c.position] =
                    decodeColumn(db_.file(), view, def_->columns()[c.position], where);
            }
        }
        return values;
    }

    // The row at AT has VALUES (null: none) before and AFTER (null: none) the change.
    void change(const std::vector<Value>* before, const std::vector<Value>* after, RowPointer at) {
        for (auto& one : indexes_) {
            bool nullBefore = false;
            bool nullAfter = false;
            Bytes oldKey = before != nullptr ? key(one, *before, nullBefore) : Bytes{};
            Bytes newKey = after != nullptr ? key(one, *after, nullAfter) : Bytes{};
            bool had = before != nullptr && !(one.ignoreNulls && nullBefore);
            bool has = after != nullptr && !(one.ignoreNulls && nullAfter);
            if (had && has && oldKey == newKey) {
                continue;
            }
            if (had) {
                one.updater.remove(oldKey, at);
            }
            if (has) {
                one.updater.insert(newKey, at, nullAfter);
            }
        }
    }

    // The counts of distinct keys in the definition follow the changes.
    void finish() {
        bool changed = std::any_of(indexes_.begin(), indexes_.end(),
                                   [](const One& o) { return o.updater.uniqueKeysDelta() != 0; });
        if (!changed) {
            return;
        }
        Transaction& txn = writer_.txn_;
        uint32_t first = def_->definitionPage();
        auto raw = TableDef::gather(
            first, txn.pageCount(), [&txn](uint32_t n) { return txn.read(n); }, txn.path());
        raw.resize(std::min<size_t>(rd32(raw.data() + 8), raw.size()));
        for (const auto& one : indexes_) {
            size_t at = 63 + 12 * static_cast<size_t>(one.def.number) + 4;
            int64_t count =
                static_cast<int64_t>(rd32(raw.data() + at)) + one.updater.uniqueKeysDelta();
            setIndexRoot(raw, def_->name(), one.def.number, one.def.firstPage,
                         static_cast<uint32_t>(std::max<int64_t>(count, 0)));
        }
        writeDefinition(txn, writer_.alloc_, first, raw);
    }

  private:
    struct One {
        RealIndexDef def;
        std::vector<KeyColumn> columns;
        bool ignoreNulls;
        IndexUpdater updater;
    };

    Bytes key(const One& one, const std::vector<Value>& values, bool& allNull) {
        allNull = true;
        std::vector<Value> parts;
        parts.reserve(one.columns.size());
        for (const auto& c : one.columns) {
            parts.push_back(values[c.position]);
            allNull = allNull && isNull(values[c.position]);
        }
        Bytes k;
        appendKey(encoder_, k, one.columns, parts);
        return k;
    }

    Writer& writer_;
    const Database& db_;
    std::shared_ptr<const TableDef> def_;
    SortKeyEncoder encoder_;
    std::vector<One> indexes_;
};

}  // namespace jet
