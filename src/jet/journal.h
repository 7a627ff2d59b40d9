// jet/journal.h — the rollback journal of a small change, the read gate, and what every
// open of a database by our programs does first.
//
// A small change (Transaction, txn.h) writes the database's pages in place. Before it
// touches the file it writes the original of every page about to change into a journal
// beside the file, PATH + "-journal", and syncs it; the file's pages are then written and
// synced; removing the journal is the commit. A journal that is still there when the
// file's lock is free was left by a killed writer: whoever finds it first (a reader or a
// writer of ours) restores those pages under the file's lock before anything else, so
// that the file is exactly as it was before that change.
//
// Journal format (all numbers little-endian):
//   header, one 512-byte block:
//     0  8 bytes  "VDVJRNL1"
//     8  u32      page size (4096)
//     12 u32      the file's length in pages before the change
//     16 u32      number of page records
//     20 u32      salt: a random number of this journal, part of every record's checksum
//     24 u32      checksum of bytes 0..23
//     28..511     zero
//   then one record per page, 4104 bytes each:
//     0  u32      page number
//     4  u32      checksum of the salt, the page number and the page
//     8  4096     the page as it was before the change
// The header is written after every record, and the whole journal is synced before the
// file is touched: a journal whose header or any record does not check is one whose
// writer died before the file was changed, and is removed without restoring anything.
//
// The read gate keeps readers of ours from seeing a half change: every open of the file
// for reading holds a shared lock on it for as long as the Database lives, and a small
// change writes in place only while it holds the lock exclusively. A change that cannot
// have it (a reader has the file open) commits through its working copy instead, which
// open readers never see. The gate is an open-file-description lock (fcntl F_OFD_SETLK) on
// one byte far past the end of any Jet file; it is independent of the writers' flock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/value.h"

namespace jet {

// PATH + "-journal".
std::string journalPath(const std::string& path);

// An open file descriptor, closed with the object (which lets go of the locks on it).
class FileHold {
  public:
    FileHold() = default;
    explicit FileHold(int fd) : fd_(fd) {}
    ~FileHold() { reset(); }
    FileHold(FileHold&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileHold& operator=(FileHold&& other) noexcept;
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;
    int fd() const { return fd_; }
    void reset();

  private:
    int fd_ = -1;
};

// Takes the read gate of the file open on FD: shared or exclusive. WAIT_MS: how long to
// keep trying (0 = once). False when others hold it.
bool lockGate(int fd, bool exclusive, int waitMs);
void unlockGate(int fd);

// Opens PATH for reading: removes working copies and undoes a change that killed writers
// left, then returns the file open, its read gate held shared. Throws kIo when the file
// cannot be opened or stays busy, kReadOnly when a change left half done needs undoing
// and the file cannot be written.
FileHold openForReading(const std::string& path);

// With the file's writer lock held on FD (open for writing): when a journal lies beside
// PATH, restores the pages it holds (taking the read gate exclusively meanwhile), syncs
// and removes it. Throws kIo when that fails (the journal then stays for the next try).
void recoverJournal(int fd, const std::string& path);

// The journal's blocks (see the format above).
Bytes journalHeader(uint32_t originalPages, uint32_t records, uint32_t salt);
Bytes journalRecord(uint32_t page, const uint8_t* bytes, uint32_t salt);
inline constexpr size_t kJournalHeaderSize = 512;

}  // namespace jet
