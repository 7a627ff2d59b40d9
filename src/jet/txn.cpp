// jet/txn.cpp — the working copy, its page cache, and the flush-and-rename commit.
#include "jet/txn.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/journal.h"

namespace jet {

namespace {

[[noreturn]] void throwErrno(int32_t number, const std::string& path, const std::string& what,
                             int code) {
    throwFileError(number, path, what + ": " + std::strerror(code));
}

// Whether the file open on FD has more than one name (hard link): a journal lies beside the
// name it was made through, and is not found through the others.
bool severalNames(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_nlink > 1;
}

// "10 s", "1.5 s", "30 ms": a wait as the user set it.
std::string waitText(int ms) {
    char text[32];
    if (ms < 1000) {
        std::snprintf(text, sizeof text, "%d ms", ms);
    } else if (ms % 1000 == 0) {
        std::snprintf(text, sizeof text, "%d s", ms / 1000);
    } else {
        std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    }
    return text;
}

std::string folderOf(const std::string& path) {
    std::filesystem::path p(path);
    auto parent = p.parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// Whether a write to the file or the folder would be refused. Root passes every
// permission check, so the mode bits are looked at as well: a file marked read-only
// for everybody is read-only for us too, as it is for the program on Windows.
bool writable(const std::string& path, const struct stat& st) {
    if (::access(path.c_str(), W_OK) != 0) {
        return false;
    }
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

void writeAll(int fd, const uint8_t* data, size_t length, off_t offset, const std::string& path) {
    while (length > 0) {
        ssize_t n = ::pwrite(fd, data, length, offset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno(err::kIo, path, "cannot write the working copy", errno);
        }
        data += n;
        length -= static_cast<size_t>(n);
        offset += n;
    }
}

void readAll(int fd, uint8_t* data, size_t length, off_t offset, const std::string& path) {
    while (length > 0) {
        ssize_t n = ::pread(fd, data, length, offset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno(err::kIo, path, "cannot read the working copy", errno);
        }
        if (n == 0) {
            throwFileError(err::kIo, path, "the working copy ended early");
        }
        data += n;
        length -= static_cast<size_t>(n);
        offset += n;
    }
}

}  // namespace

Transaction::Transaction(std::string path, TransactionOptions options)
    : path_(std::move(path)), options_(options) {
    // Through a symbolic link the file itself is changed (and the link kept): the copy goes
    // beside the file the link names. (The journal is always named after the real path,
    // journalPath, where every other name of the file looks for it.) Other paths stay as
    // given, for the messages.
    std::error_code linkError;
    if (std::filesystem::is_symlink(path_, linkError)) {
        path_ = realPathOf(path_);
    }
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        throwErrno(err::kIo, path_, "cannot open", errno);
    }
    if (!S_ISREG(st.st_mode)) {
        throwFileError(err::kIo, path_, "not a regular file");
    }
    std::string folder = folderOf(path_);
    struct stat dst {};
    if (::stat(folder.c_str(), &dst) != 0) {
        throwErrno(err::kIo, folder, "cannot read the folder", errno);
    }
    struct statvfs vfs {};
    bool readOnlyMount = ::statvfs(folder.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
    if (readOnlyMount || !writable(path_, st)) {
        throwFileError(err::kReadOnly, path_, "the database is read-only; it was not changed");
    }
    if (!writable(folder, dst)) {
        throwFileError(err::kReadOnly, path_,
                       "the folder " + folder + " is read-only; the database was not changed");
    }
    lockFd_ = lockCurrentFile(st);
    try {
        // A change a killed writer left half done is undone before anything else reads the
        // file, which may then have another length.
        recovery_ = recoverJournal(lockFd_, path_);
        if (::fstat(lockFd_, &st) != 0) {
            throwErrno(err::kIo, path_, "cannot read file status", errno);
        }
    } catch (...) {
        ::close(lockFd_);
        lockFd_ = -1;
        throw;
    }
    if (st.st_size % kPageSize != 0 || st.st_size < 3 * static_cast<off_t>(kPageSize)) {
        ::close(lockFd_);
        lockFd_ = -1;
        throwFileError(err::kCorrupt, path_, "not a whole number of 4096-byte pages");
    }
    mode_ = st.st_mode & 07777;
    uid_ = st.st_uid;
    gid_ = st.st_gid;
    originalPages_ = static_cast<uint32_t>(st.st_size / kPageSize);
    pageCount_ = originalPages_;
    // A change of up to a quarter of the file's pages goes in place under the journal
    // (which costs two writes of each page and four syncs); more, and a copy of the file
    // costs less than the journal, and readers see the whole result at once.
    smallPages_ = options_.workingCopy ? 0
                                       : std::min<size_t>(options_.maxDirtyPages,
                                                          std::max<size_t>(16, originalPages_ / 4));
    removeStaleWorkingCopies(path_);
    if (smallPages_ == 0) {
        try {
            makeWorkingCopy();
        } catch (...) {
            rollback();
            throw;
        }
    }
}

// The working copy beside the original, with the original's contents; the pages the unit
// changed so far go to it with the next flush. On failure the partial copy is removed and
// the unit stays as it was (its changes in memory).
void Transaction::makeWorkingCopy() {
    std::string folder = folderOf(path_);
    std::string name = std::filesystem::path(path_).filename().string();
    std::string tmpl = folder + "/." + name + ".write-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) {
        int code = errno;
        if (code == EACCES || code == EROFS || code == EPERM) {
            throwFileError(err::kReadOnly, path_,
                           "the folder " + folder + " is read-only; the database was not changed");
        }
        throwErrno(err::kIo, path_, "cannot create the working copy", code);
    }
    std::string work = buf.data();
    // Held while the copy is in use, so that a later open can tell a copy left by a killed
    // process (no lock) from one still being written.
    ::flock(fd, LOCK_EX);
    const off_t size = static_cast<off_t>(originalPages_) * kPageSize;
    int in = lockFd_;
    try {
        // The copy carries the original's permissions and owner from the start, so that
        // the renamed result is the same file to everyone who could use it before.
        if (::fchmod(fd, mode_) != 0) {
            throwErrno(err::kIo, work, "cannot set permissions", errno);
        }
        if (::fchown(fd, uid_, gid_) != 0 && geteuid() == 0) {
            throwErrno(err::kIo, work, "cannot set the owner", errno);
        }
        // The kernel copies without the bytes passing through us (a clone on file systems
        // that share extents); where it cannot, the copy goes through a buffer.
        off_t offset = 0;
        if (::ioctl(fd, FICLONE, in) == 0) {
            offset = size;
        }
        while (offset < size) {
            loff_t from = offset;
            loff_t to = offset;
            ssize_t n =
                ::copy_file_range(in, &from, fd, &to, static_cast<size_t>(size - offset), 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                break;
            }
            if (n < 0) {
                throwErrno(err::kIo, work, "cannot write the working copy", errno);
            }
            if (n == 0) {
                throwFileError(err::kIo, path_, "the database ended early");
            }
            offset += n;
        }
        std::vector<uint8_t> chunk(offset < size ? 1 << 20 : 0);
        while (offset < size) {
            size_t n = static_cast<size_t>(
                std::min<off_t>(static_cast<off_t>(chunk.size()), size - offset));
            readAll(in, chunk.data(), n, offset, path_);
            writeAll(fd, chunk.data(), n, offset, work);
            offset += static_cast<off_t>(n);
        }
        // Pages the unit cut already are cut from the copy too.
        if (pageCount_ < originalPages_ &&
            ::ftruncate(fd, static_cast<off_t>(pageCount_) * kPageSize) != 0) {
            throwErrno(err::kIo, work, "cannot shorten the working copy", errno);
        }
    } catch (...) {
        ::close(fd);
        ::unlink(work.c_str());
        throw;
    }
    fd_ = fd;
    workPath_ = work;
    // A view handed out stays valid (it maps the original, which nothing changes before
    // the commit); the next one maps the copy.
    viewStale_ = true;
    viewPatchable_ = false;
}

// One change at a time: a second one would work from the same original and its rename
// would undo the first. The lock is taken on an open file, but the path may name another
// file by the time it is granted: a change that committed meanwhile renamed its result
// over the one we opened. Working from the replaced file would lose that change, so the
// lock counts only once the path still names the locked file (same device and inode);
// otherwise the new file is opened and locked in its turn. ST is refreshed to the file
// locked.
int Transaction::lockCurrentFile(struct stat& st) {
    // A change that finds the lock taken waits for it, as Jet's lock retries and SQLite's busy
    // timeout do, so that concurrent writers take turns instead of failing. flock has no
    // timed wait: the lock is tried again after short pauses that grow to a few milliseconds
    // (a small change holds it for about that long), on the calling thread, which is never a
    // window's (the viewer writes on a worker thread). The pauses are drawn at random, so
    // that waiters that began together do not keep meeting.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.lockWaitMs);
    std::minstd_rand pauses(static_cast<uint32_t>(std::random_device{}()));
    int longest = 1;
    for (int attempt = 0;; ++attempt) {
        int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            throwErrno(err::kIo, path_, "cannot open", errno);
        }
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int code = errno;
            if (code == EINTR) {
                continue;
            }
            if (code != EWOULDBLOCK) {
                ::close(fd);
                throwErrno(err::kIo, path_, "cannot lock", code);
            }
            if (std::chrono::steady_clock::now() >= until) {
                ::close(fd);
                throwFileError(err::kIo, path_,
                               options_.lockWaitMs <= 0
                                   ? std::string("another change of the database is under way; "
                                                 "the database was not changed")
                                   : "another change of the database is under way and did not "
                                     "end within " +
                                         waitText(options_.lockWaitMs) +
                                         "; the database was not changed");
            }
            if (!waited_) {
                waited_ = true;
                if (options_.beforeWait) {
                    options_.beforeWait();
                }
            }
            std::uniform_int_distribution<int> pick(1, longest);
            std::this_thread::sleep_for(std::chrono::milliseconds(pick(pauses)));
            longest = std::min(longest * 2, 8);
        }
        struct stat locked {};
        struct stat named {};
        if (::fstat(fd, &locked) != 0) {
            int code = errno;
            ::close(fd);
            throwErrno(err::kIo, path_, "cannot read file status", code);
        }
        if (::stat(path_.c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
            named.st_ino == locked.st_ino) {
            st = locked;
            return fd;
        }
        ::close(fd);
        if (attempt >= 100) {
            throwFileError(err::kIo, path_,
                           "the database keeps being replaced; it was not changed");
        }
    }
}

void removeStaleWorkingCopies(const std::string& path) {
    std::string folder = folderOf(path);
    std::string prefix = "." + std::filesystem::path(path).filename().string() + ".write-";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string file = entry.path().filename().string();
        if (file.rfind(prefix, 0) != 0) {
            continue;
        }
        // The writer holds a lock on its copy for as long as it lives: a copy that can be
        // locked has no owner left. Read access suffices for the lock, so that a reader
        // tidies too (where the folder lets it remove files).
        int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(entry.path().c_str());
        }
        ::close(fd);
    }
}

