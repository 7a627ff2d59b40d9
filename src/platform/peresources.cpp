// Reader of the RT_STRING resources of a PE file (layout described in peresources.h).
// The whole file is held in memory (language modules are a few kilobytes) and every read
// goes through bounds-checked accessors; a failed check ends the read with its reason.
#include "platform/peresources.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <set>
#include <vector>

namespace platform {

namespace {

// Far above any resource module; keeps a wrong file from being read whole.
constexpr qint64 kMaxModuleBytes = 64 * 1024 * 1024;

constexpr std::uint32_t kRtString = 6;
// In an entry's first field this bit marks a name instead of a number; in its second field it
// marks a subdirectory instead of a data entry. The other 31 bits of the second field are an
// offset from the start of the tree.
constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::uint32_t kMaxBlock = 4096;  // 65536 string ids / 16 per block

// Thrown by PeReader::fail and caught in PeStringTable::parse, which hands the text on as the
// table's error.
struct Failure {
    QString why;
};

// Maps addresses rva up to, but not including, rva + extent to file bytes from fileOffset on. With
// an extent of 0 it matches no address.
struct Section {
    std::uint64_t rva = 0;
    std::uint64_t extent = 0;  // bytes of the section present in the file
    std::uint64_t fileOffset = 0;
};

}  // namespace

// Reads one module, once: sections_ and visited_ fill up during read() and are never reset. It
// keeps a pointer into the caller's byte array, which must outlive it.
class PeReader {
  public:
    PeReader(const QByteArray& bytes, std::uint16_t preferredLanguage)
        : data_(reinterpret_cast<const unsigned char*>(bytes.constData())),
          size_(static_cast<std::uint64_t>(bytes.size())),
          preferred_(preferredLanguage) {}

