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
//     0  8 bytes  "VDVJRNL2"
//     8  u32      page size (4096)
//     12 u32      the file's length in pages before the change
//     16 u32      number of page records
//     20 u32      salt: a random number of this journal, part of every record's checksum
//     24 u64      the file's device (st_dev) when the change began
//     32 u64      the file's inode (st_ino)
//     40 u32      the file's length in pages after the change
//     44 u32      checksum of the header page (page 0) before the change
//     48 u32      checksum of bytes 0..47
//     52..511     zero
//   then one record per page the change writes or cuts, in the order of the writes:
//     0  u32      page number
//     4  u32      kind: 1 = a page of the file before the change (its image follows),
//                 2 = a page the change adds (no image: there was none)
//     8  u32      checksum of the page as the change writes it (0 for a page it cuts)
//     12 u32      checksum of the salt, bytes 0..11 and the image
//     16 4096     (kind 1 only) the page as it was before the change
// The header is written after every record, and the whole journal is synced before the
// file is touched: a journal whose header or any record does not check is one whose
// writer died before the file was changed, and is removed without restoring anything.
//
// A journal belongs to one file in one state. It is applied only when the file open now is
// that file (same device and inode), its length is one the change can have left (before,
// after, or for a change that grows the file, in between), its header page is as the
// change left it or found it, and every page the journal names is either as it was before
// the change or as the change writes it. Anything else means the name now stands for
// another file (a database copied or moved over it) or that another program changed the
// file since: restoring the old pages would damage it. Such a journal is set aside (renamed
// beside the file, PATH-journal.set-aside-<UTC time>), the file is opened as it is, and the
// open reports it once (JournalRecovery::notice) for the program to tell the user.
//
// Journals of the earlier format ("VDVJRNL1", without the file's identity or the pages'
// new checksums) are applied only when what they can be checked against holds: the file
// has exactly the length the journal names, and every page it would restore is, in the
// file now, either its image or a page of the same kind and owner (type byte and the
// owning definition's page, bytes 4..7), which is what a change of ours leaves there.
// Otherwise they are set aside as above.
//
// Every name of one file finds the same journal: it is named after the file's real path
// (symbolic links resolved), and a file with several hard links is never written in place
// (Transaction::commit), since a journal beside one of its names is not found through the
// others.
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

// PATH with its symbolic links resolved (PATH itself when it cannot be resolved).
std::string realPathOf(const std::string& path);
// The journal of the file PATH names: its real path + "-journal".
std::string journalPath(const std::string& path);

// What an open found beside the file, and what it did about it.
struct JournalRecovery {
    enum class Outcome {
        None,      // no journal
        Restored,  // a killed change was undone
        Dropped,   // a journal whose writer died before it touched the file was removed
        SetAside,  // a journal not made for the file as it is now was renamed aside
    };
    Outcome outcome = Outcome::None;
    std::string setAsideAs;  // the journal's new path
    std::string why;         // why it does not belong to the file, in plain words
    // For a journal set aside: the sentence that tells the user (the one wording of it
    // every program shows); empty otherwise.
    std::string notice(const std::string& path) const;
};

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
// FOUND, when given, receives what was done about a journal.
FileHold openForReading(const std::string& path, JournalRecovery* found = nullptr);

// With the file's writer lock held on FD (open for writing): when a journal lies beside
// PATH and was made for this file as it is (see above), restores the pages it holds
// (taking the read gate exclusively meanwhile), syncs and removes it; when it was not,
// sets it aside. Throws kIo when that fails (the journal then stays for the next try).
// OWN_CHANGE: the caller is the change that wrote the journal and failed midway: its pages
// come back without the checks (a failed write may have left a page that is neither).
JournalRecovery recoverJournal(int fd, const std::string& path, bool ownChange = false);

// The journal's blocks (see the format above).
struct JournalHeader {
    uint32_t originalPages = 0;
    uint32_t pagesAfter = 0;
    uint32_t records = 0;
    uint32_t salt = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint32_t headerPageSum = 0;  // page 0 before the change
};
Bytes journalHeader(const JournalHeader& header);
// A record of a page of the file before the change (BEFORE: its bytes), or with BEFORE
// null, of a page the change adds. AFTER: the page as the change writes it (null for a page
// it cuts).
Bytes journalRecord(uint32_t page, const uint8_t* before, const uint8_t* after, uint32_t salt);
// The journal's checksum: CRC-32 (the polynomial of zlib and PNG) of SIZE bytes, continuing
// from CRC (0 to begin).
uint32_t journalChecksum(uint32_t crc, const uint8_t* data, size_t size);
// The checksum the journal keeps of a page.
uint32_t pageSum(const uint8_t* page);
inline constexpr size_t kJournalHeaderSize = 512;

}  // namespace jet
