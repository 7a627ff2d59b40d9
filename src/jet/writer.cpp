// jet/writer.cpp — data pages, long values and the table operations of Writer.
#include "jet/writer.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <string>

#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/datapage.h"
#include "jet/delete_rows.h"
#include "jet/encode_row.h"
#include "jet/error.h"
#include "jet/index.h"
#include "jet/longvalue.h"
#include "jet/tablereader.h"
#include "jet/text.h"
#include "jet/usagemap.h"
#include "jet/write_index.h"

namespace jet {

namespace {

constexpr size_t kMaxInlineLongValue = 64;
constexpr size_t kMaxLongValueRow = 4076;
constexpr size_t kFreeSpaceWorthListing = 64;

void initDataPage(std::span<uint8_t> page, uint32_t owner, bool longValues) {
    std::fill(page.begin(), page.end(), 0);
    page[0] = kDataPage;
    page[1] = 0x01;
    put16(page.data() + 2, static_cast<uint16_t>(kPageSize - kDataPageHeader));
    if (longValues) {
        page[4] = 'L';
        page[5] = 'V';
        page[6] = 'A';
        page[7] = 'L';
    } else {
        put32(page.data() + 4, owner);
    }
}

// Appends a row below the page's lowest row; -1 when it does not fit. Rows must lie in
// slot order downwards from the page end (slot N ends where slot N-1 starts).
int appendRow(std::span<uint8_t> page, const uint8_t* data, size_t size, uint16_t flags) {
    uint16_t count = rd16(page.data() + 12);
    if (count >= kMaxRowsPerPage) {
        return -1;
    }
    size_t lowest = kPageSize;
    if (count > 0) {
        lowest = rd16(page.data() + kDataPageHeader + 2 * (count - 1)) & kRowOffsetMask;
    }
    size_t tableEnd = kDataPageHeader + 2 * (static_cast<size_t>(count) + 1);
    if (lowest < tableEnd || lowest - tableEnd < size) {
        return -1;
    }
    size_t start = lowest - size;
    std::copy(data, data + size, page.begin() + static_cast<std::ptrdiff_t>(start));
    put16(page.data() + kDataPageHeader + 2 * count, static_cast<uint16_t>(start | flags));
    put16(page.data() + 12, static_cast<uint16_t>(count + 1));
    put16(page.data() + 2, static_cast<uint16_t>(start - tableEnd));
    return count;
}

Bytes longValueField(uint32_t lengthAndFlags, uint32_t pointer) {
    Bytes f(kLongValueHeader, 0);
    put32(f.data(), lengthAndFlags);
    put32(f.data() + 4, pointer);
    return f;
}

}  // namespace

// Stores Memo and OLE data outside rows: small values share long-value pages, a value
// too big for one row is chained over pages of its own. A column that has usage maps of
// its own long-value pages (listed at the end of its table's definition) gets its pages
// listed there, and its values share pages only with values of the same column.
class Writer::LongValueStore {
  public:
    // The usage maps of one column's long-value pages (row pointers, 0 = none).
    struct Maps {
        uint32_t owned = 0;
        uint32_t free = 0;
    };

    LongValueStore(Transaction& txn, PageAllocator& alloc) : txn_(txn), alloc_(alloc) {}

