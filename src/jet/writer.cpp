// jet/writer.cpp — the table operations of Writer: statements, rows added, columns,
// indexes and tables created. Updates are in writer_update.cpp, page building in
// writer_pages.cpp, long values in writer_longvalue.cpp.
#include "jet/writer.h"

#include <algorithm>
#include <map>
#include <string>

#include "base/calendar.h"
#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/datapage.h"
#include "jet/delete_rows.h"
#include "jet/encode_row.h"
#include "jet/error.h"
#include "jet/index.h"
#include "jet/tablereader.h"
#include "jet/text.h"
#include "jet/usagemap.h"
#include "jet/write_index.h"
#include "jet/writer_longvalue.h"
#include "jet/writer_pages.h"
#include "jet/writer_table.h"

namespace jet {

Writer::Writer(Transaction& txn)
    : txn_(txn), alloc_(txn), longValues_(std::make_unique<LongValueStore>(txn, alloc_)) {}

Writer::~Writer() = default;

std::shared_ptr<const TableDef> Writer::tableDef(const std::string& table) {
    return txn_.database().table(table);
}

void Writer::addColumn(const std::string& table, const ColumnSpec& column) {
    statement([&] {
        const Database& db = txn_.database();
        auto def = db.table(table);
        uint32_t first = def->definitionPage();
        uint16_t sortOrder = db.sortOrder() != 0 ? db.sortOrder() : 0x0409;
        auto definition = [&] {
            auto raw = TableDef::gather(
                first, txn_.pageCount(), [this](uint32_t n) { return txn_.read(n); },
                txn_.path());
            return appendColumnToDefinition(raw, *def, column, sortOrder);
        };
        Bytes changed = definition();
        // A row of a table without variable-length columns has no variable-length part
        // (no offsets, no count of them), and readers take from the definition whether a
        // row has one. A row stored before gains nothing else by a new column (its column
        // count says what it holds), but the first variable-length column makes every row
        // stored so far one that must have that part: they are written anew with it.
        const auto widened = std::make_shared<const TableDef>(
            TableDef::parse(changed, def->name(), first, txn_.path()));
        if (def->variableColumnSlots() == 0 && widened->variableColumnSlots() > 0 &&
            !db.tablePages(*def).empty()) {
            txn_.requireWorkingCopy();  // the rows change layout with the definition
            TableState state(txn_, def);
            const RowLayout layout = rowLayout(*widened);
            std::vector<RowPiece> pieces(widened->columns().size());
            rewriteRows(state, [&](const TableReader& reader, Bytes& row) {
                for (size_t i = 0; i < pieces.size(); ++i) {
                    pieces[i] = RowPiece{};
                    const int from = def->columnIndex(widened->columns()[i].name);
                    if (from >= 0) {
                        pieces[i].present =
                            reader.rawBytes(static_cast<size_t>(from), pieces[i].stored);
                    }
                }
                encodeRowInto(*widened, layout, pieces, row);
                return true;
            });
            // The definition again, from its pages as the rewrite left them; the rows
            // moved, so the indexes are made anew.
            writeDefinition(txn_, alloc_, first, definition());
            if (!widened->realIndexes().empty()) {
                rebuildIndexes(def->name());
            }
            return;
        }
        writeDefinition(txn_, alloc_, first, changed);
    });
}

Bytes Writer::encode(TableState& state, std::vector<Value>& values,
                     const std::vector<Bytes>* rawOld, const std::vector<Value>* oldValues) {
    const auto& columns = state.def->columns();
    if (values.size() != columns.size()) {
        throw Error(err::kInvalidArgument,
                    "table " + state.def->name() + ": " + std::to_string(values.size()) +
                        " values given for " + std::to_string(columns.size()) + " columns");
    }
    std::vector<ColumnInput> inputs;
    inputs.reserve(columns.size());
    std::vector<std::pair<const Bytes*, LongValueStore::Maps>> replaced;
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnDef& c = columns[i];
        Value& v = values[i];
        if (c.autoNumber() && c.type == ColumnType::Long && isNull(v) && oldValues == nullptr) {
            v = static_cast<int32_t>(++state.autoNumber);
            state.autoNumberUsed = true;
        } else if (c.autoNumber() && c.type == ColumnType::Long && oldValues == nullptr) {
            if (auto* n = std::get_if<int32_t>(&v);
                n != nullptr && *n > 0 && static_cast<uint32_t>(*n) > state.autoNumber) {
                state.autoNumber = static_cast<uint32_t>(*n);
                state.autoNumberUsed = true;
            }
        }
        bool hadStored =
            c.isLongValue() && rawOld != nullptr && oldValues != nullptr && !(*rawOld)[i].empty();
        if (hadStored && (*oldValues)[i] == v) {
            inputs.emplace_back(RawColumn{(*rawOld)[i]});
            continue;
        }
        if (hadStored) {
            replaced.emplace_back(&(*rawOld)[i], state.mapsOf(c));  // freed once the row is made
        }
        if (!c.isLongValue() || isNull(v)) {
            inputs.emplace_back(v);
            continue;
        }
        inputs.emplace_back(RawColumn{storeLongValue(state, c, v)});
    }
    Bytes row = encodeRow(*state.def, inputs);
    for (const auto& [field, maps] : replaced) {
        longValues_->release(*field, maps);
    }
    return row;
}

