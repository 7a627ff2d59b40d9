// jet/encode_tabledef.cpp — adding columns and indexes to a definition, taking them out of
// it, and laying it out on pages.
#include "jet/encode_tabledef.h"

#include <algorithm>
#include <optional>

#include "jet/alloc.h"
#include "jet/bytes.h"
#include "jet/columnvalue.h"
#include "jet/encode_row.h"
#include "jet/error.h"
#include "jet/text.h"
#include "jet/txn.h"

namespace jet {

namespace {

using namespace tdef;

constexpr size_t kMaxColumns = 255;
constexpr size_t kMaxNameUnits = 64;

}  // namespace

Bytes appendColumnToDefinition(const Bytes& definition, const TableDef& parsed,
                               const ColumnSpec& spec, uint16_t sortOrder) {
    const std::string& table = parsed.name();
    if (spec.name.empty() || textUnits(spec.name) > kMaxNameUnits) {
        throw Error(err::kInvalidArgument,
                    "table " + table + ": a column name has 1 to 64 characters");
    }
    if (parsed.columnIndex(spec.name) >= 0) {
        throw Error(err::kDuplicate, "table " + table + " already has a column named " + spec.name);
    }
    if (parsed.columns().size() >= kMaxColumns || parsed.maxColumns() >= kMaxColumns) {
        throw Error(err::kInvalidArgument, "table " + table + " cannot have more than 255 columns");
    }
    if (definition.size() < kColumnsStart) {
        throw Error(err::kCorrupt, "table " + table + ": definition too short");
    }
    Bytes def(definition.begin(),
              definition.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(
                                       rd32(definition.data() + 8), definition.size())));
    uint16_t columnCount = rd16(def.data() + 45);
    uint32_t realCount = rd32(def.data() + 51);
    size_t columnsEnd = kColumnsStart + kRealIndexStatSize * realCount + kColumnSize * columnCount;
    size_t namesEnd = columnsEnd;
    for (uint16_t i = 0; i < columnCount; ++i) {
        if (namesEnd + 2 > def.size()) {
            throw Error(err::kCorrupt, "table " + table + ": definition ends inside a column name");
        }
        namesEnd += 2 + static_cast<size_t>(rd16(def.data() + namesEnd));
    }
    if (namesEnd > def.size()) {
        throw Error(err::kCorrupt, "table " + table + ": definition ends inside a column name");
    }

    uint16_t length = 0;
    bool fixed = true;
    switch (spec.type) {
        case ColumnType::Text:
            if (spec.length < 1 || spec.length > 255) {
                throw Error(err::kInvalidArgument,
                            "column " + spec.name + ": a Text column has 1 to 255 characters");
            }
            length = static_cast<uint16_t>(spec.length * 2);
            fixed = false;
            break;
        case ColumnType::Binary:
            if (spec.length < 1 || spec.length > 255) {
                throw Error(err::kInvalidArgument,
                            "column " + spec.name + ": a Binary column has 1 to 255 bytes");
            }
            length = spec.length;
            fixed = false;
            break;
        case ColumnType::Memo:
        case ColumnType::OLE:
            fixed = false;
            break;
        case ColumnType::Boolean:
            length = 1;
            break;
        case ColumnType::Numeric:
            if (spec.precision < 1 || spec.precision > 28 || spec.scale > spec.precision) {
                throw Error(err::kInvalidArgument,
                            "column " + spec.name +
                                ": a Decimal has a precision of 1 to 28 and a scale of 0 to "
                                "its precision");
            }
            length = 17;  // sign byte and a 128-bit magnitude
            break;
        default:
            length = fixedSizeOf(spec.type);
            if (length == 0) {
                throw Error(err::kInvalidArgument, "column " + spec.name + ": unknown type");
            }
    }

    uint16_t fixedOffset = 0;
    uint16_t maxVar = 0;
    bool anyVar = false;
    uint16_t maxId = 0;
    for (const auto& c : parsed.columns()) {
        maxId = std::max(maxId, c.id);
        if (c.type == ColumnType::Boolean) {
            continue;
        }
        if (c.fixedLength()) {
            fixedOffset =
                std::max<uint16_t>(fixedOffset, static_cast<uint16_t>(c.fixedOffset + c.length));
        } else {
            anyVar = true;
            maxVar = std::max(maxVar, c.varIndex);
        }
    }
    uint16_t varSlots = rd16(def.data() + 43);
    uint16_t varIndex = 0;
    if (!fixed) {
        varIndex = std::max<uint16_t>(varSlots, anyVar ? static_cast<uint16_t>(maxVar + 1) : 0);
        put16(def.data() + 43, static_cast<uint16_t>(varIndex + 1));
    }

