// jet/txn.h — the all-or-nothing unit of work over a database file.
//
// A unit of work commits by one of two paths, chosen by the pages it touches:
//
// - Small changes (the pages touched are few beside the file's) are written in place,
//   protected by a rollback journal beside the file (format, order of writes and syncs,
//   and recovery in journal.h and Transaction::commitInPlace): the original of every page
//   about to change is written and synced to the journal, then the pages are written in
//   place and synced, then the journal is removed. The file stays the same file (its
//   identity, owner and mode are kept), and the commit costs what it changes. Readers of
//   ours hold the file's read gate while they have it open; the in-place writes wait for
//   the gate, and a change that cannot have it soon commits through the working copy
//   instead, so that no reader of ours sees a half change. A file with several hard links
//   always takes the working copy (see commit()). The journal is named after the file's
//   real path and records the file it was made for (journal.h).
// - Big changes (the upgrade; a rewrite of most of a table's pages) work on a working
//   copy beside the file (same folder, so that the final rename is atomic), made as soon
//   as the changed pages pass the small-change bound: every page change goes to that
//   copy, and commit() flushes it (fsync of the file, then of the folder) and renames it
//   over the original, keeping the original's owner and permissions. Every reader (ours,
//   mdbtools, Access) sees the original or the whole result without running any recovery.
//
// Until the commit the original is untouched byte for byte: a failure, a full disk or a
// killed process midway leaves it as it was (a journal left by a killed commit is undone
// by the next open, for reading or for a change), and the destructor of an uncommitted
// transaction removes the copy. One transaction at a time may work on a file (a lock on
// the original), and a change that finds it taken waits up to TransactionOptions::lockWaitMs
// for it; a copy left by a killed process is removed by the next open of the file.
//
// Invariants:
//   - read(n) always returns the page as the unit of work has it now (changed pages
//     first, then the copy on disk, or the original while there is no copy);
//   - pages are changed only through modify()/append()/truncate(), so that every change is counted
//     (the test hook below) and checked against the Jet 4 size limit of 2 GB;
//   - database() hands out a reader's view of the current state; it is valid until the
//     next call of database() or commit().
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "jet/journal.h"
#include "jet/pagefile.h"

struct stat;

