// ado/recordset.h — the data-access objects' recordset: a client cursor over the rows of
// one SELECT, with an asynchronous fetch that reports its progress through events, a sort
// that reorders a permutation, clones, find, and rows as text.
//
// The asynchronous fetch. With kAsyncFetch or kAsyncFetchNonBlocking and a dispatcher,
// open() returns once the first "Initial Fetch Size" rows are held; a fetch thread reads
// the rest into the shared RowStore. Its events — FetchProgress with the count of rows
// fetched (at every multiple of 1000, and the total at the end) and FetchComplete once —
// are handed to the dispatcher, which runs them on the user-interface thread; running
// an event is what makes its rows visible (recordCount() grows only then), so a reader
// on that thread never sees a half-written row. A recordset that is closed, destroyed or
// replaced stops its fetch thread (checked per batch of rows; the destructor joins it)
// and none of its pending events reach its handlers any more. Without a dispatcher, or
// without the asynchronous options, open() reads every row before it returns and raises
// no events.
//
// Positions. The current row is an index into the current order (the sort permutation,
// or arrival order). BOF is before the first row, EOF after the last; an empty recordset
// is at both. Positions given to and read from absolutePosition are 1-based.
//
// Statements that return no rows leave the recordset closed (recordsAffected() tells how
// many rows they changed), so one recordset object can run several of them in turn.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ado/connection.h"
#include "ado/rowstore.h"
#include "base/error.h"

namespace ado {

enum class CursorType : int {
    Unspecified = -1,
    ForwardOnly = 0,
    Keyset = 1,
    Dynamic = 2,
    Static = 3
};
enum class LockType : int {
    Unspecified = -1,
    ReadOnly = 1,
    Pessimistic = 2,
    Optimistic = 3,
    BatchOptimistic = 4
};
enum class CursorLocation : int { Server = 2, Client = 3 };
enum class SearchDirection : int { Forward = 1, Backward = -1 };

// absolutePosition() when there is no current row.
inline constexpr long kPositionUnknown = -1;
inline constexpr long kPositionBof = -2;
inline constexpr long kPositionEof = -3;

// Runs a task on the user-interface thread, later, in the order tasks were given. Called
// from the fetch thread.
using Dispatcher = std::function<void(std::function<void()>)>;

class Recordset {
  public:
    using FetchProgressHandler = std::function<void(long progress, long maxProgress)>;
    // ERROR is null when every row was fetched, else why the fetch stopped early (the
    // rows fetched before it stay).
    using FetchCompleteHandler = std::function<void(const base::Error* error)>;

    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Settings made before open.
    void setCursorLocation(CursorLocation location) { location_ = location; }
    CursorLocation cursorLocation() const { return location_; }
    void setPageSize(long rows);
    long pageSize() const { return pageSize_; }
    void setCacheSize(long rows);
    long cacheSize() const { return cacheSize_; }
    // Provider properties by name; the one this provider knows is "Initial Fetch Size"
    // (default 100). Others are kInvalidArgument.
    void setProperty(std::string_view name, long value);
    long property(std::string_view name) const;
    void setDispatcher(Dispatcher dispatcher) { dispatcher_ = std::move(dispatcher); }
    void onFetchProgress(FetchProgressHandler handler) { onProgress_ = std::move(handler); }
    void onFetchComplete(FetchCompleteHandler handler) { onComplete_ = std::move(handler); }

    // Runs SOURCE on CONNECTION. Throws base::Error: kObjectClosed (closed connection),
    // kInvalidArgument (already open), the SQL layer's failures (kTableNotFound,
    // kNoValueGiven, kSyntax, ...), the engine's, and the writer's for a statement that
    // changes the database. On failure the recordset stays closed.
    void open(std::string_view source, Connection& connection,
              CursorType cursorType = CursorType::ForwardOnly,
              LockType lockType = LockType::ReadOnly, int options = kOptionUnspecified);
    // Opens the recordset over ROWS (columns in FIELDS order; each field's kind follows
    // from its type), connected to no database: for rows a caller builds itself, and for
    // tests of the cursor. kInvalidArgument when already open or the batch's shape differs.
    void openRows(std::vector<FieldInfo> fields, const jetsql::RowBatch& rows);
    // Opens the recordset over the rows of several others, side by side and copied from
    // none (a view, see rowstore.h): PARTS are their rows and names, NAME_FIELD the computed
    // field that names each row's part, after the field NAME_AFTER. The view's natural
    // order (its order with an empty sort, and what a sort keeps among equal rows) is part
    // by part, in the order given, and within a part by TIE_FIELD (a number field; the
    // part's arrival order where it has none). kInvalidArgument when already open.
    void openMerged(std::vector<RowStore::Part> parts, std::string_view nameField,
                    std::string_view nameAfter, std::string_view tieField);
    // Stops a running fetch and drops the rows (clones keep theirs). Closing a closed
    // recordset does nothing.
    void close();
    int state() const;
    bool isOpen() const { return store_ != nullptr; }
    // Rows changed by the last statement that returned no rows; -1 after a SELECT.
    int64_t recordsAffected() const { return recordsAffected_; }

    // The rows visible on this thread.
    long recordCount() const;
    bool bof() const;
    bool eof() const;
    void moveFirst();
    void moveLast();
    void moveNext();      // kBofEof at EOF
    void movePrevious();  // kBofEof at BOF
    long absolutePosition() const;
    // 1 to recordCount(); anything else is kInvalidArgument.
    void setAbsolutePosition(long position);

