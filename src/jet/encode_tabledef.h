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
};

// The definition DEFINITION (as gathered, of the table PARSED) with SPEC appended as a
// new column. SORT_ORDER is the text collation written for Text and Memo columns.
// Throws kDuplicate when the table has a column of that name, kInvalidArgument for a
// bad name, type or length.
Bytes appendColumnToDefinition(const Bytes& definition, const TableDef& parsed,
                               const ColumnSpec& spec, uint16_t sortOrder);

// Writes DEFINITION onto the definition pages starting at FIRST_PAGE, reusing the
// continuation pages it has and taking more from ALLOC when it has grown.
void writeDefinition(Transaction& txn, PageAllocator& alloc, uint32_t firstPage,
                     const Bytes& definition);

}  // namespace jet