namespace jet {

class Database;

// A Jet 4 file may not pass 2 GB.
inline constexpr uint32_t kMaxJetPages = 0x80000000u / kPageSize;

// How long a change waits, by default, for another change of the file to end: as long as
// Jet's own lock retries or SQLite's busy timeout would let a user wait for a small change.
inline constexpr int kDefaultLockWaitMs = 10000;

// One write or sync of a change, as the fault-injection seam (TransactionOptions::atWrite)
// sees it before it is made.
struct WriteStep {
    enum class Kind {
        CopyPage,       // a page into the working copy
        CopySync,       // fsync of the working copy
        Rename,         // the working copy put in place of the file
        JournalRecord,  // one page's record into the journal
        JournalHeader,  // the journal's header
        JournalSync,    // fsync of the journal
        FolderSync,     // fsync of the folder (the journal's name, or its removal, or a rename)
        PageInPlace,    // one page written in place
        Cut,            // the file cut to its new length
        FileSync,       // fdatasync of the file
        JournalRemove,  // the journal removed: the commit
    };
    uint64_t number = 0;  // 1-based, over the whole unit of work (what killAtWrite counts)
    Kind kind = Kind::CopyPage;
    uint32_t page = 0;  // for CopyPage, JournalRecord, PageInPlace
};

struct TransactionOptions {
    // Pages the result may have at most (tests lower it to reach the limit cheaply).
    uint32_t maxPages = kMaxJetPages;
    // Test hook for crash safety: the process raises SIGKILL on the page write with this
    // 1-based number (writes of pages into the working copy, then the commit's steps).
    // 0 = never.
    uint64_t killAtWrite = 0;
    // Fault-injection seam under the journal and the commit: called before every write and
    // sync the unit makes (WriteStep). It may raise a signal (a kill at that point) or throw
    // jet::Error (the write failing, as a full disk or an I/O error would).
    std::function<void(const WriteStep&)> atWrite = nullptr;
    // How long to wait for another change of the file to end (0: fail at once). Past it,
    // kIo "another change of the database is under way ...".
    int lockWaitMs = kDefaultLockWaitMs;
    // Called once, on the waiting thread, when the change has to wait for another one
    // (before the wait): the caller lets go of what would hold that other change up.
    std::function<void()> beforeWait = nullptr;
    // Changed pages kept in memory before they go to the working copy.
    size_t maxDirtyPages = 16384;
    // Always the working-copy path (benchmarks compare the two paths on one change).
    bool workingCopy = false;
    // How long a small change waits for readers of ours to close the file before it
    // commits through the working copy instead.
    int readerWaitMs = 500;
};

// How long work inside a unit reports how far it has come, and how it is asked to stop
// (from another thread). Statements that pass over every row of a table report the rows
// done out of the table's rows, and look at STOP between batches of rows: once it is set,
// the statement ends with kCancelled and is undone like any failed statement; the caller
// then rolls the unit back, which leaves the file as it was.
struct WorkProgress {
    std::function<void(uint64_t done, uint64_t total)> rows;  // called on the working thread
    const std::atomic<bool>* stop = nullptr;
};

// Removes the working copies beside PATH that a killed change left (those no live change
// holds). Every open of the file, for reading or for a change, runs it first.
void removeStaleWorkingCopies(const std::string& path);

class Transaction {
  public:
    // Opens PATH for a change; first undoes a change a killed writer left half done (or sets
    // its journal aside, journalRecovery()). Throws kReadOnly (before anything is written)
    // when the file or its folder cannot be written, kIo when another change holds the file
    // past options.lockWaitMs or the file cannot be read, kCorrupt for a file
    // that is not whole pages. (Later, kIo when a working copy is needed and cannot be
    // made, e.g. the disk is full; the partial copy is removed.)
    explicit Transaction(std::string path, TransactionOptions options = {});
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    const std::string& path() const { return path_; }
    uint32_t pageCount() const { return pageCount_; }

    // The page as it is now. The span stays valid until the next checkpoint(),
    // database() or commit().
    std::span<const uint8_t> read(uint32_t page);
    // The page, to change in place; it will be written.
    std::span<uint8_t> modify(uint32_t page);
    // The page, to be written anew in full by the caller: like modify(), but its current
    // bytes are not read when nothing needs them (the span's contents are unspecified).
    std::span<uint8_t> overwrite(uint32_t page);
    // A new zeroed page at the end of the file; throws kTooLarge past maxPages.
    uint32_t append();
    // Cuts the file to its first PAGES pages (the writer gives free pages at the end
    // back). Inside a savepoint the pages cut are kept for undo like any page changed.
    void truncate(uint32_t pages);

    // Writes the changed pages to the working copy and drops the page cache (spans from
    // read() and modify() become invalid). Writers call it between rows to bound memory.
    void checkpoint();
    // Pages held in memory now.
    size_t cachedPages() const { return dirty_.size() + clean_.size(); }
    // Changed pages not yet in a working copy: while there is none (the small-change
    // path), every page the commit will write in place.
    size_t pendingPages() const { return dirty_.size(); }

    // For a change that no order of in-place writes shows whole to the programs that read
    // the file knowing nothing of the journal (a table's rows written anew in another
    // layout, with the definition that describes it): the unit takes its working copy now,
    // however few pages it changes, so that every reader sees the old file or the whole
    // result.
    void requireWorkingCopy();

    // The reader's view of the database as the unit of work has it now.
    const Database& database();

