// jet/tabledef.cpp — parsing a table definition from its bytes.
#include "jet/tabledef.h"

#include <algorithm>
#include <unordered_set>

#include "jet/bytes.h"
#include "jet/pagefile.h"
#include "jet/text.h"

namespace jet {

namespace {

using namespace tdef;

// Turns the raw bytes of a table definition into a TableDef and looks up columns by name. gather
// follows the chain of definition pages and joins them into one buffer; parse then reads that
// buffer strictly front to back through a Cursor, since each section starts where the previous one
// ends and has no stored offset. Sections must therefore be consumed in file order, even those
// whose content is not kept. Counts come from the fixed header and are checked against the bytes
// left before they size a vector. Damage found on the way is raised through throwCorrupt.
constexpr uint8_t kBigBinaryType = 0x11;

// parse calls this before casting the byte to ColumnType, so a code outside the set, such as 0x0D
// or 0x0E, never becomes an enum value.
bool knownType(uint8_t t) {
    return (t >= 0x01 && t <= 0x0C) || t == 0x0F || t == 0x10 || t == 0x11;
}

// Bounds-checked forward reader. It owns neither the bytes nor the Where, so both must outlive it,
// and the pointers it hands out point into the caller's buffer.
class Cursor {
  public:
    Cursor(std::span<const uint8_t> bytes, const Where& where) : bytes_(bytes), where_(where) {}
    const uint8_t* take(size_t n, const char* what) {
        // pos_ never passes the end, so the subtraction cannot wrap, whereas pos_ + n could for a
        // huge n.
        if (n > bytes_.size() - pos_) {
            throwCorrupt(where_, std::string("table definition ends inside ") + what);
        }
        const uint8_t* p = bytes_.data() + pos_;
        pos_ += n;
        return p;
    }
    size_t remaining() const { return bytes_.size() - pos_; }
    std::string name(const char* what) {
        // The length counts bytes, not characters: a two-letter name is stored as 4 followed by 4
        // bytes. It needs its own statement because it must be consumed before the text.
        uint16_t len = rd16(take(2, what));
        return [&] {
            std::string out;
            appendUcs2(out, take(len, what), len);
            return out;
        }();
    }
    // Checks that COUNT entries of SIZE bytes can follow, before anything is allocated.
    void require(size_t count, size_t size, const char* what) {
        // Dividing avoids the overflow that count * size could have. With 100 bytes left and
        // 25-byte entries, 4 pass and 5 throw.
        if (count > remaining() / size) {
            throwCorrupt(where_, std::string("table definition too short for its ") + what);
        }
    }

