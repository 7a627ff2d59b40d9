// jet/pagefile.h — the database file as a sequence of 4096-byte pages, read-only.
//
// A Jet 4 file is nothing but pages of 4096 bytes; page 0 is the header page, page 1
// the global usage map, page 2 the definition of the catalogue table MSysObjects. The
// file is mapped read-only (PROT_READ, MAP_PRIVATE), so a read can never change it, and
// the kernel pages it in on demand, which keeps memory use low on large trace files.
// The same class can hold the bytes in memory instead (for fuzzing and for tests).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace jet {

inline constexpr uint32_t kPageSize = 4096;

class PageFile {
  public:
    // Opens and maps PATH read-only. Throws jet::Error(kIo) when the file cannot be opened
    // or mapped, kCorrupt when it is empty or not a whole number of pages.
    static std::unique_ptr<PageFile> open(const std::string& path);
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
    void* map_ = nullptr;  // the mapping, when mapped
    std::vector<uint8_t> owned_;
};

}  // namespace jet
