// platform/diskspace.cpp — free and total bytes through statvfs, which answers for the file
// system of any path on it (the counterpart of asking a drive's root on Windows).
#include "platform/diskspace.h"

#include <sys/statvfs.h>

#include <QFile>

namespace platform {

std::optional<DiskSpace> diskSpace(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    const QByteArray native = QFile::encodeName(path);
    struct statvfs info {};
    if (::statvfs(native.constData(), &info) != 0)
        return std::nullopt;
    // f_frsize is the unit of the block counts; some file systems leave it 0 and mean f_bsize.
    const uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    DiskSpace space;
    space.freeBytes = static_cast<uint64_t>(info.f_bavail) * unit;
    space.totalBytes = static_cast<uint64_t>(info.f_blocks) * unit;
    return space;
}

}  // namespace platform
