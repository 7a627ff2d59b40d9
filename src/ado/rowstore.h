// ado/rowstore.h — the rows a client cursor holds: where each row is and the few short
// values sorting and the kind filter need, column by column, appended by the fetch thread
// while the user-interface thread reads what it has been told of.
//
// Rows in the file. A trace database's rows are mostly their long texts (a million rows
// hold some 365 MB of them), and the file holding them is mapped anyway. So the store
// keeps, for a column read "in the file" (a Memo column of a plain query over one table of
// the file, see placedtable.h), not its value but the row's place (page << 8 | row, four
// bytes) and a null bit; the value is decoded from the file when it is asked for, through
// the engine's reader moved to that place (jet::TableReader::seek) over the same database
// view the rows were read from (shared: it stays open as long as the rows do). The short
// columns (date, trace number, level, the kind's names) stay held as below, so that a
// sort, the kind filter and the grid's first columns never read the file. Memory grows
// by tens of bytes a row, not by the row's text.
//   - Decoding costs a page look-up and the text's own bytes; what was decoded last is
//     kept per thread in a small cache of rows (the rows on screen are asked for again
//     and again while the grid paints), so bytes() of such a column is valid only until
//     the same thread reads another value kept in the file.
//   - A value that can no longer be read from its place (the file shrank, was rewritten,
//     or the page is no longer the table's) reads as null/empty and never throws: the
//     first such failure is kept (readFailure()), for the caller to tell the user that
//     the file changed, as a load that meets the change does. A damaged value in a
//     salvaging view reads as the scan read it (an empty text).
//
// Layout. Rows live in chunks of kChunkRows. Each column has a fixed directory of chunk
// pointers (allocated once, never resized), so appending a chunk never moves anything a
// reader can already see:
//   - fixed-size kinds (Yes/No, Byte, Integer, Long, Currency, Single, Double, Date, GUID,
//     Numeric) as native arrays, one cell per row;
//   - Text, Memo, Binary and OLE as UTF-8 (or raw bytes) in an arena of large blocks, with
//     per row one word: the length, the block and the offset in it; short texts that
//     repeat (process, source, component names) are stored once per writer thread;
//   - a column read in the file as its rows' places, four bytes a row;
//   - one null bit per row and column.
//
// Writers. append() is for one writer thread. Several threads may instead each fill a
// disjoint range of rows through an Appender of their own (the fetch of a split table
// writes its parts side by side); whoever knows that every row below N is finished calls
// setWritten(N).
//
// Invariants: cells below written() never change again; a reader must look only at rows
// below the count it was given (published(), set on the reading thread when the fetch's
// events arrive), which is never above written().
//
// Views over several stores. A store may instead hold no cells of its own and show the
// published rows of other stores (its parts) one after another, copying none of them: row
// R is row R - base(k) of the part k whose range holds it. Its fields are the union of the
// parts' fields by name (in the order of the part with the most fields, then those the
// others add, in the order they first occur), plus one computed text field that
// holds each part's name; a part without a field (or with it of another storage kind)
// reads null there. Such a view is complete when it is made (written() and published()
// are its row count) and cannot be appended to; its parts stay alive as long as it does,
// and with them the files they read their texts from.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/error.h"
#include "jet/value.h"
#include "jetsql/select.h"

namespace jet {
class Database;
class TableDef;
}  // namespace jet

namespace ado {

// How one column's cells are stored: as the value alternative its type reads as (the
// kind's number is that alternative's index in jet::Value), so the cell of a fixed-size
// kind is that value type itself and its width follows from it.
enum class CellKind : uint8_t {
    Boolean = jet::kValueIndex<bool>,
    Byte = jet::kValueIndex<uint8_t>,
    Integer = jet::kValueIndex<int16_t>,
    Long = jet::kValueIndex<int32_t>,
    Currency = jet::kValueIndex<jet::Currency>,
    Single = jet::kValueIndex<float>,
    Double = jet::kValueIndex<double>,
    Date = jet::kValueIndex<jet::DateTime>,
    Guid = jet::kValueIndex<jet::Guid>,
    Decimal = jet::kValueIndex<jet::Decimal>,
    Text = jet::kValueIndex<std::string>,   // Text and Memo
    Binary = jet::kValueIndex<jet::Bytes>,  // Binary and OLE
};

struct FieldInfo {
    std::string name;
    jet::ColumnType type = jet::ColumnType::Text;
    uint16_t size = 0;
    CellKind kind = CellKind::Text;
};

// The storage kind of a column type.
CellKind cellKindOf(jet::ColumnType type);

// Where a store's columns read in the file are read from: the database view and table the
// rows were read from, and per field its column in the table (TableDef::columns()) when the
// field is read in the file, else -1.
struct FileColumns {
    std::shared_ptr<const jet::Database> db;
    std::shared_ptr<const jet::TableDef> table;
    std::vector<int> tableColumn;
};

class RowStore {
  public:
    static constexpr size_t kChunkShift = 16;
    static constexpr size_t kChunkRows = size_t{1} << kChunkShift;
    static constexpr size_t kMaxChunks = 4096;  // 268 million rows
    static constexpr size_t kBlockShift = 22;   // arena blocks of 4 MB
    static constexpr size_t kMaxBlocks = 16384;

