// jet/writer_flags.cpp — Writer::setFlagsAt: Yes/No columns of rows named by their slots,
// set by flipping the rows' null-mask bits where they lie (contract in writer.h).
//
// Why this is safe for every reader: a Jet 4 row keeps a Yes/No column in no byte of its
// fixed or variable area; the column's bit in the null mask at the row's end (bit N of
// the mask for column number N, low bit first) is the value itself. Setting or clearing it
// changes no length, offset, free-space figure or row count, so the page stays what every
// reader expects; only the rows that carry the bit (their stored column count passes the
// column's number) can be changed so.
#include <algorithm>
#include <string>

#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/datapage.h"
#include "jet/error.h"
#include "jet/row.h"
#include "jet/writer.h"
#include "jet/writer_table.h"

namespace jet {

namespace {

// One bit to set or clear: its byte's offset in the page, the bit, the value.
struct BitEdit {
    uint32_t page;
    uint16_t offset;
    uint8_t bit;
    bool value;
};

}  // namespace

size_t Writer::setFlagsAt(const std::string& table, const std::vector<uint32_t>& rows,
                          const std::vector<size_t>& columns,
                          const std::function<bool(size_t, size_t)>& flag) {
    return statement([&] {
        auto def = tableDef(table);
        const auto& defs = def->columns();
        bool indexed = false;
        for (size_t c : columns) {
            if (c >= defs.size()) {
                throw Error(err::kInvalidArgument,
                            "table " + table + " has no column " + std::to_string(c));
            }
            if (defs[c].type != ColumnType::Boolean) {
                throw Error(err::kInvalidArgument,
                            "column " + defs[c].name + " of table " + table + " is not Yes/No");
            }
            for (const auto& idx : def->realIndexes()) {
                for (const auto& key : idx.columns) {
                    indexed = indexed || key.columnNumber == defs[c].number;
                }
            }
        }
        // The namings in slot order, a slot named twice keeping its namings in order (so
        // that each page is read in one go, and the last naming of a slot can be told).
        std::vector<size_t> order(rows.size());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return rows[a] < rows[b]; });
        std::vector<size_t> last;  // the last naming of each slot, in slot order
        last.reserve(order.size());
        for (size_t k = 0; k < order.size(); ++k) {
            if (k + 1 == order.size() || rows[order[k + 1]] != rows[order[k]]) {
                last.push_back(order[k]);
            }
        }
        order = {};
        // Rows that cannot take the bit where they lie go to the row update, which keeps
        // indexes by change and re-encodes each row with every column.
        std::vector<size_t> general;
        const auto updateGeneral = [&] {
            if (general.empty()) {
                return size_t{0};
            }
            std::vector<uint32_t> at;
            at.reserve(general.size());
            for (size_t i : general) {
                at.push_back(rows[i]);
            }
            return updateRowsAt(table, at, {{}, columns},
                                [&](size_t k, std::vector<Value>& values) {
                                    for (size_t j = 0; j < columns.size(); ++j) {
                                        values[columns[j]] = flag(general[k], j);
                                    }
                                });
        };
        if (indexed) {
            general = std::move(last);
            return updateGeneral();
        }

        const Database& db = txn_.database();
        const uint32_t tablePage = def->definitionPage();
        const bool hasVariable = def->variableColumnSlots() > 0;
        const auto pageAt = [&db](uint32_t n) { return db.page(n); };
        const auto missing = [&](RowPointer at) {
            throw Error(err::kInvalidArgument, "table " + table + " has no row at page " +
                                                   std::to_string(at.page) + " slot " +
                                                   std::to_string(at.row));
        };
        // Every bit first, read from the unit's current pages without changing any: a slot
        // that holds no row fails the statement before a page is touched.
        std::vector<BitEdit> edits;
        edits.reserve(rows.size() * columns.size());
        for (size_t i : last) {
            const RowPointer at = RowPointer::decode(rows[i]);
            if (at.page >= db.pageCount()) {
                missing(at);
            }
            auto page = db.page(at.page);
            const Where where{&db.path(), at.page};
            if (!isDataPageOf(page, tablePage) || at.row >= rowSlotCount(page, where)) {
                missing(at);
            }
            const RowSlot slot = rowSlot(page, at.row, where);
            if (slot.deleted()) {
                missing(at);
            }
            // A moved row is changed where it lives now (its slot keeps the pointer).
            const RowHome home =
                followOverflow(pageAt, db.pageCount(), &db.path(), tablePage, at.page, at.row, slot);
            const auto homePage = db.page(home.page);
            const RowView row(home.slot.bytes, hasVariable, Where{&db.path(), home.page});
            bool carries = true;
            for (size_t c : columns) {
                carries = carries && defs[c].number < row.columnCount();
            }
            if (!carries) {
                general.push_back(i);
                continue;
            }
            const size_t mask = static_cast<size_t>(home.slot.bytes.data() - homePage.data()) +
                                home.slot.bytes.size() - (row.columnCount() + 7u) / 8u;
            for (size_t k = 0; k < columns.size(); ++k) {
                const uint16_t number = defs[columns[k]].number;
                edits.push_back({home.page, static_cast<uint16_t>(mask + (number >> 3)),
                                 static_cast<uint8_t>(1u << (number & 7)), flag(i, k)});
            }
        }
        // Page by page (moved rows live on pages of their own), and on each page by bit: a
        // bit named twice (a row reached from two slots) keeps the last value it was given.
        std::stable_sort(edits.begin(), edits.end(), [](const BitEdit& x, const BitEdit& y) {
            return x.page != y.page ? x.page < y.page
                                    : x.offset != y.offset ? x.offset < y.offset : x.bit < y.bit;
        });
        size_t kept = 0;
        for (size_t e = 0; e < edits.size(); ++e) {
            const bool lastOfBit = e + 1 == edits.size() || edits[e + 1].page != edits[e].page ||
                                   edits[e + 1].offset != edits[e].offset ||
                                   edits[e + 1].bit != edits[e].bit;
            if (!lastOfBit) {
                continue;
            }
            // A bit that already holds its value costs no write.
            const bool now = (db.page(edits[e].page)[edits[e].offset] & edits[e].bit) != 0;
            if (now != edits[e].value) {
                edits[kept++] = edits[e];
            }
        }
        edits.resize(kept);
        db.file().releaseResident();  // the pages were read: they go now, not at commit
        for (size_t e = 0; e < edits.size();) {
            auto page = txn_.modify(edits[e].page);  // once per page
            const uint32_t p = edits[e].page;
            for (; e < edits.size() && edits[e].page == p; ++e) {
                if (edits[e].value) {
                    page[edits[e].offset] |= edits[e].bit;
                } else {
                    page[edits[e].offset] &= static_cast<uint8_t>(~edits[e].bit);
                }
            }
        }
        const size_t named = last.size();
        updateGeneral();
        return named;
    });
}

}  // namespace jet
