// jet/tabledef.h — a table definition (TDEF) and its parser.
//
// A table definition starts on a page of type 0x02 and may continue on further 0x02
// pages. Page header: 0 type (0x02), 1 always 0x01, 2 free space, 4 next definition page
// (0 = last). The definition is the first page whole, followed by bytes 8.. of each
// continuation page; offsets below are into that concatenation.
//
//   8  4  length of the definition data       16  4  number of rows
//   20 4  next auto-number value              40  1  table type: 0x4E user, 0x53 system
//   41 2  highest column count a row can have (deleted columns keep their number)
//   43 2  number of variable-length column slots
//   45 2  number of columns                   47  4  number of logical indexes
//   51 4  number of real indexes              55  4  usage map of the table's pages
//   59 4  usage map of its pages with free space (both are row pointers)
//   63    12 bytes per real index (row-count statistics)
//   then  25 bytes per column:
//         0 type, 5 column number (its bit in a row's null mask), 7 slot in a row's
//         variable-length offset table, 9 column id, 11 precision (Numeric) or, with 12,
//         the sort order LCID (text), 12 scale (Numeric), 13 collation variant (text),
//         14 sort order version (text: 0 General legacy, 1 General), 15 flags (0x01 fixed
//         length, 0x04 auto-number, 0x40 auto-number GUID, 0x80 hyperlink), 16 extra flags
//         (0x01 compressed Unicode), 21 offset in the fixed-length area, 23 length
//   then  per column: 2-byte byte length + UCS-2 name
//   then  52 bytes per real index: 4 unknown, 10 × (2 column number or 0xFFFF, 1 order:
//         0x01 ascending), 4 usage map, 4 first (root) index page, 4 unknown, 1 flags
//         (0x01 unique, 0x02 ignore nulls, 0x08 required), 5 unknown
//   then  28 bytes per logical index: 4 unknown, 4 index number, 4 real index it uses,
//         1 related table type, 4 related index number, 4 related table page,
//         1 cascade updates, 1 cascade deletes, 1 kind (1 primary key, 2 foreign key),
//         4 unknown
//   then  per logical index: 2-byte byte length + UCS-2 name
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jet/value.h"

namespace jet {

// Sizes and offsets of the layout above, shared by the parser and the writer.
namespace tdef {
inline constexpr uint8_t kDefinitionPage = 0x02;  // page type of a table definition
inline constexpr size_t kColumnsStart = 63;       // the real-index statistics start here
inline constexpr size_t kRealIndexStatSize = 12;
inline constexpr size_t kColumnSize = 25;
inline constexpr size_t kRealIndexSize = 52;
inline constexpr size_t kLogicalIndexSize = 28;
inline constexpr size_t kIndexColumnSlots = 10;
}  // namespace tdef

struct ColumnDef {
    std::string name;
    ColumnType type = ColumnType::Long;
    uint16_t number = 0;  // the column's number in rows: its null-mask bit
    uint16_t index = 0;   // position of its entry in the definition (columns() is by number)
    uint16_t length = 0;  // bytes (Text: 2 per character)
    uint8_t flags = 0;
    uint8_t extraFlags = 0;
    uint8_t storedType = 0;    // the type code as stored (0x11, long Binary, reads as Binary)
    uint16_t id = 0;           // id given at creation (gaps after deletions)
    uint16_t varIndex = 0;     // slot in a row's variable-length offset table
    uint16_t fixedOffset = 0;  // offset in a row's fixed-length area
    uint8_t precision = 0;     // Numeric
    uint8_t scale = 0;         // Numeric
    uint16_t sortOrder = 0;    // text: the LCID of its collation (0x409 General)
    uint8_t sortVariant = 0;   // text: the collation variant
    uint8_t sortVersion = 0;   // text: 0 General legacy (Access 2000-2007), 1 General

    static constexpr uint8_t kFixedLength = 0x01;
    static constexpr uint8_t kAutoNumber = 0x04;
    static constexpr uint8_t kAutoNumberGuid = 0x40;
    static constexpr uint8_t kHyperlink = 0x80;
    static constexpr uint8_t kCompressedUnicode = 0x01;  // in extraFlags