Bytes Writer::storeLongValue(TableState& state, const ColumnDef& c, const Value& v) {
    if (auto* s = std::get_if<std::string>(&v); s != nullptr && c.type == ColumnType::Memo) {
        return longValues_->store(encodeText(*s, c.compressedUnicode()), state.mapsOf(c));
    }
    if (auto* b = std::get_if<Bytes>(&v); b != nullptr && c.type == ColumnType::OLE) {
        return longValues_->store(*b, state.mapsOf(c));
    }
    throw Error(err::kInvalidArgument, "column " + c.name + ": expected " +
                                           (c.type == ColumnType::Memo ? "a text" : "binary data"));
}

uint32_t Writer::newDataPage(TableState& state) {
    if (state.target != 0) {
        // The page a row did not fit is no longer one with space worth offering.
        if (freeSpaceOf(txn_.read(state.target)) < kFreeSpaceWorthListing) {
            state.free.set(state.target, false, &alloc_);
        }
    }
    uint32_t p = alloc_.allocate();
    initDataPage(txn_.modify(p), state.def->definitionPage(), false);
    state.owned.set(p, true, &alloc_);
    state.free.set(p, true, &alloc_);
    state.target = p;
    return p;
}

void Writer::targetLastPage(TableState& state) {
    // Found from the end of the table's usage map, without reading the map or the pages
    // before it.
    for (uint32_t p : state.owned.lastListed(16)) {
        if (p < txn_.pageCount() && isDataPageOf(txn_.read(p), state.def->definitionPage())) {
            if (state.free.contains(p)) {
                state.target = p;
            }
            return;
        }
    }
}

uint32_t Writer::place(TableState& state, const Bytes& row, uint16_t flags) {
    if (state.target != 0) {
        int r = appendRow(txn_.modify(state.target), row.data(), row.size(), flags);
        if (r >= 0) {
            return state.target << 8 | static_cast<uint32_t>(r);
        }
    }
    uint32_t p = newDataPage(state);
    int r = appendRow(txn_.modify(p), row.data(), row.size(), flags);
    if (r < 0) {
        throw Error(err::kInvalidArgument,
                    "a row of " + std::to_string(row.size()) + " bytes does not fit a data page");
    }
    return p << 8 | static_cast<uint32_t>(r);
}

void Writer::finishTable(TableState& state, int64_t rowDelta) {
    if (rowDelta == 0 && !state.autoNumberUsed) {
        return;  // the definition's counts stand: its page is not written
    }
    auto page = txn_.modify(state.def->definitionPage());
    int64_t rows = static_cast<int64_t>(rd32(page.data() + 16)) + rowDelta;
    put32(page.data() + 16, static_cast<uint32_t>(std::max<int64_t>(rows, 0)));
    if (state.autoNumberUsed) {
        put32(page.data() + 20, state.autoNumber);
    }
}