    Bytes store(const Bytes& data, Maps maps) {
        if (data.size() > 0x3FFFFFFF) {
            throw Error(err::kInvalidArgument, "a long value cannot be larger than 1 GB");
        }
        auto length = static_cast<uint32_t>(data.size());
        if (data.size() <= kMaxInlineLongValue) {
            Bytes f = longValueField(length | 0x80000000u, 0);
            f.insert(f.end(), data.begin(), data.end());
            return f;
        }
        if (data.size() <= kMaxLongValueRow) {
            return longValueField(length | 0x40000000u, placeRow(data.data(), data.size(), maps));
        }
        // A chain: full parts fill pages of their own; the last, partial part shares a
        // page with other values. It is placed first, so that the part before it can
        // point to it.
        constexpr size_t kChunk = kMaxLongValueRow - 4;
        size_t parts = (data.size() + kChunk - 1) / kChunk;
        uint32_t next = 0;
        for (size_t i = parts; i-- > 0;) {
            size_t from = i * kChunk;
            size_t n = std::min(kChunk, data.size() - from);
            Bytes row(4 + n);
            put32(row.data(), next);
            std::copy(data.begin() + static_cast<std::ptrdiff_t>(from),
                      data.begin() + static_cast<std::ptrdiff_t>(from + n), row.begin() + 4);
            if (n < kChunk) {
                next = placeRow(row.data(), row.size(), maps);
            } else {
                uint32_t page = newPage(maps, false);
                appendRow(txn_.modify(page), row.data(), row.size(), 0);
                next = page << 8;
            }
        }
        return longValueField(length, next);
    }

    void reset() { open_.clear(); }

    // Frees the long-value rows of FIELD (a value being replaced): each row is marked
    // deleted and its bytes dropped; a long-value page left with no rows goes back to the
    // free list. A field that does not lead to long-value rows is left alone.
    void release(const Bytes& field, Maps maps) {
        if (field.size() < kLongValueHeader) {
            return;
        }
        uint32_t head = rd32(field.data());
        if ((head & 0x80000000u) != 0) {
            return;  // inline: nothing outside the row
        }
        bool single = (head & 0x40000000u) != 0;
        uint32_t pointer = rd32(field.data() + 4);
        for (int part = 0; pointer != 0 && part < 1 << 20; ++part) {
            RowPointer ptr = RowPointer::decode(pointer);
            if (ptr.page < 3 || ptr.page >= txn_.pageCount() ||
                !isLongValuePage(txn_.read(ptr.page))) {
                return;
            }
            Where where{&txn_.path(), ptr.page};
            auto slots = loadSlots(txn_.read(ptr.page), where);
            if (ptr.row >= slots.size() || slots[ptr.row].deleted()) {
                return;
            }
            Slot& slot = slots[ptr.row];
            uint32_t next = !single && slot.bytes.size() >= 4 ? rd32(slot.bytes.data()) : 0;
            slot.bytes.clear();
            slot.flags = kRowDeleted | kRowOverflow;
            bool empty =
                std::all_of(slots.begin(), slots.end(), [](const Slot& x) { return x.deleted(); });
            if (empty) {
                auto& open = open_[maps.owned];
                open.erase(std::remove(open.begin(), open.end(), ptr.page), open.end());
                list(maps.owned, ptr.page, false);
                list(maps.free, ptr.page, false);
                alloc_.release(ptr.page);
            } else {
                layoutSlots(txn_.modify(ptr.page), slots);
                list(maps.free, ptr.page, true);
            }
            pointer = single ? 0 : next;
        }
    }

  private:
    void list(uint32_t map, uint32_t page, bool on) {
        if (map != 0) {
            UsageMap(txn_, map).set(page, on, &alloc_);
        }
    }

    uint32_t newPage(Maps maps, bool shared) {
        uint32_t page = alloc_.allocate();
        initDataPage(txn_.modify(page), 0, true);
        list(maps.owned, page, true);
        if (shared) {
            list(maps.free, page, true);
        }
        return page;
    }

    // First fit among the long-value pages this writer filled last for the column; a
    // page too full for what comes makes room for a new one.
    uint32_t placeRow(const uint8_t* data, size_t size, Maps maps) {
        auto& open = open_[maps.owned];
        for (uint32_t page : open) {
            int row = appendRow(txn_.modify(page), data, size, 0);
            if (row >= 0) {
                return page << 8 | static_cast<uint32_t>(row);
            }
        }
        uint32_t page = newPage(maps, true);
        int row = appendRow(txn_.modify(page), data, size, 0);
        if (open.size() >= kOpenPages) {
            // The fullest is given up, and no longer offered as having space.
            auto fullest = std::min_element(open.begin(), open.end(), [&](uint32_t a, uint32_t b) {
                return rd16(txn_.read(a).data() + 2) < rd16(txn_.read(b).data() + 2);
            });
            if (rd16(txn_.read(*fullest).data() + 2) < kFreeSpaceWorthListing) {
                list(maps.free, *fullest, false);
            }
            *fullest = page;
        } else {
            open.push_back(page);
        }
        return page << 8 | static_cast<uint32_t>(row);
    }

