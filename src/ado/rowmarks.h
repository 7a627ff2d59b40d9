// ado/rowmarks.h — the marks a user puts on the rows of a table, kept in the table's own
// columns: a bookmark (Highlight, Yes/No) and a note (NotePresent, Yes/No, and Notes,
// Text(255)). Rows are named by their slots (RowPointer's form, page << 8 | row), which
// an update made where the rows are never changes, so that marks read with one load of
// the rows can be written back to exactly those rows later.
//
// locateRows reads, for the rows a query of the table gives, their slots and marks in the
// query's order (the table's storage order, as a query without ORDER BY has it), so that
// row N of a recordset opened with the same condition on the same view is slot N.
// writeMarks writes marks to slots as one all-or-nothing change of the file: a small
// change, written in place under the rollback journal when no other reader holds the file.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jet {
class Database;
}

namespace ado {

// The mark columns, as the upgrade adds them.
inline constexpr const char* kBookmarkColumn = "Highlight";
inline constexpr const char* kNotePresentColumn = "NotePresent";
inline constexpr const char* kNotesColumn = "Notes";
// Notes holds at most this many characters (Jet counts UTF-16 code units).
inline constexpr size_t kMaxNoteChars = 255;

struct RowMark {
    bool bookmarked = false;
    std::string note;  // UTF-8; a row has a note (NotePresent) when it is not empty
    bool empty() const { return !bookmarked && note.empty(); }
    bool operator==(const RowMark&) const = default;
};

struct LocatedRows {
    std::vector<uint32_t> rowSlots;  // one per row, in the query's order
    // The rows that have a mark (few of a million), by their index in rowSlots, increasing.
    std::vector<std::pair<size_t, RowMark>> marked;
    bool hasMarkColumns = false;  // the table has all three mark columns
    bool cancelled = false;       // stopped early: the lists are incomplete
    // The mark of row ROW (empty when it has none).
    RowMark markOf(size_t row) const;
};

// The rows of "SELECT ... FROM TABLE " + CONDITION over VIEW, with slots and marks. A table
// without the mark columns gives every row an empty mark. Throws base::Error: the SQL
// layer's failures for the condition, the engine's for the file. Stops early when CANCEL
// is set.
LocatedRows locateRows(std::shared_ptr<const jet::Database> view, std::string_view table,
                       std::string_view condition, const std::atomic<bool>* cancel = nullptr);

// Statements that add a missing mark column, by column name (the upgrade's ALTER TABLE).
using AddColumnStatements = std::vector<std::pair<std::string, std::string>>;

struct MarksWritten {
    bool inPlace = false;       // committed through the rollback journal
    bool addedColumns = false;  // the mark columns were added first
};

// Writes MARKS[i] to the row at ROW_SLOTS[i] of TABLE in the file PATH as one change; when the
// table lacks a mark column, the change first runs its statement of ADD_COLUMNS. READER,
// when given, is the caller's own view of the file: its read gate is let go of just before
// the change commits, so that the change can be made in place (the caller must not read
// through it afterwards). Throws base::Error: kReadOnly (file or folder cannot be written),
// kIo (locked by another change, disk full), kInvalidArgument (a slot holds no row, a note
// too long), kNoValueGiven (a column missing without a statement); the file is then as it
// was.
MarksWritten writeMarks(const std::string& path, std::string_view table,
                        const std::vector<uint32_t>& rowSlots, const std::vector<RowMark>& marks,
                        const AddColumnStatements& addColumns,
                        std::shared_ptr<const jet::Database> reader = nullptr);

// writeMarks for the bookmarks only: the row at ROW_SLOTS[i] is bookmarked when ON[i], its
// note stays as stored. A bookmark is a Yes/No column, set by flipping its bit where the row
// lies, page by page, so that a change of every row of a million costs what the pages do.
MarksWritten writeBookmarks(const std::string& path, std::string_view table,
                            const std::vector<uint32_t>& rowSlots, const std::vector<bool>& on,
                            const AddColumnStatements& addColumns,
                            std::shared_ptr<const jet::Database> reader = nullptr);

}  // namespace ado
