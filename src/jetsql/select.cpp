// jetsql/select.cpp — the SELECT executor.
//
// Streaming queries (no grouping, sorting or DISTINCT) read the table only as far as the
// rows fetched. For each row the WHERE's columns are decoded first; the remaining
// columns are decoded only when the row passes, and a result column that is a plain
// table column takes its value by move, so a long trace text is decoded once and never
// copied. Other queries read everything at the first fetch, then hand rows out.
#include "jetsql/select.h"

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <numeric>
#include <unordered_map>

#include "base/parallel.h"
#include "jet/error.h"
#include "jet/index_seek.h"
#include "jet/sortkey.h"
#include "jetsql/text.h"

namespace jetsql {

SelectCursor::SelectCursor(std::shared_ptr<const BoundSelect> query) : query_(std::move(query)) {
    if (!query_ || !query_->table) {
        throw jet::Error(jet::err::kInvalidArgument, "SelectCursor needs a bound query.");
    }
    row_.resize(query_->table->columns().size());
    // Output k may take its table column's value by move when it is a bare column that
    // no earlier output moves; outputs are evaluated before the moves, so computed
    // outputs still see every value.
    std::vector<bool> taken(row_.size(), false);
    for (const auto& out : query_->outputs) {
        size_t idx = 0;
        if (!query_->grouped && isColumn(*out, idx) && !taken[idx]) {
            taken[idx] = true;
            moveFrom_.push_back(static_cast<int>(idx));
        } else {
            moveFrom_.push_back(-1);
        }
    }
    // Sort keys are computed from the same row after the outputs; a column that a sort
    // key reads must stay in place.
    if (!query_->orderBy.empty() || query_->distinct) {
        std::fill(moveFrom_.begin(), moveFrom_.end(), -1);
    }
}

namespace {

// Moves `cursor` to its next row that meets the WHERE, reading the WHERE's columns
// first and the rest only for a row that passes. False at the end.
bool nextMatching(const BoundSelect& q, RowCursor& cursor, std::vector<jet::Value>& row,
                  uint64_t& scanned) {
    while (cursor.next()) {
        ++scanned;
        for (size_t c : q.whereColumns) {
            cursor.read(c, row[c]);
        }
        if (q.where && evaluateTruth(*q.where, row) != Truth::True) {
            continue;
        }
        for (size_t c : q.otherColumns) {
            cursor.read(c, row[c]);
        }
        return true;
    }
    return false;
}

// Appends the result row computed from table row `row` to `out`.
void project(const BoundSelect& q, const std::vector<int>& moveFrom, std::vector<jet::Value>& row,
             std::vector<std::vector<jet::Value>>& out) {
    const auto& outputs = q.outputs;
    for (size_t k = 0; k < outputs.size(); ++k) {
        if (moveFrom[k] < 0) {
            out[k].push_back(evaluate(*outputs[k], row));
        }
    }
    for (size_t k = 0; k < outputs.size(); ++k) {
        if (moveFrom[k] >= 0) {
            out[k].push_back(std::move(row[static_cast<size_t>(moveFrom[k])]));
        }
    }
}

}  // namespace

// Reads the parts of a split table on worker threads. Workers claim parts in order, at
// most kAhead parts beyond the one the consumer is taking rows from, and leave each
// part's result rows in its slot; the consumer takes the slots in order, so rows keep
// the table's order. A failure in a part is handed to the consumer when it reaches that
// part.
class ParallelScan {
  public:
    ParallelScan(std::shared_ptr<const BoundSelect> q, std::vector<int> moveFrom, size_t workers,
                 std::atomic<uint64_t>& scanned)
        : q_(std::move(q)),
          moveFrom_(std::move(moveFrom)),
          scanned_(scanned),
          slots_(q_->table->partCount()) {
        ahead_ = std::max<size_t>(2 * workers, 4);
        threads_ = std::make_unique<base::WorkerThreads>(workers, [this](size_t) { work(); });
    }
    ~ParallelScan() { stopAndJoin(); }

    // Whether any worker could be started; without one the caller reads on its own thread.
    bool running() const { return threads_->size() > 0; }

