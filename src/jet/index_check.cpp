// jet/index_check.cpp — recomputes an index from its table and compares it with the
// index's pages. Rows are matched to entries by row pointer, so one damaged entry shows
// as one problem instead of shifting every comparison after it.
#include "jet/index_check.h"

#include <algorithm>

#include "jet/database.h"
#include "jet/error.h"
#include "jet/index.h"
#include "jet/tablereader.h"

namespace jet {

namespace {

uint32_t packRow(RowPointer r) {
    return (r.page << 8) | r.row;
}

std::string rowText(uint32_t packed) {
    return std::to_string(packed >> 8) + ":" + std::to_string(packed & 0xFF);
}

std::string hex(std::span<const uint8_t> bytes) {
    static const char digits[] = "0123456789ABCDEF";
    constexpr size_t kShown = 48;
    std::string s;
    for (size_t i = 0; i < bytes.size() && i < kShown; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 0x0F];
    }
    if (bytes.size() > kShown) {
        s += "...";
    }
    return s;
}

}  // namespace

TextSortOrder databaseSortOrder(const Database& db) {
    // Header field: locale number in the low two bytes, version in the top byte.
    const uint32_t field = db.header().sortOrder;
    return textSortOrderFrom(static_cast<uint16_t>(field & 0xFFFF),
                             static_cast<uint8_t>(field >> 24));
}

std::vector<KeyColumn> keyColumns(const TableDef& table, const RealIndexDef& index) {
    std::vector<KeyColumn> out;
    for (const IndexColumnDef& ic : index.columns) {
        const auto& cols = table.columns();
        const auto it = std::find_if(cols.begin(), cols.end(), [&](const ColumnDef& c) {
            return c.number == ic.columnNumber;
        });
        if (it == cols.end()) {
            throw Error(err::kCorrupt, "index " + std::to_string(index.number) + " of table " +
                                           table.name() + " names column number " +
                                           std::to_string(ic.columnNumber) +
                                           ", which the table does not have");
        }
        if ((it->type == ColumnType::Text || it->type == ColumnType::Memo) && it->sortOrder != 0) {
            // A text column may name its own sort order; only one we can encode will do.
            (void)textSortOrderFrom(it->sortOrder, 0);
        }
        out.push_back(KeyColumn{static_cast<size_t>(it - cols.begin()), it->type, ic.ascending});
    }
    return out;
}

void appendKey(SortKeyEncoder& encoder, Bytes& key, const std::vector<KeyColumn>& columns,
               std::span<const Value> values) {
    if (values.size() != columns.size()) {
        throw Error(err::kInvalidArgument, "an index key needs one value per key column");
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        encoder.append(key, columns[i].type, columns[i].ascending, values[i]);
    }
}

IndexCheck checkIndex(const Database& db, const std::shared_ptr<const TableDef>& tableDef,
                      const RealIndexDef& index, size_t maxDescribed) {
    const TableDef& table = *tableDef;
    IndexCheck result;
    auto problem = [&](std::string text) {
        ++result.problemCount;
        if (result.problems.size() < maxDescribed) {
            result.problems.push_back(std::move(text));
        }
    };

    const std::vector<KeyColumn> columns = keyColumns(table, index);
    SortKeyEncoder encoder(databaseSortOrder(db));
    const bool ignoreNulls = (index.flags & RealIndexDef::kIgnoreNulls) != 0;

    // The keys the rows call for, in one arena.
    struct Expected {
        uint32_t row;
        uint32_t offset;
        uint32_t length;
        bool allNull;
        bool matched;
    };
    std::vector<Expected> expected;
    Bytes arena;
    std::vector<Value> values(columns.size());
    TableReader reader(db, tableDef);
    while (reader.next()) {
        bool allNull = true;
        for (size_t i = 0; i < columns.size(); ++i) {
            values[i] = reader.value(columns[i].position);
            allNull = allNull && isNull(values[i]) && columns[i].type != ColumnType::Boolean;
        }
        if (ignoreNulls && allNull) {
            continue;
        }
        const size_t from = arena.size();
        appendKey(encoder, arena, columns, values);
        const RowPointer row{reader.pageNumber(), static_cast<uint8_t>(reader.rowNumber())};
        expected.push_back(Expected{packRow(row), static_cast<uint32_t>(from),
                                    static_cast<uint32_t>(arena.size() - from), allNull, false});
    }
    result.rows = expected.size();
    std::sort(expected.begin(), expected.end(),
              [](const Expected& a, const Expected& b) { return a.row < b.row; });

    indexpage::Page root;
    root.load(db.page(index.firstPage), index.firstPage, db.path());
    if (root.owner() != table.definitionPage()) {
        problem("index root page " + std::to_string(index.firstPage) +
                " belongs to the table defined on page " + std::to_string(root.owner()));
    }

    // A unique index allows one entry per key, except that rows whose key columns are all
    // null may share the all-null key.
    Bytes previous;
    IndexCursor cursor(db, index);
    while (cursor.next()) {
        ++result.entries;
        const bool repeated =
            result.entries > 1 && indexpage::compareKeys(previous, cursor.key()) == 0;
        previous.assign(cursor.key().begin(), cursor.key().end());
        const uint32_t row = packRow(cursor.row());
        const auto it = std::lower_bound(expected.begin(), expected.end(), row,
                                         [](const Expected& e, uint32_t r) { return e.row < r; });
        if (it == expected.end() || it->row != row) {
            problem("entry for row " + rowText(row) + ", which the table does not have");
            continue;
        }
        if (it->matched) {
            problem("a second entry for row " + rowText(row));
            continue;
        }
        it->matched = true;
        const std::span<const uint8_t> want(arena.data() + it->offset, it->length);
        if (indexpage::compareKeys(want, cursor.key()) != 0) {
            problem("row " + rowText(row) + ": index holds " + hex(cursor.key()) +
                    ", the row's values give " + hex(want));
        } else if (repeated && index.unique() && !it->allNull) {
            problem("row " + rowText(row) + " repeats the key " + hex(want) +
                    " of the row before it in a unique index");
        }
    }
    for (const Expected& e : expected) {
        if (!e.matched) {
            problem("row " + rowText(e.row) + " has no index entry");
        }
    }
    return result;
}

}  // namespace jet