Transaction::~Transaction() {
    if (!committed_) {
        rollback();
    }
}

void Transaction::rollback() {
    view_.reset();
    dirty_.clear();
    clean_.clear();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!workPath_.empty()) {
        ::unlink(workPath_.c_str());
        workPath_.clear();
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    if (undoFd_ >= 0) {
        ::close(undoFd_);
        undoFd_ = -1;
    }
    undo_.clear();
    failed_ = true;
}

void Transaction::checkOpen() const {
    if (lockFd_ < 0 || committed_) {
        throw Error(err::kObjectClosed, path_ + ": the change is already finished");
    }
}

void Transaction::countWrite(WriteStep::Kind kind, uint32_t page) {
    ++writes_;
    if (options_.atWrite) {
        options_.atWrite(WriteStep{writes_, kind, page});
    }
    if (options_.killAtWrite != 0 && writes_ == options_.killAtWrite) {
        ::raise(SIGKILL);
    }
}

Transaction::PageBuf& Transaction::load(uint32_t page) {
    checkOpen();
    if (page >= pageCount_) {
        throwCorrupt(Where{&path_, page}, "page past the end of the file (which has " +
                                              std::to_string(pageCount_) + " pages)");
    }
    if (auto it = dirty_.find(page); it != dirty_.end()) {
        return *it->second;
    }
    if (auto it = clean_.find(page); it != clean_.end()) {
        return *it->second;
    }
    auto buf = std::make_unique<PageBuf>();
    if (fd_ >= 0) {
        readAll(fd_, buf->data(), kPageSize, static_cast<off_t>(page) * kPageSize, workPath_);
    } else if (page < originalPages_) {
        readAll(lockFd_, buf->data(), kPageSize, static_cast<off_t>(page) * kPageSize, path_);
    } else {
        buf->fill(0);  // (pages added by the unit are always among the changed ones)
    }
    return *clean_.emplace(page, std::move(buf)).first->second;
}

