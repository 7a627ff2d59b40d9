// The string tables of a Windows resource module (PE file), read as data only: the file
// is never loaded or run. The language modules are such files.
//
// Layout read (all numbers little-endian):
//   - DOS header: "MZ"; the 32-bit offset of the PE header at 0x3C.
//   - "PE\0\0", the 20-byte file header (section count at +2, optional header size at
//     +16), the optional header (magic 0x10B PE32 or 0x20B PE32+; the data directories
//     start at +96 or +112, their count just before; entry 2 is the resource directory
//     as RVA and size), then the section table, 40 bytes per section (virtual size +8,
//     RVA +12, raw size +16, raw offset +20).
//   - The resource tree, three levels of directories (type, name, language): a 16-byte
//     header with the counts of named and numbered entries at +12 and +14, then 8-byte
//     entries (id; offset with the high bit set for a subdirectory), offsets relative to
//     the start of the tree. A leaf is a 16-byte data entry: data RVA and size.
//   - String tables are type 6 (RT_STRING). Block b holds the ids (b-1)*16 .. (b-1)*16+15:
//     sixteen strings, each a 16-bit length followed by that many UTF-16LE units; a
//     length of 0 means the id has no string.
//
// Every offset, RVA, size and count is checked against the file; a damaged file gives an
// error text and no strings.
#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace platform {

class PeStringTable {
  public:
    // Reads every string of the module. When a block carries several languages, the one
    // of preferredLanguage is taken, else the language-neutral one (0), else the first.
    static PeStringTable load(const QString& path, std::uint16_t preferredLanguage = 0);
    // The same from the bytes of a module.
    static PeStringTable parse(const QByteArray& bytes, std::uint16_t preferredLanguage = 0);

    bool ok() const { return error_.isEmpty(); }
    // Why the module could not be read; empty when it was.
    const QString& error() const { return error_; }

    // The whole string of id, at its stored length; none when the module has no string
    // (or an empty one) for it.
    std::optional<QString> lookup(std::uint32_t id) const;
    const std::map<std::uint32_t, QString>& strings() const { return strings_; }

  private:
    friend class PeReader;
    std::map<std::uint32_t, QString> strings_;
    QString error_;
};

}  // namespace platform
