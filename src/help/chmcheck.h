// help/chmcheck.h — the check a compiled help (CHM) file passes before chmlib sees it.
// chmlib trusts the sizes, offsets and numbers it reads from a file's headers: it divides
// by them, allocates from them and indexes its buffers with them. A damaged or hostile
// file would make it divide by zero, read outside its buffers, loop for ever or ask for
// gigabytes. So every field chmlib will use is read here first, the way chmlib reads it,
// and a file that fails is refused with the reason in plain words.
//
// Facts of the format checked here (all numbers little-endian):
//   - ITSF header at 0: "ITSF", version 2 or 3, header length at 8 (at least 0x58, 0x60
//     for version 3), directory offset and length at 0x48 and 0x50 (64-bit); version 3
//     gives the offset of the stored data at 0x58, version 2 stores it after the directory.
//   - ITSP header at the directory offset, 0x54 bytes: version 1 at 4, header length 0x54
//     at 8, the chunk size at 0x10, the root index chunk at 0x1C (-1: none) and the first
//     listing chunk at 0x20. The directory chunks follow the header, one chunk size each.
//   - A listing chunk: "PMGL", free space at 4, the next listing chunk at 0x10, entries
//     from 0x14 up to the free space at the end. An entry is the name's length (an
//     encoded integer: 7 bits a byte, high bit = more), the name, then encoded integers
//     for its section (0 stored, 1 compressed), start and length.
//   - An index chunk: "PMGI", free space at 4, entries from 8: a name and the encoded
//     number of the chunk that holds the names from it on.
//   - Compressed section (LZX): its data is the stored object
//     ::DataSpace/Storage/MSCompressed/Content; ...ControlData is "LZXC" at 4 with the
//     version at 8, the reset interval at 0xC, the window size at 0x10 and the windows per
//     reset at 0x14 (version 2 counts the first two in units of 0x8000 bytes); the reset
//     table (.../InstanceData/ResetTable) is version 2, block count at 4, table offset at
//     0xC, uncompressed and compressed length at 0x10 and 0x18 and the block size at 0x20,
//     then one 64-bit compressed offset per block.
#pragma once

#include <QString>

#include <cstdint>

namespace help {

// What the check found out about a file.
struct HeaderFacts {
    // Why the file may not be handed to chmlib; empty when it may.
    QString problem;
    // The compressed data runs past the end of the file (a copy cut short): the file may be
    // opened, but nothing compressed may be read from it.
    bool cutShort = false;
    std::uint64_t fileSize = 0;
    std::uint64_t dataOffset = 0;  // where the stored objects' offsets count from
};

// Reads and checks the headers, the whole directory and the compressed section's settings
// of the file at `path`.
HeaderFacts readHeaders(const QString& path);

}  // namespace help
