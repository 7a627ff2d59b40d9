// jet/delete_rows.h — removing rows from a table's data pages.
//
// Access deletes a row by setting both flags of its slot (0x8000 deleted, 0x4000 overflow)
// and giving its bytes back to the page: the slot stays, with no bytes, so that the row
// numbers of the others (which indexes and overflow pointers name) do not change. A row
// that had moved to another page (its slot holds an overflow pointer) is removed at
// every hop of its chain. The page is listed again in the table's map of pages with free
// space. The caller keeps the definition's row count and the indexes in step.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "jet/bytes.h"
#include "jet/tabledef.h"
#include "jet/value.h"

namespace jet {

class Transaction;
class PageAllocator;

struct RowDeletion {
    const std::vector<size_t>* reads = nullptr;  // columns MATCH sees (others null)
    std::function<bool(const std::vector<Value>&)> match;
    // Frees a long value (Memo, OLE) of a deleted row: its column and stored field.
    std::function<void(const ColumnDef&, const Bytes&)> releaseLongValue;
    // Told of each row to be deleted, before anything changes: where it is (its slot) and
    // all its values (for the indexes' entries). May be empty.
    std::function<void(RowPointer, const std::vector<Value>&)> deleted;
    // When set, only the rows at these slots (in scan order) are shown to MATCH.
    const std::vector<RowPointer>* only = nullptr;
};

// Deletes the rows of TABLE that MATCH takes; returns how many. Throws kCorrupt for a
// damaged page or chain, kInvalidArgument for a column in READS past the table's, and what
// MATCH throws (nothing is then changed).
size_t deleteRows(Transaction& txn, PageAllocator& alloc, std::shared_ptr<const TableDef> table,
                  const RowDeletion& deletion);

}  // namespace jet