    // Goes from the headers to the section table, then down the resource tree: type, string block,
    // language, data. An early return leaves the table empty without an error. A failure can
    // strike after some blocks are stored, so the caller must discard what is in out.
    void read(PeStringTable& out) {
        // The size test comes first because data_ is indexed directly here; 0x40 bytes also cover
        // the four-byte field at 0x3C read next.
        if (size_ < 0x40 || data_[0] != 'M' || data_[1] != 'Z') {
            fail(QStringLiteral("not a Windows module (no MZ header)"));
        }
        const std::uint64_t pe = u32(0x3C);
        // 24 is the 4-byte signature plus the 20-byte file header. The sum is 64-bit, so a huge
        // 32-bit offset cannot wrap past the test.
        if (pe + 24 > size_ || u32(pe) != 0x00004550u) {  // "PE\0\0"
            fail(QStringLiteral("not a Windows module (no PE header)"));
        }
        const std::uint64_t fileHeader = pe + 4;
        const std::uint32_t sectionCount = u16(fileHeader + 2);
        const std::uint32_t optionalSize = u16(fileHeader + 16);
        const std::uint64_t optional = fileHeader + 20;
        need(optional, optionalSize, QStringLiteral("the optional header is cut off"));

        std::uint64_t directories = 0;
        std::uint64_t countField = 0;
        const std::uint32_t magic = optionalSize >= 2 ? u16(optional) : 0;
        // The 32-bit and 64-bit header forms put the data directories at different offsets; in
        // both, their count is the four bytes just before them.
        if (magic == 0x10B) {
            directories = 96;
            countField = 92;
        } else if (magic == 0x20B) {
            directories = 112;
            countField = 108;
        } else {
            fail(QStringLiteral("unknown optional header (magic 0x%1)").arg(magic, 0, 16));
        }
        // Keeps the subtraction below from wrapping and the count field inside the header.
        if (optionalSize < directories) {
            fail(QStringLiteral("the optional header is too short"));
        }
        // Only the directories that both the count and the header size cover exist.
        const std::uint64_t count =
            std::min<std::uint64_t>(u32(optional + countField), (optionalSize - directories) / 8);
        // The resource directory has index 2, so at least three must exist. A 224-byte header of
        // the first form has room for (224 - 96) / 8 = 16.
        if (count <= 2) {
            return;  // no resource directory: a module without strings
        }
        // Each directory takes 8 bytes, so index 2 starts at 16. Its size field is not read; the
        // section's extent bounds the tree instead.
        const std::uint32_t resourceRva = u32(optional + directories + 16);
        if (resourceRva == 0) {
            return;
        }

        const std::uint64_t table = optional + optionalSize;
        need(table, std::uint64_t{sectionCount} * 40,
             QStringLiteral("the section table is cut off"));
        for (std::uint32_t i = 0; i < sectionCount; ++i) {
            const std::uint64_t s = table + std::uint64_t{i} * 40;
            const std::uint32_t virtualSize = u32(s + 8);
            Section sec;
            sec.rva = u32(s + 12);
            const std::uint64_t rawSize = u32(s + 16);
            sec.fileOffset = u32(s + 20);
            // Past the virtual size is alignment padding; past the end of the file,
            // nothing (a truncated module).
            sec.extent = virtualSize != 0 ? std::min<std::uint64_t>(rawSize, virtualSize) : rawSize;
            // With 1000 bytes in the file, an offset of 900 and an extent of 512, 100 remain.
            // Testing the offset first keeps the subtraction from wrapping.
            sec.extent = sec.fileOffset >= size_ ? 0 : std::min(sec.extent, size_ - sec.fileOffset);
            sections_.push_back(sec);
        }

        // The tree is bounded by the part of its section that lies in the file.
        const Section* home = sectionOf(resourceRva);
        if (home == nullptr) {
            fail(QStringLiteral("the resource directory lies outside the file's sections"));
        }
        // sectionOf guarantees that the address lies less than extent bytes into the section, so
        // treeSize_ is at least 1.
        treeStart_ = home->fileOffset + (resourceRva - home->rva);
        treeSize_ = home->extent - (resourceRva - home->rva);

        const auto strings = findEntry(0, kRtString);
        if (!strings) {
            return;  // resources, but no string table
        }
        readBlocks(*strings, out);
    }

  private:
    [[noreturn]] static void fail(const QString& why) { throw Failure{why}; }

    // Compares length with what is left after offset instead of adding the two, which could
    // overflow. An empty range at the very end of the file passes.
    void need(std::uint64_t offset, std::uint64_t length, const QString& why) const {
        if (offset > size_ || length > size_ - offset) {
            fail(why);
        }
    }

    // Returns 32 bits so that callers can add two 16-bit values without wrapping, as directory()
    // does with its entry counts.
    std::uint32_t u16(std::uint64_t off) const {
        need(off, 2, QStringLiteral("the file is cut off"));
        return static_cast<std::uint32_t>(data_[off] | (data_[off + 1] << 8));
    }
    // Little-endian at any alignment. Each byte is widened before its shift, since shifting a
    // promoted int by 24 could reach the sign bit.
    std::uint32_t u32(std::uint64_t off) const {
        need(off, 4, QStringLiteral("the file is cut off"));
        return static_cast<std::uint32_t>(data_[off]) |
               (static_cast<std::uint32_t>(data_[off + 1]) << 8) |
               (static_cast<std::uint32_t>(data_[off + 2]) << 16) |
               (static_cast<std::uint32_t>(data_[off + 3]) << 24);
    }

    // The first match in table order wins. The pointer refers into sections_, so it must not be
    // held while sections are still being added.
    const Section* sectionOf(std::uint64_t rva) const {
        for (const Section& s : sections_) {
            if (rva >= s.rva && rva - s.rva < s.extent) {
                return &s;
            }
        }
        return nullptr;
    }

