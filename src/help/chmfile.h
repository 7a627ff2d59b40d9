// help/chmfile.h — one compiled help (CHM) file opened for reading: its stored files
// ("objects", named by absolute paths such as /index.htm), the settings of its #SYSTEM file
// and its context map. chmlib does the reading; everything taken from the file is bounded
// here, because a help file is data from outside the program.
//
// Facts of the format used here:
//   - The headers, the directory and the compressed section's settings are checked first
//     (chmcheck.h); a file that fails is not handed to chmlib at all.
//   - /#SYSTEM: a 32-bit version, then records of a 16-bit code, a 16-bit length and that
//     many bytes. Code 0 is the contents (.hhc) file, 1 the index (.hhk) file, 2 the
//     default topic, 3 the title; texts end with a NUL.
//   - /#IVB: a 32-bit byte count, then pairs of 32-bit values: a context number and the
//     offset in /#STRINGS of its topic's NUL-terminated file name. HTML Help Workshop writes
//     the name relative to the project; chmcmd writes the absolute path of the source file
//     on the machine that compiled it, so a name is matched by its longest tail that names
//     a stored file.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

struct chmFile;

namespace help {

struct ChmSystemInfo {
    QString contentsFile;  // object path of the .hhc file, empty when none
    QString indexFile;     // object path of the .hhk file, empty when none
    QString defaultTopic;  // object path, empty when none
    QString title;
};

class ChmFile {
  public:
    // Larger objects are refused: no page, image or table of a help file comes near it.
    static constexpr std::int64_t kMaxObjectBytes = 16 * 1024 * 1024;

    ChmFile();
    ~ChmFile();
    ChmFile(const ChmFile&) = delete;
    ChmFile& operator=(const ChmFile&) = delete;

    // Opens `path`. False, with the reason in *error, when the file is missing, unreadable
    // or not a compiled help file; the object then stays closed.
    bool open(const QString& path, QString* error);
    bool isOpen() const { return handle_ != nullptr; }
    const QString& path() const { return path_; }

    // The stored object at `objectPath` (normalised first, see objectPath()). Empty when
    // the object is missing, larger than kMaxObjectBytes, lies outside the file, cannot be
    // read in full, or is compressed in a file that has been cut short.
    std::optional<QByteArray> read(const QString& objectPath) const;
    bool contains(const QString& objectPath) const;

    // What is wrong with a file that opened but cannot be read as a whole (cut short),
    // empty when nothing is known to be wrong.
    const QString& damage() const { return damage_; }

    // Read once at open; empty fields when #SYSTEM is missing or damaged.
    const ChmSystemInfo& systemInfo() const { return system_; }
    // Context number → object path of its topic; only entries whose topic is stored.
    const std::map<std::int32_t, QString>& contextMap() const { return contexts_; }

    // "a.htm", "\sub\b.htm", "/sub/../a.htm" → "/a.htm", "/sub/b.htm", "/a.htm". Empty for
    // a name that is empty or too long to be stored.
    static QString objectPath(const QString& name);

  private:
    void readSystem();
    void readContextMap();
    QString storedTail(const QString& name) const;

    mutable chmFile* handle_ = nullptr;  // renewed after a failed read (see read())
    QString path_;
    ChmSystemInfo system_;
    std::map<std::int32_t, QString> contexts_;
    QString damage_;
    std::uint64_t fileSize_ = 0;
    std::uint64_t dataOffset_ = 0;
};

}  // namespace help
