// jet/pagefile.h — the database file as a sequence of 4096-byte pages, read-only, and the
// page source through which every read of the engine goes.
//
// A Jet 4 file is nothing but pages of 4096 bytes; page 0 is the header page, page 1
// the global usage map, page 2 the definition of the catalogue table MSysObjects. A file
// whose length is not a whole number of pages (a download or copy cut off mid-page, a few
// bytes appended) is read as its whole pages: the shorter tail is no page and is never
// read, and tail() tells that it is there, so that such a file is treated as damaged.
//
// PageFile takes its bytes from a PageSource, the one seam between the engine and the
// operating system (in the manner of an Env or VFS layer). A source either holds the whole
// file in place (a mapping, or bytes in memory) or copies bytes on request; PageFile hands
// out pages of the first kind in place and keeps a copy of each page read from the second,
// so that a page's bytes stay valid for as long as the PageFile lives either way.
//
// The default source maps the file read-only (PROT_READ, MAP_PRIVATE): a read can never
// change the file, and the kernel pages it in on demand. Another program may shorten the
// file while it is mapped (a new trace file copied over the one being viewed, a synced
// share); touching a mapped page past the new end would end the process with SIGBUS. The
// mapping is therefore guarded: such a fault puts a page of zeros where the missing bytes
// were and marks the source, and the next page read, or the check a reader makes after a
// row, fails with kIo ("the file changed while it was read"). A file replaced by another
// (renamed over the old one) does not disturb the mapping, which keeps the old file; that
// and every other change (size, modification time, identity) is seen by changed().
//
// Mapped pages count as the process's resident memory until the kernel reclaims them. So
// that a scan of a file far larger than memory needs stays small, a large mapping drops
// all its pages from the process every few thousand page reads (they stay in the system's
// file cache; the next read maps them in again at the cost of a minor fault). This is safe
// at any moment: the mapping is read-only and private, nothing is lost.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace jet {

inline constexpr uint32_t kPageSize = 4096;
// How every kIo error of a file that changed under its reader begins (after the file's
// name), so that callers can tell it from a failed read.
inline constexpr const char* kChangedWhileRead = "the file changed while it was read";
// Whether ERROR_TEXT is such an error's description.
bool isChangedWhileRead(const std::string& errorText);

