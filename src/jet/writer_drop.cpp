// jet/writer_drop.cpp — the writer's statements that take a part out of a table: an index
// (DROP INDEX) and a column (ALTER TABLE ... DROP COLUMN). Tables are dropped in
// writer.cpp.
#include <algorithm>
#include <string>

#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/encode_row.h"
#include "jet/encode_tabledef.h"
#include "jet/error.h"
#include "jet/properties.h"
#include "jet/tablereader.h"
#include "jet/text.h"
#include "jet/writer.h"
#include "jet/writer_longvalue.h"
#include "jet/writer_table.h"

namespace jet {

namespace {

Bytes definitionAt(Transaction& txn, uint32_t first) {
    return TableDef::gather(
        first, txn.pageCount(), [&txn](uint32_t n) { return txn.read(n); }, txn.path());
}

// Jet's error 3303: what a relationship needs stays.
Error usedByRelationship(const std::string& what) {
    return Error(err::kEngineRefused,
                 "Cannot delete this index or table. It is either the current index or is used "
                 "in a relationship (" + what + ").");
}

// The catalogue's tables are the engine's own (Jet's error 3027).
void refuseSystemTable(const TableDef& def) {
    if (def.systemTable()) {
        throw Error(err::kEngineRefused, "Cannot update. Database or object is read-only (" +
                                             def.name() + ").");
    }
}

}  // namespace

bool inRelationship(const Database& db, const std::string& table, const std::string* column) {
    if (!db.hasTable("MSysRelationships")) {
        return false;
    }
    const auto rel = db.table("MSysRelationships");
    // Each row names one column pair: the table and column of the foreign key, and the
    // table and column it refers to.
    const std::pair<int, int> sides[] = {
        {rel->columnIndex("szObject"), rel->columnIndex("szColumn")},
        {rel->columnIndex("szReferencedObject"), rel->columnIndex("szReferencedColumn")}};
    TableReader reader(db, rel);
    auto names = [&](int c, const std::string& name) {
        const Value v = c >= 0 ? reader.value(static_cast<size_t>(c)) : Value{};
        const auto* s = std::get_if<std::string>(&v);
        return s != nullptr && namesEqual(*s, name);
    };
    while (reader.next()) {
        for (const auto& [object, field] : sides) {
            if (names(object, table) && (column == nullptr || names(field, *column))) {
                return true;
            }
        }
    }
    return false;
}

void Writer::dropIndex(const std::string& table, const std::string& index) {
    statement([&] {
        const auto def = tableDef(table);  // kTableNotFound
        refuseSystemTable(*def);
        const auto& indexes = def->indexes();
        const auto it = std::find_if(indexes.begin(), indexes.end(), [&](const IndexDef& i) {
            return namesEqual(i.name, index);
        });
        if (it == indexes.end()) {
            // Jet's error 3371.
            throw Error(err::kEngineRefused, "Cannot find table or constraint: table " +
                                                 def->name() + " has no index named " + index +
                                                 ".");
        }
        // A foreign key is the relationship's own; a key that a relationship refers to
        // shares its real index with that relationship's entry in this table.
        const bool related = std::any_of(indexes.begin(), indexes.end(), [&](const IndexDef& i) {
            return i.kind == IndexDef::kForeignKey && i.realIndex == it->realIndex;
        });
        if (related) {
            throw usedByRelationship(def->name() + "." + it->name);
        }
        const uint32_t first = def->definitionPage();
        IndexRemoval removal = removeIndexFromDefinition(
            definitionAt(txn_, first), *def, static_cast<size_t>(it - indexes.begin()));
        if (removal.realIndexRemoved) {
            const RealIndexDef& real = def->realIndexes()[it->realIndex];
            releaseIndexPages(real);
            if ((real.usageMap >> 8) >= 3 && (real.usageMap >> 8) < txn_.pageCount()) {
                UsageMap(txn_, real.usageMap).clear(alloc_);
            }
        }
        // The foreign-key entries of the related tables name this table's indexes by
        // number (a table related to itself names its own).
        std::vector<uint32_t> relatedPages;
        for (const auto& i : indexes) {
            if (i.kind == IndexDef::kForeignKey && i.relatedTablePage != 0 &&
                std::find(relatedPages.begin(), relatedPages.end(), i.relatedTablePage) ==
                    relatedPages.end()) {
                relatedPages.push_back(i.relatedTablePage);
            }
        }
        relinkRelatedIndexes(removal.definition, def->name(), first, removal.renumbered);
        writeDefinition(txn_, alloc_, first, removal.definition);
        for (uint32_t page : relatedPages) {
            if (page == first || page >= txn_.pageCount() || removal.renumbered.empty()) {
                continue;
            }
            Bytes other = definitionAt(txn_, page);
            other.resize(std::min<size_t>(rd32(other.data() + 8), other.size()));
            if (relinkRelatedIndexes(other, "(defined on page " + std::to_string(page) + ")",
                                     first, removal.renumbered)) {
                writeDefinition(txn_, alloc_, page, other);
            }
        }
    });
}

void Writer::dropColumn(const std::string& table, const std::string& column) {
    statement([&] {
        const auto def = tableDef(table);  // kTableNotFound
        refuseSystemTable(*def);
        const int at = def->columnIndex(column);
        if (at < 0) {
            throw Error(err::kNoValueGiven,
                        "table " + def->name() + " has no column named " + column);
        }
        const auto position = static_cast<size_t>(at);
        const ColumnDef gone = def->columns()[position];
        if (def->columns().size() == 1) {
            throw Error(err::kEngineRefused, "Cannot delete the last field of table " +
                                                 def->name() + " (" + gone.name +
                                                 "): a table has at least one field.");
        }
        // Jet's error 3280: a key column of an index (a primary key, a relationship's
        // foreign key) or a column a relationship names stays.
        const bool keyed = std::any_of(
            def->realIndexes().begin(), def->realIndexes().end(), [&](const RealIndexDef& r) {
                return std::any_of(r.columns.begin(), r.columns.end(), [&](const auto& c) {
                    return c.columnNumber == gone.number;
                });
            });
        if (keyed || inRelationship(txn_.database(), def->name(), &gone.name)) {
            throw Error(err::kEngineRefused,
                        "Cannot delete a field that is part of an index or is needed by the "
                        "system (" + def->name() + "." + gone.name + ").");
        }
        const uint32_t first = def->definitionPage();
        const auto narrowed = std::make_shared<const TableDef>(TableDef::parse(
            removeColumnFromDefinition(definitionAt(txn_, first), *def, position), def->name(),
            first, txn_.path()));
        // The rows change layout with the definition: readers must see both at once.
        if (!txn_.database().tablePages(*def).empty()) {
            txn_.requireWorkingCopy();
        }

        // Each row is made anew from its stored bytes, column by column, without the
        // column; the column's long value, when it has one outside the row, is freed.
        TableState state(txn_, def);
        const LongValueStore::Maps goneMaps = state.mapsOf(gone);
        const RowLayout layout = rowLayout(*narrowed);
        std::vector<size_t> from;  // for each column kept, its position in the old rows
        for (const auto& c : narrowed->columns()) {
            from.push_back(static_cast<size_t>(def->columnIndex(c.name)));
        }
        std::vector<RowPiece> pieces(from.size());
        Bytes goneField;
        rewriteRows(state, [&](const TableReader& reader, Bytes& row) {
            for (size_t i = 0; i < from.size(); ++i) {
                pieces[i] = RowPiece{};
                pieces[i].present = reader.rawBytes(from[i], pieces[i].stored);
            }
            std::span<const uint8_t> field;
            goneField.clear();
            if (gone.isLongValue() && reader.rawBytes(position, field)) {
                goneField.assign(field.begin(), field.end());
            }
            encodeRowInto(*narrowed, layout, pieces, row);
            if (!goneField.empty()) {
                longValues_->release(goneField, goneMaps);
            }
            return true;
        });
        // The column's own maps of its long-value pages (listed by the definition until
        // now) are let go of: the pages they listed were freed with the values.
        for (uint32_t map : {goneMaps.owned, goneMaps.free}) {
            if (map != 0) {
                UsageMap(txn_, map).clear(alloc_);
            }
        }
        // The definition again, from its pages as the rewrite left them (the row count).
        writeDefinition(txn_, alloc_, first,
                        removeColumnFromDefinition(definitionAt(txn_, first), *def, position));
        if (!narrowed->realIndexes().empty()) {
            rebuildIndexes(def->name());
        }

        // The column's properties (Required, and whatever Access keeps for it) go with
        // it: a column added later by that name must not inherit them.
        const Database& db = txn_.database();
        const auto objects = db.table("MSysObjects");
        const int idColumn = objects->columnIndex("Id");
        const int propsColumn = objects->columnIndex("LvProp");
        if (idColumn < 0 || propsColumn < 0) {
            return;
        }
        const auto id = static_cast<size_t>(idColumn);
        const auto props = static_cast<size_t>(propsColumn);
        updateRows("MSysObjects", ChangedColumns{{id, props}, {props}},
                   [&](std::vector<Value>& row) {
                       const auto* blob = std::get_if<Bytes>(&row[props]);
                       if (row[id] != Value(static_cast<int32_t>(first)) || blob == nullptr) {
                           return false;
                       }
                       Bytes kept = withoutColumnProperties(*blob, gone.name);
                       if (kept == *blob) {
                           return false;
                       }
                       row[props] = std::move(kept);
                       return true;
                   });
    });
}

}  // namespace jet