    // Appends up to maxRows rows; 0 once every part has been delivered.
    size_t fetch(size_t maxRows, RowBatch& out) {
        size_t produced = 0;
        while (produced < maxRows && current_ < slots_.size()) {
            Slot& slot = slots_[current_];
            {
                std::unique_lock lk(m_);
                ready_.wait(lk, [&] { return slot.ready; });
            }
            if (slot.error) {
                std::rethrow_exception(slot.error);
            }
            const size_t n = std::min(maxRows - produced, slot.batch.rowCount - offset_);
            for (size_t k = 0; k < out.columns.size(); ++k) {
                auto& src = slot.batch.columns[k];
                out.columns[k].insert(
                    out.columns[k].end(),
                    std::make_move_iterator(src.begin() + static_cast<std::ptrdiff_t>(offset_)),
                    std::make_move_iterator(src.begin() +
                                            static_cast<std::ptrdiff_t>(offset_ + n)));
            }
            produced += n;
            offset_ += n;
            if (offset_ == slot.batch.rowCount) {
                slot.batch = RowBatch{};
                offset_ = 0;
                std::lock_guard lk(m_);
                ++current_;
                space_.notify_all();
            }
        }
        return produced;
    }

  private:
    struct Slot {
        RowBatch batch;
        std::exception_ptr error;
        bool ready = false;
    };

    void work() {
        std::vector<jet::Value> row;
        for (;;) {
            size_t part = 0;
            {
                std::unique_lock lk(m_);
                space_.wait(lk, [&] {
                    return stop_ || next_ >= slots_.size() || next_ < current_ + ahead_;
                });
                if (stop_ || next_ >= slots_.size()) {
                    return;
                }
                part = next_++;
            }
            // Everything that can fail is inside the try, so a claimed part always ends
            // up ready, with its rows or its failure, and the consumer never waits for
            // it in vain.
            RowBatch batch;
            std::exception_ptr error;
            uint64_t scanned = 0;
            try {
                row.resize(q_->table->columns().size());
                batch.columns.resize(q_->outputs.size());
                auto cursor = q_->table->scanPart(part);
                while (nextMatching(*q_, *cursor, row, scanned)) {
                    project(*q_, moveFrom_, row, batch.columns);
                    ++batch.rowCount;
                }
            } catch (...) {
                error = std::current_exception();
                batch = RowBatch{};
            }
            scanned_.fetch_add(scanned, std::memory_order_relaxed);
            std::lock_guard lk(m_);
            slots_[part].batch = std::move(batch);
            slots_[part].error = error;
            slots_[part].ready = true;
            ready_.notify_all();
        }
    }

    void stopAndJoin() {
        {
            std::lock_guard lk(m_);
            stop_ = true;
        }
        space_.notify_all();
        threads_->join();
    }

