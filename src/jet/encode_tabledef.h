// jet/encode_tabledef.h — changing a table definition's bytes (layout in tabledef.h) and
// writing them back onto its definition pages.
//
// The definition's length field (offset 8) gives the end of its data; a definition page
// records 4096 - 8 - (bytes it holds) as its free space. The first page holds bytes
// 0..4095 of the definition, each continuation page (type 0x02, next pointer at 4) the
// next 4088 after its 8-byte header.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "jet/tabledef.h"
#include "jet/value.h"

namespace jet {

class Transaction;
class PageAllocator;

// A column to add or create.
struct ColumnSpec {
    std::string name;
    ColumnType type = ColumnType::Text;
    // Text: characters (1..255); Binary: bytes. Ignored for the other types.
    uint16_t length = 255;
    // Text and Memo: store values with Unicode compression where they allow it.
    bool compressedUnicode = true;
    // Long: numbered by the table (AutoNumber), from this number on (a new table's only).
    bool autoNumber = false;
    uint32_t autoNumberSeed = 1;
    // Numeric (Decimal): digits in all (1..28) and after the point (0..precision).
    uint8_t precision = 18;
    uint8_t scale = 0;
};

// The definition DEFINITION (as gathered, of the table PARSED) with SPEC appended as a
// new column. SORT_ORDER is the text collation written for Text and Memo columns.
// Throws kDuplicate when the table has a column of that name, kInvalidArgument for a
// bad name, type or length.
Bytes appendColumnToDefinition(const Bytes& definition, const TableDef& parsed,
                               const ColumnSpec& spec, uint16_t sortOrder);

// The definition of a new, empty user table with COLUMNS, its page and row usage maps at
// USAGE_MAP and FREE_MAP, and for each Memo or OLE column (in column order) the pair of
// usage maps of its long-value pages. Throws like appendColumnToDefinition.
Bytes newTableDefinition(const std::string& name, const std::vector<ColumnSpec>& columns,
                         uint16_t sortOrder, uint32_t usageMap, uint32_t freeMap,
                         const std::vector<std::pair<uint32_t, uint32_t>>& longValueMaps);

// Where the parts of a definition lie (offsets into its bytes).
struct DefinitionLayout {
    size_t columnsStart = 0;  // first 25-byte column block
    size_t namesStart = 0;    // first column name
    size_t realStart = 0;     // first 52-byte real index block
    size_t logicalStart = 0;  // first 28-byte logical index block
    size_t logicalNamesStart = 0;
    size_t logicalNamesEnd = 0;  // then the long-value map list, up to the length
    uint32_t realCount = 0;
    uint32_t logicalCount = 0;
};
// Throws kCorrupt when the counts do not fit the bytes.
DefinitionLayout layoutOf(const Bytes& definition, const std::string& table);

// A new index: one real index (the B-tree) and its logical index (name, kind).
struct IndexSpec {
    std::string name;
    std::vector<std::pair<std::string, bool>> columns;  // column name, ascending
    bool unique = false;
    bool primary = false;
    bool ignoreNulls = false;
    bool required = false;  // no key column may be Null (WITH DISALLOW NULL; a primary key)
};

// DEFINITION with a real and a logical index for SPEC appended; COLUMN_NUMBERS are the
// key columns' numbers (ColumnDef::number) with their order. The B-tree is at ROOT,
// listed by the usage map at USAGE_MAP. Throws kDuplicate for a name in use,
// kInvalidArgument for more than 10 columns or 32 indexes.
Bytes appendIndexToDefinition(const Bytes& definition, const TableDef& parsed,
                              const IndexSpec& spec,
                              const std::vector<std::pair<uint16_t, bool>>& columnNumbers,
                              uint32_t root, uint32_t usageMap, uint32_t uniqueKeys);

// The usage maps of each Memo/OLE column's long-value pages, listed after the index
// names: 2 bytes column number, 4 owned pages, 4 pages with free space; 0xFFFF ends it.
struct LongValueColumnMaps {
    uint16_t column = 0;
    uint32_t owned = 0;
    uint32_t free = 0;
};
std::vector<LongValueColumnMaps> longValueColumnMaps(const Bytes& definition,
                                                     const std::string& table);

// DEFINITION (of the table PARSED) without the logical index at POSITION in
// PARSED.indexes(), and without its real index when no other logical index uses that one.
// The indexes after it are renumbered, so that the numbers stay those of a table made
// without it: logical numbers (what other tables' foreign-key entries name, see
// relinkRelatedIndexes) and real numbers (what logical entries name). Throws kCorrupt
// when the counts do not fit the bytes.
struct IndexRemoval {
    Bytes definition;
    bool realIndexRemoved = false;
    // Logical index numbers that changed: old number, new number.
    std::vector<std::pair<uint32_t, uint32_t>> renumbered;
};
IndexRemoval removeIndexFromDefinition(const Bytes& definition, const TableDef& parsed,
                                       size_t position);

// In DEFINITION (of TABLE), the foreign-key entries that name an index of the table
// defined on RELATED_TABLE_PAGE by an old number of RENUMBERED name it by the new one.
// Returns whether anything changed.
bool relinkRelatedIndexes(Bytes& definition, const std::string& table, uint32_t relatedTablePage,
                          const std::vector<std::pair<uint32_t, uint32_t>>& renumbered);

// DEFINITION (of the table PARSED) without the column at POSITION in PARSED.columns(), laid
// out as if the table had been made without it: the columns after it take the numbers
// (null-mask bits), variable-length slots and fixed-length offsets one lower, the row's
// column count and slot count shrink, and the index key lists and the long-value map list
// follow the new numbers (the column's own entry leaves that list). Every row of the table
// must then be written anew in that layout. Throws kInvalidArgument when an index has the
// column as a key (the caller refuses that first), kCorrupt when the counts do not fit.
Bytes removeColumnFromDefinition(const Bytes& definition, const TableDef& parsed,
                                 size_t position);

// Sets, in place, the root page and key count of real index REAL_INDEX.
void setIndexRoot(Bytes& definition, const std::string& table, uint32_t realIndex, uint32_t root,
                  uint32_t uniqueKeys);

// Writes DEFINITION onto the definition pages starting at FIRST_PAGE, reusing the
// continuation pages it has and taking more from ALLOC when it has grown.
void writeDefinition(Transaction& txn, PageAllocator& alloc, uint32_t firstPage,
                     const Bytes& definition);

}  // namespace jet