void Writer::insertRows(const std::string& table, const std::vector<std::vector<Value>>& rows) {
    statement([&] {
        const Database& db = txn_.database();
        auto def = db.table(table);
        TableState state(txn_, def);
        targetLastPage(state);
        // A few rows go into the indexes entry by entry; many are cheaper to index anew.
        std::unique_ptr<IndexUpkeep> upkeep;
        if (!def->realIndexes().empty() &&
            (rows.size() <= 64 || rows.size() * 8 <= def->rowCount())) {
            upkeep = indexUpkeep(db, def);
        }
        size_t done = 0;
        for (const auto& r : rows) {
            std::vector<Value> values = r;
            Bytes row = encode(state, values);
            uint32_t at = place(state, row, 0);
            if (upkeep) {
                std::vector<Value> stored = upkeep->keyValues(row);
                upkeep->change(nullptr, &stored, RowPointer::decode(at));
            }
            if (++done % 1024 == 0 && txn_.cachedPages() > 8192) {
                txn_.checkpoint();
            }
        }
        finishTable(state, static_cast<int64_t>(rows.size()));
        if (upkeep) {
            upkeep->finish();
        } else if (!def->realIndexes().empty()) {
            rebuildIndexes(table);
        }
    });
}

void Writer::rebuildIndexes(const std::string& table) {
    const Database& db = txn_.database();
    auto def = db.table(table);
    uint32_t first = def->definitionPage();
    auto raw = TableDef::gather(
        first, txn_.pageCount(), [this](uint32_t n) { return txn_.read(n); }, txn_.path());
    raw.resize(std::min<size_t>(rd32(raw.data() + 8), raw.size()));
    for (const auto& idx : def->realIndexes()) {
        bool hasMap = (idx.usageMap >> 8) != 0 && (idx.usageMap >> 8) < txn_.pageCount();
        releaseIndexPages(idx);
        BuiltIndex built = buildIndex(txn_, alloc_, db, def, idx);
        if (hasMap) {
            UsageMap map(txn_, idx.usageMap);
            for (uint32_t p : built.pages) {
                map.set(p, true, &alloc_);
            }
        }
        setIndexRoot(raw, table, idx.number, built.root, built.uniqueKeys);
    }
    writeDefinition(txn_, alloc_, first, raw);
}

void Writer::releaseIndexPages(const RealIndexDef& index) {
    if ((index.usageMap >> 8) == 0 || (index.usageMap >> 8) >= txn_.pageCount()) {
        return;  // no map of its own to find them by: left unreferenced
    }
    UsageMap map(txn_, index.usageMap);
    for (uint32_t p : map.pages()) {
        if (p < txn_.pageCount() && (txn_.read(p)[0] == indexpage::kLeaf ||
                                     txn_.read(p)[0] == indexpage::kIntermediate)) {
            map.set(p, false, &alloc_);
            alloc_.release(p);
        }
    }
}

void Writer::createIndex(const std::string& table, const IndexSpec& spec) {
    statement([&] {
        const Database& db = txn_.database();
        auto def = db.table(table);
        for (const auto& idx : def->indexes()) {
            if (namesEqual(idx.name, spec.name)) {
                throw Error(err::kDuplicate,
                            "table " + table + " already has an index named " + spec.name);
            }
        }
        RealIndexDef real;
        real.number = static_cast<uint32_t>(def->realIndexes().size());
        std::vector<std::pair<uint16_t, bool>> numbers;
        for (const auto& [name, ascending] : spec.columns) {
            int c = def->columnIndex(name);
            if (c < 0) {
                throw Error(err::kNoValueGiven, "table " + table + " has no column named " + name);
            }
            const ColumnDef& col = def->columns()[static_cast<size_t>(c)];
            if (col.isLongValue()) {
                throw Error(err::kInvalidArgument,
                            "column " + name + ": Memo and OLE columns cannot be indexed");
            }
            numbers.emplace_back(col.number, ascending);
            real.columns.push_back(IndexColumnDef{col.number, ascending});
        }
        if (spec.unique || spec.primary) {
            real.flags |= RealIndexDef::kUnique;
        }
        if (spec.ignoreNulls) {
            real.flags |= RealIndexDef::kIgnoreNulls;
        }
        BuiltIndex built = buildIndex(txn_, alloc_, db, def, real);
        uint32_t mapRow = newUsageMapRow(txn_, alloc_, *def);
        UsageMap map(txn_, mapRow);
        for (uint32_t p : built.pages) {
            map.set(p, true, &alloc_);
        }
        uint32_t first = def->definitionPage();
        auto raw = TableDef::gather(
            first, txn_.pageCount(), [this](uint32_t n) { return txn_.read(n); }, txn_.path());
        Bytes changed =
            appendIndexToDefinition(raw, *def, spec, numbers, built.root, mapRow, built.uniqueKeys);
        writeDefinition(txn_, alloc_, first, changed);
    });
}