    size_t fieldCount() const;
    std::vector<std::string> fieldNames() const;
    const std::vector<FieldInfo>& fields() const;
    // Letter case ignored; -1 when there is none.
    int fieldIndex(std::string_view name) const;
    // The current row's value; kBofEof without a current row, kInvalidArgument for an
    // unknown field.
    jet::Value field(std::string_view name) const;
    jet::Value field(size_t index) const;

    // "Field", "Field ASC", "Field DESC", several separated by commas, or empty for
    // arrival order (a merged recordset's natural order, see openMerged). The sort is
    // stable from that order, nulls first ascending (last descending), text
    // without regard to letter case in Jet's General order, numbers and dates by value.
    // Setting it reorders the rows held and moves to the first row; rows that arrive
    // later are appended after the sorted ones until the sort is set again.
    const std::string& sort() const { return sort_; }
    void setSort(std::string_view sort);

    // The same sort with its order computed apart, on any thread, so that the thread that
    // owns the recordset need not wait for it: prepareSort checks the fields (throwing as
    // setSort does) and takes the rows held now, their storage shared; compute() builds
    // the order (on any thread, once); setSort(sorted) puts it in force, computing it
    // first if that has not been done: the rows and position are then as setSort(text)
    // would have left them over those rows, and rows that arrived meanwhile follow in
    // arrival order. kInvalidArgument when the recordset no longer holds those rows.
    class PreparedSort {
      public:
        void compute();

      private:
        friend class Recordset;
        struct Field {
            size_t column = 0;
            bool descending = false;
        };
        std::string text_;
        std::vector<Field> fields_;
        std::shared_ptr<const RowStore> store_;
        // The order a sort starts from (the merged view's), null: the rows as they arrived.
        std::shared_ptr<const std::vector<uint32_t>> natural_;
        size_t rows_ = 0;
        std::shared_ptr<const std::vector<uint32_t>> order_;
        size_t naturalRow(size_t position) const {
            return natural_ ? (*natural_)[position] : position;
        }
        bool computed_ = false;
    };
    PreparedSort prepareSort(std::string_view sort) const;
    void setSort(PreparedSort&& sorted);

    // A second cursor over the same rows: its own position (the first row) and its own
    // sort, which starts as this one's.
    std::unique_ptr<Recordset> clone();

    // From the current row, inclusive, the first row whose FIELD contains TEXT
    // (literally, letter case ignored). Leaves the cursor on it, or at EOF (forward) /
    // BOF (backward) when no row matches. Starting at EOF forward or BOF backward finds
    // nothing; starting at BOF forward starts at the first row, EOF backward at the last.
    void find(std::string_view field, std::string_view text,
              SearchDirection direction = SearchDirection::Forward);

    // Up to ROWS rows (-1: all the rest) from the current one, fields joined by
    // COLUMN_DELIMITER, each row ended by ROW_DELIMITER, nulls as NULL_TEXT; moves past
    // them. Values in their
    // default text form: text as it is, numbers in decimal (Jet's CStr form), Yes/No as
    // True/False, dates in the US general date form "M/D/YYYY h:mm:ss AM". kBofEof at EOF.
    std::string getString(long rows, std::string_view columnDelimiter = "\t",
                          std::string_view rowDelimiter = "\r\n", std::string_view nullText = "");

    // For the grid, which reads rows in place: the row at 0-based POSITION of the current
    // order (below recordCount()), and its storage.
    size_t rowAt(size_t position) const;
    const RowStore& store() const;
    // Where the row at 0-based POSITION of the current order lives: its part of a merged
    // recordset (0 otherwise) and its row in that part, which is its 0-based position in
    // the arrival order of the recordset that read that part.
    RowStore::Source sourceAt(size_t position) const;
    // The same storage, shared: for work on other threads that must outlive a close.
    std::shared_ptr<const RowStore> sharedStore() const { return store_; }

  private:
    struct Fetch;
    struct Link;
    void requireOpen() const;
    void requireCurrent() const;
    void stopFetch();
    // What the fetch thread runs: reads the rest of the rows, calling ADVANCED with the
    // count of rows in place as it grows; stops early when CANCEL is set.
    using FetchBody = std::function<void(const std::atomic<bool>& cancel,
                                         const std::function<void(size_t)>& advanced)>;
    void startFetch(FetchBody body, long maxProgress, std::shared_ptr<const jet::Database> view);
    void delivered(size_t rows);
    size_t count() const;

    CursorLocation location_ = CursorLocation::Server;
    long pageSize_ = 10;
    long cacheSize_ = 1;
    long initialFetchSize_ = 100;
    Dispatcher dispatcher_;
    FetchProgressHandler onProgress_;
    FetchCompleteHandler onComplete_;

    Connection* connection_ = nullptr;
    std::shared_ptr<RowStore> store_;
    std::shared_ptr<Link> link_;  // what pending events find their recordset through
    std::unique_ptr<Fetch> fetch_;
    int64_t recordsAffected_ = -1;

    // The current order: empty = arrival order; otherwise a permutation of the first
    // order_->size() rows (rows after them follow in arrival order). Shared with clones
    // until one of them sorts.
    std::shared_ptr<const std::vector<uint32_t>> order_;
    // The natural order the sort starts from: empty = arrival order; else every row, as a
    // merged recordset orders them (shared with clones).
    std::shared_ptr<const std::vector<uint32_t>> natural_;
    size_t naturalRow(size_t position) const { return natural_ ? (*natural_)[position] : position; }
    std::string sort_;
    // Current position in the order; -1 = BOF; >= count() = EOF.
    int64_t pos_ = -1;
    bool atEof_ = false;
};

}  // namespace ado
