// jet/sortkey.cpp — the index sort-key encoder (formats in sortkey.h).
//
// Text keys in the legacy "General" sort order. The text is taken as UTF-16 units, cut to
// 255 units, and stripped of trailing blanks. Each character has a table record
// (sortkey_tables.h) and contributes:
//   - inline codes, written at once: the primary weight. Upper and lower case share them,
//     which is why such an index ignores case.
//   - extra codes (accents and the like), gathered per "position": every character with
//     inline codes takes one position; positions without an extra code are filled with
//     0x02 up to the next one that has one. A combining mark (no inline code) adds its
//     modifier to the last extra byte gathered, or starts the extra codes with it.
//   - unprintable codes (control characters, hyphen, apostrophe: no inline code), each as
//     a big-endian 16-bit (0x8000 | (7 + 4 * p)), 0x06 and the character's code, where p
//     counts the extra-code bytes that would precede this character (its position when no
//     extra codes have started).
//   - two-bit marks (some scripts' characters), 2 or 3 per character.
// The value part is then: inline codes, 0x01, and only if any of the rest exist: the
// extra codes without trailing bytes 0x00-0x02; if marks or unprintables exist, 0x01 0x01,
// the marks (trailing 3s dropped, packed three to a byte under 0x80, followed by
// FF 02 80 FF 80) with 0xFF after them when unprintables follow, then 0x01 and the
// unprintable codes. A descending column appends 0x00 and inverts everything written for
// the value. Both forms end with 0x00.
#include "jet/sortkey.h"

#include "base/utf8.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "jet/error.h"
#include "jet/sortkey_tables.h"

