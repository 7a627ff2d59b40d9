// jet/pagefile.cpp — the page sources (a guarded read-only mapping, bytes in memory) and
// checked page access over them.
#include "jet/pagefile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/header.h"

namespace jet {

namespace {

[[noreturn]] void throwIo(const std::string& path, const std::string& what, int code) {
    throwFileError(err::kIo, path, what + ": " + std::strerror(code));
}

FileStamp stampFrom(const struct stat& st) {
    FileStamp s;
    s.exists = true;
    s.size = static_cast<uint64_t>(st.st_size);
    s.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.device = static_cast<uint64_t>(st.st_dev);
    s.inode = static_cast<uint64_t>(st.st_ino);
    return s;
}

// ---- The guard of the mappings --------------------------------------------------------
//
// Reading a mapped page that lies past the end of a file which has since been shortened
// raises SIGBUS. The handler looks the faulting address up among the mappings opened here;
// when it is one of them, it maps a page of zeros over the faulting page (so that the
// instruction that faulted completes) and counts the fault for that mapping; every later
// page read of that file then fails. A fault anywhere else goes to the handler that was
// installed before ours, or ends the process as SIGBUS would have.
//
// The table is fixed in size and lock-free, so that the handler only reads atomics.

struct GuardedRegion {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<uint32_t> faults{0};
};

constexpr size_t kMaxRegions = 256;
GuardedRegion gRegions[kMaxRegions];
struct sigaction gPrevious {};
std::once_flag gInstallOnce;

void onSigbus(int sig, siginfo_t* info, void* context) {
    const auto addr = reinterpret_cast<uintptr_t>(info->si_addr);
    for (auto& region : gRegions) {
        const uintptr_t begin = region.begin.load(std::memory_order_acquire);
        if (begin != 0 && addr >= begin && addr < region.end.load(std::memory_order_acquire)) {
            const auto pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
            void* at = reinterpret_cast<void*>(addr & ~(pageSize - 1));
            if (::mmap(at, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
                MAP_FAILED) {
                region.faults.fetch_add(1, std::memory_order_release);
                return;
            }
            break;  // cannot patch it: die as SIGBUS would
        }
    }
    if ((gPrevious.sa_flags & SA_SIGINFO) != 0 && gPrevious.sa_sigaction != nullptr) {
        gPrevious.sa_sigaction(sig, info, context);
        return;
    }
    if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN &&
        gPrevious.sa_handler != nullptr) {
        gPrevious.sa_handler(sig);
        return;
    }
    // Back to the default action; returning re-runs the access, which faults again.
    ::signal(SIGBUS, SIG_DFL);
}

void installGuard() {
    std::call_once(gInstallOnce, [] {
        struct sigaction action {};
        action.sa_sigaction = onSigbus;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &gPrevious);
    });
}

GuardedRegion* guard(const void* begin, size_t size) {
    installGuard();
    for (auto& region : gRegions) {
        uintptr_t expected = 0;
        // Claim a free entry: its end first, then begin makes it visible to the handler.
        if (region.begin.load() == 0 && region.end.compare_exchange_strong(expected, 1)) {
            region.faults.store(0);
            region.end.store(reinterpret_cast<uintptr_t>(begin) + size);
            region.begin.store(reinterpret_cast<uintptr_t>(begin), std::memory_order_release);
            return &region;
        }
    }
    return nullptr;  // more mappings than entries: this one is read unguarded
}

void unguard(GuardedRegion* region) {
    if (region != nullptr) {
        region->begin.store(0, std::memory_order_release);
        region->end.store(0, std::memory_order_release);
    }
}

// A mapped source of a large file gives its resident pages back as a scan reads on. Each
// fault maps the pages around the one read as well (up to 64 kB), so the pages resident
// between two releases are several times the pages read; the interval is kept short, which
// costs little: every page is unmapped once either way.
constexpr uint32_t kReleaseEvery = 2048;            // page reads: 8 MB
constexpr size_t kReleaseAbove = size_t{64} << 20;  // only for files above 64 MB

class MappedFileSource : public PageSource {
  public:
    // FD is the source's own from now on (closed with it).
    MappedFileSource(int fd, const std::string& path) : name_(path), fd_(fd) {
        if (fd_ < 0) {
            throwIo(path, "cannot open", errno);
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            const int code = errno;
            ::close(fd_);
            throwIo(path, "cannot read file status", code);
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(fd_);
            throwFileError(err::kIo, path, "not a regular file");
        }
        stamp_ = stampFrom(st);
        size_ = static_cast<size_t>(st.st_size);
        if (size_ > 0) {
            void* map = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
            if (map == MAP_FAILED) {
                const int code = errno;
                ::close(fd_);
                throwIo(path, "cannot map", code);
            }
            map_ = static_cast<const uint8_t*>(map);
            region_ = guard(map_, size_);
        }
    }
    ~MappedFileSource() override {
        unguard(region_);
        if (map_ != nullptr) {
            ::munmap(const_cast<uint8_t*>(map_), size_);
        }
        ::close(fd_);
    }
    MappedFileSource(const MappedFileSource&) = delete;
    MappedFileSource& operator=(const MappedFileSource&) = delete;

