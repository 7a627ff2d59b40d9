// jet/writer.h — changing a database inside a Transaction: creating tables and indexes,
// adding columns, inserting rows, updating rows.
//
// Every operation works on the transaction's pages and keeps the file valid for every
// reader: data pages (layout in datapage.h) with their row-offset tables and free-space
// fields, the table's usage maps and the global one (alloc.h), the definition's row count
// and auto-number, long values (longvalue.h) inline, on one long-value page or chained
// across several. Nothing reaches the original file before Transaction::commit().
//
// Updates either change rows where they are (a row that no longer fits its page moves to
// another page and leaves an overflow pointer in its slot, as Jet does), or rewrite the
// table's rows compactly, page after page over the table's own pages, so that an update
// that lengthens every row grows the file only by what the rows gained. Pages a statement
// frees are listed free in the global map, wherever they lie, and used again before the
// file grows; those at the end of the file are cut off when the statement ends. After rows of a
// table with indexes were added or changed, its indexes are built anew from its rows,
// so that they are exact whatever moved.
//
// Long statements answer the transaction's WorkProgress (txn.h): a compact rewrite reports
// the rows done after each page of them, an index build looks at the stop every few
// thousand rows, and every statement looks at it before it begins; a stop ends the
// statement with kCancelled, undone like any failure.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jet/alloc.h"
#include "jet/encode_tabledef.h"
#include "jet/error.h"
#include "jet/index_seek.h"
#include "jet/tabledef.h"
#include "jet/txn.h"
#include "jet/value.h"

namespace jet {
class Database;
}

namespace jet {

class LongValueStore;
class TableReader;

// One object's row of the catalogue MSysObjects, as Jet writes it for a table, a container
// or the database object: its id (a table's is its definition page), the container it lies
// in, its type (1 table, 2 database, 3 container), its flags (0x80000000 a system object),
// its owner (a masked SID) and the moment it was made. Columns the catalogue lacks are
// left out of the row.
struct CatalogueObject {
    int32_t id = 0;
    int32_t parentId = 0;
    std::string name;
    int16_t type = 1;
    int32_t flags = 0;
    Bytes owner;
    DateTime created{};
};
std::vector<Value> catalogueRow(const TableDef& objects, const CatalogueObject& object);

enum class UpdateMode {
    Auto,     // in place when the change takes few rows, else compact (the upgrade's)
    InPlace,  // rows stay in their slots; rows that outgrow their page move (overflow)
    Compact,  // rows are written anew, packed, in the same order
};

class Writer {
  public:
    explicit Writer(Transaction& txn);
    ~Writer();

    // Adds a column to TABLE. Existing rows are not rewritten: they read the new column
    // as null (Boolean: false). Throws kTableNotFound, kDuplicate, kInvalidArgument.
    void addColumn(const std::string& table, const ColumnSpec& column);

    // Appends ROWS to TABLE; each row has one value per column, in TableDef::columns()
    // order. A null auto-number column gets the next number. Throws kTableNotFound,
    // kInvalidArgument (wrong count or type, too long), kDuplicate when a unique index
    // would hold a value twice, kUnsupported for an index key that cannot be encoded.
    void insertRows(const std::string& table, const std::vector<std::vector<Value>>& rows);

    // Calls CHANGE with the values of every row of TABLE (TableDef::columns() order);
    // CHANGE edits them and returns true when the row is to be written. Returns the number
    // of rows changed. Throws like insertRows.
    size_t updateRows(const std::string& table,
                      const std::function<bool(std::vector<Value>&)>& change,
                      UpdateMode mode = UpdateMode::Auto);

    // The columns a change reads and the columns it may set (positions in
    // TableDef::columns()).
    struct ChangedColumns {
        std::vector<size_t> reads;
        std::vector<size_t> writes;
    };
    // updateRows for a change that reads and sets only COLUMNS: the other columns reach
    // CHANGE as null, are not decoded and keep their stored bytes. Throws
    // kInvalidArgument for a position past the table's columns, else like updateRows.
    size_t updateRows(const std::string& table, const ChangedColumns& columns,
                      const std::function<bool(std::vector<Value>&)>& change,
                      UpdateMode mode = UpdateMode::Auto);

    // What may spare an update or a deletion the reading of every row: the rows an index
    // lists for a column's values (the first of NARROW that an index serves, see
    // jet/index_seek.h), else, when MAY_MATCH is set, the rows it holds for, judged on all
    // cores at once over the columns the statement reads (so it must be safe to call
    // from several threads, and false only for rows the change or WHICH would not take).
    // The change or WHICH still judges every row it is shown, so the rows changed are
    // those of a pass over every row.
    struct RowChoice {
        std::vector<Narrowing> narrow;
        std::function<bool(const std::vector<Value>&)> mayMatch;
    };
    // updateRows (with COLUMNS) shown only the rows CHOICE finds, where they are, when
    // they are few; otherwise, as updateRows.
    size_t updateRows(const std::string& table, const ChangedColumns& columns,
                      const RowChoice& choice,
                      const std::function<bool(std::vector<Value>&)>& change);