    bool fixedLength() const { return (flags & kFixedLength) != 0; }
    bool autoNumber() const { return (flags & (kAutoNumber | kAutoNumberGuid)) != 0; }
    bool compressedUnicode() const { return (extraFlags & kCompressedUnicode) != 0; }
    bool isLongValue() const { return type == ColumnType::Memo || type == ColumnType::OLE; }
};

struct IndexColumnDef {
    uint16_t columnNumber = 0;  // ColumnDef::number
    bool ascending = true;
};

struct RealIndexDef {
    uint32_t number = 0;  // position among the real indexes
    std::vector<IndexColumnDef> columns;
    uint32_t firstPage = 0;  // root page of its B-tree
    uint8_t flags = 0;
    uint32_t usageMap = 0;  // row pointer

    static constexpr uint8_t kUnique = 0x01;
    static constexpr uint8_t kIgnoreNulls = 0x02;
    static constexpr uint8_t kRequired = 0x08;
    bool unique() const { return (flags & kUnique) != 0; }
};

struct IndexDef {
    std::string name;
    uint32_t number = 0;
    uint32_t realIndex = 0;              // position in TableDef::realIndexes()
    uint8_t kind = 0;                    // 1 primary key, 2 foreign key
    uint8_t realFlags = 0;               // the flags of its real index
    uint32_t relatedIndex = 0xFFFFFFFF;  // foreign key: the other table's index
    uint32_t relatedTablePage = 0;       // foreign key: the other table's definition
    uint8_t relatedTableType = 0;
    bool cascadeUpdates = false;
    bool cascadeDeletes = false;

    static constexpr uint8_t kPrimaryKey = 1;
    static constexpr uint8_t kForeignKey = 2;
    bool primary() const { return kind == kPrimaryKey; }
    bool unique() const { return primary() || (realFlags & RealIndexDef::kUnique) != 0; }
};

class TableDef {
  public:
    // Parses a definition from its concatenated bytes (see the layout above). FILE and
    // PAGE only name the place in error descriptions. Throws kCorrupt.
    static TableDef parse(std::span<const uint8_t> definition, std::string name, uint32_t page,
                          const std::string& file);

    // Gathers the definition starting at FIRST_PAGE by following the continuation
    // pointers; PAGE_AT returns a page's 4096 bytes (and throws past the end). Throws
    // kCorrupt when a page is not a definition page or the chain loops.
    static std::vector<uint8_t> gather(
        uint32_t firstPage, uint32_t pageCount,
        const std::function<std::span<const uint8_t>(uint32_t)>& pageAt, const std::string& file);

    const std::string& name() const { return name_; }
    uint32_t definitionPage() const { return page_; }
    const std::vector<ColumnDef>& columns() const { return columns_; }
    const std::vector<RealIndexDef>& realIndexes() const { return realIndexes_; }
    const std::vector<IndexDef>& indexes() const { return indexes_; }
    uint32_t rowCount() const { return rowCount_; }
    // Position in columns() of the column named NAME (case-insensitive), -1 if none.
    int columnIndex(std::string_view name) const;

    uint32_t nextAutoNumber() const { return autoNumber_; }
    bool systemTable() const { return tableType_ == 0x53; }
    uint16_t maxColumns() const { return maxColumns_; }
    uint16_t variableColumnSlots() const { return varColumns_; }
    uint32_t usageMap() const { return usageMap_; }     // row pointer
    uint32_t freeSpaceMap() const { return freeMap_; }  // row pointer

  private:
    std::string name_;
    uint32_t page_ = 0;
    std::vector<ColumnDef> columns_;
    std::vector<RealIndexDef> realIndexes_;
    std::vector<IndexDef> indexes_;
    uint32_t rowCount_ = 0;
    uint32_t autoNumber_ = 0;
    uint8_t tableType_ = 0;
    uint16_t maxColumns_ = 0;
    uint16_t varColumns_ = 0;
    uint32_t usageMap_ = 0;
    uint32_t freeMap_ = 0;
};

}  // namespace jet
