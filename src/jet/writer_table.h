// jet/writer_table.h — what the writer keeps of one table while a statement changes it
// (internal to the writer's files).
#pragma once

#include <map>
#include <memory>
#include <type_traits>

#include "jet/alloc.h"
#include "jet/bytes.h"
#include "jet/encode_tabledef.h"
#include "jet/tabledef.h"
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

}  // namespace jet
