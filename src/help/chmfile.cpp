// help/chmfile.cpp — reading a compiled help file through chmlib, with every size and
// offset taken from the file checked before use.
#include "help/chmfile.h"

#include "help/chmcheck.h"

#include <chm_lib.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace help {

namespace {

std::uint32_t le32(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t le16(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Longer names are not paths of stored objects; reading no further bounds the work a
// hostile map can cause.
constexpr qsizetype kMaxStoredName = 2048;

// Bounds on the work a hostile context map can cause: real maps hold a few hundred numbers,
// and their topics lie a few folders deep in the build machine's path.
constexpr size_t kMaxContexts = 10000;
constexpr int kMaxTailTries = 64;

// A stored text: up to its first NUL. Help files of this program are UTF-8; older ones are
// in the Windows code page of their language, shown here as Latin-1 rather than refused.
QString storedText(const QByteArray& bytes) {
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray text = nul < 0 ? bytes : bytes.left(nul);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString decoded = utf8(text);
    if (utf8.hasError())
        return QString::fromLatin1(text);
    return decoded;
}

}  // namespace

ChmFile::ChmFile() = default;

ChmFile::~ChmFile() {
    if (handle_)
        chm_close(handle_);
}

bool ChmFile::open(const QString& path, QString* error) {
    const HeaderFacts facts = readHeaders(path);
    QString problem = facts.problem;
    chmFile* handle = nullptr;
    if (problem.isEmpty()) {
        handle = chm_open(QFile::encodeName(path).constData());
        if (!handle)
            problem =
                QCoreApplication::translate("ChmFile", "the compiled help file cannot be opened");
    }
    if (!handle) {
        if (error)
            *error = problem;
        return false;
    }
    if (handle_)
        chm_close(handle_);
    handle_ = handle;
    path_ = path;
    system_ = ChmSystemInfo();
    contexts_.clear();
    damage_.clear();
    fileSize_ = facts.fileSize;
    dataOffset_ = facts.dataOffset;
    // A file cut short loses the end of its compressed pages. chmlib notices only when a
    // read fails, and may then hand out stale data for the reads after it.
    if (facts.cutShort)
        damage_ = QCoreApplication::translate(
            "ChmFile", "its pages run past the end of the file, which has been cut short");
    readSystem();
    readContextMap();
    return true;
}

QString ChmFile::objectPath(const QString& name) {
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty())
        return QString();
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    path = QDir::cleanPath(path);
    // Names that climb above the root stay inside it.
    while (path == QLatin1String("/..") || path.startsWith(QLatin1String("/../")))
        path = path.mid(3).isEmpty() ? QStringLiteral("/") : path.mid(3);
    if (path == QLatin1String("/") || path.toUtf8().size() >= CHM_MAX_PATHLEN)
        return QString();
    return path;
}

std::optional<QByteArray> ChmFile::read(const QString& name) const {
    const QString path = objectPath(name);
    if (!handle_ || path.isEmpty())
        return std::nullopt;
    chmUnitInfo unit{};
    if (chm_resolve_object(handle_, path.toUtf8().constData(), &unit) != CHM_RESOLVE_SUCCESS)
        return std::nullopt;
    if (unit.length > static_cast<LONGUINT64>(kMaxObjectBytes))
        return std::nullopt;
    // A stored (uncompressed) object must lie inside the file. Of a file cut short no
    // compressed object is trusted: chmlib decompresses the missing end as zeros.
    if (unit.space == CHM_COMPRESSED
            ? !damage_.isEmpty()
            : unit.start > fileSize_ || unit.length > fileSize_ - unit.start ||
                  dataOffset_ > fileSize_ - unit.start - unit.length)
        return std::nullopt;
    const auto length = static_cast<qsizetype>(unit.length);
    QByteArray bytes(length, '\0');
    if (length == 0)
        return bytes;
    const LONGINT64 got =
        chm_retrieve_object(handle_, &unit, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                            static_cast<LONGINT64>(length));
    if (got != static_cast<LONGINT64>(length)) {
        // After a failed decompression chmlib's block cache is not to be trusted: the next
        // read of another object can "succeed" with zeros. A fresh handle starts clean.
        chm_close(handle_);
        handle_ = chm_open(QFile::encodeName(path_).constData());
        return std::nullopt;
    }
    return bytes;
}

bool ChmFile::contains(const QString& name) const {
    const QString path = objectPath(name);
    if (!handle_ || path.isEmpty())
        return false;
    chmUnitInfo unit{};
    return chm_resolve_object(handle_, path.toUtf8().constData(), &unit) == CHM_RESOLVE_SUCCESS;
}

void ChmFile::readSystem() {
    const std::optional<QByteArray> system = read(QStringLiteral("/#SYSTEM"));
    if (!system)
        return;
    const QByteArray& bytes = *system;
    qsizetype at = 4;  // after the version
    while (at + 4 <= bytes.size()) {
        const std::uint16_t code = le16(bytes, at);
        const std::uint16_t length = le16(bytes, at + 2);
        at += 4;
        if (length > bytes.size() - at)
            break;  // a record that runs past the end: the rest is damaged
        const QByteArray data = bytes.mid(at, length);
        at += length;
        switch (code) {
            case 0:
                system_.contentsFile = objectPath(storedText(data));
                break;
            case 1:
                system_.indexFile = objectPath(storedText(data));
                break;
            case 2:
                system_.defaultTopic = objectPath(storedText(data));
                break;
            case 3:
                system_.title = storedText(data);
                break;
            default:
                break;
        }
    }
}

QString ChmFile::storedTail(const QString& name) const {
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "C:/help/a.htm" or "/build/help/a.htm": try the whole name, then drop one leading
    // folder at a time.
    for (int tries = 0; tries < kMaxTailTries; ++tries) {
        const QString candidate = objectPath(path);
        if (!candidate.isEmpty() && contains(candidate))
            return candidate;
        const qsizetype slash = path.indexOf(QLatin1Char('/'), 1);
        if (slash < 0)
            return QString();
        path = path.mid(slash + 1);
    }
    return QString();
}

void ChmFile::readContextMap() {
    const std::optional<QByteArray> ivb = read(QStringLiteral("/#IVB"));
    const std::optional<QByteArray> strings = read(QStringLiteral("/#STRINGS"));
    if (!ivb || !strings || ivb->size() < 4)
        return;
    const qsizetype declared = le32(*ivb, 0);
    const qsizetype end =
        std::min<qsizetype>(ivb->size(), 4 + std::min<qsizetype>(declared, ivb->size()));
    size_t pairs = 0;
    for (qsizetype at = 4; at + 8 <= end && pairs < kMaxContexts; at += 8, ++pairs) {
        const auto context = static_cast<std::int32_t>(le32(*ivb, at));
        const qsizetype offset = le32(*ivb, at + 4);
        if (offset >= strings->size())
            continue;
        const QString topic = storedTail(storedText(strings->mid(offset, kMaxStoredName)));
        if (!topic.isEmpty())
            contexts_.emplace(context, topic);
    }
}

}  // namespace help