    std::shared_ptr<const BoundSelect> q_;
    std::vector<int> moveFrom_;
    std::atomic<uint64_t>& scanned_;
    std::vector<Slot> slots_;
    size_t ahead_ = 4;
    std::mutex m_;
    std::condition_variable ready_;  // a slot became ready
    std::condition_variable space_;  // the consumer moved on, or stop
    size_t next_ = 0;                // the next part to claim (under m_)
    size_t current_ = 0;             // the part the consumer takes rows from (written under m_)
    size_t offset_ = 0;              // consumer only: rows of the current part already taken
    bool stop_ = false;
    std::unique_ptr<base::WorkerThreads> threads_;  // last: joined before the members go
};

SelectCursor::~SelectCursor() = default;

bool SelectCursor::nextMatchingRow() {
    if (noRows_) {
        return false;
    }
    if (narrowed_) {
        // Only the rows an index lists for the condition (in table order).
        if (!scan_) {
            return false;
        }
        uint64_t scanned = 0;
        const bool found = nextMatching(*query_, *scan_, row_, scanned);
        scanned_.fetch_add(scanned, std::memory_order_relaxed);
        if (!found) {
            scan_.reset();
        }
        return found;
    }
    // A split table is read part by part here too, so that it reads the same on a
    // machine without threads to spare.
    const TableSource& table = *query_->table;
    const size_t parts = table.partCount();
    for (;;) {
        if (!scan_) {
            if ((parts >= 2 && nextPart_ >= parts) || (parts < 2 && nextPart_ > 0)) {
                return false;
            }
            scan_ = parts >= 2 ? table.scanPart(nextPart_) : table.scan();
            ++nextPart_;
        }
        uint64_t scanned = 0;
        const bool found = nextMatching(*query_, *scan_, row_, scanned);
        scanned_.fetch_add(scanned, std::memory_order_relaxed);
        if (found) {
            return true;
        }
        scan_.reset();
        if (parts < 2) {
            return false;
        }
    }
}

size_t SelectCursor::fetchStreaming(size_t maxRows, RowBatch& out) {
    if (!parallelChecked_ && !noRows_ && !narrowed_) {
        parallelChecked_ = true;
        // A table split into parts is read by workers, one thread fewer than the machine
        // has (the caller's thread takes the rows), at most eight.
        const size_t parts = query_->table->partCount();
        const size_t workers = std::min<size_t>(parts, base::machineThreads() - 1);
        if (parts >= 2 && workers >= 1) {
            parallel_ = std::make_unique<ParallelScan>(query_, moveFrom_, workers, scanned_);
            if (!parallel_->running()) {
                parallel_.reset();  // no threads to be had: read on this thread
            }
        }
    }
    if (parallel_) {
        return parallel_->fetch(maxRows, out);
    }
    size_t produced = 0;
    while (produced < maxRows && nextMatchingRow()) {
        project(*query_, moveFrom_, row_, out.columns);
        ++produced;
    }
    return produced;
}

size_t SelectCursor::fetch(size_t maxRows, RowBatch& out) {
    const size_t width = query_->outputs.size();
    if (out.columns.size() != width) {
        out.columns.resize(width);
    }
    if (done_ || maxRows == 0) {
        return 0;
    }
    size_t produced = 0;
    try {
        if (!whereChecked_) {
            whereChecked_ = true;
            // A condition that names no column, such as the -1 = 1 the program sends when
            // no trace kind is selected, has one answer for all rows: when it is not true,
            // the table is not read at all.
            const BoundSelect& q = *query_;
            noRows_ = q.topZero || (q.where && q.whereColumns.empty() &&
                                    evaluateTruth(*q.where, row_) != Truth::True);
            // A condition an index serves reads only the rows the index lists for it.
            if (!noRows_ && q.where) {
                const std::vector<jet::Narrowing> narrow = narrowingsOf(*q.where);
                if (!narrow.empty()) {
                    scan_ = q.table->seek(narrow);
                    narrowed_ = scan_ != nullptr;
                }
            }
        }
        if (query_->streams()) {
            // TOP n without ORDER BY: the first n rows read.
            const uint64_t left = query_->top ? query_->top - delivered_ : maxRows;
            const size_t asked = static_cast<size_t>(std::min<uint64_t>(maxRows, left));
            produced = fetchStreaming(asked, out);
            delivered_ += produced;
            if (produced < asked || (query_->top && delivered_ >= query_->top)) {
                done_ = true;
                parallel_.reset();
            }
        } else {
            if (!materialised_) {
                materialise();
            }
            while (produced < maxRows && next_ < order_.size()) {
                const size_t r = order_[next_++];
                for (size_t k = 0; k < width; ++k) {
                    out.columns[k].push_back(std::move(results_[k][r]));
                }
                ++produced;
            }
            if (next_ >= order_.size()) {
                done_ = true;
                results_.clear();
                order_.clear();
            }
        }
    } catch (...) {
        // Keep the batch rectangular: drop a half-projected row.
        for (auto& col : out.columns) {
            col.resize(out.rowCount + produced);
        }
        out.rowCount += produced;
        done_ = true;
        scan_.reset();
        parallel_.reset();
        throw;
    }
    out.rowCount += produced;
    return produced;
}

namespace {

struct AggState {
    int64_t count = 0;
    double sum = 0;
    jet::Value value;  // Min, Max, First, Last
    bool seen = false;
};

void accumulate(const Aggregate& agg, AggState& st, Row row) {
    if (agg.kind == AggregateKind::CountStar) {
        ++st.count;
        return;
    }
    jet::Value v = evaluate(*agg.arg, row);
    switch (agg.kind) {
        case AggregateKind::First:
            if (!st.seen) {
                st.value = std::move(v);
                st.seen = true;
            }
            return;
        case AggregateKind::Last:
            st.value = std::move(v);
            return;
        default:
            break;
    }
    if (jet::isNull(v)) {
        return;  // aggregates other than First and Last skip Nulls
    }
    switch (agg.kind) {
        case AggregateKind::Count:
            ++st.count;
            break;
        case AggregateKind::Sum:
        case AggregateKind::Avg: {
            jet::Value d = convertForColumn(v, jet::ColumnType::Double, 0);
            st.sum += std::get<double>(d);
            ++st.count;
            break;
        }
        case AggregateKind::Min:
        case AggregateKind::Max: {
            const bool better =
                !st.seen || (agg.kind == AggregateKind::Min ? compareForSort(v, st.value) < 0
                                                            : compareForSort(v, st.value) > 0);
            if (better) {
                st.value = std::move(v);
                st.seen = true;
            }
            break;
        }
        default:
            break;
    }
}

jet::Value result(const Aggregate& agg, AggState& st) {
    switch (agg.kind) {
        case AggregateKind::CountStar:
        case AggregateKind::Count:
            return static_cast<int32_t>(st.count);
        case AggregateKind::Sum:
            return st.count ? jet::Value(st.sum) : jet::Value{};
        case AggregateKind::Avg:
            return st.count ? jet::Value(st.sum / static_cast<double>(st.count)) : jet::Value{};
        default:
            return std::move(st.value);
    }
}

// Jet orders text by the General sort order, the same order its indexes keep: letter
// case counts only between texts that are otherwise equal, and punctuation has its own
// weights. The engine's index key encoder gives exactly that order, so text sort values
// are replaced by their keys (other values stay). A column with a character the encoder
// does not know keeps its texts, which then sort case-insensitively by code point.
void useTextSortKeys(std::vector<jet::Value>& column) {
    jet::SortKeyEncoder encoder;
    std::vector<jet::Bytes> keys(column.size());
    try {
        for (size_t i = 0; i < column.size(); ++i) {
            if (const auto* s = std::get_if<std::string>(&column[i])) {
                encoder.appendText(keys[i], true, *s);
            }
        }
    } catch (const jet::Error&) {
        return;
    }
    for (size_t i = 0; i < column.size(); ++i) {
        if (std::holds_alternative<std::string>(column[i])) {
            column[i] = std::move(keys[i]);
        }
    }
}

}  // namespace

void SelectCursor::materialise() {
    materialised_ = true;
    const BoundSelect& q = *query_;
    const size_t width = q.outputs.size();
    results_.assign(width, {});
    std::vector<std::vector<jet::Value>> sortKeys(q.orderBy.size());
    std::unordered_set<std::string> seen;  // DISTINCT
    std::string key;

    // Adds one result row computed from `row` (a table row or a group row).
    auto addRow = [&](Row row) {
        std::vector<jet::Value> values;
        values.reserve(width);
        for (const auto& out : q.outputs) {
            values.push_back(evaluate(*out, row));
        }
        if (q.distinct) {
            key.clear();
            for (const auto& v : values) {
                appendGroupKey(v, key);
            }
            if (!seen.insert(key).second) {
                return;
            }
        }
        for (size_t k = 0; k < width; ++k) {
            results_[k].push_back(std::move(values[k]));
        }
        for (size_t s = 0; s < q.orderBy.size(); ++s) {
            sortKeys[s].push_back(evaluate(*q.orderBy[s].expr, row));
        }
    };

    if (q.grouped) {
        for (auto& g : readGroups()) {
            if (q.having && evaluateTruth(*q.having, g) != Truth::True) {
                continue;
            }
            addRow(g);
        }
    } else {
        while (nextMatchingRow()) {
            addRow(row_);
        }
    }

    const size_t n = width ? results_[0].size() : 0;
    order_.resize(n);
    std::iota(order_.begin(), order_.end(), size_t{0});
    // Jet removes duplicates by sorting, so without ORDER BY a DISTINCT result comes out
    // ordered by its columns, left to right.
    std::vector<bool> descending;
    if (!q.orderBy.empty()) {
        for (const auto& o : q.orderBy) {
            descending.push_back(o.descending);
        }
    } else if (q.distinct) {
        sortKeys = results_;
        descending.assign(width, false);
    }
    if (!descending.empty()) {
        for (auto& col : sortKeys) {
            useTextSortKeys(col);
        }
        // Stable, so rows equal in every key keep the order they were read in. Null sorts
        // first ascending and last descending.
        std::stable_sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
            for (size_t s = 0; s < descending.size(); ++s) {
                int c = compareForSort(sortKeys[s][a], sortKeys[s][b]);
                if (c != 0) {
                    return descending[s] ? c > 0 : c < 0;
                }
            }
            return false;
        });
    }
    if (q.top) {
        keepTop(sortKeys);
    }
}

