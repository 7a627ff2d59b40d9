// help/chmcheck.cpp — the structure check of a compiled help file (see chmcheck.h). Each
// rule names what chmlib would do with the field if it were left unchecked.
#include "help/chmcheck.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <unordered_set>
#include <vector>

namespace help {

namespace {

constexpr std::uint32_t kItsfV2Length = 0x58;
constexpr std::uint32_t kItsfV3Length = 0x60;
constexpr std::uint32_t kItspLength = 0x54;
constexpr std::uint32_t kPmglHeader = 0x14;
constexpr std::uint32_t kPmgiHeader = 0x08;
// chmlib allocates one chunk for every name it looks up; real files use 4096 bytes.
constexpr std::uint32_t kMinChunk = 0x100;
constexpr std::uint32_t kMaxChunk = 0x10000;
// The whole directory is read here; no help file's directory comes near it.
constexpr std::uint64_t kMaxDirectory = 32 * 1024 * 1024;
// chmlib keeps names in buffers of 512 bytes plus the NUL.
constexpr std::uint64_t kMaxName = 512;
// chmlib reads the control data into a buffer of 256 bytes.
constexpr std::uint64_t kMaxControlData = 256;
constexpr std::uint64_t kMinControlData = 0x18;
constexpr std::uint64_t kResetTableHeader = 0x28;
// LZX frames of a help file are 32 KB; chmlib decompresses one into a buffer of the
// block size and reads a compressed block into one of the block size plus 6144.
constexpr std::uint64_t kLzxFrame = 0x8000;
constexpr std::uint64_t kCompressedSlack = 6144;
// chmlib's LZX decoder takes windows of 2^15 to 2^21 bytes and fails without a state
// otherwise, which chmlib then uses.
constexpr std::uint32_t kMinWindow = 1u << 15;
constexpr std::uint32_t kMaxWindow = 1u << 21;

const char* const kContentName = "::DataSpace/Storage/MSCompressed/Content";
const char* const kControlName = "::DataSpace/Storage/MSCompressed/ControlData";
const char* const kResetName =
    "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/"
    "InstanceData/ResetTable";

std::uint32_t le32(const QByteArray& bytes, std::uint64_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t le64(const QByteArray& bytes, std::uint64_t at) {
    return static_cast<std::uint64_t>(le32(bytes, at)) |
           static_cast<std::uint64_t>(le32(bytes, at + 4)) << 32;
}

struct Entry {
    QByteArray name;
    std::uint64_t space = 0;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
};

// A failed check: the reason, worded for the user after "the help file ... ".
struct Refusal {
    QString reason;
};

// REASON is marked for the translation tables (QT_TRANSLATE_NOOP) where it is written, and
// shown in the user's language.
[[noreturn]] void refuse(const char* reason) {
    throw Refusal{QCoreApplication::translate("ChmFile", reason)};
}

// An encoded integer as chmlib reads it (7 bits a byte, most significant first, the high
// bit set on all but the last), here never past `end`.
std::uint64_t encodedInt(const QByteArray& chunk, std::uint64_t& at, std::uint64_t end) {
    std::uint64_t value = 0;
    while (true) {
        if (at >= end)
            refuse(QT_TRANSLATE_NOOP("ChmFile",
                                     "its directory is damaged (an entry runs past its chunk)"));
        const auto byte = static_cast<unsigned char>(chunk[static_cast<qsizetype>(at++)]);
        if (byte < 0x80)
            return (value << 7) + byte;
        value = (value << 7) + (byte & 0x7F);
    }
}

// A name of an entry: chmlib copies it into a 513-byte buffer.
QByteArray entryName(const QByteArray& chunk, std::uint64_t& at, std::uint64_t end) {
    const std::uint64_t length = encodedInt(chunk, at, end);
    if (length == 0 || length > kMaxName || length > end - at)
        refuse(QT_TRANSLATE_NOOP(
            "ChmFile",
            "its directory is damaged (a name is empty, too long or runs past its chunk)"));
    QByteArray name = chunk.mid(static_cast<qsizetype>(at), static_cast<qsizetype>(length));
    // chmlib compares names as C strings: a NUL ends the name it sees.
    if (const qsizetype nul = name.indexOf('\0'); nul >= 0)
        name.truncate(nul);
    at += length;
    return name;
}

class Checker {
  public:
    Checker(QFile& file, std::uint64_t size) : file_(file), size_(size) {}

    HeaderFacts run();

  private:
    QByteArray readAt(std::uint64_t at, std::uint64_t length) {
        if (at > size_ || length > size_ - at || !file_.seek(static_cast<qint64>(at)))
            return QByteArray();
        QByteArray bytes = file_.read(static_cast<qint64>(length));
        return static_cast<std::uint64_t>(bytes.size()) == length ? bytes : QByteArray();
    }
    // Whether `length` bytes at `start` of the stored data lie inside the file.
    bool stored(std::uint64_t start, std::uint64_t length) const {
        return dataOffset_ <= size_ && start <= size_ - dataOffset_ &&
               length <= size_ - dataOffset_ - start;
    }
    void checkChunk(std::uint64_t number);
    void checkIndexTree(std::uint64_t root);
    void checkListingChain(std::uint64_t head);
    const Entry* find(const char* name) const;
    bool checkCompression();

    QFile& file_;
    std::uint64_t size_;
    std::uint64_t dataOffset_ = 0;
    QByteArray directory_;  // the chunks, without the ITSP header
    std::uint64_t chunkSize_ = 0;
    std::uint64_t chunks_ = 0;
    std::vector<char> kind_;  // per chunk: 'L' listing, 'I' index, 0 neither
    std::vector<std::vector<std::uint64_t>> children_;  // per index chunk
    std::vector<std::int32_t> next_;                    // per listing chunk
    std::vector<Entry> entries_;
    bool cutShort_ = false;
};

HeaderFacts Checker::run() {
    const QByteArray itsf = readAt(0, kItsfV3Length);
    if (itsf.isEmpty() || !itsf.startsWith("ITSF"))
        refuse(QT_TRANSLATE_NOOP("ChmFile", "it is not a compiled help file"));
    const std::uint32_t version = le32(itsf, 4);
    const std::uint32_t headerLength = le32(itsf, 8);
    if ((version != 2 && version != 3) ||
        headerLength < (version == 3 ? kItsfV3Length : kItsfV2Length) || headerLength > 0x1000)
        refuse(QT_TRANSLATE_NOOP("ChmFile", "its header is damaged"));
    const std::uint64_t directory = le64(itsf, 0x48);
    const std::uint64_t directoryLength = le64(itsf, 0x50);
    if (directory < headerLength || directory > size_ || directoryLength < kItspLength ||
        directoryLength > size_ - directory)
        refuse(QT_TRANSLATE_NOOP("ChmFile", "its directory lies outside the file"));
    if (directoryLength > kMaxDirectory)
        refuse(QT_TRANSLATE_NOOP("ChmFile", "its directory is larger than a help file's can be"));
    dataOffset_ = version == 3 ? le64(itsf, 0x58) : directory + directoryLength;
    if (dataOffset_ > size_)
        refuse(QT_TRANSLATE_NOOP(
            "ChmFile", "its header is damaged (the data would start past the end of the file)"));

    const QByteArray itsp = readAt(directory, directoryLength);
    if (itsp.isEmpty() || !itsp.startsWith("ITSP") || le32(itsp, 4) != 1 ||
        le32(itsp, 8) != kItspLength)
        refuse(QT_TRANSLATE_NOOP("ChmFile", "its directory is damaged"));
    // chmlib allocates a chunk for each look-up and reads entries up to its end.
    chunkSize_ = le32(itsp, 0x10);
    if (chunkSize_ < kMinChunk || chunkSize_ > kMaxChunk)
        refuse(QT_TRANSLATE_NOOP("ChmFile", "its directory is damaged (impossible chunk size)"));
    directory_ = itsp.mid(kItspLength);
    chunks_ = static_cast<std::uint64_t>(directory_.size()) / chunkSize_;
    if (chunks_ == 0)
        refuse(QT_TRANSLATE_NOOP("ChmFile", "its directory is damaged (no chunks)"));
    kind_.assign(chunks_, 0);
    children_.assign(chunks_, {});
    next_.assign(chunks_, -1);
    for (std::uint64_t chunk = 0; chunk < chunks_; ++chunk)
        checkChunk(chunk);

    // chmlib takes a negative root as "no index": it then searches the first listing chunk.
    const auto root = static_cast<std::int32_t>(le32(itsp, 0x1C));
    const auto head = static_cast<std::int32_t>(le32(itsp, 0x20));
    if (head < 0 || static_cast<std::uint64_t>(head) >= chunks_ ||
        (root >= 0 && static_cast<std::uint64_t>(root) >= chunks_))
        refuse(QT_TRANSLATE_NOOP(
            "ChmFile", "its directory is damaged (a chunk number outside the directory)"));
    checkIndexTree(static_cast<std::uint64_t>(root < 0 ? head : root));
    checkListingChain(static_cast<std::uint64_t>(head));

    if (!checkCompression())
        cutShort_ = true;
    HeaderFacts facts;
    facts.cutShort = cutShort_;
    facts.fileSize = size_;
    facts.dataOffset = dataOffset_;
    return facts;
}

void Checker::checkChunk(std::uint64_t number) {
    const QByteArray chunk = directory_.mid(static_cast<qsizetype>(number * chunkSize_),
                                            static_cast<qsizetype>(chunkSize_));
    const bool listing = chunk.startsWith("PMGL");
    const bool index = chunk.startsWith("PMGI");
    if (!listing && !index)
        return;  // chmlib gives up on a chunk it does not know
    const std::uint64_t header = listing ? kPmglHeader : kPmgiHeader;
    const std::uint64_t freeSpace = le32(chunk, 4);
    if (freeSpace > chunkSize_ - header)
        refuse(QT_TRANSLATE_NOOP(
            "ChmFile", "its directory is damaged (a chunk's free space is larger than the chunk)"));
    const std::uint64_t end = chunkSize_ - freeSpace;
    std::uint64_t at = header;
    kind_[number] = listing ? 'L' : 'I';
    if (listing)
        next_[number] = static_cast<std::int32_t>(le32(chunk, 0x10));
    while (at < end) {
        Entry entry;
        entry.name = entryName(chunk, at, end);
        if (listing) {
            entry.space = encodedInt(chunk, at, end);
            entry.start = encodedInt(chunk, at, end);
            entry.length = encodedInt(chunk, at, end);
            // chmlib reads any section but the stored one (0) as compressed (1).
            if (entry.space > 1)
                refuse(QT_TRANSLATE_NOOP(
                    "ChmFile", "its directory is damaged (an entry names an unknown section)"));
            entries_.push_back(std::move(entry));
        } else {
            const std::uint64_t child = encodedInt(chunk, at, end);
            if (child >= chunks_)
                refuse(QT_TRANSLATE_NOOP(
                    "ChmFile",
                    "its directory is damaged (an index names a chunk outside the directory)"));
            children_[number].push_back(child);
        }
    }
}

// chmlib follows index chunks from the root until it reaches a listing chunk: a loop
// among them would make every look-up run for ever.
void Checker::checkIndexTree(std::uint64_t root) {
    enum : char { kUnseen, kOnPath, kDone };
    std::vector<char> state(chunks_, kUnseen);
    std::vector<std::pair<std::uint64_t, size_t>> path{{root, 0}};
    state[root] = kOnPath;
    while (!path.empty()) {
        auto& [chunk, next] = path.back();
        if (kind_[chunk] != 'I' || next == children_[chunk].size()) {
            state[chunk] = kDone;
            path.pop_back();
            continue;
        }
        const std::uint64_t child = children_[chunk][next++];
        if (state[child] == kOnPath)
            refuse(QT_TRANSLATE_NOOP("ChmFile",
                                     "its directory is damaged (its index runs in a circle)"));
        if (state[child] == kUnseen) {
            state[child] = kOnPath;
            path.emplace_back(child, 0);
        }
    }
}

// Listing all names follows the listing chunks from the first: the chain must end.
void Checker::checkListingChain(std::uint64_t head) {
    std::vector<bool> seen(chunks_, false);
    for (std::int64_t chunk = static_cast<std::int64_t>(head); chunk != -1;) {
        const auto at = static_cast<std::uint64_t>(chunk);
        if (chunk < 0 || at >= chunks_ || kind_[at] != 'L' || seen[at])
            refuse(QT_TRANSLATE_NOOP(
                "ChmFile", "its directory is damaged (the chain of its listing chunks is broken)"));
        seen[at] = true;
        chunk = next_[at];
    }
}

// The entry chmlib would find for `name` (it compares without regard to case). A name
// stored twice is refused for the compressed section's own objects, so that the one
// checked is the one chmlib finds.
const Entry* Checker::find(const char* name) const {
    const Entry* found = nullptr;
    for (const Entry& entry : entries_) {
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0) {
            if (found)
                refuse(QT_TRANSLATE_NOOP("ChmFile",
                                         "its directory is damaged (a name is stored twice)"));
            found = &entry;
        }
    }
    return found;
}

// False when the compressed data runs past the end of the file.
bool Checker::checkCompression() {
    const Entry* reset = find(kResetName);
    const Entry* content = find(kContentName);
    const Entry* control = find(kControlName);
    // Without all three, stored in the uncompressed section, chmlib reads nothing
    // compressed and needs none of their numbers.
    if (!reset || !content || !control || reset->space != 0 || content->space != 0 ||
        control->space != 0)
        return true;
    // chmlib reads the reset table's 0x28-byte header from where the entry starts whatever
    // length the directory gives the entry, and keeps compression on when that header reads
    // as version 2: so that header, not the entry's length, decides.
    if (!stored(reset->start, kResetTableHeader))
        return true;  // a short read: chmlib turns compression off
    const QByteArray header = readAt(dataOffset_ + reset->start, kResetTableHeader);
    if (static_cast<std::uint64_t>(header.size()) != kResetTableHeader || le32(header, 0) != 2)
        return true;  // chmlib turns compression off
    if (reset->length < kResetTableHeader)
        refuse(QT_TRANSLATE_NOOP("ChmFile", "its compression table is damaged (too short)"));
    if (!stored(reset->start, reset->length))
        return false;
    const QByteArray table = readAt(dataOffset_ + reset->start, reset->length);
    if (static_cast<std::uint64_t>(table.size()) != reset->length)
        return false;

    // With a readable reset table chmlib divides by the control data's numbers, even when
    // it then finds them wrong.
    if (control->length > kMaxControlData || control->length < kMinControlData)
        refuse(QT_TRANSLATE_NOOP("ChmFile", "its compression settings are damaged (wrong size)"));
    if (!stored(control->start, control->length))
        refuse(QT_TRANSLATE_NOOP("ChmFile", "its compression settings lie outside the file"));
    const QByteArray settings = readAt(dataOffset_ + control->start, control->length);
    if (static_cast<std::uint64_t>(settings.size()) != control->length)
        refuse(QT_TRANSLATE_NOOP("ChmFile", "its compression settings cannot be read"));
    std::uint32_t resetInterval = le32(settings, 0x0C);
    std::uint32_t window = le32(settings, 0x10);
    const std::uint32_t windowsPerReset = le32(settings, 0x14);
    if (le32(settings, 8) == 2) {
        // 32-bit products, as chmlib computes them.
        resetInterval *= 0x8000u;
        window *= 0x8000u;
    }
    if (settings.mid(4, 4) != "LZXC" || window < kMinWindow || window > kMaxWindow ||
        (window & (window - 1)) != 0 || resetInterval == 0 || resetInterval % (window / 2) != 0)
        refuse(QT_TRANSLATE_NOOP(
            "ChmFile", "its compression settings are damaged (window or reset interval)"));
    // chmlib divides block numbers by this count.
    if (resetInterval / (window / 2) * windowsPerReset == 0)
        refuse(QT_TRANSLATE_NOOP(
            "ChmFile", "its compression settings are damaged (no blocks between resets)"));

    const std::uint32_t blockCount = le32(table, 4);
    const std::uint64_t tableOffset = le32(table, 0x0C);
    const std::uint64_t uncompressedLength = le64(table, 0x10);
    const std::uint64_t compressedLength = le64(table, 0x18);
    const std::uint64_t blockLength = le64(table, 0x20);
    if (blockLength != kLzxFrame)
        refuse(QT_TRANSLATE_NOOP("ChmFile", "its compression table is damaged (block size)"));
    if (blockCount == 0 || tableOffset > reset->length ||
        static_cast<std::uint64_t>(blockCount) > (reset->length - tableOffset) / 8)
        refuse(QT_TRANSLATE_NOOP("ChmFile", "its compression table is damaged (block count)"));
    if (uncompressedLength > static_cast<std::uint64_t>(blockCount) * blockLength)
        refuse(QT_TRANSLATE_NOOP("ChmFile",
                                 "its compression table is damaged (more data than blocks)"));
    // Every block is read into a buffer of the block size plus 6144 bytes, from offsets
    // in the table that must rise.
    std::uint64_t previous = 0;
    for (std::uint32_t block = 0; block < blockCount; ++block) {
        const std::uint64_t offset = le64(table, tableOffset + std::uint64_t{block} * 8);
        if (offset < previous || (block > 0 && offset - previous > blockLength + kCompressedSlack))
            refuse(
                QT_TRANSLATE_NOOP("ChmFile", "its compression table is damaged (block offsets)"));
        previous = offset;
    }
    if (compressedLength < previous ||
        compressedLength - previous > blockLength + kCompressedSlack ||
        compressedLength > content->length)
        refuse(
            QT_TRANSLATE_NOOP("ChmFile", "its compression table is damaged (compressed length)"));
    // An object past the end of the table would send chmlib to read block offsets from
    // whatever follows the table.
    for (const Entry& entry : entries_) {
        if (entry.space == 1 &&
            (entry.start > uncompressedLength || entry.length > uncompressedLength - entry.start))
            refuse(QT_TRANSLATE_NOOP(
                "ChmFile",
                "its directory is damaged (a compressed file lies outside the compressed data)"));
    }
    return stored(content->start, content->length);
}

}  // namespace

HeaderFacts readHeaders(const QString& path) {
    HeaderFacts facts;
    if (!QFileInfo(path).isFile()) {
        facts.problem = QCoreApplication::translate("ChmFile", "the file does not exist");
        return facts;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        facts.problem = QCoreApplication::translate("ChmFile", "the file cannot be read (%1)")
                            .arg(file.errorString());
        return facts;
    }
    const auto size = static_cast<std::uint64_t>(file.size());
    if (size == 0) {
        facts.problem = QCoreApplication::translate("ChmFile", "the file is empty");
        return facts;
    }
    try {
        return Checker(file, size).run();
    } catch (const Refusal& refusal) {
        facts.problem = refusal.reason;
        facts.fileSize = size;
        return facts;
    }
}

}  // namespace help
