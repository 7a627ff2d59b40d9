// viewer/bookmarks.h — the user's marks on trace rows: bookmarks (Highlight) and notes
// (NotePresent, Notes), kept in the trace file's own columns so that they travel with it.
//
// Identity. A row is named by its slot in tblTraces (ado/rowmarks.h), which an update of
// its marks never moves. When the grid is bound to a new load, the slots and marks of the
// same query are read on a worker thread (the load and that read see the same view, so
// row N of the recordset's arrival order is slot N); until they are in, the rows show no
// marks and the commands say so. Marks are held by slot for the open file, so that they
// survive a new load of the same file (Apply Filter) and, for a file that cannot be
// written, stay for the run.
//
// Writing. Each change (a toggle of one or several rows, a note) shows at once and is
// written as one all-or-nothing change on a worker thread, one change at a time, in the
// order made. A write waits while the trace rows or their slots are still being read (both
// read the file through the connection's view, whose read gate keeps changes from being
// written in place under it); then the connection yields its gate and reads the file anew
// once the write is done. Between loads the connection holds no read gate at all (the rows are in
// memory), so that another viewer's marks are written in place too; each sees the other's
// at its next load. A write that fails takes its marks back and says why. A file opened for
// viewing only is never written: the marks stay in memory and the window says so once; so
// it is with a file a write finds read-only (its mode or medium changed since the opening).
// A file whose tblTraces lacks the mark columns gets them, by the upgrade's statements, in
// the same change as its first mark.
//
// Several databases in one view. The merged view's rows are each file's own rows
// (tracedb/tracefiles.h): each file has its marks, slots, writes and read-only notice of
// its own, read and written through that file's own connection; a merged row is named by
// its file and its row in that file's load. A change of rows of several files is one
// all-or-nothing change per file; a file whose write fails takes back only its own marks.
//
// Everything here runs on the user-interface thread except the slot read and the writes,
// which touch nothing but the file and what they were given.
#pragma once

#include "ado/rowmarks.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ado {
class Recordset;
}

namespace viewer {

// "Note: ", before a row's note in the detail box and the cell tip.
QString noteCaption();

class Bookmarks : public QObject {
    Q_DECLARE_TR_FUNCTIONS(Bookmarks)

  public:
    explicit Bookmarks(QObject* parent = nullptr);
    ~Bookmarks() override;  // waits for the read or write under way

    // The grid shows a new load RS (null: none) of the open file, made with CONDITION.
    void attach(const ado::Recordset* rs, const QString& condition);
    // RS (the attached load) made rows visible; once its fetch is over, waiting writes go.
    void rowsArrived(const ado::Recordset& rs);
    void releasing(const ado::Recordset& rs);

    // Whether the rows' slots are known (the commands work only then).
    bool ready() const;
    // The mark of store row ROW of the attached recordset (empty when not known).
    ado::RowMark markOf(size_t storeRow) const;
    bool bookmarked(size_t storeRow) const { return markOf(storeRow).bookmarked; }
    // Every store row of the attached recordset that has a mark, increasing, with its mark
    // (the marks panel's list). One pass over the rows of each file whose marks are known.
    struct MarkedRow {
        size_t storeRow;
        ado::RowMark mark;
    };
    std::vector<MarkedRow> markedRows() const;
    // The same rows without their marks: a million bookmarked rows cost a word each.
    std::vector<size_t> markedStoreRows() const;
    // Whether a change of many rows is still being shown, slice by slice: it tells once
    // more at its end (a list of every mark waits for that).
    bool changing() const { return !pending_.empty(); }
    // At most ROWS rows of a change shown in a turn (a test shows slices of a few rows).
    void setRowsPerSlice(size_t rows) { rowsPerSlice_ = std::max<size_t>(1, rows); }

    // Sets the bookmark of every row of STORE_ROWS when one of them has none, else clears
    // them all. False when the slots are not known yet.
    bool toggle(const std::vector<size_t>& storeRows);
    // The note of STORE_ROW: NOTE (at most kMaxNoteChars UTF-16 units, as Jet counts), or
    // none when empty. False when the slots are not known yet or the note is too long.
    bool setNote(size_t storeRow, const QString& note);

    // Called when marks shown may have changed: READ_IN when the rows' marks were read in
    // (a new load's), else a change made or taken back.
    void setChangedHandler(std::function<void(bool readIn)> handler) {
        changed_ = std::move(handler);
    }
    // Whether marks changed this run are held in memory only (their file cannot be
    // written): the status bar keeps saying so.
    bool unsavedInMemory() const;
    // Whether a read or a write is under way or waiting (tests wait for it to end).
    bool busy() const;

  private:
    struct File;
    struct Job {
        std::string path;
        std::vector<uint32_t> rowSlots;
        // A toggle writes the bookmarks only, a bit per row (a million rows: a toggle of
        // them all): what is written and what is shown again if it fails.
        bool bookmarksOnly = false;
        std::vector<bool> on, wasOn;
        // Any other change, whole marks.
        std::vector<ado::RowMark> marks, before;
        // Shows again what the rows had before this change.
        void takeBack(File& file) const;
    };
    void locate(File& file, const ado::Recordset& rows, const QString& condition);
    File* fileNamed(const std::string& path) const;
    // The file of store row STORE_ROW of the attached recordset, with in ROW its row there.
    File* fileOf(size_t storeRow, size_t* row) const;
    // A change of ROWS (of FILE's load) by EDIT (which changes their bookmarks only when
    // BOOKMARKS_ONLY): shown, then written as one job.
    void change(File& file, const std::vector<size_t>& rows,
                std::function<void(ado::RowMark&)> edit, bool bookmarksOnly);
    // Applies the changes made and not yet shown: in slices with the window's events
    // between them (SLICES), else all of them now.
    void applyPending(bool slices);
    struct Pending {
        std::string path;
        std::vector<size_t> rows;
        std::function<void(ado::RowMark&)> edit;
        size_t next = 0;         // rows[next] is the next to change
        std::vector<bool> seen;  // by row of the file's load
        Job job;
    };
    static constexpr size_t kRowsPerSlice = 65536;
    size_t rowsPerSlice_ = kRowsPerSlice;
    std::vector<std::unique_ptr<Pending>> pending_;
    void located(const std::string& path, unsigned generation,
                 std::shared_ptr<ado::LocatedRows> rows, QString failure);
    void fileRowsArrived(File& file);
    void startNextWrite(File& file);
    void written(const Job& job, int32_t number, QString failure);
    void notifyChanged(bool readIn = false);
    void tellReadOnlyOnce(File& file);
    void letGoWhileIdle(File& file);

    const ado::Recordset* rs_ = nullptr;
    unsigned generation_ = 0;
    // The files the marks belong to: the open one, or every one of a view of several (each
    // kept while its marks may be needed again: a new load of it, a write under way).
    std::vector<std::unique_ptr<File>> files_;
    // The files of the attached recordset: its parts' in a merged view, else the one.
    std::vector<File*> shown_;
    bool merged_ = false;
    std::function<void(bool)> changed_;
};

}  // namespace viewer
