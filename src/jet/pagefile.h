// jet/pagefile.h — the database file as a sequence of 4096-byte pages, read-only.
//
// A Jet 4 file is nothing but pages of 4096 bytes; page 0 is the header page, page 1
// the global usage map, page 2 the definition of the catalogue table MSysObjects. The
// file is mapped read-only (PROT_READ, MAP_PRIVATE), so a read can never change it, and
// the kernel pages it in on demand, which keeps memory use low on large trace files.
// The same class can hold the bytes in memory instead (for fuzzing and for tests).
//
// Mapped pages count as the process's resident memory until the kernel reclaims them. So
// that a scan of a file far larger than memory needs stays small, a large mapping drops
// all its pages from the process every kReleaseEvery page reads (they stay in the
// system's file cache; the next read maps them in again at the cost of a minor fault).
// This is safe at any moment: the mapping is read-only and private, nothing is lost.
// Each fault maps the pages around the one read as well (up to 64 kB), so the pages
// resident between two releases are several times the pages read; the interval is kept
// short, which costs little: every page is unmapped once either way.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace jet {

inline constexpr uint32_t kPageSize = 4096;

class PageFile {
  public:
    // Opens and maps PATH read-only. Throws jet::Error(kIo) when the file cannot be opened
    // or mapped, kCorrupt when it is empty or not a whole number of pages.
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

    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    // Page NUMBER, all 4096 bytes. Throws kCorrupt (naming the file and the page) past
    // the end of the file.
    std::span<const uint8_t> page(uint32_t number) const;
    uint32_t pageCount() const { return pageCount_; }
    const std::string& name() const { return name_; }
    // The whole file.
    std::span<const uint8_t> bytes() const { return {data_, size_}; }

  private:
    PageFile() = default;
    void checkShape();

    std::string name_;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    uint32_t pageCount_ = 0;
    void* map_ = nullptr;                                      // the mapping, when mapped
    static constexpr uint32_t kReleaseEvery = 2048;            // page reads: 8 MB
    static constexpr size_t kReleaseAbove = size_t{64} << 20;  // only for files above 64 MB
    mutable std::atomic<uint32_t> reads_{0};
    bool releasable_ = true;  // false when pages of the mapping are our own (withChanges)
    std::vector<uint8_t> owned_;
};

}  // namespace jet
