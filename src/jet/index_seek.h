// jet/index_seek.h — narrowing a statement to the rows an index lists for a column's
// values, instead of reading every row of the table.
//
// An index lists its rows in key order (sortkey.h), so the rows whose leading key column
// lies in a range of values are one run of entries: found by descending the B-tree to
// the run's first key and walking its leaves to the run's end. What is found is a
// superset of the rows the range holds, never less: bounds are widened to whole keys
// (both ends included, a fraction rounded outwards for a whole-number column), and a text
// matches by its key's primary weights only (letter case, accents, punctuation and what
// past 255 characters all fall inside), so the caller tests its condition on each row.
//
// Text keys follow the General sort order, not the code-point order that <, <=, >, >= of
// the SQL layer use on text, so a text range is served only as equality or as a prefix.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/tabledef.h"
#include "jet/value.h"

namespace jet {

class Database;
class TableReader;

// Values of one column, both ends included; an end left out is open. A text range is
// equality (LOW and HIGH the same text) or, with PREFIX set, the texts that begin with
// LOW; letter case is ignored either way.
struct SeekRange {
    std::optional<Value> low, high;
    bool prefix = false;
};

// The rows whose value in COLUMN (a position in TableDef::columns()) lies in any of RANGES.
struct Narrowing {
    size_t column = 0;
    std::vector<SeekRange> ranges;
};

// The rows of TABLE an index whose first key column is NARROW.column lists within
// NARROW's ranges: every row with a value in them is among them (others may be), each
// once, in the order a scan of the table meets them (data pages in storage order, then
// slots). Nothing when no index serves: none leads with the column, or a range cannot
// become keys (a text range that is neither equality nor prefix, a bound of a type the
// column cannot be compared with by key, a character whose sort code is not known), or
// DB is salvaging a damaged file. Throws kCorrupt for a damaged index.
std::optional<std::vector<RowPointer>> seekRows(const Database& db, const TableDef& table,
                                                const Narrowing& narrow);

// The rows of TABLE for which TEST (given the values of the columns READS lists, the
// others null) holds, in scan order, judged on all cores at once: TEST must be safe to
// call from several threads. Nothing once more than LIMIT hold (the pass then stops).
// Throws what TEST and the reader throw (the failure of the first row in scan order that
// fails).
std::optional<std::vector<RowPointer>> rowsWhere(
    const Database& db, const std::shared_ptr<const TableDef>& table,
    const std::vector<size_t>& reads, const std::function<bool(const std::vector<Value>&)>& test,
    size_t limit = SIZE_MAX);

// Stands a reader on the row of each slot of ROWS in turn (slots as seekRows gives them;
// one reader per run of slots on the same page). Throws MISSING for a slot that holds no
// row of TABLE: kCorrupt where an index named it, kInvalidArgument where a caller did.
class RowsAt {
  public:
    RowsAt(const Database& db, std::shared_ptr<const TableDef> table, std::vector<RowPointer> rows,
           int32_t missing = err::kCorrupt);
    ~RowsAt();
    // Moves to the next row of the list; false after the last.
    bool next();
    const TableReader& reader() const { return *reader_; }

  private:
    const Database& db_;
    std::shared_ptr<const TableDef> table_;
    std::vector<RowPointer> rows_;
    int32_t missing_;
    size_t next_ = 0;
    std::unique_ptr<TableReader> reader_;
};

// RowsAt's rows, each given to VISIT.
void forRowsAt(const Database& db, const std::shared_ptr<const TableDef>& table,
               std::vector<RowPointer> rows, const std::function<void(const TableReader&)>& visit,
               int32_t missing = err::kCorrupt);

}  // namespace jet