    // FILE, when given, names the fields read in the file (their cells are the rows'
    // places, appended as Long values, see placedtable.h).
    explicit RowStore(std::vector<FieldInfo> fields, std::shared_ptr<const FileColumns> file = {});
    // One part of a view: its rows (those published when the view is made) and its name.
    struct Part {
        std::shared_ptr<const RowStore> rows;
        std::string name;
    };
    // A view over PARTS (see above) whose computed field NAME_FIELD, holding each part's
    // name, comes after the field NAME_AFTER (first when there is none).
    RowStore(std::vector<Part> parts, std::string_view nameField, std::string_view nameAfter);
    ~RowStore();
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    const std::vector<FieldInfo>& fields() const { return fields_; }

    // One writer thread's access: its own arena blocks and repeat cache.
    class Appender {
      public:
        explicit Appender(RowStore& store);
        ~Appender();
        // Writes the batch's rows (its columns in field order) as rows FIRST_ROW onwards;
        // a value of another type than its column's is converted as a stored value would
        // be (jetsql::convertForColumn). Throws jet::Error kTooLarge past the capacity.
        void put(size_t firstRow, const jetsql::RowBatch& batch);

      private:
        struct Arena;
        void putValue(size_t column, size_t row, const jet::Value& v);
        void putBytes(size_t column, size_t row, std::string_view bytes);
        RowStore& store_;
        std::vector<Arena> arenas_;
    };

    // One writer: appends the batch after the rows written so far and marks them written.
    void append(const jetsql::RowBatch& batch);
    // Makes room for rows below ROWS (any thread).
    void reserve(size_t rows);
    void setWritten(size_t rows) { written_.store(rows, std::memory_order_release); }
    size_t written() const { return written_.load(std::memory_order_acquire); }

    // Reader side: the rows the user-interface thread has been told of.
    size_t published() const { return published_.load(std::memory_order_acquire); }
    void publish(size_t rows);

    bool isNull(size_t row, size_t column) const;
    // The cell as a value (null for a null cell).
    jet::Value value(size_t row, size_t column) const;
    // Text and Binary cells: their bytes in place (empty for null); for a column read in the
    // file, valid until this thread reads another such value.
    std::string_view bytes(size_t row, size_t column) const;
    // Whether COLUMN's values are read in the file (of a view: in some part's file).
    bool inFile(size_t column) const;
    // The first value that could not be read from the file (of this store or a part of a
    // view), or nothing.
    std::optional<jet::Error> readFailure() const;
    // Whether there is one (cheap: for a check per cell drawn).
    bool failed() const;
    // Every kind except Text, Binary, GUID: the cell as a number that orders as the value
    // does (Yes/No as -1/0, dates as their serial number, Currency scaled to units).
    double number(size_t row, size_t column) const;
    // Appends the cell in its text form (see textForm in recordset.cpp's GetString).
    void appendText(size_t row, size_t column, std::string& out) const;

    // Bytes held (for the benchmark's memory figure and tests of the compact layout); a
    // view counts its parts'.
    size_t bytesHeld() const;

    // Where a row lives: the part (0 for a store of its own) and the row in that part's
    // store, which is its 0-based arrival position in the recordset that read that part.
    struct Source {
        size_t part = 0;
        size_t row = 0;
    };
    Source sourceOf(size_t row) const;
    // A view's parts (none for a store of its own).
    size_t partCount() const;
    const Part& part(size_t index) const;
    // The first row of part INDEX among the view's rows.
    size_t partBase(size_t index) const;

  private:
    struct Column;
    struct View;
    // A view's part, row and the part's column for (ROW, COLUMN): column kNameCell for the
    // computed name, kNoCell for a field the part lacks.
    struct Cell {
        const RowStore* rows;
        size_t row;
        int column;
        const std::string* name;
        size_t col() const { return static_cast<size_t>(column); }
    };
    static constexpr int kNameCell = -2;
    static constexpr int kNoCell = -1;
    Cell viewCell(size_t row, size_t column) const;
    std::string_view fileBytes(size_t row, size_t column) const;
    void noteFailure(const jet::Error& e) const;
    char* newBlock(Column& col, size_t size, size_t& index);
    template <typename T>
    const T* cell(size_t row, size_t column) const;

    std::vector<FieldInfo> fields_;
    std::vector<std::unique_ptr<Column>> columns_;
    std::atomic<size_t> written_{0};
    std::atomic<size_t> published_{0};
    mutable std::mutex grow_;           // chunk and block allocation
    std::atomic<size_t> chunks_{0};     // chunks allocated
    std::unique_ptr<Appender> single_;  // append()'s
    std::unique_ptr<View> view_;        // set for a view over other stores
    std::shared_ptr<const FileColumns> file_;
    uint64_t id_;  // names the store in the threads' caches of values read in the file
    mutable std::mutex failureMutex_;
    mutable std::unique_ptr<jet::Error> failure_;
    mutable std::atomic<bool> failed_{false};
};

}  // namespace ado