    uint8_t block[kColumnSize] = {};
    block[0] = static_cast<uint8_t>(spec.type);
    std::copy(def.begin() + 12, def.begin() + 16, block + 1);  // as Jet repeats it per column
    put16(block + 5, parsed.maxColumns());
    put16(block + 7, varIndex);
    put16(block + 9, parsed.columns().empty() ? 0 : static_cast<uint16_t>(maxId + 1));
    if (spec.type == ColumnType::Numeric) {
        block[11] = spec.precision;
        block[12] = spec.scale;
    }
    if (spec.type == ColumnType::Text || spec.type == ColumnType::Memo) {
        put16(block + 11, sortOrder);
        if (spec.compressedUnicode) {
            block[16] = ColumnDef::kCompressedUnicode;
        }
    }
    // 0x02: the column may be updated; 0x01: fixed length.
    block[15] = static_cast<uint8_t>(fixed ? 0x03 : 0x02);
    if (spec.autoNumber) {
        if (spec.type != ColumnType::Long) {
            throw Error(err::kInvalidArgument,
                        "column " + spec.name + ": only a Long is an AutoNumber");
        }
        block[15] |= ColumnDef::kAutoNumber;
    }
    put16(block + 21, spec.type == ColumnType::Boolean || !fixed ? 0 : fixedOffset);
    put16(block + 23, length);

    Bytes name;
    Bytes ucs = encodeUcs2(spec.name);
    name.resize(2);
    put16(name.data(), static_cast<uint16_t>(ucs.size()));
    name.insert(name.end(), ucs.begin(), ucs.end());

    def.insert(def.begin() + static_cast<std::ptrdiff_t>(namesEnd), name.begin(), name.end());
    def.insert(def.begin() + static_cast<std::ptrdiff_t>(columnsEnd), block, block + kColumnSize);
    put16(def.data() + 41, static_cast<uint16_t>(parsed.maxColumns() + 1));
    put16(def.data() + 45, static_cast<uint16_t>(columnCount + 1));
    put32(def.data() + 8, static_cast<uint32_t>(def.size()));
    return def;
}

void writeDefinition(Transaction& txn, PageAllocator& alloc, uint32_t firstPage,
                     const Bytes& definition) {
    // The pages the definition has now, in chain order.
    std::vector<uint32_t> pages{firstPage};
    for (uint32_t next = rd32(txn.read(firstPage).data() + 4); next != 0;
         next = rd32(txn.read(next).data() + 4)) {
        if (std::find(pages.begin(), pages.end(), next) != pages.end() || next >= txn.pageCount()) {
            throw Error(err::kCorrupt, txn.path() + ": table definition pages form a loop");
        }
        pages.push_back(next);
    }
    constexpr size_t kContinuation = kPageSize - 8;
    size_t needed = 1;
    if (definition.size() > kPageSize) {
        needed += (definition.size() - kPageSize + kContinuation - 1) / kContinuation;
    }
    while (pages.size() < needed) {
        pages.push_back(alloc.allocate());
    }
    // Pages no longer needed (the definition shrank) go back to the free list.
    while (pages.size() > needed) {
        alloc.release(pages.back());
        pages.pop_back();
    }
    size_t at = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        auto page = txn.modify(pages[i]);
        std::fill(page.begin(), page.end(), 0);
        size_t used = 0;
        if (i == 0) {
            used = std::min<size_t>(definition.size(), kPageSize);
            std::copy(definition.begin(), definition.begin() + static_cast<std::ptrdiff_t>(used),
                      page.begin());
        } else {
            used = std::min(definition.size() - at, kContinuation);
            std::copy(definition.begin() + static_cast<std::ptrdiff_t>(at),
                      definition.begin() + static_cast<std::ptrdiff_t>(at + used),
                      page.begin() + 8);
            used += 8;
        }
        at += i == 0 ? used : used - 8;
        page[0] = kDefinitionPage;
        page[1] = 0x01;
        put16(page.data() + 2,
              static_cast<uint16_t>(used + 8 >= kPageSize ? 0 : kPageSize - 8 - used));
        put32(page.data() + 4, i + 1 < pages.size() ? pages[i + 1] : 0);
    }
}

}  // namespace jet