std::span<const uint8_t> Transaction::read(uint32_t page) {
    return load(page);
}

void Transaction::touch(uint32_t page) {
    if (page >= originalPages_) {
        return;
    }
    if (touched_.size() < originalPages_) {
        touched_.resize(originalPages_, false);
    }
    touched_[page] = true;
}

void Transaction::requireWorkingCopy() {
    checkOpen();
    smallPages_ = 0;
    if (fd_ < 0) {
        makeWorkingCopy();
    }
}

// Before one more page joins the changed ones: past the small-change bound the unit
// gets its working copy; with a copy, changed pages go out to it past maxDirtyPages.
void Transaction::makeRoom() {
    if (fd_ < 0 && dirty_.size() >= smallPages_) {
        makeWorkingCopy();
    }
    if (fd_ >= 0 && dirty_.size() >= options_.maxDirtyPages) {
        flush();
    }
}

std::span<uint8_t> Transaction::modify(uint32_t page) {
    if (dirty_.find(page) == dirty_.end()) {
        makeRoom();
    }
    PageBuf& buf = load(page);
    if (inSavepoint_ && page < savepointPages_ && undo_.find(page) == undo_.end()) {
        keepForUndo(page, buf);
    }
    touch(page);
    if (auto it = clean_.find(page); it != clean_.end()) {
        dirty_.emplace(page, std::move(it->second));
        clean_.erase(it);
    }
    changedSinceView(page);
    return buf;
}