    static constexpr size_t kOpenPages = 8;
    Transaction& txn_;
    PageAllocator& alloc_;
    std::map<uint32_t, std::vector<uint32_t>> open_;  // by the column's owned-pages map
};

struct Writer::TableState {
    std::shared_ptr<const TableDef> def;
    UsageMap owned;
    UsageMap free;
    uint32_t target = 0;  // data page new rows go to
    uint32_t autoNumber = 0;
    bool autoNumberUsed = false;

    std::map<uint16_t, LongValueStore::Maps> longValueMaps;  // by column number

    TableState(Transaction& txn, std::shared_ptr<const TableDef> d)
        : def(std::move(d)),
          owned(txn, def->usageMap()),
          free(txn, def->freeSpaceMap()),
          autoNumber(def->nextAutoNumber()) {
        auto raw = TableDef::gather(
            def->definitionPage(), txn.pageCount(), [&txn](uint32_t n) { return txn.read(n); },
            txn.path());
        raw.resize(std::min<size_t>(rd32(raw.data() + 8), raw.size()));
        for (const auto& m : longValueColumnMaps(raw, def->name())) {
            // Only maps that lie in the file are kept up; others are left as they are.
            if ((m.owned >> 8) >= 3 && (m.owned >> 8) < txn.pageCount() && (m.free >> 8) >= 3 &&
                (m.free >> 8) < txn.pageCount()) {
                longValueMaps[m.column] = LongValueStore::Maps{m.owned, m.free};
            }
        }
    }
    LongValueStore::Maps mapsOf(const ColumnDef& c) const {
        auto it = longValueMaps.find(c.number);
        return it == longValueMaps.end() ? LongValueStore::Maps{} : it->second;
    }
};

Writer::Writer(Transaction& txn)
    : txn_(txn), alloc_(txn), longValues_(std::make_unique<LongValueStore>(txn, alloc_)) {}

Writer::~Writer() = default;

template <class F>
auto Writer::statement(F&& body) {
    if (depth_ > 0) {
        return body();  // part of the statement under way, undone with it
    }
    txn_.savepoint();
    ++depth_;
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } depthGuard{depth_};
    try {
        // Pages a statement freed at the end of the file (a compacting update, an index
        // built anew) are cut off rather than kept as free pages.
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            alloc_.trimTail();
            txn_.releaseSavepoint();
        } else {
            auto result = body();
            alloc_.trimTail();
            txn_.releaseSavepoint();
            return result;
        }
    } catch (...) {
        txn_.rollbackToSavepoint();
        alloc_.reset();
        longValues_->reset();
        throw;
    }
}

std::shared_ptr<const TableDef> Writer::tableDef(const std::string& table) {
    return txn_.database().table(table);
}