namespace jet {

namespace {

constexpr size_t kMaxIndexes = 32;
// Jet sets this bit in every real index's flags byte, and writes this number first in
// every real index block.
constexpr uint8_t kRealIndexMarker = 0x80;
constexpr uint32_t kRealIndexMagic = 0x0783;

}  // namespace

DefinitionLayout layoutOf(const Bytes& def, const std::string& table) {
    auto corrupt = [&]() -> DefinitionLayout {
        throw Error(err::kCorrupt, "table " + table + ": definition shorter than its counts");
    };
    if (def.size() < 63) {
        return corrupt();
    }
    DefinitionLayout l;
    uint16_t columns = rd16(def.data() + 45);
    l.logicalCount = rd32(def.data() + 47);
    l.realCount = rd32(def.data() + 51);
    if (l.realCount > 1000 || l.logicalCount > 1000) {
        return corrupt();
    }
    l.columnsStart = 63 + 12 * static_cast<size_t>(l.realCount);
    l.namesStart = l.columnsStart + 25 * static_cast<size_t>(columns);
    size_t at = l.namesStart;
    for (uint16_t i = 0; i < columns; ++i) {
        if (at + 2 > def.size()) {
            return corrupt();
        }
        at += 2 + static_cast<size_t>(rd16(def.data() + at));
    }
    l.realStart = at;
    l.logicalStart = l.realStart + kRealIndexSize * l.realCount;
    l.logicalNamesStart = l.logicalStart + kLogicalIndexSize * l.logicalCount;
    at = l.logicalNamesStart;
    for (uint32_t i = 0; i < l.logicalCount; ++i) {
        if (at + 2 > def.size()) {
            return corrupt();
        }
        at += 2 + static_cast<size_t>(rd16(def.data() + at));
    }
    if (at > def.size()) {
        return corrupt();
    }
    l.logicalNamesEnd = at;
    return l;
}

Bytes appendIndexToDefinition(const Bytes& definition, const TableDef& parsed,
                              const IndexSpec& spec,
                              const std::vector<std::pair<uint16_t, bool>>& columnNumbers,
                              uint32_t root, uint32_t usageMap, uint32_t uniqueKeys) {
    const std::string& table = parsed.name();
    for (const auto& idx : parsed.indexes()) {
        if (namesEqual(idx.name, spec.name)) {
            throw Error(err::kDuplicate,
                        "table " + table + " already has an index named " + spec.name);
        }
    }
    if (spec.name.empty() || textUnits(spec.name) > 64) {
        throw Error(err::kInvalidArgument, "an index name has 1 to 64 characters");
    }
    if (columnNumbers.empty() || columnNumbers.size() > kIndexColumnSlots) {
        throw Error(err::kInvalidArgument, "an index has 1 to 10 columns");
    }
    if (parsed.indexes().size() >= kMaxIndexes) {
        throw Error(err::kInvalidArgument, "table " + table + " cannot have more than 32 indexes");
    }
    Bytes def(definition.begin(),
              definition.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(
                                       rd32(definition.data() + 8), definition.size())));
    DefinitionLayout l = layoutOf(def, table);
    uint32_t realNumber = l.realCount;
    uint32_t logicalNumber = l.logicalCount;

    Bytes name(2);
    Bytes ucs = encodeUcs2(spec.name);
    put16(name.data(), static_cast<uint16_t>(ucs.size()));
    name.insert(name.end(), ucs.begin(), ucs.end());

    uint8_t logical[kLogicalIndexSize] = {};
    std::copy(def.begin() + 12, def.begin() + 16, logical);
    put32(logical + 4, logicalNumber);
    put32(logical + 8, realNumber);
    put32(logical + 13, 0xFFFFFFFFu);  // no related index
    logical[23] = spec.primary ? IndexDef::kPrimaryKey : 0;

