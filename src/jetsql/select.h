// jetsql/select.h — runs a bound SELECT over its table: scan, filter, project, group,
// sort. Rows come out column-wise in batches, so the data-access layer can show the
// first rows while the rest are still being read (on another thread, one at a time).
#pragma once

#include <atomic>
#include <memory>
#include <unordered_set>
#include <vector>

#include "jetsql/bound.h"

namespace jetsql {

// Rows column by column: columns[c][r] is the value of result column c in row r.
struct RowBatch {
    std::vector<std::vector<jet::Value>> columns;
    size_t rowCount = 0;

    // Empties the batch for the next one, keeping its columns and their capacity.
    void clear() {
        for (auto& c : columns) {
            c.clear();
        }
        rowCount = 0;
    }
};

class ParallelScan;

class SelectCursor {
  public:
    explicit SelectCursor(std::shared_ptr<const BoundSelect> query);
    ~SelectCursor();  // stops and joins the scan's worker threads, if any
    SelectCursor(const SelectCursor&) = delete;
    SelectCursor& operator=(const SelectCursor&) = delete;

    const std::vector<ResultColumn>& columns() const { return query_->columns; }

    // Appends up to maxRows rows to `out` (resizing its column list on first use) and
    // returns how many it appended; 0 only once every row has been delivered. A query
    // that groups, sorts or removes duplicates reads the whole table at its first fetch;
    // others read only as far as the rows asked for (a table split into parts, see
    // TableSource::partCount, is read ahead by worker threads, a bounded number of parts
    // ahead, and its rows still come in table order). Failures (a corrupt page, a value
    // that cannot be compared) are jet::Error; the cursor is then finished. One thread
    // at a time may call fetch.
    size_t fetch(size_t maxRows, RowBatch& out);

    bool done() const { return done_; }
    // Table rows read so far (for progress while a grouping or sorting query reads); may
    // be read from any thread.
    uint64_t rowsScanned() const { return scanned_.load(std::memory_order_relaxed); }

  private:
    bool nextMatchingRow();
    size_t fetchStreaming(size_t maxRows, RowBatch& out);
    void materialise();
    void keepTop(const std::vector<std::vector<jet::Value>>& sortKeys);
    std::vector<std::vector<jet::Value>> readGroups();

    std::shared_ptr<const BoundSelect> query_;
    std::unique_ptr<RowCursor> scan_;
    std::vector<jet::Value> row_;  // the current table row, by column index
    std::vector<int> moveFrom_;    // per output: table column to move out of row_, or -1
    std::atomic<uint64_t> scanned_{0};
    bool done_ = false;
    bool whereChecked_ = false;
    uint64_t delivered_ = 0;  // rows handed out by a streaming query (for TOP)
    bool noRows_ = false;     // the WHERE names no column and is not true
    size_t nextPart_ = 0;     // a split table: the next part to read on this thread
    bool parallelChecked_ = false;
    bool narrowed_ = false;  // scan_ reads only the rows an index lists for the WHERE
    std::unique_ptr<ParallelScan> parallel_;

    // Materialised results (grouping, sorting, DISTINCT), handed out in `order_`.
    bool materialised_ = false;
    std::vector<std::vector<jet::Value>> results_;
    std::vector<size_t> order_;
    size_t next_ = 0;
};

// Every row of the query at once (tests, small catalogue queries, INSERT ... SELECT).
RowBatch selectAll(std::shared_ptr<const BoundSelect> query);

}  // namespace jetsql
