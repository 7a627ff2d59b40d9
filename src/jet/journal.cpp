// jet/journal.cpp — the journal's format, its recovery, the read gate (see journal.h).
#include "jet/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/pagefile.h"
#include "jet/txn.h"

namespace jet {

namespace {

constexpr char kMagic[8] = {'V', 'D', 'V', 'J', 'R', 'N', 'L', '1'};
constexpr size_t kRecordSize = 8 + kPageSize;
// The gate's byte: past 2 GB, where no Jet file has data, so no reader's lock of ours or
// of another program on real bytes can meet it.
constexpr off_t kGateOffset = off_t{1} << 40;
// How long an open waits for a writer that is restoring a journal, or for readers to let
// go of the gate before a journal can be restored.
constexpr auto kBusyFor = std::chrono::seconds(30);

uint32_t crc32(uint32_t crc, const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

uint32_t recordChecksum(uint32_t salt, uint32_t page, const uint8_t* bytes) {
    uint8_t head[8];
    put32(head, salt);
    put32(head + 4, page);
    return crc32(crc32(0, head, sizeof head), bytes, kPageSize);
}

[[noreturn]] void throwErrno(const std::string& path, const std::string& what, int code) {
    throwFileError(err::kIo, path, what + ": " + std::strerror(code));
}

std::string folderOf(const std::string& path) {
    auto parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

bool sameFile(int fd, const std::string& path) {
    struct stat a {};
    struct stat b {};
    return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool setGate(int fd, short type, bool wait) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kGateOffset;
    lock.l_len = 1;
    while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

void syncFolder(const std::string& path) {
    int dfd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// Reads the journal at JPATH; the pages to restore and the file's length before the
// change, or false when it is not whole (its writer died before the file was touched).
bool readJournal(const std::string& jpath, uint32_t& originalPages,
                 std::vector<std::pair<uint32_t, Bytes>>& pages) {
    int fd = ::open(jpath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throwErrno(jpath, "cannot read the journal", errno);
    }
    FileHold hold(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        throwErrno(jpath, "cannot read the journal", errno);
    }
    Bytes all(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < all.size()) {
        ssize_t n = ::pread(fd, all.data() + done, all.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throwErrno(jpath, "cannot read the journal", errno);
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    all.resize(done);
    if (all.size() < kJournalHeaderSize || std::memcmp(all.data(), kMagic, 8) != 0 ||
        rd32(all.data() + 24) != crc32(0, all.data(), 24) || rd32(all.data() + 8) != kPageSize) {
        return false;
    }
    originalPages = rd32(all.data() + 12);
    uint32_t records = rd32(all.data() + 16);
    uint32_t salt = rd32(all.data() + 20);
    if ((all.size() - kJournalHeaderSize) / kRecordSize < records) {
        return false;
    }
    pages.clear();
    for (uint32_t i = 0; i < records; ++i) {
        const uint8_t* r = all.data() + kJournalHeaderSize + i * kRecordSize;
        uint32_t page = rd32(r);
        if (rd32(r + 4) != recordChecksum(salt, page, r + 8) || page >= originalPages) {
            return false;
        }
        pages.emplace_back(page, Bytes(r + 8, r + 8 + kPageSize));
    }
    return true;
}

}  // namespace

std::string journalPath(const std::string& path) {
    return path + "-journal";
}

FileHold& FileHold::operator=(FileHold&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void FileHold::reset() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool lockGate(int fd, bool exclusive, int waitMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (true) {
        if (setGate(fd, exclusive ? F_WRLCK : F_RDLCK, false)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void unlockGate(int fd) {
    setGate(fd, F_UNLCK, false);
}

Bytes journalHeader(uint32_t originalPages, uint32_t records, uint32_t salt) {
    Bytes h(kJournalHeaderSize, 0);
    std::memcpy(h.data(), kMagic, 8);
    put32(h.data() + 8, kPageSize);
    put32(h.data() + 12, originalPages);
    put32(h.data() + 16, records);
    put32(h.data() + 20, salt);
    put32(h.data() + 24, crc32(0, h.data(), 24));
    return h;
}

Bytes journalRecord(uint32_t page, const uint8_t* bytes, uint32_t salt) {
    Bytes r(kRecordSize);
    put32(r.data(), page);
    put32(r.data() + 4, recordChecksum(salt, page, bytes));
    std::memcpy(r.data() + 8, bytes, kPageSize);
    return r;
}

void recoverJournal(int fd, const std::string& path) {
    std::string jpath = journalPath(path);
    if (::access(jpath.c_str(), F_OK) != 0) {
        return;
    }
    // Readers that opened since the writer died let go of the gate as soon as they see the
    // journal; none may read while the pages come back.
    auto until = std::chrono::steady_clock::now() + kBusyFor;
    while (!lockGate(fd, true, 100)) {
        if (std::chrono::steady_clock::now() >= until) {
            throwFileError(err::kIo, path,
                           "readers keep the database busy; a change left "
                           "half done by a killed program is not undone yet");
        }
    }
    struct Ungate {
        int fd;
        ~Ungate() { unlockGate(fd); }
    } ungate{fd};
    uint32_t originalPages = 0;
    std::vector<std::pair<uint32_t, Bytes>> pages;
    if (readJournal(jpath, originalPages, pages)) {
        for (const auto& [page, bytes] : pages) {
            size_t done = 0;
            while (done < kPageSize) {
                ssize_t n =
                    ::pwrite(fd, bytes.data() + done, kPageSize - done,
                             static_cast<off_t>(page) * kPageSize + static_cast<off_t>(done));
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n < 0) {
                    throwErrno(path, "cannot undo a change left half done", errno);
                }
                done += static_cast<size_t>(n);
            }
        }
        // Pages the change added go; pages it cut came back above.
        if (::ftruncate(fd, static_cast<off_t>(originalPages) * kPageSize) != 0 ||
            ::fsync(fd) != 0) {
            throwErrno(path, "cannot undo a change left half done", errno);
        }
    }
    // The restored pages are on disk before the journal goes: a crash in between restores
    // them once more, which changes nothing.
    if (::unlink(jpath.c_str()) != 0 && errno != ENOENT) {
        throwErrno(jpath, "cannot remove the journal", errno);
    }
    syncFolder(path);
}

FileHold openForReading(const std::string& path) {
    removeStaleWorkingCopies(path);
    auto until = std::chrono::steady_clock::now() + kBusyFor;
    std::string jpath = journalPath(path);
    while (true) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            throwErrno(path, "cannot open", errno);
        }
        FileHold hold(fd);
        // Waits while a change writes in place (a few pages and syncs).
        setGate(fd, F_RDLCK, true);
        if (::access(jpath.c_str(), F_OK) != 0) {
            // A change that committed through its working copy may have replaced the file
            // since it was opened: the gate must be held on the file the path names.
            if (sameFile(fd, path)) {
                return hold;
            }
            continue;
        }
        // A live writer holds the gate for as long as its journal exists: this one's
        // writer is gone. Its pages come back under the writer lock, as a writer would.
        hold.reset();
        int wfd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (wfd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            throwFileError(err::kReadOnly, path,
                           "a change a killed program left half done must be undone first, and "
                           "the database is read-only here; open it once with write access");
        }
        if (wfd < 0) {
            throwErrno(path, "cannot open", errno);
        }
        FileHold writer(wfd);
        if (::flock(wfd, LOCK_EX | LOCK_NB) == 0 && sameFile(wfd, path)) {
            recoverJournal(wfd, path);
            continue;
        }
        writer.reset();
        if (std::chrono::steady_clock::now() >= until) {
            throwFileError(err::kIo, path, "the database stays busy");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace jet