    // Changes only the rows of TABLE at ROWS (each at most once), each named by its slot as
    // a row pointer (page << 8 | row, RowPointer's form; a moved row keeps the slot its
    // overflow pointer lives in), where they are: the pages they are on are read, not the
    // table. CHANGE is given the index into ROWS and the row's values (the columns COLUMNS
    // reads; the others are null and keep their stored bytes) and edits the columns COLUMNS
    // writes. Indexes are kept by change. Throws kInvalidArgument for a slot that holds no
    // row of TABLE (the statement then changes nothing), else like updateRows.
    size_t updateRowsAt(const std::string& table, const std::vector<uint32_t>& rows,
                        const ChangedColumns& columns,
                        const std::function<void(size_t, std::vector<Value>&)>& change);

    // Sets Yes/No columns of the rows of TABLE at ROWS (slots as updateRowsAt names them),
    // where they are. A Yes/No column has no bytes in a Jet 4 row: its value is the row's
    // null-mask bit for the column (set: Yes, which every reader takes as the value, never
    // as a null), so the change flips bits in the rows' pages, changing no length or
    // offset and moving no row, and changes each page it needs once (pages whose bits
    // already hold the values are not written). FLAG(i, k) is the new value of COLUMNS[k]
    // for the row at ROWS[i]; a slot named twice takes the values of its last naming. Rows
    // stored before a column was added carry no bit for it, and a column that an index
    // keys on needs its entries changed: those rows, or for such a column every row, go
    // through updateRowsAt. Returns the number of rows named (a slot named twice counts
    // once). Throws kInvalidArgument for a position past the table's
    // columns, a column that is not Yes/No, or a slot that holds no row of TABLE (the
    // statement then changes nothing), kCorrupt for a damaged page.
    size_t setFlagsAt(const std::string& table, const std::vector<uint32_t>& rows,
                      const std::vector<size_t>& columns,
                      const std::function<bool(size_t, size_t)>& flag);

    // Deletes the rows of TABLE for which WHICH (given the values of every column, in
    // TableDef::columns() order) returns true; returns how many. Slots, long values and
    // overflow rows as jet/delete_rows.h describes; the row count and the indexes are kept
    // exact. Throws kTableNotFound, kCorrupt, and what WHICH throws.
    size_t deleteRows(const std::string& table,
                      const std::function<bool(const std::vector<Value>&)>& which);
    // deleteRows for a WHICH that needs only the columns READS (positions in
    // TableDef::columns()): the others reach it as null and are not decoded, but for the
    // rows that go. Throws kInvalidArgument for a position past the table's columns.
    size_t deleteRows(const std::string& table, const std::vector<size_t>& reads,
                      const std::function<bool(const std::vector<Value>&)>& which);
    // deleteRows (with READS) shown only the rows CHOICE finds.
    size_t deleteRows(const std::string& table, const std::vector<size_t>& reads,
                      const RowChoice& choice,
                      const std::function<bool(const std::vector<Value>&)>& which);

    // Creates an index on the existing rows of TABLE: its B-tree, its real and logical
    // index entries and its name in the definition. Throws kDuplicate (name in use, or a
    // unique index over duplicate values), kNoValueGiven (unknown column),
    // kUnsupported (a key that cannot be encoded with certainty, e.g. a text character
    // whose sort code is not known).
    void createIndex(const std::string& table, const IndexSpec& index);

    // Creates an empty user table: its definition, its usage maps, its row in the
    // catalogue MSysObjects (whose indexes are kept exact) and its access-control entries
    // in MSysACEs (full rights for each account the "Tables" container names). Throws
    // kDuplicate when a table of that name exists, kInvalidArgument for bad columns.
    void createTable(const std::string& table, const std::vector<ColumnSpec>& columns);

    // Drops TABLE: its row in the catalogue MSysObjects and its access-control entries in
    // MSysACEs go (their indexes kept exact), and its data pages and definition pages are
    // listed free in the global usage map, to be used again; the pages of its indexes and
    // long values are left unreferenced (a compaction takes them back), as no reader
    // reaches them without the definition. Throws kTableNotFound, kEngineRefused for a
    // system table or a table that takes part in a relationship (Jet's refusals).
    void dropTable(const std::string& table);

