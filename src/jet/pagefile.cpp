// jet/pagefile.cpp — mapping the file and checked page access.
#include "jet/pagefile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/header.h"

namespace jet {

namespace {

[[noreturn]] void throwIo(const std::string& path, const char* what, int code) {
    throwFileError(err::kIo, path, std::string(what) + ": " + std::strerror(code));
}

}  // namespace

std::unique_ptr<PageFile> PageFile::open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throwIo(path, "cannot open", errno);
    }
    try {
        auto file = open(fd, path);
        ::close(fd);
        return file;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

std::unique_ptr<PageFile> PageFile::open(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        throwIo(path, "cannot read file status", errno);
    }
    if (!S_ISREG(st.st_mode)) {
        throwFileError(err::kIo, path, "not a regular file");
    }
    std::unique_ptr<PageFile> file(new PageFile());
    file->name_ = path;
    file->size_ = static_cast<size_t>(st.st_size);
    if (file->size_ > 0) {
        void* map = ::mmap(nullptr, file->size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) {
            throwIo(path, "cannot map", errno);
        }
        file->map_ = map;
        file->data_ = static_cast<const uint8_t*>(map);
    }
    file->checkShape();
    return file;
}

std::unique_ptr<PageFile> PageFile::withChanges(
    int fd, const std::string& path, uint32_t pages,
    const std::vector<std::pair<uint32_t, const uint8_t*>>& changed) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        throwIo(path, "cannot read file status", errno);
    }
    std::unique_ptr<PageFile> file(new PageFile());
    file->name_ = path;
    file->size_ = static_cast<size_t>(pages) * kPageSize;
    file->releasable_ = false;  // dropping our pages would drop the changes
    // Zero pages for the whole length, the file's pages mapped over its start.
    void* map = ::mmap(nullptr, file->size_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED) {
        throwIo(path, "cannot map", errno);
    }
    file->map_ = map;
    file->data_ = static_cast<const uint8_t*>(map);
    size_t fromFile =
        std::min(file->size_, static_cast<size_t>(st.st_size) / kPageSize * kPageSize);
    if (fromFile > 0 && ::mmap(map, fromFile, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd,
                               0) == MAP_FAILED) {
        throwIo(path, "cannot map", errno);
    }
    auto* bytes = static_cast<uint8_t*>(map);
    for (const auto& [page, data] : changed) {
        if (page < pages) {
            std::memcpy(bytes + static_cast<size_t>(page) * kPageSize, data, kPageSize);
        }
    }
    ::mprotect(map, file->size_, PROT_READ);
    file->checkShape();
    return file;
}

std::unique_ptr<PageFile> PageFile::fromBytes(std::vector<uint8_t> bytes, std::string name) {
    std::unique_ptr<PageFile> file(new PageFile());
    file->name_ = std::move(name);
    file->owned_ = std::move(bytes);
    file->data_ = file->owned_.data();
    file->size_ = file->owned_.size();
    file->checkShape();
    return file;
}

PageFile::~PageFile() {
    if (map_ != nullptr) {
        ::munmap(map_, size_);
    }
}

void PageFile::checkShape() {
    // The header decides first whether this is a Jet file at all, so that a text file
    // is reported as "not a Jet database" rather than as a damaged one.
    checkHeaderSignature(bytes(), name_);
    if (size_ % kPageSize != 0 || size_ < 3 * static_cast<size_t>(kPageSize)) {
        throwFileError(err::kCorrupt, name_,
                       "truncated: " + std::to_string(size_) +
                           " bytes is not a whole number of 4096-byte pages (at least 3)");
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
    if (map_ != nullptr && releasable_ && size_ > kReleaseAbove &&
        reads_.fetch_add(1, std::memory_order_relaxed) % kReleaseEvery == kReleaseEvery - 1) {
        ::madvise(map_, size_, MADV_DONTNEED);
    }
    return {data_ + static_cast<size_t>(number) * kPageSize, kPageSize};
}

}  // namespace jet