    const std::string& name() const override { return name_; }
    uint64_t size() const override { return size_; }
    size_t read(uint64_t offset, std::span<uint8_t> out) const override {
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done,
                                      static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                throwIo(name_, "cannot read at byte " + std::to_string(offset + done), errno);
            }
            if (n == 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        return done;
    }
    std::span<const uint8_t> inPlace() const override { return {map_, size_}; }
    void checkInPlace() const override {
        if (region_ != nullptr && region_->faults.load(std::memory_order_acquire) != 0) {
            throwFileError(err::kIo, name_,
                           std::string(kChangedWhileRead) + ": it is now shorter than the " +
                               std::to_string(size_) + " bytes it had when it was opened");
        }
    }
    void pageHandedOut() const override {
        if (size_ > kReleaseAbove &&
            reads_.fetch_add(1, std::memory_order_relaxed) % kReleaseEvery == kReleaseEvery - 1) {
            releaseResident();
        }
    }
    void releaseResident() const override {
        if (size_ > kReleaseAbove) {
            ::madvise(const_cast<uint8_t*>(map_), size_, MADV_DONTNEED);
        }
    }
    FileStamp openedStamp() const override { return stamp_; }

  private:
    std::string name_;
    int fd_ = -1;
    size_t size_ = 0;
    const uint8_t* map_ = nullptr;
    GuardedRegion* region_ = nullptr;
    FileStamp stamp_;
    mutable std::atomic<uint32_t> reads_{0};
};

// A change's view of the file open on FD: a private mapping of its first pages (the rest
// zero) with the changed pages copied over. Nothing reaches the file; the file-mapped part
// is guarded like the default source's, and released like it as a scan reads on and when a
// statement's scan ends, around the changed pages (which live only in the mapping): so that
// a statement that read the whole table leaves few pages mapped, and the commit after it
// does not pay for unmapping them. A view of many changed pages keeps what it read.
class ChangedFileSource : public PageSource {
  public:
    ChangedFileSource(int fd, const std::string& path, uint32_t pages,
                      const std::vector<std::pair<uint32_t, const uint8_t*>>& changed)
        : name_(path), size_(static_cast<size_t>(pages) * kPageSize) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            throwIo(path, "cannot read file status", errno);
        }
        void* map = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (map == MAP_FAILED) {
            throwIo(path, "cannot map", errno);
        }
        map_ = static_cast<uint8_t*>(map);
        const size_t fromFile =
            std::min(size_, static_cast<size_t>(st.st_size) / kPageSize * kPageSize);
        if (fromFile > 0 && ::mmap(map, fromFile, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED,
                                   fd, 0) == MAP_FAILED) {
            const int code = errno;
            ::munmap(map, size_);
            throwIo(path, "cannot map", code);
        }
        for (const auto& [page, data] : changed) {
            if (page < pages) {
                std::memcpy(map_ + static_cast<size_t>(page) * kPageSize, data, kPageSize);
                changed_.push_back(page);
            }
        }
        std::sort(changed_.begin(), changed_.end());
        ::mprotect(map, size_, PROT_READ);
        region_ = guard(map_, fromFile);
        fromFile_ = fromFile;
    }
    ~ChangedFileSource() override {
        unguard(region_);
        ::munmap(map_, size_);
    }
    ChangedFileSource(const ChangedFileSource&) = delete;
    ChangedFileSource& operator=(const ChangedFileSource&) = delete;

    const std::string& name() const override { return name_; }
    uint64_t size() const override { return size_; }
    size_t read(uint64_t offset, std::span<uint8_t> out) const override {
        checkInPlace();
        if (offset >= size_) {
            return 0;
        }
        const size_t n = std::min<size_t>(out.size(), size_ - offset);
        std::memcpy(out.data(), map_ + offset, n);
        return n;
    }
    std::span<const uint8_t> inPlace() const override { return {map_, size_}; }
    void checkInPlace() const override {
        if (region_ != nullptr && region_->faults.load(std::memory_order_acquire) != 0) {
            throwFileError(err::kIo, name_,
                           std::string(kChangedWhileRead) + ": it is now shorter than it was");
        }
    }
    bool layOver(uint32_t page, const uint8_t* bytes) override {
        const size_t at = static_cast<size_t>(page) * kPageSize;
        if (at >= size_) {
            return false;
        }
        if (::mprotect(map_ + at, kPageSize, PROT_READ | PROT_WRITE) != 0) {
            return false;
        }
        std::memcpy(map_ + at, bytes, kPageSize);
        ::mprotect(map_ + at, kPageSize, PROT_READ);
        auto it = std::lower_bound(changed_.begin(), changed_.end(), page);
        if (it == changed_.end() || *it != page) {
            changed_.insert(it, page);
        }
        return true;
    }
    void pageHandedOut() const override {
        if (fromFile_ > kReleaseAbove &&
            reads_.fetch_add(1, std::memory_order_relaxed) % kReleaseEvery == kReleaseEvery - 1) {
            releaseResident();
        }
    }
    void releaseResident() const override {
        if (fromFile_ <= kReleaseAbove || changed_.size() > kReleaseAroundAtMost) {
            return;
        }
        // The pages between the changed ones come back from the file when read again.
        size_t from = 0;
        auto release = [this](size_t start, size_t end) {
            if (end > start) {
                ::madvise(map_ + start, end - start, MADV_DONTNEED);
            }
        };
        for (uint32_t page : changed_) {
            const size_t at = static_cast<size_t>(page) * kPageSize;
            if (at >= fromFile_) {
                break;
            }
            release(from, at);
            from = at + kPageSize;
        }
        release(from, fromFile_);
    }

  private:
    // Past this many changed pages, releasing around them costs more than it saves.
    static constexpr size_t kReleaseAroundAtMost = 256;

    std::string name_;
    size_t size_;
    size_t fromFile_ = 0;  // the bytes mapped from the file
    uint8_t* map_ = nullptr;
    GuardedRegion* region_ = nullptr;
    std::vector<uint32_t> changed_;  // ascending
    mutable std::atomic<uint32_t> reads_{0};
};