// What a file looked like at one moment: enough to notice that it changed or was replaced.
struct FileStamp {
    uint64_t size = 0;
    int64_t modifiedNs = 0;  // modification time, nanoseconds since 1970
    uint64_t device = 0;
    uint64_t inode = 0;
    bool exists = false;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at PATH now (exists = false when there is none).
FileStamp stampOf(const std::string& path);

// For tests: called (on the reading thread) with the file's name and the page's number
// before each page is handed out; none by default. It lets a test cut or replace a file
// under its reader at a moment it chooses, without timing.
using PageReadHook = void (*)(const std::string& name, uint32_t page);
void setPageReadHook(PageReadHook hook);

class PageSource {
  public:
    virtual ~PageSource() = default;
    // The file's name, for descriptions.
    virtual const std::string& name() const = 0;
    // The size in bytes when the source was opened; it fixes the number of pages.
    virtual uint64_t size() const = 0;
    // Copies up to OUT.size() bytes from OFFSET into OUT and returns how many there were
    // (fewer at the end of the file). Throws jet::Error(kIo) when the read fails.
    virtual size_t read(uint64_t offset, std::span<uint8_t> out) const = 0;
    // The whole file in place, when the source has it so (a mapping, bytes in memory);
    // empty when it can only copy.
    virtual std::span<const uint8_t> inPlace() const { return {}; }
    // Throws kIo when bytes taken from inPlace() may no longer be the file's. Called
    // before each page is handed out, and by readers after they used its bytes.
    virtual void checkInPlace() const {}
    // Told of each page handed out from inPlace() (a mapping may release resident pages).
    virtual void pageHandedOut() const {}
    // Gives back the pages reading mapped (they come back when read again): a mapping
    // does so after a whole scan, so that whoever drops it later does not pay for them.
    virtual void releaseResident() const {}
    // Puts BYTES (4096) in place of page PAGE: a change's view takes the pages changed
    // since it was made. False when the source cannot (the others), or PAGE is past its end.
    virtual bool layOver(uint32_t page, const uint8_t* bytes) {
        (void)page;
        (void)bytes;
        return false;
    }
    // The file's stamp when the source was opened; a source without a file has none.
    virtual FileStamp openedStamp() const { return {}; }
};

// The default source: PATH mapped read-only, guarded against the file shrinking under the
// mapping. Throws kIo when the file cannot be opened, read or mapped, or is no regular file.
std::unique_ptr<PageSource> openFileSource(const std::string& path);
// The same over the file open on FD (which stays open, the caller's), named PATH.
std::unique_ptr<PageSource> openFileSource(int fd, const std::string& path);
// BYTES held in memory (fuzzing, tests); NAME stands for the file in descriptions.
std::unique_ptr<PageSource> memorySource(std::vector<uint8_t> bytes, std::string name);

class PageFile {
  public:
    // Opens PATH through the default source. Throws jet::Error(kIo) when the file cannot
    // be opened or mapped, kCorrupt when it holds fewer than 3 whole pages.
    static std::unique_ptr<PageFile> open(const std::string& path);
    // Maps the file open on FD (which stays open, the caller's), named PATH in errors.
    static std::unique_ptr<PageFile> open(int fd, const std::string& path);
    // The file open on FD as a change sees it: its first PAGES pages (pages past its end
    // zero), with the pages CHANGED holds in place of the file's. The file is mapped
    // privately, so nothing reaches it; only the pages changed take memory of their own.
    static std::unique_ptr<PageFile> withChanges(
        int fd, const std::string& path, uint32_t pages,
        const std::vector<std::pair<uint32_t, const uint8_t*>>& changed);
    static std::unique_ptr<PageFile> fromBytes(std::vector<uint8_t> bytes, std::string name);
    // Reads through SOURCE; the same checks as open().
    static std::unique_ptr<PageFile> fromSource(std::unique_ptr<PageSource> source);

    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    // Page NUMBER, all 4096 bytes, valid while this PageFile lives. Throws kCorrupt
    // (naming the file and the page) past the end of the file as opened, kIo when the
    // source cannot give the page whole (a failed or short read, a file that shrank).
    std::span<const uint8_t> page(uint32_t number) const;
    uint32_t pageCount() const { return pageCount_; }
    uint64_t size() const { return size_; }
    // The bytes after the last whole page (0 for a file of whole pages): a file cut off
    // mid-page, or with bytes appended. They are never read.
    uint32_t tail() const { return static_cast<uint32_t>(size_ % kPageSize); }
    // The page cut off after the last whole one (number pageCount()): the tail's bytes,
    // zeros after them. Only a salvaging reader looks at it, and takes from it only the
    // rows that lie wholly within the tail. Empty when the tail is shorter than a data
    // page's header. Throws kIo like page().
    std::span<const uint8_t> tailPage() const;
    const std::string& name() const { return name_; }
    // The whole file when the source holds it in place (the default one does); else empty.
    std::span<const uint8_t> bytes() const { return inPlace_; }
    // Throws kIo when pages already handed out may not hold the file's bytes any more (the
    // mapped file shrank under a reader). Readers call it once they have used a page.
    void checkIntact() const;
    // Whether the file at name() is no longer the one opened: another size, modification
    // time or identity, or gone. Always false for a source without a file.
    bool changed() const;
    // Throws kIo ("the file changed while it was read") when checkIntact() would, or when
    // changed(). Called before damage is reported: bytes that look damaged in a file that
    // was cut or replaced under the reader are the change, not damage.
    void checkUnchanged() const;
    // The stamp when opened (all zero for a source without a file).
    const FileStamp& openedStamp() const { return opened_; }
    // After a scan of much of the file: see PageSource::releaseResident.
    void releaseResident() const { source_->releaseResident(); }
    // A change's view of its pages (withChanges) takes CHANGED in place of the pages it
    // has; false when the source cannot (the PageFile is then to be dropped). Spans handed
    // out of those pages show the new bytes.
    bool layOver(const std::vector<std::pair<uint32_t, const uint8_t*>>& changed);

  private:
    explicit PageFile(std::unique_ptr<PageSource> source);
    void checkShape();
    std::span<const uint8_t> copiedPage(uint32_t number) const;

    std::unique_ptr<PageSource> source_;
    std::string name_;
    uint64_t size_ = 0;
    uint32_t pageCount_ = 0;
    std::span<const uint8_t> inPlace_;
    FileStamp opened_;
    // Pages copied from a source that cannot hold the file in place, kept for the life of
    // the PageFile (so that the spans handed out stay valid).
    using Page = std::array<uint8_t, kPageSize>;
    mutable std::mutex copiesMutex_;
    mutable std::unordered_map<uint32_t, std::unique_ptr<Page>> copies_;
};

}  // namespace jet
