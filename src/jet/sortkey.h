// jet/sortkey.h — index sort keys: the bytes Jet 4 stores in an index entry for a row's
// indexed column values. Byte-wise comparison of two keys gives the index order, so the
// same encoder serves reading (checking an index against its rows, seeking a value) and
// writing (building and maintaining indexes).
//
// A key is the concatenation of one part per index column, in the index's column order.
// A part is a flag byte and the value's bytes:
//   null                 ascending 0x00, descending 0xFF, no value bytes
//   not null             ascending 0x7F, descending 0x80, then the value bytes
// Value bytes are written in the ascending form; a descending column inverts them (with
// the exceptions that the text and GUID forms spell out).
//   Byte                 the byte
//   Integer/Long/Currency big-endian two's complement with the sign bit flipped
//   Single/Double/Date   big-endian IEEE bits; positive: sign bit flipped, negative: all
//                        bits inverted (so that more negative sorts lower)
//   Boolean              never null: ascending 0x00 for true, 0xFF for false
//   Binary               8-byte segments, each followed by a length byte: 0x09 "more
//                        follows", or the count of real bytes in the last, zero-padded one
//   GUID                 the 16 bytes in text order, as Binary (two segments)
//   Numeric              sign byte and 16-byte big-endian unscaled magnitude (at the
//                        column's scale, as rows store it); then, in this older form,
//                        inverted when negative and ascending or positive and descending,
//                        and the sign byte replaced by 0x00 for negative, 0xFF otherwise
//                        (so negatives sort first even in a descending index)
//   Text                 see sortkey.cpp: the codes of the database's text sort order
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "jet/value.h"

namespace jet {

// The text sort orders whose keys we can write. A Jet 4 file names its order as a locale
// number and a version byte; Access 2000 to 2003 write "General" (1033) in version 0.
enum class TextSortOrder : uint8_t {
    GeneralLegacy,
};

// Maps the locale number and version a database header or text column names to a sort
// order; throws jet::Error kUnsupported for any order we cannot encode. Locale 0 (files
// written by tools that leave it unset) means the Jet 4 default, GeneralLegacy.
TextSortOrder textSortOrderFrom(uint16_t locale, uint8_t version);

// Text is indexed up to this many UTF-16 units (the longest Text column); trailing blanks
// do not count.
inline constexpr size_t kMaxIndexedTextUnits = 255;

// Writes key parts. One encoder per thread: it keeps scratch buffers between calls so that
// building a large index does not allocate per row.
class SortKeyEncoder {
  public:
    explicit SortKeyEncoder(TextSortOrder order = TextSortOrder::GeneralLegacy);

    // Appends the part for one column of the given type. The value's alternative must fit
    // the type (see jet::Value); null is allowed for every type (Boolean reads it as false).
    // Throws kInvalidArgument for a mismatched value and kUnsupported for a type an index
    // key cannot hold or a text with a character whose code is not known for certain.
    void append(Bytes& key, ColumnType type, bool ascending, const Value& value);

    // Appends the part for a non-null text given as UTF-8 (the hot path of index building).
    void appendText(Bytes& key, bool ascending, std::string_view utf8);

    static void appendNull(Bytes& key, bool ascending) {
        key.push_back(ascending ? kAscNull : kDescNull);
    }

    static constexpr uint8_t kAscNull = 0x00;
    static constexpr uint8_t kAscValue = 0x7F;
    static constexpr uint8_t kDescNull = 0xFF;
    static constexpr uint8_t kDescValue = 0x80;

  private:
    void encodeText(Bytes& key, bool ascending);

    TextSortOrder order_;
    // Scratch, reused between calls.
    std::vector<char16_t> units_;
    Bytes extra_;
    Bytes unprintable_;
    Bytes marks_;
};

}  // namespace jet