class MemorySource : public PageSource {
  public:
    MemorySource(std::vector<uint8_t> bytes, std::string name)
        : bytes_(std::move(bytes)), name_(std::move(name)) {}
    const std::string& name() const override { return name_; }
    uint64_t size() const override { return bytes_.size(); }
    size_t read(uint64_t offset, std::span<uint8_t> out) const override {
        if (offset >= bytes_.size()) {
            return 0;
        }
        const size_t n = std::min<size_t>(out.size(), bytes_.size() - offset);
        std::memcpy(out.data(), bytes_.data() + offset, n);
        return n;
    }
    std::span<const uint8_t> inPlace() const override { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
    std::string name_;
};

}  // namespace

namespace {
std::atomic<PageReadHook> gPageReadHook{nullptr};
}  // namespace

void setPageReadHook(PageReadHook hook) {
    gPageReadHook.store(hook, std::memory_order_release);
}

bool isChangedWhileRead(const std::string& errorText) {
    return errorText.find(kChangedWhileRead) != std::string::npos;
}

FileStamp stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return {};
    }
    return stampFrom(st);
}

std::unique_ptr<PageSource> openFileSource(const std::string& path) {
    return std::make_unique<MappedFileSource>(::open(path.c_str(), O_RDONLY | O_CLOEXEC), path);
}

std::unique_ptr<PageSource> openFileSource(int fd, const std::string& path) {
    return std::make_unique<MappedFileSource>(::fcntl(fd, F_DUPFD_CLOEXEC, 0), path);
}

std::unique_ptr<PageSource> memorySource(std::vector<uint8_t> bytes, std::string name) {
    return std::make_unique<MemorySource>(std::move(bytes), std::move(name));
}

std::unique_ptr<PageFile> PageFile::open(const std::string& path) {
    return fromSource(openFileSource(path));
}

std::unique_ptr<PageFile> PageFile::open(int fd, const std::string& path) {
    return fromSource(openFileSource(fd, path));
}

std::unique_ptr<PageFile> PageFile::withChanges(
    int fd, const std::string& path, uint32_t pages,
    const std::vector<std::pair<uint32_t, const uint8_t*>>& changed) {
    return fromSource(std::make_unique<ChangedFileSource>(fd, path, pages, changed));
}

std::unique_ptr<PageFile> PageFile::fromBytes(std::vector<uint8_t> bytes, std::string name) {
    return fromSource(memorySource(std::move(bytes), std::move(name)));
}

std::unique_ptr<PageFile> PageFile::fromSource(std::unique_ptr<PageSource> source) {
    std::unique_ptr<PageFile> file(new PageFile(std::move(source)));
    file->checkShape();
    return file;
}