    // File offset of [rva, rva + length) when it lies wholly in one section's file data.
    std::optional<std::uint64_t> mapRange(std::uint64_t rva, std::uint64_t length) const {
        const Section* s = sectionOf(rva);
        if (s == nullptr || length > s->extent - (rva - s->rva)) {
            return std::nullopt;
        }
        return s->fileOffset + (rva - s->rva);
    }

    // A directory at an offset in the tree: its entries' file offset and count. Each
    // directory is read once; a tree that points back into itself is damaged.
    std::pair<std::uint64_t, std::uint32_t> directory(std::uint64_t offset) {
        // The set spans all levels of the tree, so two entries that share one subdirectory fail
        // just as a loop does.
        if (!visited_.insert(offset).second) {
            fail(QStringLiteral("the resource directory points back into itself"));
        }
        if (offset > treeSize_ || treeSize_ - offset < 16) {
            fail(QStringLiteral("a resource directory lies outside the resource section"));
        }
        const std::uint64_t at = treeStart_ + offset;
        // The header counts named and numbered entries separately; they follow each other in one
        // array, so callers walk both kinds.
        const std::uint32_t n = u16(at + 12) + u16(at + 14);
        if (std::uint64_t{n} * 8 > treeSize_ - offset - 16) {
            fail(QStringLiteral("a resource directory's entries run past the resource section"));
        }
        return {at + 16, n};
    }

    // Offset of the subdirectory of the numbered entry id in the directory at offset.
    std::optional<std::uint64_t> findEntry(std::uint64_t offset, std::uint32_t id) {
        const auto [entries, n] = directory(offset);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint64_t e = entries + std::uint64_t{i} * 8;
            // Named entries have the high bit set and so cannot equal a small type number.
            if (u32(e) == id) {
                const std::uint32_t target = u32(e + 4);
                if ((target & kHighBit) == 0) {
                    fail(QStringLiteral("the string-table entry is not a directory"));
                }
                return target & ~kHighBit;
            }
        }
        return std::nullopt;
    }