std::span<uint8_t> Transaction::overwrite(uint32_t page) {
    checkOpen();
    bool cached = dirty_.find(page) != dirty_.end() || clean_.find(page) != clean_.end();
    bool undoNeeded = inSavepoint_ && page < savepointPages_ && undo_.find(page) == undo_.end();
    if (cached || page >= pageCount_ || (undoNeeded && !untouched(page))) {
        return modify(page);  // its bytes are at hand, or needed
    }
    makeRoom();
    if (undoNeeded) {
        undo_.emplace(page, kUndoFromOriginal);
    }
    touch(page);
    auto& buf = dirty_.emplace(page, std::make_unique<PageBuf>()).first->second;
    changedSinceView(page);
    return *buf;
}

uint32_t Transaction::append() {
    checkOpen();
    if (pageCount_ >= options_.maxPages) {
        throwFileError(err::kTooLarge, path_,
                       "the change would make the database larger than a Jet 4 file can be "
                       "(2 GB); it was not changed");
    }
    makeRoom();
    uint32_t page = pageCount_++;
    dirty_.emplace(page, std::make_unique<PageBuf>(PageBuf{}));
    viewStale_ = true;
    viewPatchable_ = false;
    return page;
}

void Transaction::truncate(uint32_t pages) {
    checkOpen();
    if (pages >= pageCount_) {
        return;
    }
    if (inSavepoint_) {
        for (uint32_t n = pages; n < std::min(pageCount_, savepointPages_); ++n) {
            if (undo_.find(n) != undo_.end()) {
                continue;
            }
            if (untouched(n) && dirty_.find(n) == dirty_.end() && clean_.find(n) == clean_.end()) {
                undo_.emplace(n, kUndoFromOriginal);
            } else {
                keepForUndo(n, load(n));
                clean_.erase(n);
            }
        }
    }
    for (uint32_t n = pages; n < std::min(pageCount_, originalPages_); ++n) {
        touch(n);  // what comes back at these numbers is no longer the original's
    }
    for (auto it = dirty_.begin(); it != dirty_.end();) {
        it = it->first >= pages ? dirty_.erase(it) : std::next(it);
    }
    for (auto it = clean_.begin(); it != clean_.end();) {
        it = it->first >= pages ? clean_.erase(it) : std::next(it);
    }
    // The reader's view maps the working copy: it must not outlive the pages it maps.
    view_.reset();
    if (fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(pages) * kPageSize) != 0) {
        int code = errno;
        rollback();
        throwErrno(err::kIo, path_, "cannot shorten the working copy", code);
    }
    pageCount_ = pages;
    viewStale_ = true;
    viewPatchable_ = false;
}

void Transaction::flush() {
    checkOpen();
    if (dirty_.empty() || fd_ < 0) {
        return;  // without a copy the changed pages stay in memory until the commit
    }
    if (failed_) {
        throw Error(err::kObjectClosed, path_ + ": the change failed earlier");
    }
    try {
        // Pages go out in ascending order so that an appended page never leaves a hole
        // before it in the copy.
        std::vector<uint32_t> pages;
        pages.reserve(dirty_.size());
        for (const auto& [n, buf] : dirty_) {
            pages.push_back(n);
        }
        std::sort(pages.begin(), pages.end());
        for (uint32_t n : pages) {
            countWrite(WriteStep::Kind::CopyPage, n);
            writeAll(fd_, dirty_[n]->data(), kPageSize, static_cast<off_t>(n) * kPageSize,
                     workPath_);
        }
    } catch (...) {
        rollback();
        throw;
    }
    // The buffers stay (as clean pages), so that spans handed out remain valid.
    for (auto& [n, buf] : dirty_) {
        clean_[n] = std::move(buf);
    }
    dirty_.clear();
}