void Writer::createTable(const std::string& table, const std::vector<ColumnSpec>& columns) {
    statement([&] {
        const Database& db = txn_.database();
        if (db.hasTable(table)) {
            throw Error(err::kDuplicate, "a table named " + table + " already exists");
        }
        if (table.empty() || textUnits(table) > 64) {
            throw Error(err::kInvalidArgument, "a table name has 1 to 64 characters");
        }
        for (size_t i = 0; i < columns.size(); ++i) {
            for (size_t k = 0; k < i; ++k) {
                if (namesEqual(columns[i].name, columns[k].name)) {
                    throw Error(err::kDuplicate,
                                "table " + table + " names column " + columns[i].name + " twice");
                }
            }
        }
        size_t longColumns = static_cast<size_t>(
            std::count_if(columns.begin(), columns.end(), [](const ColumnSpec& c) {
                return c.type == ColumnType::Memo || c.type == ColumnType::OLE;
            }));
        uint16_t sortOrder = db.sortOrder() != 0 ? db.sortOrder() : 0x0409;
        // The catalogue's "Tables" container: the parent of every table, MSysObjects too.
        int32_t parent = 0;
        for (const auto& e : db.catalog()) {
            if (namesEqual(e.name, "MSysObjects") && e.isTable()) {
                parent = e.parentId;
            }
        }
        uint32_t defPage = alloc_.allocate();
        auto maps = newMapPage(txn_, alloc_, 2 + 2 * longColumns);
        std::vector<std::pair<uint32_t, uint32_t>> lvMaps;
        for (size_t i = 0; i < longColumns; ++i) {
            lvMaps.emplace_back(maps[2 + 2 * i], maps[3 + 2 * i]);
        }
        Bytes def = newTableDefinition(table, columns, sortOrder, maps[0], maps[1], lvMaps);
        writeDefinition(txn_, alloc_, defPage, def);

        // The catalogue row, as Jet writes one for a local table, owned by the Admin
        // account (stored masked, as every SID of the file is).
        auto objects = db.table("MSysObjects");
        const std::vector<Value> row = catalogueRow(
            *objects, CatalogueObject{static_cast<int32_t>(defPage), parent, table, 1, 0,
                                      maskSid(db.header().sidKey, kAdminUserSid),
                                      base::serialNow()});

        // Access rights: what the container grants to inherit, as full rights.
        std::vector<std::vector<Value>> aces;
        if (db.hasTable("MSysACEs")) {
            auto acl = db.table("MSysACEs");
            int objectCol = acl->columnIndex("ObjectId");
            int inheritCol = acl->columnIndex("FInheritable");
            int acmCol = acl->columnIndex("ACM");
            if (objectCol >= 0 && inheritCol >= 0 && acmCol >= 0) {
                TableReader reader(db, acl);
                while (reader.next()) {
                    Value id = reader.value(static_cast<size_t>(objectCol));
                    if (id != Value(parent)) {
                        continue;
                    }
                    std::vector<Value> ace(acl->columns().size());
                    for (size_t i = 0; i < ace.size(); ++i) {
                        ace[i] = reader.value(i);
                    }
                    ace[static_cast<size_t>(objectCol)] = static_cast<int32_t>(defPage);
                    ace[static_cast<size_t>(inheritCol)] = false;
                    ace[static_cast<size_t>(acmCol)] = int32_t{0xFFFFF};
                    aces.push_back(std::move(ace));
                }
            }
        }
        insertRows("MSysObjects", {row});
        if (!aces.empty()) {
            insertRows("MSysACEs", aces);
        }
    });
}