    uint8_t real[kRealIndexSize] = {};
    put32(real, kRealIndexMagic);
    for (size_t k = 0; k < kIndexColumnSlots; ++k) {
        uint8_t* slot = real + 4 + 3 * k;
        if (k < columnNumbers.size()) {
            put16(slot, columnNumbers[k].first);
            slot[2] = columnNumbers[k].second ? 0x01 : 0x00;
        } else {
            put16(slot, 0xFFFF);
        }
    }
    put32(real + 34, usageMap);
    put32(real + 38, root);
    uint8_t flags = kRealIndexMarker;
    if (spec.unique || spec.primary) {
        flags |= RealIndexDef::kUnique;
    }
    if (spec.ignoreNulls) {
        flags |= RealIndexDef::kIgnoreNulls;
    }
    if (spec.primary || spec.required) {
        flags |= RealIndexDef::kRequired;
    }
    real[46] = flags;

    uint8_t stats[12] = {};
    put32(stats + 4, uniqueKeys);

    // Inserted from the back, so that earlier offsets stay valid.
    auto at = [&](size_t offset) { return def.begin() + static_cast<std::ptrdiff_t>(offset); };
    def.insert(at(l.logicalNamesEnd), name.begin(), name.end());
    def.insert(at(l.logicalNamesStart), logical, logical + kLogicalIndexSize);
    def.insert(at(l.logicalStart), real, real + kRealIndexSize);
    def.insert(at(l.columnsStart), stats, stats + 12);
    put32(def.data() + 47, logicalNumber + 1);
    put32(def.data() + 51, realNumber + 1);
    put32(def.data() + 8, static_cast<uint32_t>(def.size()));
    return def;
}

void setIndexRoot(Bytes& def, const std::string& table, uint32_t realIndex, uint32_t root,
                  uint32_t uniqueKeys) {
    DefinitionLayout l = layoutOf(def, table);
    if (realIndex >= l.realCount) {
        throw Error(err::kInvalidArgument,
                    "table " + table + " has no real index " + std::to_string(realIndex));
    }
    put32(def.data() + l.realStart + kRealIndexSize * realIndex + 38, root);
    put32(def.data() + 63 + 12 * static_cast<size_t>(realIndex) + 4, uniqueKeys);
}

Bytes newTableDefinition(const std::string& name, const std::vector<ColumnSpec>& columns,
                         uint16_t sortOrder, uint32_t usageMap, uint32_t freeMap,
                         const std::vector<std::pair<uint32_t, uint32_t>>& longValueMaps) {
    if (columns.empty() || columns.size() > 255) {
        throw Error(err::kInvalidArgument, "table " + name + ": a table has 1 to 255 columns");
    }
    // Header: type, 0x01, free space, next page, length; then the number Jet repeats in
    // every column and index block, rows 0, auto-number 0, auto-number step 1; the table
    // kind (user), counts (all 0) and the two usage maps.
    Bytes def(63 + 2, 0);
    def[0] = 0x02;
    def[1] = 0x01;
    put32(def.data() + 12, 0x0659);
    put32(def.data() + 24, 1);
    def[40] = 0x4E;
    put32(def.data() + 55, usageMap);
    put32(def.data() + 59, freeMap);
    def[63] = 0xFF;  // end of the (empty) list of long-value column maps
    def[64] = 0xFF;
    put32(def.data() + 8, static_cast<uint32_t>(def.size()));
    std::string file = name;
    for (const auto& c : columns) {
        TableDef parsed = TableDef::parse(def, name, 0, file);
        def = appendColumnToDefinition(def, parsed, c, sortOrder);
    }
    TableDef parsed = TableDef::parse(def, name, 0, file);
    Bytes maps;
    size_t lv = 0;
    for (const auto& c : parsed.columns()) {
        if (!c.isLongValue()) {
            continue;
        }
        if (lv >= longValueMaps.size()) {
            throw Error(err::kInvalidArgument,
                        "table " + name + ": no usage maps for column " + c.name);
        }
        uint8_t entry[10];
        put16(entry, c.number);
        put32(entry + 2, longValueMaps[lv].first);
        put32(entry + 6, longValueMaps[lv].second);
        maps.insert(maps.end(), entry, entry + 10);
        ++lv;
    }
    def.insert(def.end() - 2, maps.begin(), maps.end());
    put32(def.data() + 8, static_cast<uint32_t>(def.size()));
    // The definition keeps the last number given: the first row gets the seed.
    for (const auto& c : columns) {
        if (c.autoNumber && c.autoNumberSeed > 1) {
            put32(def.data() + 20, c.autoNumberSeed - 1);
        }
    }
    return def;
}