PageFile::PageFile(std::unique_ptr<PageSource> source) : source_(std::move(source)) {
    name_ = source_->name();
    size_ = source_->size();
    inPlace_ = source_->inPlace();
    opened_ = source_->openedStamp();
}

PageFile::~PageFile() = default;

bool PageFile::layOver(const std::vector<std::pair<uint32_t, const uint8_t*>>& changed) {
    for (const auto& [page, bytes] : changed) {
        if (page >= pageCount_ || !source_->layOver(page, bytes)) {
            return false;
        }
    }
    return true;
}

void PageFile::checkShape() {
    // The header decides first whether this is a Jet file at all, so that a text file
    // is reported as "not a Jet database" rather than as a damaged one.
    if (!inPlace_.empty() || size_ == 0) {
        checkHeaderSignature(inPlace_, name_);
    } else {
        std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(size_, kPageSize)));
        head.resize(source_->read(0, head));
        checkHeaderSignature(head, name_);
    }
    // Fewer than three whole pages cannot hold the catalogue (page 2): nothing is readable.
    if (size_ < 3 * static_cast<uint64_t>(kPageSize)) {
        throwFileError(err::kCorrupt, name_,
                       "truncated: " + std::to_string(size_) +
                           " bytes, fewer than the three 4096-byte pages of every Jet 4 file");
    }
    if (size_ / kPageSize > 0xFFFFFFu) {
        throwFileError(err::kCorrupt, name_, "larger than a Jet 4 file can be");
    }
    pageCount_ = static_cast<uint32_t>(size_ / kPageSize);
}

std::span<const uint8_t> PageFile::page(uint32_t number) const {
    if (number >= pageCount_) {
        throwCorrupt(Where{&name_, number}, "page past the end of the file (which has " +
                                                std::to_string(pageCount_) + " pages)");
    }
    if (PageReadHook hook = gPageReadHook.load(std::memory_order_relaxed)) {
        hook(name_, number);
    }
    if (inPlace_.empty()) {
        return copiedPage(number);
    }
    source_->checkInPlace();
    source_->pageHandedOut();
    return inPlace_.subspan(static_cast<size_t>(number) * kPageSize, kPageSize);
}

std::span<const uint8_t> PageFile::copiedPage(uint32_t number) const {
    std::lock_guard<std::mutex> lock(copiesMutex_);
    auto it = copies_.find(number);
    if (it != copies_.end()) {
        return *it->second;
    }
    auto copy = std::make_unique<Page>();
    const size_t got = source_->read(static_cast<uint64_t>(number) * kPageSize, *copy);
    if (got != kPageSize) {
        throwFileError(err::kIo, name_,
                       std::string(kChangedWhileRead) + ": page " + std::to_string(number) +
                           " gave " + std::to_string(got) + " of its 4096 bytes");
    }
    return *copies_.emplace(number, std::move(copy)).first->second;
}

std::span<const uint8_t> PageFile::tailPage() const {
    if (tail() < 14) {  // a data page's header
        return {};
    }
    std::lock_guard<std::mutex> lock(copiesMutex_);
    auto it = copies_.find(pageCount_);
    if (it != copies_.end()) {
        return *it->second;
    }
    auto copy = std::make_unique<Page>();
    copy->fill(0);
    const uint64_t at = static_cast<uint64_t>(pageCount_) * kPageSize;
    if (inPlace_.empty()) {
        const size_t got = source_->read(at, std::span<uint8_t>(copy->data(), tail()));
        if (got != tail()) {
            throwFileError(err::kIo, name_,
                           std::string(kChangedWhileRead) + ": its last " +
                               std::to_string(tail()) + " bytes gave " + std::to_string(got));
        }
    } else {
        source_->checkInPlace();
        std::memcpy(copy->data(), inPlace_.data() + at, tail());
        source_->checkInPlace();
    }
    return *copies_.emplace(pageCount_, std::move(copy)).first->second;
}

void PageFile::checkIntact() const {
    if (!inPlace_.empty()) {
        source_->checkInPlace();
    }
}

bool PageFile::changed() const {
    if (!opened_.exists) {
        return false;
    }
    return stampOf(name_) != opened_;
}

void PageFile::checkUnchanged() const {
    checkIntact();
    if (changed()) {
        const FileStamp now = stampOf(name_);
        std::string how = !now.exists ? "it is gone"
                          : now.inode != opened_.inode || now.device != opened_.device
                              ? "another file has taken its name"
                          : now.size != opened_.size
                              ? "it now has " + std::to_string(now.size) + " bytes, not the " +
                                    std::to_string(opened_.size) + " it had when it was opened"
                              : "it was written to";
        throwFileError(err::kIo, name_, std::string(kChangedWhileRead) + ": " + how);
    }
}

}  // namespace jet
