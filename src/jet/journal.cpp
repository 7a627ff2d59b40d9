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
#include <ctime>
#include <filesystem>
#include <thread>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/pagefile.h"
#include "jet/txn.h"

namespace jet {

namespace {

constexpr char kMagic[8] = {'V', 'D', 'V', 'J', 'R', 'N', 'L', '2'};
// The format before the journal named its file (see journal.h): only the magic's last
// character and the records differ.
constexpr char kMagicV1[8] = {'V', 'D', 'V', 'J', 'R', 'N', 'L', '1'};
constexpr size_t kRecordHead = 16;
constexpr size_t kRecordSizeV1 = 8 + kPageSize;
constexpr uint32_t kKindOriginal = 1;
constexpr uint32_t kKindAdded = 2;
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

uint32_t recordChecksumV1(uint32_t salt, uint32_t page, const uint8_t* bytes) {
    uint8_t head[8];
    put32(head, salt);
    put32(head + 4, page);
    return crc32(crc32(0, head, sizeof head), bytes, kPageSize);
}

// Over the salt, the record's first 12 bytes and its image (when it has one).
uint32_t recordChecksum(uint32_t salt, const uint8_t* head, const uint8_t* image) {
    uint8_t s[4];
    put32(s, salt);
    uint32_t crc = crc32(crc32(0, s, sizeof s), head, 12);
    return image != nullptr ? crc32(crc, image, kPageSize) : crc;
}

void put64(uint8_t* p, uint64_t v) {
    put32(p, static_cast<uint32_t>(v));
    put32(p + 4, static_cast<uint32_t>(v >> 32));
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

struct JournalRecord {
    uint32_t page = 0;
    uint32_t kind = kKindOriginal;
    uint32_t afterSum = 0;  // (not in the earlier format)
    Bytes image;            // the page before the change; empty for a page the change adds
};

struct ParsedJournal {
    bool v1 = false;
    JournalHeader header;
    std::vector<JournalRecord> records;
};

Bytes readWhole(const std::string& jpath) {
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
    return all;
}

bool parseV1(const Bytes& all, ParsedJournal& out) {
    if (rd32(all.data() + 24) != crc32(0, all.data(), 24)) {
        return false;
    }
    out.v1 = true;
    out.header.originalPages = rd32(all.data() + 12);
    out.header.pagesAfter = out.header.originalPages;
    out.header.records = rd32(all.data() + 16);
    out.header.salt = rd32(all.data() + 20);
    if ((all.size() - kJournalHeaderSize) / kRecordSizeV1 < out.header.records) {
        return false;
    }
    for (uint32_t i = 0; i < out.header.records; ++i) {
        const uint8_t* r = all.data() + kJournalHeaderSize + i * kRecordSizeV1;
        uint32_t page = rd32(r);
        if (rd32(r + 4) != recordChecksumV1(out.header.salt, page, r + 8) ||
            page >= out.header.originalPages) {
            return false;
        }
        out.records.push_back({page, kKindOriginal, 0, Bytes(r + 8, r + 8 + kPageSize)});
    }
    return true;
}

// The journal at JPATH, or false when it is not whole (its writer died before the file was
// touched).
bool readJournal(const std::string& jpath, ParsedJournal& out) {
    Bytes all = readWhole(jpath);
    if (all.size() < kJournalHeaderSize || rd32(all.data() + 8) != kPageSize) {
        return false;
    }
    if (std::memcmp(all.data(), kMagicV1, 8) == 0) {
        return parseV1(all, out);
    }
    if (std::memcmp(all.data(), kMagic, 8) != 0 ||
        rd32(all.data() + 48) != crc32(0, all.data(), 48)) {
        return false;
    }
    JournalHeader& h = out.header;
    h.originalPages = rd32(all.data() + 12);
    h.records = rd32(all.data() + 16);
    h.salt = rd32(all.data() + 20);
    h.device = rd64(all.data() + 24);
    h.inode = rd64(all.data() + 32);
    h.pagesAfter = rd32(all.data() + 40);
    h.headerPageSum = rd32(all.data() + 44);
    size_t at = kJournalHeaderSize;
    for (uint32_t i = 0; i < h.records; ++i) {
        if (all.size() - at < kRecordHead) {
            return false;
        }
        const uint8_t* r = all.data() + at;
        JournalRecord rec{rd32(r), rd32(r + 4), rd32(r + 8), {}};
        bool original = rec.kind == kKindOriginal;
        if ((!original && rec.kind != kKindAdded) ||
            (original && all.size() - at - kRecordHead < kPageSize) ||
            rd32(r + 12) != recordChecksum(h.salt, r, original ? r + kRecordHead : nullptr) ||
            (original ? rec.page >= h.originalPages
                      : rec.page < h.originalPages || rec.page >= h.pagesAfter)) {
            return false;
        }
        if (original) {
            rec.image.assign(r + kRecordHead, r + kRecordHead + kPageSize);
        }
        at += kRecordHead + (original ? kPageSize : 0);
        out.records.push_back(std::move(rec));
    }
    return true;
}

void readPage(int fd, uint32_t page, uint8_t* out, const std::string& path) {
    size_t done = 0;
    while (done < kPageSize) {
        ssize_t n = ::pread(fd, out + done, kPageSize - done,
                            static_cast<off_t>(page) * kPageSize + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throwErrno(path, "cannot read", errno);
        }
        if (n == 0) {
            std::memset(out + done, 0, kPageSize - done);
            return;
        }
        done += static_cast<size_t>(n);
    }
}

// Why the journal J does not belong to the file open on FD as it is now; empty when it does.
std::string mismatch(int fd, const ParsedJournal& j, const std::string& path) {
    const JournalHeader& h = j.header;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        throwErrno(path, "cannot read file status", errno);
    }
    if (!j.v1 && (static_cast<uint64_t>(st.st_dev) != h.device ||
                  static_cast<uint64_t>(st.st_ino) != h.inode)) {
        return "the name now stands for another file";
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const uint64_t pages = size / kPageSize;
    const bool lengthFits =
        size % kPageSize == 0 &&
        (pages == h.originalPages || pages == h.pagesAfter ||
         (h.pagesAfter > h.originalPages && pages > h.originalPages && pages < h.pagesAfter));
    if (!lengthFits || (j.v1 && pages != h.originalPages)) {
        return "its length has changed since";
    }
    const char* changed = "its pages have changed since";
    Bytes now(kPageSize);
    bool headerSeen = false;
    for (const auto& rec : j.records) {
        headerSeen = headerSeen || rec.page == 0;
        if (rec.page >= pages) {
            continue;  // cut by the change (the length fits), or added and not yet written
        }
        readPage(fd, rec.page, now.data(), path);
        if (j.v1) {
            // What a change of ours leaves on a page: one of the same kind and owner.
            if (now != rec.image && (now[0] != rec.image[0] ||
                                     std::memcmp(now.data() + 4, rec.image.data() + 4, 4) != 0)) {
                return changed;
            }
            continue;
        }
        uint32_t sum = pageSum(now.data());
        bool asBefore = !rec.image.empty() && sum == pageSum(rec.image.data());
        bool asAfter = rec.page < h.pagesAfter && sum == rec.afterSum;
        if (!asBefore && !asAfter) {
            return changed;
        }
    }
    if (!j.v1 && !headerSeen) {
        readPage(fd, 0, now.data(), path);
        if (pageSum(now.data()) != h.headerPageSum) {
            return changed;
        }
    }
    return {};
}

// Renames the journal JPATH aside, with the time in its name; returns the new name.
std::string setAside(const std::string& jpath) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    std::string base = jpath + ".set-aside-" + stamp;
    std::string to = base;
    for (int n = 2; ::access(to.c_str(), F_OK) == 0; ++n) {
        to = base + "-" + std::to_string(n);
    }
    if (::rename(jpath.c_str(), to.c_str()) != 0) {
        throwErrno(jpath, "cannot set aside a journal that does not belong to the database", errno);
    }
    return to;
}

}  // namespace

std::string realPathOf(const std::string& path) {
    std::error_code ec;
    auto real = std::filesystem::canonical(path, ec);
    return ec ? path : real.string();
}

std::string journalPath(const std::string& path) {
    // Named after the file, not the link: whoever opens it through a symbolic link looks
    // where a change made through the file's own name (or another link) put it.
    return realPathOf(path) + "-journal";
}

std::string JournalRecovery::notice(const std::string& path) const {
    if (outcome != Outcome::SetAside) {
        return {};
    }
    return path +
           ": a change that a stopped program left unfinished was not undone, because the "
           "database is no longer as that change left it (" +
           why +
           "); undoing it would have damaged the file. The database was opened as it is, and "
           "the change's journal was set aside as " +
           setAsideAs + ".";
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

uint32_t journalChecksum(uint32_t crc, const uint8_t* data, size_t size) {
    return crc32(crc, data, size);
}

uint32_t pageSum(const uint8_t* page) {
    return crc32(0, page, kPageSize);
}

Bytes journalHeader(const JournalHeader& header) {
    Bytes h(kJournalHeaderSize, 0);
    std::memcpy(h.data(), kMagic, 8);
    put32(h.data() + 8, kPageSize);
    put32(h.data() + 12, header.originalPages);
    put32(h.data() + 16, header.records);
    put32(h.data() + 20, header.salt);
    put64(h.data() + 24, header.device);
    put64(h.data() + 32, header.inode);
    put32(h.data() + 40, header.pagesAfter);
    put32(h.data() + 44, header.headerPageSum);
    put32(h.data() + 48, crc32(0, h.data(), 48));
    return h;
}

Bytes journalRecord(uint32_t page, const uint8_t* before, const uint8_t* after, uint32_t salt) {
    Bytes r(kRecordHead + (before != nullptr ? kPageSize : 0));
    put32(r.data(), page);
    put32(r.data() + 4, before != nullptr ? kKindOriginal : kKindAdded);
    put32(r.data() + 8, after != nullptr ? pageSum(after) : 0);
    if (before != nullptr) {
        std::memcpy(r.data() + kRecordHead, before, kPageSize);
    }
    put32(r.data() + 12, recordChecksum(salt, r.data(), before));
    return r;
}

JournalRecovery recoverJournal(int fd, const std::string& path, bool ownChange) {
    JournalRecovery result;
    std::string jpath = journalPath(path);
    if (::access(jpath.c_str(), F_OK) != 0) {
        return result;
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
    ParsedJournal journal;
    if (!readJournal(jpath, journal)) {
        result.outcome = JournalRecovery::Outcome::Dropped;
    } else if (std::string why = ownChange ? std::string() : mismatch(fd, journal, path);
               !why.empty()) {
        result.outcome = JournalRecovery::Outcome::SetAside;
        result.why = why;
        result.setAsideAs = setAside(jpath);
        syncFolder(path);
        return result;
    } else {
        result.outcome = JournalRecovery::Outcome::Restored;
        for (const auto& rec : journal.records) {
            if (rec.image.empty()) {
                continue;  // added by the change: goes with the cut below
            }
            size_t done = 0;
            while (done < kPageSize) {
                ssize_t n =
                    ::pwrite(fd, rec.image.data() + done, kPageSize - done,
                             static_cast<off_t>(rec.page) * kPageSize + static_cast<off_t>(done));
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
        if (::ftruncate(fd, static_cast<off_t>(journal.header.originalPages) * kPageSize) != 0 ||
            ::fsync(fd) != 0) {
            throwErrno(path, "cannot undo a change left half done", errno);
        }
    }
    // The restored pages are on disk before the journal goes: a crash in between restores
    // them once more, which changes nothing (and finds every page as it was before).
    if (::unlink(jpath.c_str()) != 0 && errno != ENOENT) {
        throwErrno(jpath, "cannot remove the journal", errno);
    }
    syncFolder(path);
    return result;
}

FileHold openForReading(const std::string& path, JournalRecovery* found) {
    removeStaleWorkingCopies(realPathOf(path));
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
            JournalRecovery recovery = recoverJournal(wfd, path);
            if (found != nullptr && recovery.outcome != JournalRecovery::Outcome::None) {
                *found = std::move(recovery);
            }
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
