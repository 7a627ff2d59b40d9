// The check of a translation table before it is loaded (see translationtable.h).
#include "strings/translationtable.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace localize {

namespace {

constexpr unsigned char kMagic[16] = {0x3C, 0xB8, 0x64, 0x18, 0xCA, 0xEF, 0x9C, 0x95,
                                      0xCD, 0x21, 0x1C, 0xBF, 0x60, 0xA1, 0xBD, 0xDD};
enum Block : std::uint8_t {
    kContexts = 0x2f,
    kHashes = 0x42,
    kMessages = 0x69,
    kNumerusRules = 0x88,
    kDependencies = 0x96,
    kLanguage = 0xa7,
};
enum Field : std::uint8_t {
    kEnd = 1,
    kSourceText16 = 2,
    kTranslation = 3,
    kContext16 = 4,
    kObsolete1 = 5,
    kSourceText = 6,
    kContext = 7,
    kComment = 8,
};
// A translation of this length is a null one: no bytes follow.
constexpr std::uint32_t kNullTranslation = 0xFFFFFFFFu;

struct Span {
    const unsigned char* data = nullptr;
    std::uint32_t size = 0;
};

std::uint32_t read32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
           (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

std::uint16_t read16(const unsigned char* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// The fault of the message record at offset in the messages block, if any.
std::optional<QString> messageFault(Span messages, std::uint32_t offset) {
    std::uint32_t at = offset;
    while (at < messages.size) {
        const std::uint8_t tag = messages.data[at++];
        switch (tag) {
        case kEnd:
            return std::nullopt;
        case kObsolete1:
            if (messages.size - at < 4)
                return QStringLiteral("a message runs past its block");
            at += 4;
            break;
        case kSourceText16:
        case kTranslation:
        case kContext16:
        case kSourceText:
        case kContext:
        case kComment: {
            if (messages.size - at < 4)
                return QStringLiteral("a message runs past its block");
            const std::uint32_t length = read32(messages.data + at);
            at += 4;
            if (tag == kTranslation && length == kNullTranslation)
                break;
            if (tag == kTranslation && length % 2 != 0)
                return QStringLiteral("a translation of an odd number of bytes");
            if (messages.size - at < length)
                return QStringLiteral("a text runs past the messages");
            at += length;
            break;
        }
        default:
            return QStringLiteral("a message field of the unknown kind %1").arg(tag);
        }
    }
    return QStringLiteral("a message without its end");
}

std::optional<QString> contextsFault(Span contexts) {
    if (contexts.size < 2)
        return QStringLiteral("the context table is cut short");
    const std::uint32_t tableSize = read16(contexts.data);
    // A look-up takes the context's hash modulo the size.
    if (tableSize == 0)
        return QStringLiteral("the context table is empty");
    const std::uint32_t listsAt = 2 + 2 * tableSize;
    if (contexts.size < listsAt)
        return QStringLiteral("the context table runs past its block");
    for (std::uint32_t i = 0; i < tableSize; ++i) {
        const std::uint32_t offset = read16(contexts.data + 2 + 2 * i);
        if (offset == 0)
            continue;
        std::uint32_t at = listsAt + 2 * offset;
        for (;;) {
            if (at >= contexts.size)
                return QStringLiteral("a context list runs past its block");
            const std::uint8_t length = contexts.data[at++];
            if (length == 0)
                break;
            if (contexts.size - at < length)
                return QStringLiteral("a context name runs past its block");
            at += length;
        }
    }
    return std::nullopt;
}

bool fail(QString* why, const QString& text) {
    if (why != nullptr)
        *why = text;
    return false;
}

}  // namespace

bool translationTableIsSound(const QByteArray& bytes, QString* why) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<std::uint64_t>(bytes.size());
    if (size < sizeof kMagic || !std::equal(kMagic, kMagic + sizeof kMagic, data))
        return fail(why, QStringLiteral("not a translation table"));
    Span hashes;
    Span messages;
    Span contexts;
    bool hasContexts = false;
    std::uint64_t at = sizeof kMagic;
    // The reader stops at a block of tag or length 0, and at fewer than 5 bytes left.
    while (size - at > 5) {
        const std::uint8_t tag = data[at];
        const std::uint32_t length = read32(data + at + 1);
        at += 5;
        if (tag == 0 || length == 0)
            break;
        if (size - at < length)
            return fail(why, QStringLiteral("a block runs past the end of the file"));
        const Span block{data + at, length};
        switch (tag) {
        case kHashes:
            hashes = block;
            break;
        case kMessages:
            messages = block;
            break;
        case kContexts:
            contexts = block;
            hasContexts = true;
            break;
        case kDependencies:
            return fail(why, QStringLiteral("the table names other tables to load"));
        case kNumerusRules:
        case kLanguage:
            break;
        default:
            return fail(why, QStringLiteral("a block of the unknown kind %1").arg(tag));
        }
        at += length;
    }
    if (hashes.size % 8 != 0)
        return fail(why, QStringLiteral("the hash table is cut short"));
    for (std::uint32_t i = 0; i < hashes.size; i += 8) {
        const std::uint32_t offset = read32(hashes.data + i + 4);
        if (offset >= messages.size)
            return fail(why, QStringLiteral("a hash entry points past the messages"));
        if (const auto fault = messageFault(messages, offset))
            return fail(why, *fault);
    }
    if (hasContexts)
        if (const auto fault = contextsFault(contexts))
            return fail(why, *fault);
    return true;
}

}  // namespace localize
