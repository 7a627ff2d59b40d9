// The machine registry store: a read-only stand-in for HKEY_LOCAL_MACHINE, read from a
// file in the Windows registry export format (.reg). The program only ever reads the
// machine registry (to detect the installed server product), so the store is a parsed
// snapshot with lookups; nothing here writes or logs. The caller logs the parse issues.
//
// Accepted file format:
//   - first non-blank line "REGEDIT4" (ANSI) or "Windows Registry Editor Version 5.00"
//     (exported by Windows as UTF-16LE with a byte-order mark); the file may be UTF-8
//     (with or without BOM), UTF-16LE/BE with BOM, or 8-bit Windows-1252;
//   - key sections "[HKEY_LOCAL_MACHINE\Path\To\Key]"; "[-HKEY_LOCAL_MACHINE\...]" deletes
//     the key and its subkeys; sections under other roots are skipped;
//   - values: "Name"="text" (escapes \\ and \"), "Name"=dword:0000000a,
//     "Name"=hex:01,02 (REG_BINARY), "Name"=hex(N):.. (type N, raw bytes), @=... for the
//     default value, "Name"=- deletes the value; a trailing backslash continues a value on
//     the next line; lines starting with ';' are comments.
//
// Key paths and value names compare without regard to case, as in the Windows registry.
// A key exists when it is named in a section or is a parent of one (Windows creates the
// parents when it imports a file).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace platform {

// The fixed place of the machine store; the environment variable below overrides it.
inline constexpr const char* kMachineRegistryPath = "/etc/vantor/registry.reg";
inline constexpr const char* kMachineRegistryEnv = "VANTOR_REGISTRY_FILE";

// The registry's own value type codes.
enum RegType : std::uint32_t {
    kRegNone = 0,
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegDwordBigEndian = 5,
    kRegLink = 6,
    kRegMultiSz = 7,
    kRegQword = 11,
};

struct RegValue {
    std::uint32_t type = kRegNone;
    // The bytes as the registry holds them. Quoted strings are stored as Windows stores
    // REG_SZ: UTF-16LE code units including the terminating NUL, so "" is two bytes and
    // only an explicit empty hex value has no bytes. In a REGEDIT4 file the hex bytes of
    // string types (1, 2, 7) are 8-bit text; they are widened to UTF-16LE as Windows does
    // on import, so string data is always UTF-16LE here.
    QByteArray data;

    // The 32-bit value of a REG_DWORD of exactly four bytes.
    std::optional<std::uint32_t> dword() const;
    // The 64-bit value of a REG_QWORD of exactly eight bytes.
    std::optional<std::uint64_t> qword() const;
    // The text of a REG_SZ or REG_EXPAND_SZ, up to its first NUL.
    std::optional<QString> text() const;
    // The strings of a REG_MULTI_SZ, without the empty one that ends the list.
    std::optional<QStringList> multiString() const;
};

// One line of the file that could not be read; the rest of the file is still read.
struct RegParseIssue {
    int line = 0;  // 1-based physical line where the statement starts; 0 for the whole file
    QString message;
};

class RegStore {
  public:
    // The path of the machine store: $VANTOR_REGISTRY_FILE when set and not empty, else
    // kMachineRegistryPath.
    static QString machineStorePath();
    // Reads the machine store. A missing file gives an empty store with an error: on a
    // machine without the file no key exists, which is the same as no product installed.
    static RegStore openMachine();
    // Reads a store file.
    static RegStore load(const QString& path);
    // Parses the bytes of a store file (encoding detected from its byte-order mark).
    static RegStore parse(const QByteArray& bytes);

    // Empty when the file was read; otherwise why it could not be (missing, unreadable,
    // too large, not a registry export). The store is then empty.
    const QString& error() const { return error_; }
    // Statements skipped because they were malformed, in file order.
    const std::vector<RegParseIssue>& issues() const { return issues_; }

    // Paths are relative to HKEY_LOCAL_MACHINE ("Software\Vendor\Product"); a leading or
    // trailing backslash is ignored, as the registry does.
    bool keyExists(const QString& path) const;
    // name "" is the key's default value (written @= in the file).
    std::optional<RegValue> value(const QString& path, const QString& name) const;

  private:
    struct Key {
        std::map<QString, RegValue> values;  // by case-folded name
    };
    friend class RegParser;

    std::map<QString, Key> keys_;  // by case-folded normalised path
    QString error_;
    std::vector<RegParseIssue> issues_;
};

}  // namespace platform
