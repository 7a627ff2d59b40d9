// ado/recordset.cpp — the client cursor: open, the fetch thread and its events, moves,
// sort, clone, find and rows as text (contract in recordset.h).
#include "ado/recordset.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "ado/partfetch.h"
#include "ado/placedtable.h"
#include "ado/textsearch.h"
#include "base/parallel.h"
#include "jet/sortkey.h"
#include "jetsql/catalog.h"
#include "jetsql/jet_catalog.h"
#include "jetsql/parser.h"
#include "jetsql/select.h"
#include "jetsql/text.h"

namespace ado {

// What the fetch thread's events reach their recordset through. Only the user-interface
// thread reads or clears `owner` (events run there), so a recordset that is gone is
// never reached.
struct Recordset::Link {
    Recordset* owner = nullptr;
};

struct Recordset::Fetch {
    std::atomic<bool> cancel{false};
    std::thread thread;
    bool running = false;  // until FetchComplete has been delivered
};

namespace {

// The fetch thread reads in steps that end on the multiples of this, where it reports.
constexpr size_t kProgressStep = 1000;

jet::Error closedError(const char* what) {
    return jet::Error(jet::err::kObjectClosed,
                      std::string("Operation is not allowed when the object is closed: ") + what);
}

bool sameNameNoCase(std::string_view a, std::string_view b) {
    return jetsql::sameName(a, b);
}

using jetsql::trimBlanks;

void giveBackFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

// The query to fetch with, and where its fields read in the file are read from (null when
// none is). A plain query over one table of the file (every result a column, no grouping
// or order) keeps the long texts of its Memo columns in the file: the query is bound anew
// over the same view with those columns answering their rows' places (placedtable.h), and
// the rows hold the places (rowstore.h). A column the condition reads is read as usual.
struct FetchPlan {
    std::shared_ptr<const jetsql::BoundSelect> query;
    std::shared_ptr<const FileColumns> file;
};

FetchPlan planFetch(std::string_view source, std::shared_ptr<const jetsql::BoundSelect> query,
                    const std::shared_ptr<const jet::Database>& view) {
    FetchPlan plan{query, nullptr};
    const auto* table = dynamic_cast<const jetsql::JetTable*>(query->table.get());
    if (!view || table == nullptr || !query->streams()) {
        return plan;
    }
    const auto& columns = table->definition().columns();
    std::vector<bool> inFile(columns.size(), false);
    std::vector<int> fieldColumn(query->outputs.size(), -1);
    bool any = false;
    for (size_t k = 0; k < query->outputs.size(); ++k) {
        size_t idx = 0;
        if (!jetsql::isColumn(*query->outputs[k], idx)) {
            return plan;  // a computed result may read any column
        }
        const bool read = std::find(query->whereColumns.begin(), query->whereColumns.end(),
                                    idx) != query->whereColumns.end();
        if (idx < columns.size() && columns[idx].type == jet::ColumnType::Memo && !read) {
            inFile[idx] = true;
            fieldColumn[k] = static_cast<int>(idx);
            any = true;
        }
    }
    if (!any) {
        return plan;
    }
    PlacedCatalog catalog(view, false, table->name(), inFile);
    auto bound = jetsql::prepare(source, catalog);
    auto* select = std::get_if<std::shared_ptr<jetsql::BoundSelect>>(&bound);
    const auto* placed =
        select != nullptr ? dynamic_cast<const PlacedTable*>((*select)->table.get()) : nullptr;
    if (placed == nullptr || (*select)->outputs.size() != query->outputs.size()) {
        return plan;
    }
    auto file = std::make_shared<FileColumns>();
    file->db = view;
    file->table = placed->definition();
    file->tableColumn = std::move(fieldColumn);
    return FetchPlan{*select, std::move(file)};
}

}  // namespace

Recordset::Recordset() = default;

Recordset::~Recordset() {
    close();
}

void Recordset::setPageSize(long rows) {
    if (rows <= 0) {
        throw jet::Error(jet::err::kInvalidArgument, "the page size must be positive");
    }
    pageSize_ = rows;
}

void Recordset::setCacheSize(long rows) {
    if (rows <= 0) {
        throw jet::Error(jet::err::kInvalidArgument, "the cache size must be positive");
    }
    cacheSize_ = rows;
}

void Recordset::setProperty(std::string_view name, long value) {
    if (!sameNameNoCase(name, "Initial Fetch Size")) {
        throw jet::Error(jet::err::kInvalidArgument,
                         "Item cannot be found in the collection: " + std::string(name));
    }
    if (value < 0) {
        throw jet::Error(jet::err::kInvalidArgument, "the initial fetch size may not be negative");
    }
    initialFetchSize_ = value;
}

long Recordset::property(std::string_view name) const {
    if (!sameNameNoCase(name, "Initial Fetch Size")) {
        throw jet::Error(jet::err::kInvalidArgument,
                         "Item cannot be found in the collection: " + std::string(name));
    }
    return initialFetchSize_;
}

int Recordset::state() const {
    if (!store_) {
        return kStateClosed;
    }
    return kStateOpen | (fetch_ && fetch_->running ? kStateFetching : 0);
}

void Recordset::requireOpen() const {
    if (!store_) {
        throw closedError("the recordset is closed");
    }
}

void Recordset::requireCurrent() const {
    requireOpen();
    if (bof() || eof()) {
        throw jet::Error(jet::err::kBofEof,
                         "Either BOF or EOF is True, or the current record has been deleted.");
    }
}

void Recordset::open(std::string_view source, Connection& connection, CursorType, LockType,
                     int options) {
    if (store_) {
        throw jet::Error(jet::err::kInvalidArgument,
                         "Operation is not allowed when the object is open.");
    }
    if (!connection.isOpen()) {
        throw closedError("the connection is closed");
    }
    recordsAffected_ = -1;
    jetsql::BoundStatement statement = connection.prepare(source);
    auto* select = std::get_if<std::shared_ptr<jetsql::BoundSelect>>(&statement);
    if (select == nullptr) {
        // A statement that returns no rows: run it; the recordset stays closed.
        recordsAffected_ = static_cast<int64_t>(connection.run(statement));
        return;
    }
    std::shared_ptr<const jetsql::BoundSelect> query = *select;
    std::vector<FieldInfo> fields;
    for (const auto& c : query->columns) {
        fields.push_back(FieldInfo{c.name, c.type, c.size, cellKindOf(c.type)});
    }
    auto view = connection.view();
    // Inside a unit the view is the unit's, valid only until its next change: every value
    // is then held.
    FetchPlan plan = connection.inTrans() ? FetchPlan{query, nullptr} : planFetch(source, query, view);
    query = plan.query;
    auto store = std::make_shared<RowStore>(std::move(fields), plan.file);
    long maxProgress = -1;
    if (auto n = query->table->rowCount()) {
        maxProgress = static_cast<long>(*n);
    }
    const bool async = (options != kOptionUnspecified) &&
                       (options & (kAsyncFetch | kAsyncFetchNonBlocking)) != 0 && dispatcher_ &&
                       !connection.inTrans();
    jetsql::RowBatch batch;
    FetchBody body;
    std::shared_ptr<PartFetch> parts;
    if (async && PartFetch::suits(*query)) {
        // The table is split: its parts are read side by side, straight into the rows,
        // from the start; open waits below for the first rows.
        parts = std::make_shared<PartFetch>(jetsql::parse(source), query, view, store);
        const size_t workers = base::machineThreads();
        body = [parts, workers](const std::atomic<bool>& cancel,
                                const std::function<void(size_t)>& advanced) {
            parts->read(workers, cancel, advanced);
        };
    } else if (async) {
        // The first rows before open returns, so that they can be shown at once.
        auto cursor = std::make_unique<jetsql::SelectCursor>(query);
        if (initialFetchSize_ > 0) {
            cursor->fetch(static_cast<size_t>(initialFetchSize_), batch);
            store->append(batch);
        }
        std::shared_ptr<jetsql::SelectCursor> shared = std::move(cursor);
        auto target = store;
        body = [shared, target](const std::atomic<bool>& cancel,
                                const std::function<void(size_t)>& advanced) {
            jetsql::RowBatch rows;
            while (!cancel.load(std::memory_order_relaxed)) {
                const size_t have = target->written();
                rows.clear();
                if (shared->fetch(kProgressStep - have % kProgressStep, rows) == 0) {
                    break;
                }
                target->append(rows);
                advanced(target->written());
            }
        };
    } else {
        jetsql::SelectCursor cursor(query);
        for (;;) {
            batch.clear();
            if (cursor.fetch(4096, batch) == 0) {
                break;
            }
            store->append(batch);
        }
    }
    store_ = std::move(store);
    connection_ = &connection;
    connection.attach(this);
    link_ = std::make_shared<Link>();
    link_->owner = this;
    order_.reset();
    sort_.clear();
    atEof_ = false;
    // What open shows: the rows read so far, before the fetch thread adds any.
    size_t visible = store_->written();
    if (async) {
        try {
            startFetch(std::move(body), maxProgress, std::move(view));
        } catch (const std::system_error& e) {
            close();
            throw jet::Error(jet::err::kIo, std::string("no thread for the fetch: ") + e.what());
        }
    }
    if (parts) {
        const auto initial = static_cast<size_t>(initialFetchSize_);
        if (auto failure = parts->waitFor(initial)) {
            close();  // a failure before the first rows fails the open
            std::rethrow_exception(failure);
        }
        // Exactly the first rows; the rest appear with the events.
        visible = std::min(initial, store_->written());
    }
    store_->publish(visible);
    pos_ = count() > 0 ? 0 : -1;
}

void Recordset::openRows(std::vector<FieldInfo> fields, const jetsql::RowBatch& rows) {
    if (store_) {
        throw jet::Error(jet::err::kInvalidArgument,
                         "Operation is not allowed when the object is open.");
    }
    for (auto& f : fields) {
        f.kind = cellKindOf(f.type);
    }
    auto store = std::make_shared<RowStore>(std::move(fields));
    store->append(rows);
    store->publish(store->written());
    store_ = std::move(store);
    recordsAffected_ = -1;
    order_.reset();
    sort_.clear();
    atEof_ = false;
    pos_ = count() > 0 ? 0 : -1;
}

void Recordset::startFetch(FetchBody body, long maxProgress,
                           std::shared_ptr<const jet::Database> view) {
    fetch_ = std::make_unique<Fetch>();
    fetch_->running = true;
    Fetch* fetch = fetch_.get();
    auto store = store_;
    auto link = link_;
    Dispatcher dispatch = dispatcher_;
    fetch_->thread = std::thread([fetch, store, link, dispatch, maxProgress, view = std::move(view),
                                  body = std::move(body)]() mutable {
        auto progress = [&](size_t rows) {
            dispatch([link, rows, maxProgress] {
                if (link->owner != nullptr) {
                    Recordset* rs = link->owner;
                    rs->delivered(rows);
                    if (rs->onProgress_) {
                        auto handler = rs->onProgress_;  // the handler may replace it
                        handler(static_cast<long>(rows), maxProgress);
                    }
                }
            });
        };
        // One event per multiple of 1000 rows reached; each publishes that many rows.
        size_t reported = store->written() / kProgressStep * kProgressStep;
        auto advanced = [&](size_t written) {
            while (reported + kProgressStep <= written) {
                reported += kProgressStep;
                progress(reported);
            }
        };
        std::shared_ptr<jet::Error> failure;
        try {
            body(fetch->cancel, advanced);
        } catch (const jet::Error& e) {
            failure = std::make_shared<jet::Error>(e);
        } catch (const std::exception& e) {
            failure = std::make_shared<jet::Error>(jet::err::kIo, e.what());
        }
        body = nullptr;
        view.reset();
        // The fetch's threads kept their batches' memory in arenas of their own, freed
        // now but still the process's: it goes back to the system, so that what a loaded
        // view costs is its rows.
        giveBackFreedMemory();
        if (fetch->cancel.load()) {
            return;
        }
        const size_t total = store->written();
        if (total != reported) {
            progress(total);
        }
        dispatch([link, total, failure] {
            if (link->owner != nullptr) {
                Recordset* rs = link->owner;
                rs->delivered(total);
                if (rs->fetch_) {
                    rs->fetch_->running = false;
                }
                if (rs->onComplete_) {
                    auto handler = rs->onComplete_;
                    handler(failure.get());
                }
            }
        });
    });
}

void Recordset::delivered(size_t rows) {
    if (store_) {
        const bool wasEmpty = count() == 0;
        store_->publish(rows);
        if (wasEmpty && count() > 0 && pos_ < 0 && !atEof_) {
            pos_ = 0;  // the first rows of a result that started empty
        }
    }
}

void Recordset::stopFetch() {
    if (fetch_) {
        fetch_->cancel.store(true);
        if (fetch_->thread.joinable()) {
            fetch_->thread.join();
        }
        fetch_.reset();
    }
}

namespace {

// Giving the memory of a million rows back takes tens of milliseconds; the thread that
// closes the recordset (the user-interface thread, when a filter is applied or another
// file opened) need not wait for it: the last hold of many rows goes on a thread of its own.
constexpr size_t kRowsReleasedAside = 65536;

void release(std::shared_ptr<RowStore>&& store) {
    if (store && store.use_count() == 1 && store->published() >= kRowsReleasedAside) {
        try {
            std::thread([rows = std::move(store)]() mutable { rows.reset(); }).detach();
            return;
        } catch (const std::system_error&) {
            // No thread to be had: the rows are given back here (with the lambda).
        }
    }
    store.reset();
}

}  // namespace

void Recordset::close() {
    if (link_) {
        link_->owner = nullptr;
        link_.reset();
    }
    stopFetch();
    if (connection_ != nullptr) {
        connection_->detach(this);
        connection_ = nullptr;
    }
    release(std::move(store_));
    order_.reset();
    natural_.reset();
    sort_.clear();
    pos_ = -1;
    atEof_ = false;
}

size_t Recordset::count() const {
    return store_ ? store_->published() : 0;
}

long Recordset::recordCount() const {
    requireOpen();
    return static_cast<long>(count());
}

bool Recordset::bof() const {
    requireOpen();
    return count() == 0 || (pos_ < 0 && !atEof_);
}

bool Recordset::eof() const {
    requireOpen();
    return count() == 0 || atEof_;
}

void Recordset::moveFirst() {
    requireOpen();
    atEof_ = false;
    pos_ = count() > 0 ? 0 : -1;
}

void Recordset::moveLast() {
    requireOpen();
    atEof_ = false;
    pos_ = static_cast<int64_t>(count()) - 1;
}

void Recordset::moveNext() {
    requireOpen();
    if (eof()) {
        throw jet::Error(jet::err::kBofEof, "Either BOF or EOF is True: no next record.");
    }
    ++pos_;
    if (pos_ >= static_cast<int64_t>(count())) {
        atEof_ = true;
    }
}

void Recordset::movePrevious() {
    requireOpen();
    if (bof()) {
        throw jet::Error(jet::err::kBofEof, "Either BOF or EOF is True: no previous record.");
    }
    if (atEof_) {
        atEof_ = false;
        pos_ = static_cast<int64_t>(count()) - 1;
    } else {
        --pos_;
    }
}

long Recordset::absolutePosition() const {
    requireOpen();
    if (eof() && count() > 0) {
        return kPositionEof;
    }
    if (bof()) {
        return count() == 0 ? kPositionUnknown : kPositionBof;
    }
    return static_cast<long>(pos_ + 1);
}

void Recordset::setAbsolutePosition(long position) {
    requireOpen();
    if (position < 1 || static_cast<size_t>(position) > count()) {
        throw jet::Error(jet::err::kInvalidArgument,
                         "Arguments are of the wrong type, are out of acceptable range, or are "
                         "in conflict with one another: position " +
                             std::to_string(position));
    }
    atEof_ = false;
    pos_ = position - 1;
}

size_t Recordset::fieldCount() const {
    requireOpen();
    return store_->fields().size();
}

const std::vector<FieldInfo>& Recordset::fields() const {
    requireOpen();
    return store_->fields();
}

std::vector<std::string> Recordset::fieldNames() const {
    std::vector<std::string> names;
    for (const auto& f : fields()) {
        names.push_back(f.name);
    }
    return names;
}

int Recordset::fieldIndex(std::string_view name) const {
    const auto& fs = fields();
    for (size_t i = 0; i < fs.size(); ++i) {
        if (sameNameNoCase(fs[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

jet::Value Recordset::field(std::string_view name) const {
    const int i = fieldIndex(name);
    if (i < 0) {
        throw jet::Error(jet::err::kInvalidArgument,
                         "Item cannot be found in the collection: " + std::string(name));
    }
    return field(static_cast<size_t>(i));
}

jet::Value Recordset::field(size_t index) const {
    requireCurrent();
    if (index >= store_->fields().size()) {
        throw jet::Error(jet::err::kInvalidArgument,
                         "Item cannot be found in the collection: field " + std::to_string(index));
    }
    return store_->value(rowAt(static_cast<size_t>(pos_)), index);
}

size_t Recordset::rowAt(size_t position) const {
    if (order_ && position < order_->size()) {
        return (*order_)[position];
    }
    return naturalRow(position);
}

RowStore::Source Recordset::sourceAt(size_t position) const {
    return store().sourceOf(rowAt(position));
}

const RowStore& Recordset::store() const {
    requireOpen();
    return *store_;
}

// ---- sort ----

namespace {

// 64-bit keys whose unsigned order is the order of the numbers.
inline uint64_t doubleKey(double d) {
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

inline uint64_t intKey(int64_t v) {
    return static_cast<uint64_t>(v) ^ (uint64_t{1} << 63);
}

bool numericKind(CellKind k) {
    return k != CellKind::Text && k != CellKind::Binary && k != CellKind::Guid;
}

uint64_t numberKey(const RowStore& store, size_t row, size_t column, CellKind kind) {
    switch (kind) {
        case CellKind::Boolean:
        case CellKind::Byte:
        case CellKind::Integer:
        case CellKind::Long:
            return intKey(static_cast<int64_t>(store.number(row, column)));
        case CellKind::Currency:
            return intKey(std::get<jet::Currency>(store.value(row, column)).scaled);
        default:
            return doubleKey(store.number(row, column));
    }
}

// Stable LSD radix sort of ROWS by KEYS (kept side by side, so that a million rows need
// 24 MB rather than 32 while they sort); one pass counts every byte position, and the
// positions where every key has the same byte are skipped (dates of one trace file share
// their high bytes).
void radixSort(std::vector<uint64_t>& keys, std::vector<uint32_t>& rows) {
    const size_t n = keys.size();
    std::vector<std::array<size_t, 256>> counts(8);
    for (auto& c : counts) {
        c.fill(0);
    }
    for (uint64_t k : keys) {
        for (unsigned b = 0; b < 8; ++b) {
            ++counts[b][(k >> (8 * b)) & 0xFF];
        }
    }
    std::vector<uint64_t> keysTmp(n);
    std::vector<uint32_t> rowsTmp(n);
    for (unsigned b = 0; b < 8; ++b) {
        auto& c = counts[b];
        if (std::find(c.begin(), c.end(), n) != c.end()) {
            continue;
        }
        size_t sum = 0;
        for (auto& x : c) {
            const size_t count = x;
            x = sum;
            sum += count;
        }
        for (size_t i = 0; i < n; ++i) {
            const size_t to = c[(keys[i] >> (8 * b)) & 0xFF]++;
            keysTmp[to] = keys[i];
            rowsTmp[to] = rows[i];
        }
        keys.swap(keysTmp);
        rows.swap(rowsTmp);
    }
}

// Byte-comparable keys of one column for the general sort: a null flag (0 null, 1 not),
// then for text the General sort key (or, for a text with a character that key cannot
// hold, the whole column's folded text), for numbers their 8-byte key, else raw bytes.
struct ColumnKeys {
    std::string arena;
    std::vector<size_t> offsets;  // row r: [offsets[r], offsets[r + 1])
    std::string_view at(size_t r) const {
        return std::string_view(arena).substr(offsets[r], offsets[r + 1] - offsets[r]);
    }
};

ColumnKeys buildKeys(const RowStore& store, size_t column, size_t n) {
    const CellKind kind = store.fields()[column].kind;
    ColumnKeys keys;
    auto build = [&](bool general) {
        keys.arena.clear();
        keys.offsets.assign(1, 0);
        jet::SortKeyEncoder encoder;
        jet::Bytes key;
        for (size_t r = 0; r < n; ++r) {
            if (store.isNull(r, column)) {
                keys.arena += '\0';
            } else {
                keys.arena += '\1';
                if (kind == CellKind::Text) {
                    const auto text = store.bytes(r, column);
                    if (general) {
                        key.clear();
                        encoder.appendText(key, true, text);
                        keys.arena.append(reinterpret_cast<const char*>(key.data()), key.size());
                    } else {
                        jetsql::foldCaseInto(text, keys.arena);
                    }
                } else if (numericKind(kind)) {
                    const uint64_t k = numberKey(store, r, column, kind);
                    for (int b = 7; b >= 0; --b) {
                        keys.arena += static_cast<char>((k >> (8 * b)) & 0xFF);
                    }
                } else if (kind == CellKind::Guid) {
                    const auto g = std::get<jet::Guid>(store.value(r, column));
                    keys.arena.append(reinterpret_cast<const char*>(g.bytes.data()),
                                      g.bytes.size());
                } else {
                    keys.arena += store.bytes(r, column);
                }
            }
            keys.offsets.push_back(keys.arena.size());
        }
    };
    if (kind == CellKind::Text) {
        try {
            build(true);
            return keys;
        } catch (const jet::Error&) {
            // A character the General key cannot place: order the column by folded text.
        }
    }
    build(false);
    return keys;
}

// The first N rows, taken in the order NATURAL gives, stably ordered by the number COLUMN:
// nulls keep that order at the front (ascending) or the back (descending); the others go
// by key, descending by the inverted key.
template <typename Natural>
std::vector<uint32_t> numericOrder(const RowStore& store, size_t col, bool descending, size_t n,
                                   Natural natural) {
    const CellKind kind = store.fields()[col].kind;
    std::vector<uint32_t> nulls;
    std::vector<uint64_t> keys;
    std::vector<uint32_t> rows;
    keys.reserve(n);
    rows.reserve(n);
    for (size_t p = 0; p < n; ++p) {
        const size_t r = natural(p);
        if (store.isNull(r, col)) {
            nulls.push_back(static_cast<uint32_t>(r));
        } else {
            const uint64_t k = numberKey(store, r, col, kind);
            keys.push_back(descending ? ~k : k);
            rows.push_back(static_cast<uint32_t>(r));
        }
    }
    radixSort(keys, rows);
    keys = {};
    if (descending) {
        rows.insert(rows.end(), nulls.begin(), nulls.end());
    } else {
        rows.insert(rows.begin(), nulls.begin(), nulls.end());
    }
    return rows;
}

}  // namespace

Recordset::PreparedSort Recordset::prepareSort(std::string_view text) const {
    requireOpen();
    PreparedSort sorted;
    sorted.text_ = std::string(text);
    sorted.store_ = store_;
    sorted.natural_ = natural_;
    sorted.rows_ = count();
    // The order in force over all the rows held already is what sorting again would give
    // (the sort is stable from arrival order): a clone given its original's sort, as find
    // and export do every time, costs nothing.
    if (text == sort_ && (order_ ? order_->size() == sorted.rows_ : text.empty())) {
        sorted.order_ = order_;
        sorted.computed_ = true;
        return sorted;
    }
    std::string_view rest = text;
    while (!trimBlanks(rest).empty()) {
        const size_t comma = rest.find(',');
        std::string_view item = trimBlanks(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        PreparedSort::Field f;
        const size_t blank = item.find_last_of(" \t");
        if (blank != std::string_view::npos) {
            const auto word = item.substr(blank + 1);
            if (sameNameNoCase(word, "DESC")) {
                f.descending = true;
                item = trimBlanks(item.substr(0, blank));
            } else if (sameNameNoCase(word, "ASC")) {
                item = trimBlanks(item.substr(0, blank));
            }
        }
        if (item.size() >= 2 && item.front() == '[' && item.back() == ']') {
            item = item.substr(1, item.size() - 2);
        }
        const int column = fieldIndex(item);
        if (column < 0) {
            throw jet::Error(jet::err::kInvalidArgument,
                             "Item cannot be found in the collection: " + std::string(item));
        }
        f.column = static_cast<size_t>(column);
        sorted.fields_.push_back(f);
    }
    return sorted;
}

void Recordset::PreparedSort::compute() {
    if (computed_) {
        return;
    }
    computed_ = true;
    const RowStore& store = *store_;
    const size_t n = rows_;
    const auto& fields = fields_;
    if (fields.empty()) {
        order_.reset();
    } else if (fields.size() == 1 && numericKind(store.fields()[fields[0].column].kind)) {
        order_ = std::make_shared<const std::vector<uint32_t>>(
            numericOrder(store, fields[0].column, fields[0].descending, n,
                         [this](size_t r) { return naturalRow(r); }));
    } else {
        std::vector<ColumnKeys> keys;
        for (const auto& f : fields) {
            keys.push_back(buildKeys(store, f.column, n));
        }
        auto order = std::make_shared<std::vector<uint32_t>>(n);
        for (size_t r = 0; r < n; ++r) {
            (*order)[r] = static_cast<uint32_t>(naturalRow(r));
        }
        std::stable_sort(order->begin(), order->end(), [&](uint32_t a, uint32_t b) {
            for (size_t k = 0; k < fields.size(); ++k) {
                const int c = keys[k].at(a).compare(keys[k].at(b));
                if (c != 0) {
                    return fields[k].descending ? c > 0 : c < 0;
                }
            }
            return false;
        });
        order_ = std::move(order);
    }
}

void Recordset::setSort(std::string_view text) {
    setSort(prepareSort(text));
}

void Recordset::setSort(PreparedSort&& sorted) {
    requireOpen();
    if (sorted.store_ != store_) {
        throw jet::Error(jet::err::kInvalidArgument,
                         "the sort was prepared for rows this recordset no longer holds");
    }
    sorted.compute();
    order_ = std::move(sorted.order_);
    sort_ = std::move(sorted.text_);
    atEof_ = false;
    pos_ = count() > 0 ? 0 : -1;
}

void Recordset::openMerged(std::vector<RowStore::Part> parts, std::string_view nameField,
                           std::string_view nameAfter, std::string_view tieField) {
    if (store_) {
        throw jet::Error(jet::err::kInvalidArgument,
                         "Operation is not allowed when the object is open.");
    }
    auto store = std::make_shared<RowStore>(std::move(parts), nameField, nameAfter);
    // Each part's rows by the tie field, side by side; the parts one after another. A file
    // is mostly written in the order of its trace numbers already: a part whose rows arrived
    // in that order keeps its arrival order, and when every part does the view's natural
    // order is its arrival order, which takes no memory.
    const size_t partsHeld = store->partCount();
    const size_t total = store->published();
    auto partRows = [&](size_t k) {
        return (k + 1 < partsHeld ? store->partBase(k + 1) : total) - store->partBase(k);
    };
    auto tieOf = [&](const RowStore& part) {
        int tie = -1;
        for (size_t c = 0; c < part.fields().size(); ++c) {
            if (sameNameNoCase(part.fields()[c].name, tieField) &&
                numericKind(part.fields()[c].kind)) {
                tie = static_cast<int>(c);
            }
        }
        return tie;
    };
    const auto inOrder = base::mapParts<char>(partsHeld, base::machineThreads(), [&](size_t k) {
        const RowStore& part = *store->part(k).rows;
        const int tie = tieOf(part);
        if (tie < 0) {
            return char{1};
        }
        const auto col = static_cast<size_t>(tie);
        const CellKind kind = part.fields()[col].kind;
        // As the stable sort would have them: nulls first, then keys not decreasing.
        bool seenValue = false;
        uint64_t last = 0;
        for (size_t r = 0, n = partRows(k); r < n; ++r) {
            if (part.isNull(r, col)) {
                if (seenValue) {
                    return char{0};
                }
                continue;
            }
            const uint64_t key = numberKey(part, r, col, kind);
            if (seenValue && key < last) {
                return char{0};
            }
            seenValue = true;
            last = key;
        }
        return char{1};
    });
    std::shared_ptr<std::vector<uint32_t>> natural;
    if (std::find(inOrder.begin(), inOrder.end(), char{0}) != inOrder.end()) {
        natural = std::make_shared<std::vector<uint32_t>>(total);
        base::mapParts<int>(partsHeld, base::machineThreads(), [&](size_t k) {
            const RowStore& part = *store->part(k).rows;
            const size_t first = store->partBase(k);
            const size_t rows = partRows(k);
            std::vector<uint32_t> local;
            if (inOrder[k] == 0) {
                local = numericOrder(part, static_cast<size_t>(tieOf(part)), false, rows,
                                     [](size_t r) { return r; });
            }
            for (size_t i = 0; i < rows; ++i) {
                (*natural)[first + i] = static_cast<uint32_t>(first + (local.empty() ? i : local[i]));
            }
            return 0;
        });
    }
    store_ = std::move(store);
    natural_ = std::move(natural);
    recordsAffected_ = -1;
    order_.reset();
    sort_.clear();
    atEof_ = false;
    pos_ = count() > 0 ? 0 : -1;
}

std::unique_ptr<Recordset> Recordset::clone() {
    requireOpen();
    auto copy = std::make_unique<Recordset>();
    copy->location_ = location_;
    copy->pageSize_ = pageSize_;
    copy->cacheSize_ = cacheSize_;
    copy->initialFetchSize_ = initialFetchSize_;
    copy->store_ = store_;
    copy->order_ = order_;
    copy->natural_ = natural_;
    copy->sort_ = sort_;
    copy->pos_ = count() > 0 ? 0 : -1;
    copy->connection_ = connection_;
    if (connection_ != nullptr) {
        connection_->attach(copy.get());
    }
    return copy;
}

void Recordset::find(std::string_view fieldName, std::string_view text, SearchDirection direction) {
    requireOpen();
    const int column = fieldIndex(fieldName);
    if (column < 0) {
        throw jet::Error(jet::err::kInvalidArgument,
                         "Item cannot be found in the collection: " + std::string(fieldName));
    }
    const auto col = static_cast<size_t>(column);
    const int64_t n = static_cast<int64_t>(count());
    if (n == 0) {
        return;
    }
    const bool forward = direction == SearchDirection::Forward;
    int64_t p = 0;
    if (forward) {
        if (atEof_) {
            return;
        }
        p = pos_ < 0 ? 0 : pos_;
    } else {
        if (pos_ < 0 && !atEof_) {
            return;
        }
        p = atEof_ ? n - 1 : pos_;
    }
    // The rows nearest the start are searched here; beyond them the rest goes in waves of
    // consecutive ranges searched side by side, the earliest range with a match deciding,
    // so that a search that matches nothing (or far away) need not pass alone over every
    // row.
    const bool isText = store_->fields()[col].kind == CellKind::Text ||
                        store_->fields()[col].kind == CellKind::Binary;
    const int64_t step = forward ? 1 : -1;
    // The first match in [from, from + step * length), or -1.
    auto scan = [&](int64_t from, int64_t length) -> int64_t {
        TextSearch search(text);
        std::string scratch;
        for (int64_t k = 0, q = from; k < length; ++k, q += step) {
            const size_t row = rowAt(static_cast<size_t>(q));
            if (store_->isNull(row, col)) {
                continue;
            }
            if (isText) {
                if (search.in(store_->bytes(row, col))) {
                    return q;
                }
            } else {
                scratch.clear();
                store_->appendText(row, col, scratch);
                if (search.in(scratch)) {
                    return q;
                }
            }
        }
        return -1;
    };
    auto remaining = [&](int64_t from) { return forward ? n - from : from + 1; };
    constexpr int64_t kNear = 4096;
    constexpr int64_t kRange = 32768;
    int64_t found = scan(p, std::min(kNear, remaining(p)));
    p += step * std::min(kNear, remaining(p));
    const size_t threads = base::machineThreads();
    while (found < 0 && remaining(p) > 0) {
        // One wave: up to one range per thread, from p on.
        const auto wave =
            static_cast<size_t>(std::min(remaining(p), kRange * static_cast<int64_t>(threads)));
        const auto rangeRows = static_cast<size_t>(kRange);
        const size_t ranges = base::partCount(wave, rangeRows);
        const auto hits = base::mapParts<int64_t>(ranges, threads, [&](size_t i) {
            const base::PartRange r = base::partRange(wave, rangeRows, i);
            return scan(p + step * static_cast<int64_t>(r.begin),
                        static_cast<int64_t>(r.end - r.begin));
        });
        for (size_t i = 0; i < ranges && found < 0; ++i) {
            found = hits[i];
        }
        p += step * static_cast<int64_t>(wave);
    }
    if (found >= 0) {
        atEof_ = false;
        pos_ = found;
        return;
    }
    if (forward) {
        atEof_ = true;
        pos_ = n;
    } else {
        atEof_ = false;
        pos_ = -1;
    }
}

std::string Recordset::getString(long rows, std::string_view columnDelimiter,
                                 std::string_view rowDelimiter, std::string_view nullText) {
    requireCurrent();
    const size_t n = count();
    const size_t fieldsCount = store_->fields().size();
    std::string out;
    long taken = 0;
    while ((rows < 0 || taken < rows) && static_cast<size_t>(pos_) < n) {
        const size_t row = rowAt(static_cast<size_t>(pos_));
        for (size_t c = 0; c < fieldsCount; ++c) {
            if (c > 0) {
                out += columnDelimiter;
            }
            if (store_->isNull(row, c)) {
                out += nullText;
            } else {
                store_->appendText(row, c, out);
            }
        }
        out += rowDelimiter;
        ++pos_;
        ++taken;
    }
    if (static_cast<size_t>(pos_) >= n) {
        atEof_ = true;
    }
    return out;
}

}  // namespace ado