void Writer::addColumn(const std::string& table, const ColumnSpec& column) {
    statement([&] {
        const Database& db = txn_.database();
        auto def = db.table(table);
        uint32_t first = def->definitionPage();
        auto raw = TableDef::gather(
            first, txn_.pageCount(), [this](uint32_t n) { return txn_.read(n); }, txn_.path());
        uint16_t sortOrder = db.sortOrder() != 0 ? db.sortOrder() : 0x0409;
        Bytes changed = appendColumnToDefinition(raw, *def, column, sortOrder);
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
        if (rd16(txn_.read(state.target).data() + 2) < kFreeSpaceWorthListing) {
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
        auto pages = db.dataPages(*def);
        if (!pages.empty() && state.free.contains(pages.back())) {
            state.target = pages.back();
        }
        size_t done = 0;
        for (const auto& r : rows) {
            std::vector<Value> values = r;
            Bytes row = encode(state, values);
            place(state, row, 0);
            if (++done % 1024 == 0 && txn_.cachedPages() > 8192) {
                txn_.checkpoint();
            }
        }
        finishTable(state, static_cast<int64_t>(rows.size()));
        if (!def->realIndexes().empty()) {
            rebuildIndexes(table);
        }
    });
}

size_t Writer::updateRows(const std::string& table,
                          const std::function<bool(std::vector<Value>&)>& change, UpdateMode mode) {
    return update(table, change, mode, nullptr);
}

size_t Writer::updateRows(const std::string& table, const ChangedColumns& columns,
                          const std::function<bool(std::vector<Value>&)>& change, UpdateMode mode) {
    return update(table, change, mode, &columns);
}

size_t Writer::update(const std::string& table,
                      const std::function<bool(std::vector<Value>&)>& change, UpdateMode mode,
                      const ChangedColumns* columns) {
    return statement([&] {
        auto def = tableDef(table);
        if (columns != nullptr) {
            for (const auto* list : {&columns->reads, &columns->writes}) {
                for (size_t c : *list) {
                    if (c >= def->columns().size()) {
                        throw Error(err::kInvalidArgument,
                                    "table " + table + " has no column " + std::to_string(c));
                    }
                }
            }
        }
        if (mode == UpdateMode::Auto) {
            mode = UpdateMode::Compact;
        }
        TableState state(txn_, def);
        // In place, every column is read (a change that reads fewer is given more).
        size_t n = mode == UpdateMode::Compact ? updateCompact(state, change, columns)
                                               : updateInPlace(state, change);
        if (!def->realIndexes().empty() && n > 0) {
            rebuildIndexes(table);
        }
        return n;
    });
}

size_t Writer::deleteRows(const std::string& table,
                          const std::function<bool(const std::vector<Value>&)>& which) {
    return statement([&] {
        TableState state(txn_, tableDef(table));
        std::vector<size_t> every(state.def->columns().size());
        for (size_t c = 0; c < every.size(); ++c) {
            every[c] = c;
        }
        RowDeletion deletion{&every, which, [&](const ColumnDef& c, const Bytes& field) {
                                 longValues_->release(field, state.mapsOf(c));
                             }};
        const size_t n = jet::deleteRows(txn_, alloc_, state.def, deletion);
        finishTable(state, -static_cast<int64_t>(n));
        if (!state.def->realIndexes().empty() && n > 0) {
            rebuildIndexes(table);
        }
        return n;
    });
}

namespace {

std::vector<Value> rowValues(const TableReader& reader, size_t n, std::vector<Bytes>& raw) {
    std::vector<Value> values(n);
    raw.assign(n, Bytes{});
    const auto& columns = reader.table().columns();
    for (size_t i = 0; i < n; ++i) {
        values[i] = reader.value(i);
        std::span<const uint8_t> bytes;
        if (columns[i].isLongValue() && reader.rawBytes(i, bytes)) {
            raw[i].assign(bytes.begin(), bytes.end());
        }
    }
    return values;
}

// The values of the reader's row into VALUES (one per column), reusing the memory of the
// texts already there; columns not in READ are null.
void readRow(const TableReader& reader, std::vector<Value>& values, const std::vector<bool>& read) {
    const auto& columns = reader.table().columns();
    for (size_t i = 0; i < values.size(); ++i) {
        if (!read[i]) {
            values[i] = std::monostate{};
            continue;
        }
        ColumnType type = columns[i].type;
        if (type == ColumnType::Text || type == ColumnType::Memo) {
            auto* s = std::get_if<std::string>(&values[i]);
            if (s == nullptr) {
                s = &values[i].emplace<std::string>();
            }
            if (!reader.text(i, *s)) {
                values[i] = std::monostate{};
            }
        } else {
            values[i] = reader.value(i);
        }
    }
}

}  // namespace

size_t Writer::updateInPlace(TableState& state,
                             const std::function<bool(std::vector<Value>&)>& change) {
    struct Pending {
        uint32_t page;
        uint16_t row;
        std::vector<Value> values, old;
        std::vector<Bytes> raw;
    };
    std::vector<Pending> pending;
    {
        const Database& db = txn_.database();
        TableReader reader(db, state.def);
        size_t n = state.def->columns().size();
        while (reader.next()) {
            Pending p;
            p.values = rowValues(reader, n, p.raw);
            p.old = p.values;
            if (!change(p.values)) {
                continue;
            }
            p.page = reader.pageNumber();
            p.row = reader.rowNumber();
            pending.push_back(std::move(p));
        }
    }
    for (auto& p : pending) {
        Bytes row = encode(state, p.values, &p.raw, &p.old);
        Where where{&txn_.path(), p.page};
        // Where the row lives now: its slot, or where the slot's overflow pointer leads.
        uint32_t livePage = p.page;
        uint16_t liveRow = p.row;
        for (int hop = 0; hop < 8; ++hop) {
            RowSlot s = rowSlot(txn_.read(livePage), liveRow, Where{&txn_.path(), livePage}, true);
            if (!s.overflow() || s.bytes.size() < 4) {
                break;
            }
            RowPointer ptr = RowPointer::decode(rd32(s.bytes.data()));
            if (ptr.page == 0 || ptr.page >= txn_.pageCount()) {
                throwCorrupt(where, "overflow pointer leaves the file");
            }
            livePage = ptr.page;
            liveRow = ptr.row;
        }
        auto slots = loadSlots(txn_.read(livePage), Where{&txn_.path(), livePage});
        Bytes before = slots[liveRow].bytes;
        slots[liveRow].bytes = row;
        if (layoutSlots(txn_.modify(livePage), slots)) {
            continue;
        }
        slots[liveRow].bytes = before;
        // It does not fit: the row moves to another page, marked as living elsewhere (so
        // that scans skip it there), and its slot points to it.
        uint32_t moved = place(state, row, kRowDeleted);
        if (livePage != p.page || liveRow != p.row) {
            // Its earlier new home is now dead: Jet marks a deleted row with both flags.
            slots[liveRow].bytes.clear();
            slots[liveRow].flags = kRowDeleted | kRowOverflow;
            layoutSlots(txn_.modify(livePage), slots);
        }
        auto origin = loadSlots(txn_.read(p.page), where);
        origin[p.row].bytes.assign(4, 0);
        put32(origin[p.row].bytes.data(), moved);
        origin[p.row].flags = kRowOverflow;
        if (!layoutSlots(txn_.modify(p.page), origin)) {
            throwCorrupt(where, "no room for an overflow pointer");
        }
    }
    finishTable(state, 0);
    return pending.size();
}

size_t Writer::updateCompact(TableState& state,
                             const std::function<bool(std::vector<Value>&)>& change,
                             const ChangedColumns* only) {
    const Database& db = txn_.database();
    std::vector<uint32_t> pages = db.dataPages(*state.def);
    // A page may be overwritten only once nothing still to be read lives on it: its own
    // rows, and rows that earlier overflow pointers lead to.
    std::map<uint32_t, size_t> lastUse;
    for (size_t i = 0; i < pages.size(); ++i) {
        lastUse[pages[i]] = std::max(lastUse[pages[i]], i);
        auto page = db.page(pages[i]);
        Where where{&db.path(), pages[i]};
        uint16_t count = rowSlotCount(page, where);
        for (uint16_t r = 0; r < count; ++r) {
            RowSlot s = rowSlot(page, r, where);
            for (int hop = 0; hop < 8 && s.overflow() && s.bytes.size() >= 4; ++hop) {
                RowPointer ptr = RowPointer::decode(rd32(s.bytes.data()));
                if (ptr.page == 0 || ptr.page >= db.pageCount()) {
                    break;
                }
                lastUse[ptr.page] = std::max(lastUse[ptr.page], i);
                s = rowSlot(db.page(ptr.page), ptr.row, Where{&db.path(), ptr.page}, true);
            }
        }
    }
    std::map<size_t, std::vector<uint32_t>> freeAt;  // scan position -> pages free after it
    for (uint32_t p : pages) {
        freeAt[lastUse[p]].push_back(p);
    }

    std::deque<uint32_t> reusable;
    // Rows made and not yet placed, one after another in one buffer; those before
    // pendingHead are placed.
    Bytes pendingData;
    std::vector<std::pair<size_t, size_t>> pendingRows;  // offset, size
    size_t pendingHead = 0;
    size_t pendingBytes = 0;
    std::vector<uint32_t> written;
    size_t rowsOut = 0;
    size_t changed = 0;

    auto fill = [&](uint32_t pageNo) {
        auto page = txn_.overwrite(pageNo);  // laid out anew from its header on
        initDataPage(page, state.def->definitionPage(), false);
        while (pendingHead < pendingRows.size()) {
            auto [at, size] = pendingRows[pendingHead];
            if (appendRow(page, pendingData.data() + at, size, 0) < 0) {
                break;
            }
            pendingBytes -= size;
            ++pendingHead;
            ++rowsOut;
        }
        // The placed rows' bytes are dropped once they are most of the buffer, so that
        // moving what is left costs no more than making it did.
        if (pendingHead == pendingRows.size()) {
            pendingData.clear();
            pendingRows.clear();
            pendingHead = 0;
        } else if (pendingRows[pendingHead].first > pendingData.size() / 2) {
            size_t cut = pendingRows[pendingHead].first;
            pendingData.erase(pendingData.begin(),
                              pendingData.begin() + static_cast<std::ptrdiff_t>(cut));
            pendingRows.erase(pendingRows.begin(),
                              pendingRows.begin() + static_cast<std::ptrdiff_t>(pendingHead));
            for (auto& r : pendingRows) {
                r.first -= cut;
            }
            pendingHead = 0;
        }
        written.push_back(pageNo);
    };
    auto pending = [&]() { return pendingRows.size() - pendingHead; };
    // Enough rows wait to fill a page completely.
    auto pageFull = [&]() {
        return pendingBytes + 2 * pending() > kPageSize - kDataPageHeader ||
               pending() >= kMaxRowsPerPage;
    };

    // Per-row buffers, reused: the row's values as the change sees them, the values as
    // they were, and the row's parts.
    const auto& columns = state.def->columns();
    const size_t n = columns.size();
    const RowLayout layout = rowLayout(*state.def);
    std::vector<bool> reads(n, only == nullptr);
    std::vector<bool> writes(n, only == nullptr);
    if (only != nullptr) {
        for (size_t c : only->reads) {
            reads[c] = true;
        }
        for (size_t c : only->writes) {
            writes[c] = true;
        }
    }
    std::vector<Value> values(n);
    std::vector<Value> old(n);
    std::vector<RowPiece> pieces(n);
    std::deque<Bytes> longFields;  // long values stored anew, as fields
    std::vector<std::pair<Bytes, LongValueStore::Maps>> replaced;  // their old fields
    Bytes row;
    for (size_t i = 0; i < pages.size(); ++i) {
        TableReader reader(db, state.def, std::vector<uint32_t>{pages[i]});
        while (reader.next()) {
            readRow(reader, values, reads);
            for (size_t c = 0; c < n; ++c) {
                if (reads[c] && writes[c]) {
                    old[c] = values[c];
                }
            }
            // A row the change does not take stays as it is stored.
            const bool taken = change(values);
            if (taken) {
                ++changed;
            }
            if (values.size() != n) {
                throw Error(err::kInvalidArgument,
                            "table " + state.def->name() + ": " + std::to_string(values.size()) +
                                " values given for " + std::to_string(n) + " columns");
            }
            // A column the change left as it was keeps its stored bytes (a long value its
            // field, so its data is neither read again nor written again); only changed
            // columns are encoded.
            longFields.clear();
            replaced.clear();
            for (size_t c = 0; c < n; ++c) {
                RowPiece& piece = pieces[c];
                piece = RowPiece{};
                if (!taken || !writes[c] || (reads[c] && values[c] == old[c])) {
                    piece.present = reader.rawBytes(c, piece.stored);
                    continue;
                }
                piece.value = &values[c];
                const ColumnDef& col = columns[c];
                if (!col.isLongValue()) {
                    continue;
                }
                std::span<const uint8_t> field;
                if (reader.rawBytes(c, field) && !field.empty()) {
                    replaced.emplace_back(Bytes(field.begin(), field.end()), state.mapsOf(col));
                }
                if (isNull(values[c])) {
                    continue;
                }
                longFields.push_back(storeLongValue(state, col, values[c]));
                piece.value = nullptr;
                piece.stored = longFields.back();
                piece.present = true;
            }
            encodeRowInto(*state.def, layout, pieces, row);
            for (const auto& [field, maps] : replaced) {
                longValues_->release(field, maps);
            }
            pendingRows.emplace_back(pendingData.size(), row.size());
            pendingData.insert(pendingData.end(), row.begin(), row.end());
            pendingBytes += row.size();
        }
        if (auto it = freeAt.find(i); it != freeAt.end()) {
            reusable.insert(reusable.end(), it->second.begin(), it->second.end());
        }
        while (!reusable.empty() && pageFull()) {
            fill(reusable.front());
            reusable.pop_front();
        }
        if (txn_.cachedPages() > 8192) {
            txn_.checkpoint();
        }
    }
    while (pending() > 0) {
        if (!reusable.empty()) {
            fill(reusable.front());
            reusable.pop_front();
        } else {
            uint32_t p = alloc_.allocate();
            state.owned.set(p, true, &alloc_);
            fill(p);
        }
    }
    for (uint32_t p : reusable) {
        state.owned.set(p, false, &alloc_);
        state.free.set(p, false, &alloc_);
        alloc_.release(p);
    }
    for (uint32_t p : written) {
        state.free.set(p, rd16(txn_.read(p).data() + 2) >= kFreeSpaceWorthListing, &alloc_);
    }
    auto tdef = txn_.modify(state.def->definitionPage());
    put32(tdef.data() + 16, static_cast<uint32_t>(rowsOut));
    return changed;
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
        if (hasMap) {
            UsageMap map(txn_, idx.usageMap);
            for (uint32_t p : map.pages()) {
                if (p < txn_.pageCount() && (txn_.read(p)[0] == indexpage::kLeaf ||
                                             txn_.read(p)[0] == indexpage::kIntermediate)) {
                    map.set(p, false, &alloc_);
                    alloc_.release(p);
                }
            }
        }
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

namespace {

constexpr uint32_t kInlineMapSize = 69;

// A data page (of no table) holding COUNT empty inline usage maps; returns their pointers.
std::vector<uint32_t> newMapPage(Transaction& txn, PageAllocator& alloc, size_t count) {
    uint32_t p = alloc.allocate();
    auto page = txn.modify(p);
    initDataPage(page, 0, false);
    Bytes row(kInlineMapSize, 0);
    std::vector<uint32_t> out;
    for (size_t i = 0; i < count; ++i) {
        int r = appendRow(page, row.data(), row.size(), 0);
        out.push_back(p << 8 | static_cast<uint32_t>(r));
    }
    return out;
}

}  // namespace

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

        // The catalogue row, as Jet writes one for a local table.
        auto objects = db.table("MSysObjects");
        std::vector<Value> row(objects->columns().size());
        auto set = [&](const char* name, Value v) {
            int c = objects->columnIndex(name);
            if (c >= 0) {
                row[static_cast<size_t>(c)] = std::move(v);
            }
        };
        auto now = std::chrono::system_clock::now().time_since_epoch();
        double days = static_cast<double>(
                          std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) /
                          86400000.0 +
                      25569.0;  // 1970-01-01 in Jet's serial days
        set("Id", static_cast<int32_t>(defPage));
        set("ParentId", parent);
        set("Name", table);
        set("Owner", Bytes{0xA6, 0x33});  // the database owner's account
        set("Flags", int32_t{0});
        set("Type", int16_t{1});
        set("DateCreate", DateTime{days});
        set("DateUpdate", DateTime{days});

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

}  // namespace jet