std::vector<LongValueColumnMaps> longValueColumnMaps(const Bytes& def, const std::string& table) {
    DefinitionLayout l = layoutOf(def, table);
    std::vector<LongValueColumnMaps> out;
    size_t end = std::min<size_t>(rd32(def.data() + 8), def.size());
    for (size_t at = l.logicalNamesEnd; at + 2 <= end;) {
        uint16_t column = rd16(def.data() + at);
        if (column == 0xFFFF || at + 10 > end) {
            break;
        }
        out.push_back(
            LongValueColumnMaps{column, rd32(def.data() + at + 2), rd32(def.data() + at + 6)});
        at += 10;
    }
    return out;
}

}  // namespace jet

namespace jet {

namespace {

using namespace tdef;

// The definition's data, up to its length field (pages carry zeros after it).
Bytes dataOf(const Bytes& definition) {
    return Bytes(definition.begin(),
                 definition.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(
                                          rd32(definition.data() + 8), definition.size())));
}

// Offset of the Nth of the names (2-byte byte length + UCS-2) that start at FIRST.
size_t nameAt(const Bytes& def, size_t first, size_t n) {
    size_t at = first;
    for (size_t i = 0; i < n; ++i) {
        at += 2 + static_cast<size_t>(rd16(def.data() + at));
    }
    return at;
}

void erase(Bytes& def, size_t at, size_t count) {
    def.erase(def.begin() + static_cast<std::ptrdiff_t>(at),
              def.begin() + static_cast<std::ptrdiff_t>(at + count));
}

}  // namespace

IndexRemoval removeIndexFromDefinition(const Bytes& definition, const TableDef& parsed,
                                       size_t position) {
    const std::string& table = parsed.name();
    if (position >= parsed.indexes().size()) {
        throw Error(err::kInvalidArgument,
                    "table " + table + " has no index " + std::to_string(position));
    }
    IndexRemoval out;
    Bytes def = dataOf(definition);
    const DefinitionLayout l = layoutOf(def, table);
    if (l.logicalCount != parsed.indexes().size()) {
        throw Error(err::kCorrupt, "table " + table + ": the index count changed");
    }
    const IndexDef& gone = parsed.indexes()[position];
    out.realIndexRemoved = std::none_of(
        parsed.indexes().begin(), parsed.indexes().end(), [&](const IndexDef& other) {
            return &other != &gone && other.realIndex == gone.realIndex;
        });
    for (uint32_t i = 0; i < l.logicalCount; ++i) {
        if (i == position) {
            continue;
        }
        uint8_t* block = def.data() + l.logicalStart + kLogicalIndexSize * i;
        const uint32_t number = rd32(block + 4);
        if (number > gone.number) {
            put32(block + 4, number - 1);
            out.renumbered.emplace_back(number, number - 1);
        }
        const uint32_t real = rd32(block + 8);
        if (out.realIndexRemoved && real > gone.realIndex) {
            put32(block + 8, real - 1);
        }
    }
    // Taken out from the back, so that the earlier offsets stay valid.
    const size_t name = nameAt(def, l.logicalNamesStart, position);
    erase(def, name, 2 + static_cast<size_t>(rd16(def.data() + name)));
    erase(def, l.logicalStart + kLogicalIndexSize * position, kLogicalIndexSize);
    if (out.realIndexRemoved) {
        erase(def, l.realStart + kRealIndexSize * gone.realIndex, kRealIndexSize);
        erase(def, kColumnsStart + kRealIndexStatSize * gone.realIndex, kRealIndexStatSize);
        put32(def.data() + 51, l.realCount - 1);
    }
    put32(def.data() + 47, l.logicalCount - 1);
    put32(def.data() + 8, static_cast<uint32_t>(def.size()));
    out.definition = std::move(def);
    return out;
}

bool relinkRelatedIndexes(Bytes& definition, const std::string& table, uint32_t relatedTablePage,
                          const std::vector<std::pair<uint32_t, uint32_t>>& renumbered) {
    const DefinitionLayout l = layoutOf(definition, table);
    bool changed = false;
    for (uint32_t i = 0; i < l.logicalCount; ++i) {
        uint8_t* block = definition.data() + l.logicalStart + kLogicalIndexSize * i;
        if (block[23] != IndexDef::kForeignKey || rd32(block + 17) != relatedTablePage) {
            continue;
        }
        const uint32_t named = rd32(block + 13);
        for (const auto& [from, to] : renumbered) {
            if (named == from) {
                put32(block + 13, to);
                changed = true;
                break;
            }
        }
    }
    return changed;
}