// TOP n [PERCENT] of the sorted rows: Jet keeps, beyond the n-th row, every row equal to
// it in all ORDER BY keys, so that ties at the cut are not split arbitrarily.
void SelectCursor::keepTop(const std::vector<std::vector<jet::Value>>& sortKeys) {
    const BoundSelect& q = *query_;
    uint64_t n = q.top;
    if (q.topPercent) {
        n = (order_.size() * q.top + 99) / 100;
    }
    if (n >= order_.size()) {
        return;
    }
    size_t keep = static_cast<size_t>(n);
    if (!q.orderBy.empty() && keep > 0) {
        auto tied = [&](size_t a, size_t b) {
            for (const auto& key : sortKeys) {
                if (compareForSort(key[a], key[b]) != 0) {
                    return false;
                }
            }
            return true;
        };
        while (keep < order_.size() && tied(order_[keep - 1], order_[keep])) {
            ++keep;
        }
    }
    order_.resize(keep);
}

// Reads the table into groups. Texts differing only in letter case form one group, which
// shows the spelling of the first row read into it. Jet groups by sorting, so groups come
// out in the order of their keys (Null first, text in the General sort order). Leaves one row per
// group (keys, then aggregate results) in the result.
std::vector<std::vector<jet::Value>> SelectCursor::readGroups() {
    const BoundSelect& q = *query_;
    struct Group {
        std::vector<jet::Value> keys;
        std::vector<AggState> aggs;
    };
    std::vector<Group> groups;
    std::unordered_map<std::string, size_t> index;
    std::string key;
    std::vector<jet::Value> keyValues(q.groupKeys.size());
    while (nextMatchingRow()) {
        key.clear();
        for (size_t k = 0; k < q.groupKeys.size(); ++k) {
            keyValues[k] = evaluate(*q.groupKeys[k], row_);
            appendGroupKey(keyValues[k], key);
        }
        auto [it, added] = index.try_emplace(key, groups.size());
        if (added) {
            groups.push_back({keyValues, std::vector<AggState>(q.aggregates.size())});
        }
        Group& g = groups[it->second];
        for (size_t a = 0; a < q.aggregates.size(); ++a) {
            accumulate(q.aggregates[a], g.aggs[a], row_);
        }
    }
    if (groups.empty() && q.groupKeys.empty()) {
        groups.push_back({{}, std::vector<AggState>(q.aggregates.size())});  // COUNT(*) of none
    }
    std::vector<std::vector<jet::Value>> sortKeys(q.groupKeys.size());
    for (size_t k = 0; k < q.groupKeys.size(); ++k) {
        for (const auto& g : groups) {
            sortKeys[k].push_back(g.keys[k]);
        }
        useTextSortKeys(sortKeys[k]);
    }
    std::vector<size_t> order(groups.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        for (size_t k = 0; k < q.groupKeys.size(); ++k) {
            const int c = compareForSort(sortKeys[k][a], sortKeys[k][b]);
            if (c != 0) {
                return c < 0;
            }
        }
        return false;
    });
    std::vector<std::vector<jet::Value>> rows;
    rows.reserve(groups.size());
    for (size_t i : order) {
        Group& g = groups[i];
        std::vector<jet::Value> row = std::move(g.keys);
        for (size_t a = 0; a < q.aggregates.size(); ++a) {
            row.push_back(result(q.aggregates[a], g.aggs[a]));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

RowBatch selectAll(std::shared_ptr<const BoundSelect> query) {
    SelectCursor cursor(std::move(query));
    RowBatch out;
    while (cursor.fetch(4096, out) > 0) {
    }
    out.columns.resize(cursor.columns().size());
    return out;
}

}  // namespace jetsql