namespace jet {

namespace {

using sortkey_tables::CharCode;
using sortkey_tables::CharKind;

constexpr uint8_t kEndText = 0x01;
constexpr uint8_t kEndValue = 0x00;
constexpr uint8_t kExtraFill = 0x02;
constexpr uint8_t kUnprintableMid = 0x06;
constexpr uint8_t kMarkByte = 0x80;
constexpr uint8_t kMarkTrimmed = 3;
constexpr uint8_t kMarksSuffix[] = {0xFF, 0x02, 0x80, 0xFF, 0x80};
constexpr uint8_t kMarksBeforeUnprintable = 0xFF;

constexpr uint16_t kGeneralLocale = 1033;

void putBigEndian(Bytes& out, uint64_t v, unsigned bytes) {
    for (unsigned i = bytes; i-- > 0;) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void invert(Bytes& out, size_t from) {
    for (size_t i = from; i < out.size(); ++i) {
        out[i] = static_cast<uint8_t>(~out[i]);
    }
}

[[noreturn]] void unsupportedChar(char32_t c) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
    throw Error(err::kUnsupported,
                std::string("No index key is known for the character ") + hex + " in a text");
}

// The code of a surrogate unit: a two-byte inline code and the extra code 3F, like an
// accented letter. The code tables have no lines for the surrogates; their codes follow a
// rule, the one the Jackcess library writes (it read the rule off keys that Access wrote):
// a high unit's code is the unit less 0x27FE; a low unit's is the unit less 0x2708, and
// two less again from its 9th unit on and after each further 254 units (its codes skip
// those ending in 00 or 01), four times at most.
CharCode surrogateCode(char16_t c) {
    unsigned less = 0x27FE;
    if (c >= 0xDC00) {
        const unsigned offset = c - 0xDC00u;
        const unsigned runs = offset < 8 ? 0 : std::min(1 + (offset - 8) / 254, 4u);
        less = 0x2708 - 2 * runs;
    }
    return CharCode{CharKind::International, 2, 1, 0, static_cast<uint32_t>(c - less), 0x3F};
}

CharCode codeOf(char16_t c) {
    if (c < 256) {
        return sortkey_tables::kLatin1[c];
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
        return surrogateCode(c);
    }
    const auto* begin = sortkey_tables::kRuns;
    const auto* end = begin + sortkey_tables::kRunCount;
    const auto* it = std::upper_bound(begin, end, c,
                                      [](char16_t ch, const auto& run) { return ch < run.first; });
    if (it == begin) {
        unsupportedChar(c);
    }
    --it;
    const unsigned offset = static_cast<unsigned>(c) - it->first;
    if (offset >= it->count) {
        unsupportedChar(c);
    }
    CharCode code = it->code;
    if (code.kind == CharKind::Simple) {
        code.code += offset;
    }
    return code;
}

// Decodes UTF-8 into UTF-16 units, at most kMaxIndexedTextUnits of them, then drops
// trailing blanks. A character outside the Basic Multilingual Plane is its two surrogate
// units, as Jet keys it; a pair that does not fit under the limit is cut after its high
// unit, as a text of units is cut there.
void decodeUtf8(std::string_view s, std::vector<char16_t>& units) {
    units.clear();
    size_t i = 0;
    while (i < s.size() && units.size() < kMaxIndexedTextUnits) {
        const auto b0 = static_cast<uint8_t>(s[i]);
        if (b0 < 0x80) {
            units.push_back(b0);
            ++i;
            continue;
        }
        // A key is made of well-formed text only (base/utf8.h): a broken sequence, an
        // overlong form, a surrogate or a code point past U+10FFFF is refused.
        char32_t c = base::nextCodePoint(s, i);
        if (c == base::kInvalidCodePoint) {
            throw Error(err::kInvalidArgument, "A text for an index key is not valid UTF-8");
        }
        if (c > 0xFFFF) {
            c -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            if (units.size() == kMaxIndexedTextUnits) {
                break;
            }
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    while (!units.empty() && units.back() == u' ') {
        units.pop_back();
    }
}

template <class T>
const T& expect(const Value& v, ColumnType type) {
    if (const T* p = std::get_if<T>(&v)) {
        return *p;
    }
    throw Error(err::kInvalidArgument, std::string("An index key value does not fit the ") +
                                           columnTypeName(type) + " column it is for");
}

void appendSigned(Bytes& key, uint64_t bits, unsigned bytes, bool ascending) {
    const size_t from = key.size();
    putBigEndian(key, bits ^ (uint64_t{1} << (8 * bytes - 1)), bytes);
    if (!ascending) {
        invert(key, from);
    }
}

void appendFloat(Bytes& key, uint64_t bits, unsigned bytes, bool ascending) {
    const uint64_t sign = uint64_t{1} << (8 * bytes - 1);
    const bool negative = (bits & sign) != 0;
    const size_t from = key.size();
    putBigEndian(key, negative ? bits : bits ^ sign, bytes);
    if (negative == ascending) {
        invert(key, from);
    }
}

// Binary values (GUIDs too) go in 8-byte segments, each followed by a length byte: 9 for
// a full segment with more to come, else the count of real bytes in the last, zero-padded
// segment. Descending inverts the data and the last length byte, not the 9s.
void appendSegmented(Bytes& key, std::span<const uint8_t> data, bool ascending) {
    size_t pos = 0;
    while (data.size() - pos > 8) {
        const size_t from = key.size();
        key.insert(key.end(), data.begin() + static_cast<long>(pos),
                   data.begin() + static_cast<long>(pos + 8));
        if (!ascending) {
            invert(key, from);
        }
        key.push_back(0x09);
        pos += 8;
    }
    const size_t rest = data.size() - pos;
    if (rest == 0) {
        return;
    }
    const size_t from = key.size();
    key.insert(key.end(), data.begin() + static_cast<long>(pos), data.end());
    key.insert(key.end(), 8 - rest, uint8_t{0});
    key.push_back(static_cast<uint8_t>(rest));
    if (!ascending) {
        invert(key, from);
    }
}

}  // namespace

TextSortOrder textSortOrderFrom(uint16_t locale, uint8_t version) {
    if (locale == 0 || (locale == kGeneralLocale && version == 0)) {
        return TextSortOrder::GeneralLegacy;
    }
    throw Error(err::kUnsupported, "The text sort order " + std::to_string(locale) + " (version " +
                                       std::to_string(version) +
                                       ") is not supported for index keys");
}

SortKeyEncoder::SortKeyEncoder(TextSortOrder order) : order_(order) {
    units_.reserve(kMaxIndexedTextUnits);
}

void SortKeyEncoder::append(Bytes& key, ColumnType type, bool ascending, const Value& value) {
    if (type == ColumnType::Boolean) {
        // Jet keeps Yes/No values in the null mask, so they are never null; the part is
        // always flagged as a value.
        const bool yes = !isNull(value) && expect<bool>(value, type);
        key.push_back(ascending ? kAscValue : kDescValue);
        key.push_back((yes == ascending) ? 0x00 : 0xFF);
        return;
    }
    switch (type) {
        case ColumnType::Byte:
        case ColumnType::Integer:
        case ColumnType::Long:
        case ColumnType::Currency:
        case ColumnType::Single:
        case ColumnType::Double:
        case ColumnType::DateTime:
        case ColumnType::GUID:
        case ColumnType::Binary:
        case ColumnType::Numeric:
        case ColumnType::Text:
        case ColumnType::Memo:
            break;
        default:
            throw Error(err::kUnsupported, std::string("Index keys on ") + columnTypeName(type) +
                                               " columns are not supported");
    }
    if (isNull(value)) {
        appendNull(key, ascending);
        return;
    }
    if (type == ColumnType::Text || type == ColumnType::Memo) {
        appendText(key, ascending, expect<std::string>(value, type));
        return;
    }
    // Validate before writing anything, so that a failure leaves the key as it was.
    const size_t from = key.size();
    switch (type) {
        case ColumnType::Byte: {
            const uint8_t b = expect<uint8_t>(value, type);
            key.push_back(ascending ? kAscValue : kDescValue);
            key.push_back(ascending ? b : static_cast<uint8_t>(~b));
            break;
        }
        case ColumnType::Integer: {
            const auto v = static_cast<uint16_t>(expect<int16_t>(value, type));
            key.push_back(ascending ? kAscValue : kDescValue);
            appendSigned(key, v, 2, ascending);
            break;
        }
        case ColumnType::Long: {
            const auto v = static_cast<uint32_t>(expect<int32_t>(value, type));
            key.push_back(ascending ? kAscValue : kDescValue);
            appendSigned(key, v, 4, ascending);
            break;
        }
        case ColumnType::Currency: {
            const auto v = static_cast<uint64_t>(expect<Currency>(value, type).scaled);
            key.push_back(ascending ? kAscValue : kDescValue);
            appendSigned(key, v, 8, ascending);
            break;
        }
        case ColumnType::Single: {
            const auto bits = std::bit_cast<uint32_t>(expect<float>(value, type));
            key.push_back(ascending ? kAscValue : kDescValue);
            appendFloat(key, bits, 4, ascending);
            break;
        }
        case ColumnType::Double: {
            const auto bits = std::bit_cast<uint64_t>(expect<double>(value, type));
            key.push_back(ascending ? kAscValue : kDescValue);
            appendFloat(key, bits, 8, ascending);
            break;
        }
        case ColumnType::DateTime: {
            const auto bits = std::bit_cast<uint64_t>(expect<DateTime>(value, type).days);
            key.push_back(ascending ? kAscValue : kDescValue);
            appendFloat(key, bits, 8, ascending);
            break;
        }
        case ColumnType::GUID: {
            const Guid& g = expect<Guid>(value, type);
            // Stored with its first three groups little-endian; the key wants text order.
            constexpr uint8_t kTextOrder[16] = {3, 2, 1,  0,  5,  4,  7,  6,
                                                8, 9, 10, 11, 12, 13, 14, 15};
            uint8_t b[16];
            for (size_t i = 0; i < 16; ++i) {
                b[i] = g.bytes[kTextOrder[i]];
            }
            key.push_back(ascending ? kAscValue : kDescValue);
            appendSegmented(key, std::span<const uint8_t>(b, 16), ascending);
            break;
        }
        case ColumnType::Binary: {
            const Bytes& b = expect<Bytes>(value, type);
            key.push_back(ascending ? kAscValue : kDescValue);
            appendSegmented(key, b, ascending);
            break;
        }
        case ColumnType::Numeric: {
            const Decimal& d = expect<Decimal>(value, type);
            const bool negative = d.negative && (d.high != 0 || d.low != 0);
            key.push_back(ascending ? kAscValue : kDescValue);
            const size_t first = key.size();
            key.push_back(negative ? 0x80 : 0x00);
            putBigEndian(key, d.high, 8);
            putBigEndian(key, d.low, 8);
            if (negative == ascending) {
                invert(key, first);
            }
            key[first] = negative ? 0x00 : 0xFF;
            break;
        }
        default:
            key.resize(from);
            break;
    }
}

void SortKeyEncoder::appendText(Bytes& key, bool ascending, std::string_view utf8) {
    decodeUtf8(utf8, units_);
    const size_t from = key.size();
    key.push_back(ascending ? kAscValue : kDescValue);
    try {
        encodeText(key, ascending);
    } catch (...) {
        key.resize(from);
        throw;
    }
}

void SortKeyEncoder::encodeText(Bytes& key, bool ascending) {
    switch (order_) {
        case TextSortOrder::GeneralLegacy:
            break;
    }
    const size_t start = key.size();
    extra_.clear();
    unprintable_.clear();
    marks_.clear();
    bool extraStarted = false;
    size_t extraChars = 0;   // positions the extra codes cover so far
    size_t extraPrefix = 0;  // a leading modifier byte that no position owns
    size_t position = 0;     // characters with inline codes so far

    // Brings the extra codes up to the given position with fill bytes.
    auto fillExtra = [&](size_t pos) {
        extraStarted = true;
        if (extraChars < pos) {
            extra_.insert(extra_.end(), pos - extraChars, kExtraFill);
            extraChars = pos;
        }
    };

    // Most characters have one inline byte; room for two each spares regrowing the key.
    // Callers append many keys to one buffer, so grow geometrically: reserving just
    // enough each time would copy the whole buffer once per key.
    const size_t need = key.size() + 2 * units_.size() + 8;
    if (key.capacity() < need) {
        key.reserve(std::max(need, 2 * key.capacity()));
    }
    for (const char16_t c : units_) {
        const CharCode code = codeOf(c);
        switch (code.kind) {
            case CharKind::Simple:
                if (code.codeLen == 1) {
                    key.push_back(static_cast<uint8_t>(code.code));
                } else {
                    putBigEndian(key, code.code, code.codeLen);
                }
                ++position;
                break;
            case CharKind::Ignored:
                break;
            case CharKind::International:
            case CharKind::InternationalExt: {
                putBigEndian(key, code.code, code.codeLen);
                const size_t pos = position++;
                if (code.extraLen > 0) {
                    fillExtra(pos);
                    putBigEndian(extra_, code.extra, code.extraLen);
                    ++extraChars;
                }
                if (code.mark != 0) {
                    marks_.push_back(code.mark);
                }
                break;
            }
            case CharKind::UnprintableExt: {
                fillExtra(position);
                const auto modifier = static_cast<uint8_t>(code.code);
                if (!extra_.empty()) {
                    extra_.back() = static_cast<uint8_t>(extra_.back() + modifier);
                } else {
                    extra_.push_back(modifier);
                    extraPrefix = 1;
                }
                break;
            }
            case CharKind::Unprintable: {
                size_t p = position;
                if (extraStarted) {
                    p = extra_.size() + (position - extraChars) - extraPrefix;
                }
                const auto offset = static_cast<uint16_t>(0x8000u | (7u + 4u * p));
                putBigEndian(unprintable_, offset, 2);
                unprintable_.push_back(kUnprintableMid);
                putBigEndian(unprintable_, code.code, code.codeLen);
                break;
            }
        }
    }
    key.push_back(kEndText);

    while (!extra_.empty() && extra_.back() <= kExtraFill) {
        extra_.pop_back();
    }
    const bool hasMarks = !marks_.empty();
    const bool hasUnprintable = !unprintable_.empty();
    key.insert(key.end(), extra_.begin(), extra_.end());
    if (hasMarks || hasUnprintable) {
        key.push_back(kEndText);
        key.push_back(kEndText);
        if (hasMarks) {
            while (!marks_.empty() && marks_.back() == kMarkTrimmed) {
                marks_.pop_back();
            }
            for (size_t i = 0; i < marks_.size(); i += 3) {
                uint8_t b = kMarkByte;
                for (size_t k = 0; k < 3 && i + k < marks_.size(); ++k) {
                    b = static_cast<uint8_t>(b | (marks_[i + k] << (4 - 2 * k)));
                }
                key.push_back(b);
            }
            key.insert(key.end(), std::begin(kMarksSuffix), std::end(kMarksSuffix));
            if (hasUnprintable) {
                key.push_back(kMarksBeforeUnprintable);
            }
        }
        if (hasUnprintable) {
            key.push_back(kEndText);
            key.insert(key.end(), unprintable_.begin(), unprintable_.end());
        }
    }
    if (!ascending) {
        key.push_back(kEndValue);
        invert(key, start);
    }
    key.push_back(kEndValue);
}

}  // namespace jet