std::vector<Value> catalogueRow(const TableDef& objects, const CatalogueObject& object) {
    std::vector<Value> row(objects.columns().size());
    auto set = [&](const char* name, Value v) {
        const int c = objects.columnIndex(name);
        if (c >= 0) {
            row[static_cast<size_t>(c)] = std::move(v);
        }
    };
    set("Id", object.id);
    set("ParentId", object.parentId);
    set("Name", object.name);
    set("Type", object.type);
    set("Flags", object.flags);
    set("Owner", object.owner);
    set("DateCreate", object.created);
    set("DateUpdate", object.created);
    return row;
}

void Writer::dropTable(const std::string& table) {
    statement([&] {
        const Database& db = txn_.database();
        const auto def = tableDef(table);  // kTableNotFound
        const std::string name = def->name();
        if (def->systemTable()) {
            throw Error(err::kEngineRefused,
                        "Cannot drop a system table (" + name + "): it is the engine's own.");
        }
        // A relationship names both its tables in MSysRelationships; dropping one of them
        // would leave it pointing nowhere, so Jet refuses (its error 3303).
        if (inRelationship(db, name, nullptr)) {
            throw Error(err::kEngineRefused,
                        "Cannot delete this table: it takes part in one or more "
                        "relationships (" + name + ").");
        }
        const uint32_t id = def->definitionPage();
        // The pages to list free, gathered before the catalogue forgets the table.
        std::vector<uint32_t> freed = db.tablePages(*def);
        const auto objects = db.table("MSysObjects");
        const int idColumn = objects->columnIndex("Id");
        const int typeColumn = objects->columnIndex("Type");
        if (idColumn < 0) {
            throw Error(err::kCorrupt, "MSysObjects has no column Id");
        }
        const size_t removed = deleteRows(
            "MSysObjects",
            std::vector<size_t>{static_cast<size_t>(idColumn),
                                static_cast<size_t>(typeColumn < 0 ? idColumn : typeColumn)},
            [&](const std::vector<Value>& row) {
                return row[static_cast<size_t>(idColumn)] == Value(static_cast<int32_t>(id));
            });
        if (removed != 1) {
            throw Error(err::kCorrupt, "the catalogue holds " + std::to_string(removed) +
                                           " rows for table " + name);
        }
        // (The transaction's view of the database is made anew by a change: looked up
        // again after each.)
        if (const Database& now = txn_.database(); now.hasTable("MSysACEs")) {
            const auto acl = now.table("MSysACEs");
            const int objectColumn = acl->columnIndex("ObjectId");
            if (objectColumn >= 0) {
                deleteRows("MSysACEs", std::vector<size_t>{static_cast<size_t>(objectColumn)},
                           [&](const std::vector<Value>& row) {
                               return row[static_cast<size_t>(objectColumn)] ==
                                      Value(static_cast<int32_t>(id));
                           });
            }
        }
        // The definition's pages, in their chain (each page's next at offset 4).
        for (uint32_t page = id; page != 0;) {
            if (std::find(freed.begin(), freed.end(), page) != freed.end() ||
                page >= txn_.pageCount()) {
                throw Error(err::kCorrupt, txn_.path() + ": table definition pages form a loop");
            }
            freed.push_back(page);
            const auto bytes = txn_.read(page);
            page = static_cast<uint32_t>(bytes[4]) | static_cast<uint32_t>(bytes[5]) << 8 |
                   static_cast<uint32_t>(bytes[6]) << 16 | static_cast<uint32_t>(bytes[7]) << 24;
        }
        for (uint32_t page : freed) {
            alloc_.release(page);
        }
    });
}

}  // namespace jet