void Transaction::rowsDone(uint64_t done, uint64_t total) {
    if (progress_.rows) {
        progress_.rows(done, total);
    }
    checkStop();
}

void Transaction::checkStop() const {
    if (progress_.stop != nullptr && progress_.stop->load(std::memory_order_relaxed)) {
        throw Error(err::kCancelled, path_ + ": the change was cancelled");
    }
}

void Transaction::checkpoint() {
    flush();
    clean_.clear();
}

// The pages a statement changes are kept as they were in an unnamed file beside the
// database (gone with the process, whatever happens), not in memory: the upgrade's
// rewrite of a large table changes most of its pages.
void Transaction::keepForUndo(uint32_t page, const PageBuf& before) {
    if (untouched(page)) {
        undo_.emplace(page, kUndoFromOriginal);
        return;
    }
    if (undoFd_ < 0) {
        undoFd_ = ::open(folderOf(path_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (undoFd_ < 0) {
            FILE* f = std::tmpfile();
            if (f == nullptr) {
                throwErrno(err::kIo, path_, "cannot keep pages for undoing a statement", errno);
            }
            undoFd_ = ::dup(::fileno(f));
            std::fclose(f);
        }
    }
    writeAll(undoFd_, before.data(), kPageSize, static_cast<off_t>(undoSize_), path_);
    undo_.emplace(page, undoSize_);
    undoSize_ += kPageSize;
}

void Transaction::dropUndo() {
    undo_.clear();
    undoSize_ = 0;
    if (undoFd_ >= 0 && ::ftruncate(undoFd_, 0) != 0) {
        ::close(undoFd_);
        undoFd_ = -1;
    }
}

void Transaction::savepoint() {
    checkOpen();
    dropUndo();
    inSavepoint_ = true;
    savepointPages_ = pageCount_;
}

void Transaction::releaseSavepoint() {
    dropUndo();
    inSavepoint_ = false;
}

void Transaction::rollbackToSavepoint() {
    // A write that failed rolled the whole unit back: nothing is left to undo, and the
    // statement's own failure (the write's cause) is what its caller must hear.
    if (failed_ && lockFd_ < 0) {
        return;
    }
    checkOpen();
    if (!inSavepoint_) {
        return;
    }
    for (const auto& [n, offset] : undo_) {
        auto buf = std::make_unique<PageBuf>();
        if (offset == kUndoFromOriginal) {
            readAll(lockFd_, buf->data(), kPageSize, static_cast<off_t>(n) * kPageSize, path_);
        } else {
            readAll(undoFd_, buf->data(), kPageSize, static_cast<off_t>(offset), path_);
        }
        clean_.erase(n);
        dirty_[n] = std::move(buf);
    }
    dropUndo();
    for (auto it = dirty_.begin(); it != dirty_.end();) {
        it = it->first >= savepointPages_ ? dirty_.erase(it) : std::next(it);
    }
    for (auto it = clean_.begin(); it != clean_.end();) {
        it = it->first >= savepointPages_ ? clean_.erase(it) : std::next(it);
    }
    if (pageCount_ != savepointPages_) {
        // Pages appended since are dropped; pages cut since come back from their
        // before-images (restored above).
        pageCount_ = savepointPages_;
        view_.reset();
        if (fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(pageCount_) * kPageSize) != 0) {
            int code = errno;
            rollback();
            throwErrno(err::kIo, path_, "cannot undo a failed statement", code);
        }
    }
    inSavepoint_ = false;
    viewStale_ = true;
    viewPatchable_ = false;
}

void Transaction::changedSinceView(uint32_t page) {
    viewStale_ = true;
    if (viewPatchable_ && changedSince_.size() < kPatchAtMost) {
        changedSince_.push_back(page);
    } else {
        viewPatchable_ = false;
    }
}

// Without a working copy, a view whose pages stand as they were (no page added or cut, no
// statement undone) takes the pages changed since it was made laid over its mapping,
// instead of a new mapping with every changed page copied in: a unit of many one-row
// statements then pays for each statement's pages, not again for all the earlier ones.
// (The catalogue and the definitions are read anew: a statement may have changed them.)
bool Transaction::patchView() {
    if (fd_ >= 0 || !view_ || !viewPatchable_ || view_->pageCount() != pageCount_) {
        return false;
    }
    std::sort(changedSince_.begin(), changedSince_.end());
    changedSince_.erase(std::unique(changedSince_.begin(), changedSince_.end()),
                        changedSince_.end());
    std::vector<std::pair<uint32_t, const uint8_t*>> changed;
    changed.reserve(changedSince_.size());
    for (uint32_t n : changedSince_) {
        auto it = dirty_.find(n);
        if (it == dirty_.end()) {
            return false;
        }
        changed.emplace_back(n, it->second->data());
    }
    std::unique_ptr<PageFile> file = Database::fileOf(std::move(view_));
    if (!file->layOver(changed)) {
        return false;
    }
    view_ = Database::fromFile(std::move(file));
    return true;
}

const Database& Transaction::database() {
    checkOpen();
    if (viewStale_ || !view_) {
        checkpoint();
        if (patchView()) {
            changedSince_.clear();
            viewPatchable_ = true;
            viewStale_ = false;
            return *view_;
        }
        view_.reset();
        changedSince_.clear();
        viewPatchable_ = fd_ < 0;
        if (fd_ >= 0) {
            view_ = Database::fromFile(PageFile::open(workPath_));
        } else {
            std::vector<std::pair<uint32_t, const uint8_t*>> changed;
            changed.reserve(dirty_.size());
            for (const auto& [n, buf] : dirty_) {
                changed.emplace_back(n, buf->data());
            }
            view_ = Database::fromFile(PageFile::withChanges(lockFd_, path_, pageCount_, changed));
        }
        viewStale_ = false;
    }
    return *view_;
}

void Transaction::commit() {
    checkOpen();
    if (pageCount_ > options_.maxPages) {
        rollback();
        throwFileError(err::kTooLarge, path_,
                       "the change would make the database larger than 2 GB; it was not changed");
    }
    view_.reset();
    if (fd_ < 0) {
        clean_.clear();
        // In place only while no reader of ours has the file open (they hold the gate
        // shared); else through a copy, which open readers never see. Nor for a file with
        // several hard links: its journal would lie beside this name only, so a program that
        // opens it through another name while the change is half done (or after a kill) would
        // read the half change as committed and could write over it, and the next open
        // through this name would then restore old pages over the newer change. A file's
        // identity gives no place that every name can find, is durable and writable (a
        // folder holds the names, not the file), so such a file takes the working copy: its
        // other names keep the contents from before the change, whole.
        if (!severalNames(lockFd_) && lockGate(lockFd_, true, options_.readerWaitMs)) {
            try {
                commitInPlace();
            } catch (...) {
                unlockGate(lockFd_);
                rollback();
                throw;
            }
            unlockGate(lockFd_);
            committedInPlace_ = true;
            committed_ = true;
            rollback();  // closes what is open; the change stays
            failed_ = false;
            return;
        }
        try {
            makeWorkingCopy();
        } catch (...) {
            rollback();
            throw;
        }
    }
    commitWorkingCopy();
}

namespace {

// Writes LENGTH bytes at OFFSET of FD, or throws kIo naming PATH and WHAT.
void writeOrThrow(int fd, const uint8_t* data, size_t length, off_t offset, const std::string& path,
                  const char* what) {
    while (length > 0) {
        ssize_t n = ::pwrite(fd, data, length, offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throwErrno(err::kIo, path, what, errno);
        }
        data += n;
        length -= static_cast<size_t>(n);
        offset += n;
    }
}

void syncFolderOf(const std::string& path) {
    int dfd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace

// The order in which a small change writes its pages in place, for the programs that
// read the file knowing nothing of the journal (mdbtools, other Jet libraries, the trace
// collection tool), which see whatever has been written when a change is killed midway:
// what no page points to yet first, then what points to it, the counts last.
//   0. pages the change adds at the end of the file: nothing reaches them until a usage
//      map or another page names them;
//   1. data pages (rows, long values, usage-map rows; type 0x01): a scanning reader sees
//      each page whole, and the pages they fill were reserved by step 0;
//   2. index leaves (0x04), then 3. intermediate index pages (0x03): entries for rows that
//      are now on their pages;
//   4. page usage bitmaps (0x05), which make added pages part of a table;
//   5. table definitions (0x02): row counts, autonumbers, the definition's own usage maps;
//   6. pages the change freed (zeroed): once the definitions are written nothing names
//      them, while before that an index root or a chain may (a dropped index's pages);
//   7. the file's header page.
// Within a rank, ascending page numbers. What remains open, and why (measured with
// mdb-export and mdb-reader at every kill point, txn_test): Jet has no way to change two
// pages at once, so while pages are written in place a reader can see part of the change.
// The pages a change adds are never seen before the map that names them, and no reader ever
// meets a pointer to a page not yet written (which is what made them fail to read the file
// when the definition went before the pages it points to). What stays: from the first data
// page whose rows readers already reach (a row set or added on a page of the table) to the
// definition that points them at the rest (a usage map that grew, the row count), a scanning
// reader sees some of the change's rows and not others; and between the data pages and the
// index pages, a reader that follows an index misses the new entries (a checker of indexes
// reports them missing) until the leaves are written. The file is cut (pages the change
// freed at its end) only after every page is written, when nothing points to the pages cut.
namespace {

int inPlaceRank(uint32_t page, uint32_t originalPages, const uint8_t* bytes) {
    if (page >= originalPages) {
        return 0;
    }
    if (page == 0) {
        return 7;
    }
    if (std::all_of(bytes, bytes + kPageSize, [](uint8_t b) { return b == 0; })) {
        return 6;
    }
    switch (bytes[0]) {
        case 0x01:
            return 1;
        case 0x04:
            return 2;
        case 0x03:
            return 3;
        case 0x05:
            return 4;
        case 0x02:
            return 5;
        default:
            return 1;
    }
}

}  // namespace

// The small-change commit, under the file's writer lock and its read gate held
// exclusively. The order of writes and syncs, and why each sync is needed:
//   1. room for pages the change adds is reserved (a full disk fails here, before anything
//      is written);
//   2. the journal (journal.h): a record of every page of the file that changes (its
//      original) or is cut, and of every page added, each with the checksum of what the
//      change writes there; then the header naming the file (device, inode), its length
//      before and after the change and the checksum of its header page;
//   3. sync of the journal (fsync, its mode and owner too: whoever opens the file next may
//      have to read it): it must be whole on disk before the file is touched, or a crash
//      could leave changed pages with no way back;
//   4. sync of the folder: the journal's name must be on disk too, or a crash could lose the
//      journal while changed pages survive;
//   5. the changed pages written in place (in the order of inPlaceRank), the file cut or
//      grown to its new length;
//   6. sync of the file's data (fdatasync: its pages and its length, not its times): the
//      change must be whole on disk before the journal goes, or a crash after the removal
//      could leave a half change with no journal to undo it;
//   7. the journal removed: this is the commit;
//   8. sync of the folder: until the removal is on disk, a crash brings the journal back and
//      the next open undoes the change (the old state, never a mixture).
// A failure in 1-4 removes the journal, the file untouched; in 5-6 the pages are restored
// from the journal at once (or, should that fail too, by the next open); a kill anywhere is
// undone by the next open of ours, or leaves the change done.
void Transaction::commitInPlace() {
    std::vector<std::pair<int, uint32_t>> ranked;
    for (const auto& [n, buf] : dirty_) {
        ranked.emplace_back(inPlaceRank(n, originalPages_, buf->data()), n);
    }
    std::sort(ranked.begin(), ranked.end());
    std::vector<uint32_t> changed;
    for (const auto& [rank, n] : ranked) {
        changed.push_back(n);
    }
    if (changed.empty() && pageCount_ == originalPages_) {
        return;  // nothing changed
    }
    std::vector<uint32_t> cut;
    for (uint32_t n = pageCount_; n < originalPages_; ++n) {
        cut.push_back(n);
    }
    struct stat st {};
    if (::fstat(lockFd_, &st) != 0) {
        throwErrno(err::kIo, path_, "cannot read file status", errno);
    }
    if (pageCount_ > originalPages_) {
        off_t from = static_cast<off_t>(originalPages_) * kPageSize;
        off_t more = static_cast<off_t>(pageCount_ - originalPages_) * kPageSize;
        if (::fallocate(lockFd_, FALLOC_FL_KEEP_SIZE, from, more) != 0 && errno != EOPNOTSUPP) {
            throwErrno(err::kIo, path_, "no room for the change; it was not made", errno);
        }
    }
    std::string jpath = journalPath(path_);
    int jfd = ::open(jpath.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (jfd < 0) {
        throwErrno(err::kIo, jpath, "cannot create the journal", errno);
    }
    FileHold journal(jfd);
    try {
        // Whoever may open the file may have to undo its journal.
        ::fchmod(jfd, mode_ & 0666);
        if (geteuid() == 0) {
            ::fchown(jfd, uid_, gid_);
        }
        JournalHeader header;
        header.originalPages = originalPages_;
        header.pagesAfter = pageCount_;
        header.salt = static_cast<uint32_t>(std::random_device{}());
        header.device = static_cast<uint64_t>(st.st_dev);
        header.inode = static_cast<uint64_t>(st.st_ino);
        PageBuf before;
        off_t at = static_cast<off_t>(kJournalHeaderSize);
        auto record = [&](uint32_t n, const uint8_t* after) {
            bool original = n < originalPages_;
            if (original) {
                readAll(lockFd_, before.data(), kPageSize, static_cast<off_t>(n) * kPageSize,
                        path_);
                if (n == 0) {
                    header.headerPageSum = pageSum(before.data());
                }
            }
            Bytes bytes = journalRecord(n, original ? before.data() : nullptr, after, header.salt);
            countWrite(WriteStep::Kind::JournalRecord, n);
            writeOrThrow(jfd, bytes.data(), bytes.size(), at, jpath, "cannot write the journal");
            at += static_cast<off_t>(bytes.size());
            ++header.records;
        };
        for (uint32_t n : changed) {
            record(n, dirty_[n]->data());
        }
        for (uint32_t n : cut) {
            record(n, nullptr);
        }
        if (dirty_.find(0) == dirty_.end()) {
            readAll(lockFd_, before.data(), kPageSize, 0, path_);
            header.headerPageSum = pageSum(before.data());
        }
        Bytes head = journalHeader(header);
        countWrite(WriteStep::Kind::JournalHeader);
        writeOrThrow(jfd, head.data(), head.size(), 0, jpath, "cannot write the journal");
        countWrite(WriteStep::Kind::JournalSync);
        if (::fsync(jfd) != 0) {
            throwErrno(err::kIo, jpath, "cannot flush the journal", errno);
        }
        countWrite(WriteStep::Kind::FolderSync);
        syncFolderOf(path_);
    } catch (...) {
        journal.reset();
        ::unlink(jpath.c_str());
        throw;
    }
    journal.reset();
    try {
        for (uint32_t n : changed) {
            countWrite(WriteStep::Kind::PageInPlace, n);
            writeOrThrow(lockFd_, dirty_[n]->data(), kPageSize, static_cast<off_t>(n) * kPageSize,
                         path_, "cannot write the database");
        }
        if (pageCount_ < originalPages_) {
            countWrite(WriteStep::Kind::Cut);
            if (::ftruncate(lockFd_, static_cast<off_t>(pageCount_) * kPageSize) != 0) {
                throwErrno(err::kIo, path_, "cannot shorten the database", errno);
            }
        }
        countWrite(WriteStep::Kind::FileSync);
        if (::fdatasync(lockFd_) != 0) {
            throwErrno(err::kIo, path_, "cannot flush the database", errno);
        }
    } catch (...) {
        try {
            recoverJournal(lockFd_, path_, true);
        } catch (...) {
            // The journal stays: the next open of the file undoes the change.
        }
        throw;
    }
    countWrite(WriteStep::Kind::JournalRemove);
    if (::unlink(jpath.c_str()) != 0) {
        throwErrno(err::kIo, jpath, "cannot remove the journal; the next open undoes the change",
                   errno);
    }
    try {
        countWrite(WriteStep::Kind::FolderSync);
    } catch (const Error&) {
        // The change is made: a failure of the last sync is not one of the change.
    }
    syncFolderOf(path_);
}

void Transaction::commitWorkingCopy() {
    checkpoint();
    view_.reset();
    std::string folder = folderOf(path_);
    try {
        countWrite(WriteStep::Kind::CopySync);
        if (::fsync(fd_) != 0) {
            throwErrno(err::kIo, workPath_, "cannot flush the working copy", errno);
        }
        countWrite(WriteStep::Kind::Rename);
        if (::rename(workPath_.c_str(), path_.c_str()) != 0) {
            throwErrno(err::kIo, path_, "cannot put the changed database in place", errno);
        }
    } catch (...) {
        rollback();
        throw;
    }
    ::close(fd_);
    fd_ = -1;
    workPath_.clear();
    committed_ = true;
    ::close(lockFd_);
    lockFd_ = -1;
    if (undoFd_ >= 0) {
        ::close(undoFd_);
        undoFd_ = -1;
    }
    // The rename is durable only once the folder is flushed; the change is in place
    // already, so a failure here cannot be undone and is not reported as one.
    try {
        countWrite(WriteStep::Kind::FolderSync);
    } catch (const Error&) {
    }
    syncFolderOf(path_);
}

}  // namespace jet