    void readBlocks(std::uint64_t offset, PeStringTable& out) {
        const auto [entries, n] = directory(offset);
        // The first entry for a block number wins. Skipped entries are passed over before their
        // target is checked, so a bad target there does not fail the module.
        std::set<std::uint32_t> seen;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint64_t e = entries + std::uint64_t{i} * 8;
            const std::uint32_t block = u32(e);
            const std::uint32_t target = u32(e + 4);
            // Named entries, block 0 and blocks past the last id carry no string ids.
            if ((block & kHighBit) != 0 || block == 0 || block > kMaxBlock ||
                !seen.insert(block).second) {
                continue;
            }
            if ((target & kHighBit) == 0) {
                fail(QStringLiteral("string block %1 is not a language directory").arg(block));
            }
            readBlock(block, languageLeaf(target & ~kHighBit, block), out);
        }
    }

    // The data entry of the chosen language of one block.
    std::uint64_t languageLeaf(std::uint64_t offset, std::uint32_t block) {
        const auto [entries, n] = directory(offset);
        std::optional<std::uint64_t> first;
        std::optional<std::uint64_t> neutral;
        std::optional<std::uint64_t> preferred;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint64_t e = entries + std::uint64_t{i} * 8;
            const std::uint32_t language = u32(e);
            const std::uint32_t target = u32(e + 4);
            // Checked for each language, including those that will not be chosen, so one misplaced
            // directory fails the whole read.
            if ((target & kHighBit) != 0) {
                fail(QStringLiteral("string block %1 has a directory where its data belongs")
                         .arg(block));
            }
            if (!first) {
                first = target;
            }
            if (language == 0 && !neutral) {
                neutral = target;
            }
            if (language == preferred_ && !preferred) {
                preferred = target;
            }
        }
        if (!first) {
            fail(QStringLiteral("string block %1 has no language").arg(block));
        }
        // Exact language first, then neutral (0), then the first listed. With 1031 preferred and
        // entries 1033 and 0, the neutral one is taken; with 1033 alone, that one.
        return preferred ? *preferred : neutral ? *neutral : *first;
    }

    void readBlock(std::uint32_t block, std::uint64_t leaf, PeStringTable& out) {
        if (leaf > treeSize_ || treeSize_ - leaf < 16) {
            fail(QStringLiteral("string block %1's data entry lies outside the resource section")
                     .arg(block));
        }
        // The leaf's own position is relative to the tree, but the address stored in it is
        // relative to the module image. It therefore goes through mapRange, and the text may lie
        // in another section.
        const std::uint32_t rva = u32(treeStart_ + leaf);
        const std::uint32_t length = u32(treeStart_ + leaf + 4);
        const auto start = mapRange(rva, length);
        if (!start) {
            fail(QStringLiteral("string block %1 lies outside the file").arg(block));
        }
        std::uint64_t pos = 0;
        // A block holds up to 16 strings, each a 16-bit length in UTF-16 units followed by that
        // many units, with no terminator. Data that ends early leaves the remaining ids absent
        // without an error.
        for (std::uint32_t i = 0; i < 16 && pos + 2 <= length; ++i) {
            const std::uint32_t units = u16(*start + pos);
            pos += 2;
            // The loop condition ensures pos is at most length here, so the subtraction cannot
            // wrap.
            if (std::uint64_t{units} * 2 > length - pos) {
                fail(QStringLiteral("string block %1 is damaged: a string runs past its end")
                         .arg(block));
            }
            // A zero length marks an unused id. It gets no entry, so lookup reports it as absent,
            // not as an empty string.
            if (units > 0) {
                std::u16string text(units, u'\0');
                for (std::uint32_t k = 0; k < units; ++k) {
                    text[k] = static_cast<char16_t>(u16(*start + pos + 2 * std::uint64_t{k}));
                }
                // Block numbers start at 1: slot 3 of block 7 is id 6 * 16 + 3 = 99.
                out.strings_[(block - 1) * 16 + i] = QString::fromStdU16String(text);
            }
            pos += std::uint64_t{units} * 2;
        }
    }

    const unsigned char* data_;
    std::uint64_t size_;
    std::uint16_t preferred_;
    std::vector<Section> sections_;
    std::uint64_t treeStart_ = 0;
    std::uint64_t treeSize_ = 0;
    std::set<std::uint64_t> visited_;
};

// All or nothing: the result holds either the strings read or an error text with no strings.
// Failure does not escape from here.
PeStringTable PeStringTable::parse(const QByteArray& bytes, std::uint16_t preferredLanguage) {
    PeStringTable table;
    try {
        PeReader(bytes, preferredLanguage).read(table);
    } catch (const Failure& f) {
        table.strings_.clear();
        table.error_ = f.why;
    }
    return table;
}

PeStringTable PeStringTable::load(const QString& path, std::uint16_t preferredLanguage) {
    PeStringTable table;
    const QFileInfo info(path);
    if (!info.isFile()) {
        table.error_ = info.exists() ? QStringLiteral("\"%1\" is not a regular file").arg(path)
                                     : QStringLiteral("\"%1\" does not exist").arg(path);
        return table;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        table.error_ = QStringLiteral("\"%1\" cannot be read: %2").arg(path, file.errorString());
        return table;
    }
    // Asking for one byte more than the limit shows an oversized file without reading the rest of
    // it. An empty result passes this test and is rejected by parse for its missing header.
    const QByteArray bytes = file.read(kMaxModuleBytes + 1);
    if (bytes.size() > kMaxModuleBytes) {
        table.error_ = QStringLiteral("\"%1\" is too large for a resource module").arg(path);
        return table;
    }
    return parse(bytes, preferredLanguage);
}

// Gives nothing for an unused slot, an id outside the stored blocks, or any id after a failed
// read.
std::optional<QString> PeStringTable::lookup(std::uint32_t id) const {
    const auto it = strings_.find(id);
    if (it == strings_.end()) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace platform