    // Writes everything: in place under the journal, or by putting the working copy in
    // place of the original. Throws kIo (the original then stays as it was, or comes back
    // at the next open) or kTooLarge.
    void commit();
    // Drops every change (also done by the destructor when commit() did not run).
    void rollback();
    bool committed() const { return committed_; }
    // Whether the commit wrote the file in place (the small-change path).
    bool committedInPlace() const { return committedInPlace_; }

    // Statement-level undo inside the unit of work: after savepoint(), a failed
    // statement is undone by rollbackToSavepoint() (pages as they were, pages appended
    // since dropped); releaseSavepoint() keeps its changes. One savepoint at a time.
    void savepoint();
    void rollbackToSavepoint();
    void releaseSavepoint();

    // The progress hook and stop flag of the work done in this unit.
    void setProgress(WorkProgress progress) { progress_ = std::move(progress); }
    // Between batches of rows: reports DONE of TOTAL rows, then throws kCancelled when
    // the stop has been asked for.
    void rowsDone(uint64_t done, uint64_t total);
    // Throws kCancelled when the stop has been asked for.
    void checkStop() const;

    // Number of page writes so far (what killAtWrite counts).
    uint64_t writeCount() const { return writes_; }
    // What opening the file did about a journal a stopped change left beside it.
    const JournalRecovery& journalRecovery() const { return recovery_; }
    // Whether the unit had to wait for another change before it could begin.
    bool waited() const { return waited_; }

  private:
    using PageBuf = std::array<uint8_t, kPageSize>;

    void flush();
    void makeRoom();
    void makeWorkingCopy();
    void commitInPlace();
    void commitWorkingCopy();
    void countWrite(WriteStep::Kind kind, uint32_t page = 0);
    void keepForUndo(uint32_t page, const PageBuf& before);
    void dropUndo();
    int lockCurrentFile(struct stat& st);
    void checkOpen() const;
    PageBuf& load(uint32_t page);

    std::string path_;
    std::string workPath_;
    TransactionOptions options_;
    WorkProgress progress_;
    int fd_ = -1;        // the working copy, once there is one
    int lockFd_ = -1;    // the original, open for writing, locked for the duration
    uint32_t mode_ = 0;  // its permissions and owner, for what replaces it
    uint32_t uid_ = 0;
    uint32_t gid_ = 0;
    size_t smallPages_ = 0;  // changed pages up to which no copy is made
    uint32_t pageCount_ = 0;
    uint32_t originalPages_ = 0;
    uint64_t writes_ = 0;
    bool committed_ = false;
    bool committedInPlace_ = false;
    bool failed_ = false;
    bool waited_ = false;
    JournalRecovery recovery_;
    std::unordered_map<uint32_t, std::unique_ptr<PageBuf>> dirty_;
    std::unordered_map<uint32_t, std::unique_ptr<PageBuf>> clean_;
    bool inSavepoint_ = false;
    uint32_t savepointPages_ = 0;
    // page -> offset in the undo file, or kUndoFromOriginal: a page this unit of work had
    // not changed before the savepoint is as the original file has it, so its
    // before-image is read from there instead of being copied.
    std::unordered_map<uint32_t, uint64_t> undo_;
    static constexpr uint64_t kUndoFromOriginal = ~uint64_t{0};
    std::vector<bool> touched_;  // pages of the original changed by this unit of work
    void touch(uint32_t page);
    bool untouched(uint32_t page) const {
        return page < originalPages_ && (page >= touched_.size() || !touched_[page]);
    }
    int undoFd_ = -1;
    uint64_t undoSize_ = 0;
    std::unique_ptr<Database> view_;
    bool viewStale_ = true;
    // Pages changed since view_ was made, while it can take them laid over its mapping
    // (see patchView); past kPatchAtMost changes a new view costs less.
    std::vector<uint32_t> changedSince_;
    bool viewPatchable_ = false;
    static constexpr size_t kPatchAtMost = 4096;
    void changedSinceView(uint32_t page);
    bool patchView();
};

}  // namespace jet