Bytes removeColumnFromDefinition(const Bytes& definition, const TableDef& parsed,
                                 size_t position) {
    const std::string& table = parsed.name();
    if (position >= parsed.columns().size()) {
        throw Error(err::kInvalidArgument,
                    "table " + table + " has no column " + std::to_string(position));
    }
    const ColumnDef& gone = parsed.columns()[position];
    Bytes def = dataOf(definition);
    const DefinitionLayout l = layoutOf(def, table);
    const uint16_t count = rd16(def.data() + 45);
    if (count != parsed.columns().size() || gone.index >= count) {
        throw Error(err::kCorrupt, "table " + table + ": the column count changed");
    }
    // A Boolean lives only in the null mask: it has neither a slot nor fixed bytes.
    auto kindOf = [](uint8_t type, uint8_t flags) {
        if (type == static_cast<uint8_t>(ColumnType::Boolean)) {
            return 0;
        }
        return (flags & ColumnDef::kFixedLength) != 0 ? 1 : 2;
    };
    const int goneKind = kindOf(gone.storedType, gone.flags);
    for (uint16_t k = 0; k < count; ++k) {
        if (k == gone.index) {
            continue;
        }
        uint8_t* p = def.data() + l.columnsStart + kColumnSize * k;
        if (rd16(p + 5) > gone.number) {
            put16(p + 5, static_cast<uint16_t>(rd16(p + 5) - 1));
        }
        const int kind = kindOf(p[0], p[15]);
        if (kind == 2 && goneKind == 2 && rd16(p + 7) > gone.varIndex) {
            put16(p + 7, static_cast<uint16_t>(rd16(p + 7) - 1));
        }
        if (kind == 1 && goneKind == 1 && rd16(p + 21) > gone.fixedOffset) {
            put16(p + 21, static_cast<uint16_t>(rd16(p + 21) - gone.length));
        }
    }
    for (uint32_t r = 0; r < l.realCount; ++r) {
        uint8_t* block = def.data() + l.realStart + kRealIndexSize * r;
        for (size_t k = 0; k < kIndexColumnSlots; ++k) {
            uint8_t* slot = block + 4 + 3 * k;
            const uint16_t number = rd16(slot);
            if (number == 0xFFFF) {
                continue;
            }
            if (number == gone.number) {
                throw Error(err::kInvalidArgument,
                            "table " + table + ": column " + gone.name + " is a key of an index");
            }
            if (number > gone.number) {
                put16(slot, static_cast<uint16_t>(number - 1));
            }
        }
    }
    // The long-value map list: 10 bytes per Memo or OLE column, ended by 0xFFFF.
    std::optional<size_t> goneMaps;
    for (size_t at = l.logicalNamesEnd; at + 10 <= def.size(); at += 10) {
        const uint16_t number = rd16(def.data() + at);
        if (number == 0xFFFF) {
            break;
        }
        if (number == gone.number) {
            goneMaps = at;
        } else if (number > gone.number) {
            put16(def.data() + at, static_cast<uint16_t>(number - 1));
        }
    }
    // Taken out from the back, so that the earlier offsets stay valid.
    if (goneMaps) {
        erase(def, *goneMaps, 10);
    }
    const size_t name = nameAt(def, l.namesStart, gone.index);
    erase(def, name, 2 + static_cast<size_t>(rd16(def.data() + name)));
    erase(def, l.columnsStart + kColumnSize * gone.index, kColumnSize);
    if (rd16(def.data() + 41) > 0) {
        put16(def.data() + 41, static_cast<uint16_t>(rd16(def.data() + 41) - 1));
    }
    if (goneKind == 2 && rd16(def.data() + 43) > 0) {
        put16(def.data() + 43, static_cast<uint16_t>(rd16(def.data() + 43) - 1));
    }
    put16(def.data() + 45, static_cast<uint16_t>(count - 1));
    put32(def.data() + 8, static_cast<uint32_t>(def.size()));
    return def;
}

}  // namespace jet