  private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    const Where& where_;
};

}  // namespace

std::vector<uint8_t> TableDef::gather(
    uint32_t firstPage, uint32_t pageCount,
    const std::function<std::span<const uint8_t>(uint32_t)>& pageAt, const std::string& file) {
    std::vector<uint8_t> out;
    std::unordered_set<uint32_t> seen;
    uint32_t pageNo = firstPage;
    while (true) {
        Where where{&file, pageNo};
        // The insert runs first, so the size includes the current page. A repeated page throws at
        // once, and so does a chain with more distinct pages than pageCount.
        if (!seen.insert(pageNo).second || seen.size() > pageCount) {
            throwCorrupt(where, "table definition pages form a loop");
        }
        auto page = pageAt(pageNo);
        if (page[0] != kDefinitionPage) {
            throwCorrupt(where, "expected a table definition page (type 2), found type " +
                                    std::to_string(page[0]));
        }
        // An empty buffer marks the first page, which keeps its header so that the layout's
        // offsets hold. Later pages drop their 8 header bytes: two 4096-byte pages give 4096 +
        // 4088 = 8184 bytes.
        if (out.empty()) {
            out.assign(page.begin(), page.end());
        } else {
            out.insert(out.end(), page.begin() + 8, page.end());
        }
        uint32_t next = rd32(page.data() + 4);
        if (next == 0) {
            break;
        }
        pageNo = next;
    }
    return out;
}

TableDef TableDef::parse(std::span<const uint8_t> definition, std::string name, uint32_t page,
                         const std::string& file) {
    Where where{&file, page};
    TableDef def;
    def.name_ = std::move(name);
    def.page_ = page;
    // The header fields below are read at fixed offsets without further checks; the last one ends
    // at 59 + 4 = 63, exactly this minimum.
    if (definition.size() < kColumnsStart) {
        throwCorrupt(where, "table definition is too short");
    }
    const uint8_t* d = definition.data();
    def.rowCount_ = rd32(d + 16);
    def.autoNumber_ = rd32(d + 20);
    def.tableType_ = d[40];
    def.maxColumns_ = rd16(d + 41);
    def.varColumns_ = rd16(d + 43);
    uint16_t columnCount = rd16(d + 45);
    uint32_t logicalCount = rd32(d + 47);
    uint32_t realCount = rd32(d + 51);
    def.usageMap_ = rd32(d + 55);
    def.freeMap_ = rd32(d + 59);

    Cursor c(definition, where);
    c.take(kColumnsStart, "its header");
    c.require(realCount, kRealIndexStatSize, "real indexes");
    // The statistics are skipped, not stored, but the cursor must still pass them to reach the
    // columns.
    c.take(realCount * kRealIndexStatSize, "the index statistics");

    c.require(columnCount, kColumnSize, "columns");
    def.columns_.reserve(columnCount);
    for (uint16_t i = 0; i < columnCount; ++i) {
        const uint8_t* p = c.take(kColumnSize, "a column");
        ColumnDef col;
        if (!knownType(p[0])) {
            throwCorrupt(
                where, "column " + std::to_string(i) + " has unknown type " + std::to_string(p[0]));
        }
        col.storedType = p[0];
        // Binary longer than 255 bytes (seen only in MSysAccessObjects) reads as Binary.
        col.type = p[0] == kBigBinaryType ? ColumnType::Binary : static_cast<ColumnType>(p[0]);
        col.number = rd16(p + 5);
        col.varIndex = rd16(p + 7);
        col.id = rd16(p + 9);
        // Bytes 11 and 12 are read twice, as precision and scale and as one sort order number; the
        // column's type decides which reading means anything.
        col.precision = p[11];
        col.scale = p[12];
        col.sortOrder = rd16(p + 11);
        col.sortVariant = p[13];
        col.sortVersion = p[14];
        col.flags = p[15];
        col.extraFlags = p[16];
        col.fixedOffset = rd16(p + 21);
        col.length = rd16(p + 23);
        col.index = i;
        // Numbers run from 0, so a maximum of 5 admits 0 to 4. A maximum of 0 turns the check off.
        if (col.number >= def.maxColumns_ && def.maxColumns_ != 0) {
            throwCorrupt(where, "column " + std::to_string(i) + " has number " +
                                    std::to_string(col.number) + " past the table's " +
                                    std::to_string(def.maxColumns_) + " columns");
        }
        def.columns_.push_back(col);
    }
    // Names follow in the order of the column entries, so they must be assigned before the sort
    // below, or they would land on the wrong columns.
    for (auto& col : def.columns_) {
        col.name = c.name("a column name");
    }
    // A table's column order is the order of the column numbers, not of the entries:
    // the entries of Access's system tables are listed by name (MSysObjects' first is
    // Connect), while the columns read, and are shown, as Id, ParentId, Name, ...
    std::stable_sort(def.columns_.begin(), def.columns_.end(),
                     [](const ColumnDef& a, const ColumnDef& b) { return a.number < b.number; });

    c.require(realCount, kRealIndexSize, "real indexes");
    def.realIndexes_.reserve(realCount);
    for (uint32_t i = 0; i < realCount; ++i) {
        const uint8_t* p = c.take(kRealIndexSize, "a real index");
        RealIndexDef idx;
        idx.number = i;
        for (size_t k = 0; k < kIndexColumnSlots; ++k) {
            uint16_t colNo = rd16(p + 4 + 3 * k);
            // Unused slots are skipped, so columns holds just the key columns, in key order. The
            // tenth slot takes bytes 31 to 33, right before the usage map at 34.
            if (colNo != 0xFFFF) {
                idx.columns.push_back(IndexColumnDef{colNo, p[4 + 3 * k + 2] != 0x00});
            }
        }
        idx.usageMap = rd32(p + 34);
        idx.firstPage = rd32(p + 38);
        idx.flags = p[46];
        def.realIndexes_.push_back(std::move(idx));
    }

    c.require(logicalCount, kLogicalIndexSize, "indexes");
    def.indexes_.reserve(logicalCount);
    for (uint32_t i = 0; i < logicalCount; ++i) {
        const uint8_t* p = c.take(kLogicalIndexSize, "an index");
        IndexDef idx;
        idx.number = rd32(p + 4);
        idx.realIndex = rd32(p + 8);
        idx.relatedTableType = p[12];
        idx.relatedIndex = rd32(p + 13);
        idx.relatedTablePage = rd32(p + 17);
        idx.cascadeUpdates = p[21] != 0;
        idx.cascadeDeletes = p[22] != 0;
        idx.kind = p[23];
        // Must precede the lookup below, which uses the value as a vector position. With no real
        // indexes, any logical index is rejected.
        if (idx.realIndex >= realCount) {
            throwCorrupt(where, "index " + std::to_string(i) + " refers to real index " +
                                    std::to_string(idx.realIndex) + " of " +
                                    std::to_string(realCount));
        }
        // Copied so that IndexDef::unique() can answer without access to the table's real indexes.
        idx.realFlags = def.realIndexes_[idx.realIndex].flags;
        def.indexes_.push_back(std::move(idx));
    }
    // Index names come after the last index entry, in entry order, hence the second pass.
    for (auto& idx : def.indexes_) {
        idx.name = c.name("an index name");
    }
    return def;
}

// Returns the first match's position in number order, which differs from ColumnDef::number once
// there are gaps: with numbers 0, 2 and 3, the column numbered 2 is at position 1.
int TableDef::columnIndex(std::string_view name) const {
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (namesEqual(columns_[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace jet
