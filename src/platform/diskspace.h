// platform/diskspace.h — how much room the file system holding a folder has, for the log's
// retention rule (more free space keeps logs longer).
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace platform {

struct DiskSpace {
    uint64_t freeBytes = 0;   // available to the current user, not counting root's reserve
    uint64_t totalBytes = 0;  // size of the whole file system
};

// The space of the file system that holds `path` (a folder or a file in it); nothing when
// the system cannot tell (missing path, no permission, an unmounted network share).
std::optional<DiskSpace> diskSpace(const QString& path);

}  // namespace platform