    // Drops the index INDEX of TABLE (a primary key too): its logical entry leaves the
    // definition and, when no other logical index shares it, its real index too, whose
    // index pages are listed free in the global usage map, to be used again (its usage-map
    // row is left empty, unreferenced). The indexes after it are renumbered, and the
    // foreign-key entries of related tables that name them follow. Throws kTableNotFound,
    // kEngineRefused for an unknown index and for one that takes part in a relationship
    // (Jet's refusals, its errors 3371 and 3303).
    void dropIndex(const std::string& table, const std::string& index);

    // Drops the column COLUMN of TABLE: it leaves the definition (the later columns laid
    // out as if it had never been there), every row is written anew without it, compactly,
    // over the table's own pages (its Memo or OLE data freed), its Required property leaves
    // the table's properties, and the indexes are built anew (their rows moved). The unit
    // of work commits through its working copy (Transaction::requireWorkingCopy), as the
    // rows and the definition change together. Throws kTableNotFound, kNoValueGiven for an
    // unknown column, kEngineRefused for a column that an index or a relationship uses
    // (Jet's error 3280) and for the table's last column.
    void dropColumn(const std::string& table, const std::string& column);

    // Every operation above is one statement: when it fails, the unit of work is as it
    // was before the call, and later statements may still run.

  private:
    struct TableState;
    class CompactRow;
    class IndexUpkeep;
    std::unique_ptr<IndexUpkeep> indexUpkeep(const Database& db,
                                             std::shared_ptr<const TableDef> def);

    std::shared_ptr<const TableDef> tableDef(const std::string& table);
    Bytes encode(TableState& state, std::vector<Value>& values,
                 const std::vector<Bytes>* rawOld = nullptr,
                 const std::vector<Value>* oldValues = nullptr);
    // Stores the Memo or OLE value V of column C; returns its field for the row.
    Bytes storeLongValue(TableState& state, const ColumnDef& c, const Value& v);
    uint32_t newDataPage(TableState& state);
    // New rows go to the table's last data page while it has room: it becomes the target.
    void targetLastPage(TableState& state);
    // Places ROW on the table's current fresh page (or a new one); returns its pointer.
    uint32_t place(TableState& state, const Bytes& row, uint16_t flags);
    void finishTable(TableState& state, int64_t rowDelta);
    struct PendingRow;
    // What a change did to the rows it saw, in scan order (values of the rows it took).
    struct Replay {
        std::vector<bool> taken;
        std::vector<std::vector<Value>> values;
    };
    // Rows a change of UpdateMode::Auto may take and still be made in place.
    static constexpr size_t kFewRows = 1024;
    bool collectChanges(TableState& state, const std::function<bool(std::vector<Value>&)>& change,
                        const ChangedColumns* only, size_t limit, std::vector<PendingRow>& pending,
                        Replay* replay);
    void collectAt(TableState& state, std::vector<RowPointer> rows,
                   const std::function<bool(std::vector<Value>&)>& change,
                   const ChangedColumns& columns, std::vector<PendingRow>& pending,
                   int32_t missing = err::kCorrupt);
    size_t applyInPlace(TableState& state, std::vector<PendingRow>& pending);
    size_t updateCompact(TableState& state, const std::function<bool(std::vector<Value>&)>& change,
                         const ChangedColumns* columns);
    // Writes every row of the table anew, compactly, over its own pages: MAKE turns the
    // row the reader stands on into the bytes to store and says whether it changed it.
    // Returns how many it changed.
    size_t rewriteRows(TableState& state,
                       const std::function<bool(const TableReader&, Bytes&)>& make);
    // Lists the pages of the B-tree of INDEX free (and no longer in its own usage map).
    void releaseIndexPages(const RealIndexDef& index);
    size_t update(const std::string& table, const std::function<bool(std::vector<Value>&)>& change,
                  UpdateMode mode, const ChangedColumns* columns,
                  const RowChoice* choice = nullptr);
    // The rows CHOICE finds in TABLE (READS: the columns its MAY_MATCH sees), in scan
    // order; nothing when it finds none by index and has no MAY_MATCH.
    // MAY_MATCH's pass gives up past LIMIT rows.
    std::optional<std::vector<RowPointer>> chosenRows(const std::shared_ptr<const TableDef>& table,
                                                      const RowChoice& choice,
                                                      const std::vector<size_t>& reads,
                                                      size_t limit = SIZE_MAX);
    // Builds every index of TABLE anew from its rows (after rows were added or changed).
    void rebuildIndexes(const std::string& table);
    template <class F>
    auto statement(F&& body);

    Transaction& txn_;
    PageAllocator alloc_;
    std::unique_ptr<LongValueStore> longValues_;
    int depth_ = 0;  // statements under way (a statement may run others)
};

}  // namespace jet
