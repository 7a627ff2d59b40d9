// ado/rowstore.cpp — the client cursor's columnar row storage (layout in rowstore.h).
#include "ado/rowstore.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <type_traits>
#include <new>
#include <utility>

#include <sys/mman.h>

#include "ado/placedtable.h"
#include "base/convert.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/tablereader.h"
#include "jetsql/expr.h"
#include "jetsql/text.h"

namespace ado {

CellKind cellKindOf(jet::ColumnType type) {
    return static_cast<CellKind>(jet::columnTypeFacts(type).valueIndex);
}

namespace {

// The size of every value alternative, by index.
template <size_t... I>
constexpr std::array<size_t, sizeof...(I)> valueSizes(std::index_sequence<I...>) {
    return {sizeof(std::variant_alternative_t<I, jet::Value>)...};
}
constexpr auto kValueSizes =
    valueSizes(std::make_index_sequence<std::variant_size_v<jet::Value>>{});

// A Text or Binary cell is one word (length, block and offset); any other kind's cell is
// its value.
size_t cellWidth(CellKind kind) {
    return kind == CellKind::Text || kind == CellKind::Binary
               ? sizeof(uint64_t)
               : kValueSizes[static_cast<size_t>(kind)];
}

// Whether V is the alternative the kind stores.
bool holdsKind(const jet::Value& v, CellKind kind) {
    return v.index() == static_cast<size_t>(kind);
}

constexpr size_t kBlockBytes = size_t{1} << RowStore::kBlockShift;
constexpr size_t kFirstBlockBytes = size_t{16} << 10;
// A Text/Binary cell is one word: length (28 bits), block (14 bits), offset in the block
// (22 bits).
constexpr unsigned kLengthShift = 36;
constexpr size_t kMaxLength = (size_t{1} << (64 - kLengthShift)) - 1;
static_assert(RowStore::kMaxBlocks <= (size_t{1} << (kLengthShift - RowStore::kBlockShift)));
// A brief column's cell (see Column::brief) is the 32-bit start of its entry: block
// (10 bits) and offset (22 bits); an empty value has no entry.
constexpr size_t kMaxBriefBlocks = size_t{1} << (32 - RowStore::kBlockShift);
constexpr uint32_t kBriefEmpty = 0xFFFFFFFFu;
// Texts up to this length are looked up in the column's repeat cache before they are stored.
constexpr size_t kShareLimit = 64;
constexpr size_t kShareSlots = 4096;

uint64_t hashBytes(std::string_view s) {
    // Eight bytes at a time (the repeated names are short): a multiply-xorshift mix.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w = 0;
        std::memcpy(&w, s.data() + i, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, s.data() + i, s.size() - i);
    h = (h ^ tail) * 0x94D049BB133111EBull;
    return h ^ (h >> 29);
}

// A chunk's cells are mapped from the system on their own, not taken from the allocator:
// they live as long as the rows, while the fetch threads that make them also allocate and
// free their batches, and long-lived cells between freed batches would keep the freed
// memory the process's (each thread's allocator arena holding on to it). Mapped pages
// start zeroed, as the null bits must.
void* mapChunk(size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return p;
}

void unmapChunk(void* p, size_t bytes) {
    if (p != nullptr) {
        ::munmap(p, bytes);
    }
}

}  // namespace

struct RowStore::Column {
    CellKind kind = CellKind::Text;
    jet::ColumnType type = jet::ColumnType::Text;
    uint16_t size = 0;
    size_t width = 0;
    std::unique_ptr<uint8_t*[]> chunks;  // kMaxChunks cell arrays
    std::unique_ptr<uint64_t*[]> nulls;  // kMaxChunks bitmaps, one bit per row

    // Text/Binary arena: a fixed directory of blocks, shared by the appenders (each fills
    // blocks of its own); a value never spans two blocks, and one longer than a block
    // gets a block of its own size. Under grow_.
    std::unique_ptr<char*[]> blocks;
    size_t blockCount = 0;
    size_t arenaBytes = 0;

    // A Text column of at most 255 characters (names, keys): its values are short and
    // repeat, so a cell is 4 bytes, the entry's start, and the length precedes the bytes
    // in the arena.
    bool brief = false;

    // Read in the file: the cell is the row's place, the value the table column's.
    bool inFile = false;
    size_t tableColumn = 0;

    bool variable() const {
        return (kind == CellKind::Text || kind == CellKind::Binary) && !inFile;
    }
};

// An appender's place in one column's arena, and its cache of short texts already stored
// (slot -> start, or ~0), which keeps the repeated process, source and component names
// once each.
struct RowStore::Appender::Arena {
    char* block = nullptr;
    size_t index = 0;
    size_t used = 0;
    size_t size = 0;
    std::vector<uint64_t> shared;
    std::vector<uint32_t> sharedLength;
};

namespace {
uint64_t newStoreId() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

RowStore::RowStore(std::vector<FieldInfo> fields, std::shared_ptr<const FileColumns> file)
    : fields_(std::move(fields)), file_(std::move(file)), id_(newStoreId()) {
    for (size_t c = 0; c < fields_.size(); ++c) {
        const FieldInfo& f = fields_[c];
        auto col = std::make_unique<Column>();
        col->kind = f.kind;
        col->type = f.type;
        col->size = f.size;
        col->width = cellWidth(f.kind);
        if (f.kind == CellKind::Text && f.type == jet::ColumnType::Text && f.size > 0 &&
            f.size <= 255) {
            col->brief = true;
            col->width = 4;
        }
        if (file_ && c < file_->tableColumn.size() && file_->tableColumn[c] >= 0 &&
            f.kind == CellKind::Text) {
            col->inFile = true;
            col->brief = false;
            col->tableColumn = static_cast<size_t>(file_->tableColumn[c]);
            col->width = sizeof(uint32_t);
        }
        col->chunks = std::make_unique<uint8_t*[]>(kMaxChunks);
        col->nulls = std::make_unique<uint64_t*[]>(kMaxChunks);
        if (col->variable()) {
            col->blocks = std::make_unique<char*[]>(kMaxBlocks);
        }
        columns_.push_back(std::move(col));
    }
}

RowStore::~RowStore() {
    single_.reset();
    const size_t chunks = chunks_.load();
    for (auto& col : columns_) {
        for (size_t c = 0; c < chunks; ++c) {
            unmapChunk(col->chunks[c], kChunkRows * col->width);
            unmapChunk(col->nulls[c], kChunkRows / 8);
        }
        for (size_t b = 0; b < col->blockCount; ++b) {
            delete[] col->blocks[b];
        }
    }
}

// ---- views over several stores ----

struct RowStore::View {
    std::vector<Part> parts;
    std::vector<size_t> bases;              // first row of each part
    std::vector<std::vector<int>> columns;  // per part: the part's column of each field
};

RowStore::RowStore(std::vector<Part> parts, std::string_view nameField,
                   std::string_view nameAfter)
    : id_(newStoreId()) {
    auto view = std::make_unique<View>();
    auto indexOf = [this](std::string_view name) -> int {
        for (size_t i = 0; i < fields_.size(); ++i) {
            if (jetsql::sameName(fields_[i].name, name)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    // The part with the most fields gives their order; the others' further fields follow.
    std::vector<const Part*> byWidth;
    for (const Part& p : parts) {
        byWidth.push_back(&p);
    }
    std::stable_sort(byWidth.begin(), byWidth.end(), [](const Part* a, const Part* b) {
        return a->rows->fields().size() > b->rows->fields().size();
    });
    for (const Part* p : byWidth) {
        for (const FieldInfo& f : p->rows->fields()) {
            if (indexOf(f.name) < 0) {
                fields_.push_back(f);
            }
        }
    }
    const int after = indexOf(nameAfter);
    const auto nameAt = static_cast<size_t>(after + 1);
    fields_.insert(fields_.begin() + static_cast<std::ptrdiff_t>(nameAt),
                   FieldInfo{std::string(nameField), jet::ColumnType::Text, 255, CellKind::Text});
    size_t rows = 0;
    for (const Part& p : parts) {
        std::vector<int> map(fields_.size(), kNoCell);
        const auto& own = p.rows->fields();
        for (size_t c = 0; c < fields_.size(); ++c) {
            if (c == nameAt) {
                map[c] = kNameCell;
                continue;
            }
            for (size_t o = 0; o < own.size(); ++o) {
                if (jetsql::sameName(own[o].name, fields_[c].name)) {
                    // A cell is read as its own store's kind: another kind would be misread.
                    if (own[o].kind == fields_[c].kind) {
                        map[c] = static_cast<int>(o);
                    }
                    break;
                }
            }
        }
        view->bases.push_back(rows);
        rows += p.rows->published();
        view->columns.push_back(std::move(map));
    }
    if (rows > std::numeric_limits<uint32_t>::max()) {
        throw jet::Error(jet::err::kTooLarge, "too many rows for one view");
    }
    view->parts = std::move(parts);
    view_ = std::move(view);
    written_.store(rows);
    published_.store(rows);
}

RowStore::Cell RowStore::viewCell(size_t row, size_t column) const {
    const auto& bases = view_->bases;
    const auto k =
        static_cast<size_t>(std::upper_bound(bases.begin(), bases.end(), row) - bases.begin() - 1);
    return Cell{view_->parts[k].rows.get(), row - bases[k], view_->columns[k][column],
                &view_->parts[k].name};
}

RowStore::Source RowStore::sourceOf(size_t row) const {
    if (!view_) {
        return Source{0, row};
    }
    const auto& bases = view_->bases;
    const auto k =
        static_cast<size_t>(std::upper_bound(bases.begin(), bases.end(), row) - bases.begin() - 1);
    return Source{k, row - bases[k]};
}

size_t RowStore::partCount() const {
    return view_ ? view_->parts.size() : 0;
}

const RowStore::Part& RowStore::part(size_t index) const {
    return view_->parts.at(index);
}

size_t RowStore::partBase(size_t index) const {
    return view_->bases.at(index);
}

void RowStore::publish(size_t rows) {
    // Never beyond what the writers have finished, never backwards.
    const size_t limit = written();
    if (rows > limit) {
        rows = limit;
    }
    if (rows > published_.load(std::memory_order_relaxed)) {
        published_.store(rows, std::memory_order_release);
    }
}

void RowStore::reserve(size_t rows) {
    if (rows == 0) {
        return;
    }
    const size_t need = ((rows - 1) >> kChunkShift) + 1;
    if (chunks_.load(std::memory_order_acquire) >= need) {
        return;
    }
    std::lock_guard<std::mutex> lock(grow_);
    size_t have = chunks_.load(std::memory_order_relaxed);
    if (need > kMaxChunks) {
        throw jet::Error(jet::err::kTooLarge, "the result has more rows than a cursor holds");
    }
    for (; have < need; ++have) {
        for (auto& col : columns_) {
            // Cells are written as rows arrive; a null cell's bytes are never read. The
            // null bits start clear, since writers only set them.
            col->chunks[have] = static_cast<uint8_t*>(mapChunk(kChunkRows * col->width));
            col->nulls[have] = static_cast<uint64_t*>(mapChunk(kChunkRows / 8));
        }
        chunks_.store(have + 1, std::memory_order_release);
    }
}

char* RowStore::newBlock(Column& col, size_t size, size_t& index) {
    std::lock_guard<std::mutex> lock(grow_);
    if (col.blockCount == kMaxBlocks) {
        throw jet::Error(jet::err::kTooLarge, "the result's texts exceed what a cursor holds");
    }
    index = col.blockCount;
    col.blocks[index] = new char[size];
    ++col.blockCount;
    col.arenaBytes += size;
    return col.blocks[index];
}

RowStore::Appender::Appender(RowStore& store) : store_(store), arenas_(store.columns_.size()) {
    for (size_t c = 0; c < arenas_.size(); ++c) {
        if (store.columns_[c]->variable()) {
            arenas_[c].shared.assign(kShareSlots, ~uint64_t{0});
            arenas_[c].sharedLength.assign(kShareSlots, 0);
        }
    }
}

RowStore::Appender::~Appender() = default;

void RowStore::Appender::putBytes(size_t column, size_t row, std::string_view bytes) {
    Column& col = *store_.columns_[column];
    Arena& arena = arenas_[column];
    const size_t chunk = row >> kChunkShift;
    const size_t at = row & (kChunkRows - 1);
    if (bytes.empty()) {
        // An empty value (or a null) needs no bytes.
        if (col.brief) {
            std::memcpy(col.chunks[chunk] + at * 4, &kBriefEmpty, 4);
        } else {
            const uint64_t zero = 0;
            std::memcpy(col.chunks[chunk] + at * 8, &zero, 8);
        }
        return;
    }
    if (bytes.size() > kMaxLength) {
        throw jet::Error(jet::err::kTooLarge, "a value is too long for a cursor to hold");
    }
    // A brief column's entry starts with its length: two bytes, or 0xFFFF and four.
    const size_t prefix = !col.brief ? 0 : bytes.size() < 0xFFFF ? 2 : 6;
    uint64_t start = 0;
    bool found = false;
    size_t slot = 0;
    if (bytes.size() <= kShareLimit) {
        slot = static_cast<size_t>(hashBytes(bytes) & (kShareSlots - 1));
        const uint64_t s = arena.shared[slot];
        if (s != ~uint64_t{0} && arena.sharedLength[slot] == bytes.size() &&
            // The cache names only this appender's own blocks.
            std::memcmp(col.blocks[s >> kBlockShift] + (s & (kBlockBytes - 1)) + prefix,
                        bytes.data(), bytes.size()) == 0) {
            start = s;
            found = true;
        }
    }
    if (!found) {
        const size_t need = prefix + bytes.size();
        if (arena.block == nullptr || arena.used + need > arena.size) {
            // An appender's blocks start small and double: a column whose texts repeat
            // (the kinds' names) needs a few kilobytes per thread, and a block is the
            // process's own memory once touched (a huge page, where the system maps them).
            const size_t grown = arena.size == 0 ? kFirstBlockBytes
                                                 : std::min(kBlockBytes, arena.size * 2);
            const size_t size = std::max(need, grown);
            arena.block = store_.newBlock(col, size, arena.index);
            arena.used = 0;
            arena.size = size;
            if (col.brief && arena.index >= kMaxBriefBlocks) {
                throw jet::Error(jet::err::kTooLarge,
                                 "the result's texts exceed what a cursor holds");
            }
        }
        char* to = arena.block + arena.used;
        if (prefix == 2) {
            const auto n = static_cast<uint16_t>(bytes.size());
            std::memcpy(to, &n, 2);
        } else if (prefix == 6) {
            const uint16_t escape = 0xFFFF;
            const auto n = static_cast<uint32_t>(bytes.size());
            std::memcpy(to, &escape, 2);
            std::memcpy(to + 2, &n, 4);
        }
        std::memcpy(to + prefix, bytes.data(), bytes.size());
        start = (uint64_t{arena.index} << kBlockShift) | arena.used;
        arena.used += need;
        if (bytes.size() <= kShareLimit) {
            arena.shared[slot] = start;
            arena.sharedLength[slot] = static_cast<uint32_t>(bytes.size());
        }
    }
    if (col.brief) {
        const auto word = static_cast<uint32_t>(start);
        std::memcpy(col.chunks[chunk] + at * 4, &word, 4);
    } else {
        const uint64_t word = (uint64_t{bytes.size()} << kLengthShift) | start;
        std::memcpy(col.chunks[chunk] + at * 8, &word, 8);
    }
}

void RowStore::Appender::putValue(size_t column, size_t row, const jet::Value& v) {
    Column& col = *store_.columns_[column];
    const size_t chunk = row >> kChunkShift;
    const size_t at = row & (kChunkRows - 1);
    if (jet::isNull(v)) {
        // Two appenders may write neighbouring rows that share a word of null bits.
        std::atomic_ref<uint64_t>(col.nulls[chunk][at / 64])
            .fetch_or(uint64_t{1} << (at % 64), std::memory_order_relaxed);
        if (col.variable()) {
            putBytes(column, row, {});
        }
        return;
    }
    if (col.inFile) {
        // The row's place (placedtable.h), not the value.
        const auto* place = std::get_if<int32_t>(&v);
        if (place == nullptr) {
            throw jet::Error(jet::err::kInvalidArgument,
                             "a column read in the file was given a value, not a place");
        }
        std::memcpy(col.chunks[chunk] + at * 4, place, 4);
        return;
    }
    if (!holdsKind(v, col.kind)) {
        putValue(column, row, jetsql::convertForColumn(v, col.type, 0));
        return;
    }
    uint8_t* cellAt = col.chunks[chunk] + at * col.width;
    std::visit(
        [&](const auto& x) {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, std::string>) {
                putBytes(column, row, x);
            } else if constexpr (std::is_same_v<X, jet::Bytes>) {
                putBytes(column, row,
                         std::string_view(reinterpret_cast<const char*>(x.data()), x.size()));
            } else if constexpr (!std::is_same_v<X, std::monostate>) {
                static_assert(std::is_trivially_copyable_v<X>);
                std::memcpy(cellAt, &x, sizeof x);
            }
        },
        v);
}

void RowStore::Appender::put(size_t firstRow, const jetsql::RowBatch& batch) {
    if (batch.rowCount == 0) {
        return;
    }
    if (batch.columns.size() != arenas_.size()) {
        throw jet::Error(jet::err::kInvalidArgument, "a fetched batch does not match the fields");
    }
    for (const auto& values : batch.columns) {
        if (values.size() < batch.rowCount) {
            throw jet::Error(jet::err::kInvalidArgument, "a fetched batch has a short column");
        }
    }
    store_.reserve(firstRow + batch.rowCount);
    for (size_t c = 0; c < arenas_.size(); ++c) {
        const auto& values = batch.columns[c];
        for (size_t r = 0; r < batch.rowCount; ++r) {
            putValue(c, firstRow + r, values[r]);
        }
    }
}

void RowStore::append(const jetsql::RowBatch& batch) {
    if (view_) {
        throw jet::Error(jet::err::kInvalidArgument,
                         "a view over other rows cannot be appended to");
    }
    if (!single_) {
        single_ = std::make_unique<Appender>(*this);
    }
    const size_t first = written_.load(std::memory_order_relaxed);
    single_->put(first, batch);
    setWritten(first + batch.rowCount);
}

template <typename T>
const T* RowStore::cell(size_t row, size_t column) const {
    const Column& col = *columns_[column];
    return reinterpret_cast<const T*>(col.chunks[row >> kChunkShift] +
                                      (row & (kChunkRows - 1)) * col.width);
}

bool RowStore::isNull(size_t row, size_t column) const {
    if (view_) {
        const Cell c = viewCell(row, column);
        return c.column == kNoCell || (c.column >= 0 && c.rows->isNull(c.row, c.col()));
    }
    const size_t at = row & (kChunkRows - 1);
    // The word holds the bits of 63 other rows, which appenders may still be setting
    // (atomically, see putValue): it is read atomically too. Relaxed is enough: this row's
    // own bit was set before the row was published, and publishing orders it.
    uint64_t& word = columns_[column]->nulls[row >> kChunkShift][at / 64];
    const uint64_t bits = std::atomic_ref<uint64_t>(word).load(std::memory_order_relaxed);
    return ((bits >> (at % 64)) & 1u) != 0;
}

std::string_view RowStore::bytes(size_t row, size_t column) const {
    if (view_) {
        const Cell c = viewCell(row, column);
        if (c.column == kNameCell) {
            return *c.name;
        }
        return c.column == kNoCell ? std::string_view{} : c.rows->bytes(c.row, c.col());
    }
    const Column& col = *columns_[column];
    if (col.inFile) {
        return fileBytes(row, column);
    }
    if (!col.variable()) {
        return {};
    }
    if (col.brief) {
        uint32_t brief = 0;
        std::memcpy(&brief, col.chunks[row >> kChunkShift] + (row & (kChunkRows - 1)) * 4, 4);
        if (brief == kBriefEmpty) {
            return {};
        }
        const char* p = col.blocks[brief >> kBlockShift] + (brief & (kBlockBytes - 1));
        uint16_t n = 0;
        std::memcpy(&n, p, 2);
        if (n != 0xFFFF) {
            return {p + 2, n};
        }
        uint32_t wide = 0;
        std::memcpy(&wide, p + 2, 4);
        return {p + 6, wide};
    }
    uint64_t word = 0;
    std::memcpy(&word, col.chunks[row >> kChunkShift] + (row & (kChunkRows - 1)) * 8, 8);
    const size_t length = static_cast<size_t>(word >> kLengthShift);
    if (length == 0) {
        return {};
    }
    const uint64_t start = word & ((uint64_t{1} << kLengthShift) - 1);
    return {col.blocks[start >> kBlockShift] + (start & (kBlockBytes - 1)), length};
}

namespace {

// What a thread decoded last of the values read in the file: a few rows' worth, placed by
// row and column, so that the rows the grid paints are decoded once per change of screen.
struct Decoded {
    uint64_t store = 0;
    size_t row = 0;
    size_t column = 0;
    std::string text;
};
constexpr size_t kDecodedSlots = 256;
// Past this, a slot's room is given back once it has served (a few long texts are fine,
// every slot holding one is not).
constexpr size_t kDecodedKeep = size_t{64} << 10;

Decoded& decodedSlot(size_t row, size_t column) {
    thread_local std::vector<Decoded> slots(kDecodedSlots);
    return slots[(row * 31 + column) & (kDecodedSlots - 1)];
}

// A thread's readers of the stores it read from last, so that a scan over many rows does
// not build one per row (nor touch the table definition's shared count each time). A
// reader is used only while its store, which holds the database it reads, is the one
// asking.
struct PlacedReader {
    uint64_t store = 0;
    std::unique_ptr<jet::TableReader> reader;
};
constexpr size_t kReaderSlots = 4;

jet::TableReader& readerFor(uint64_t store, const FileColumns& file) {
    thread_local std::array<PlacedReader, kReaderSlots> readers;
    thread_local size_t next = 0;
    for (auto& r : readers) {
        if (r.store == store) {
            return *r.reader;
        }
    }
    PlacedReader& r = readers[next++ % kReaderSlots];
    r.store = 0;
    r.reader = std::make_unique<jet::TableReader>(*file.db, file.table, std::vector<uint32_t>{});
    r.store = store;
    return *r.reader;
}

}  // namespace

std::string_view RowStore::fileBytes(size_t row, size_t column) const {
    if (isNull(row, column)) {
        return {};
    }
    const Column& col = *columns_[column];
    Decoded& slot = decodedSlot(row, column);
    if (slot.store == id_ && slot.row == row && slot.column == column) {
        return slot.text;
    }
    slot.store = 0;
    if (slot.text.capacity() > kDecodedKeep) {
        std::string().swap(slot.text);
    }
    uint32_t place = 0;
    std::memcpy(&place, col.chunks[row >> kChunkShift] + (row & (kChunkRows - 1)) * 4, 4);
    try {
        jet::TableReader& reader = readerFor(id_, *file_);
        reader.seek(placePage(place), placeRow(place));
        if (!reader.text(col.tableColumn, slot.text)) {
            slot.text.clear();
        }
    } catch (const jet::Error& e) {
        noteFailure(e);
        slot.text.clear();
        return {};
    } catch (const std::exception& e) {
        noteFailure(jet::Error(jet::err::kIo, e.what()));
        slot.text.clear();
        return {};
    }
    slot.store = id_;
    slot.row = row;
    slot.column = column;
    return slot.text;
}

void RowStore::noteFailure(const jet::Error& e) const {
    std::lock_guard<std::mutex> lock(failureMutex_);
    if (!failure_) {
        failure_ = std::make_unique<jet::Error>(e);
        failed_.store(true, std::memory_order_release);
    }
}

bool RowStore::failed() const {
    if (view_) {
        return std::any_of(view_->parts.begin(), view_->parts.end(),
                           [](const Part& p) { return p.rows->failed(); });
    }
    return failed_.load(std::memory_order_acquire);
}

std::optional<jet::Error> RowStore::readFailure() const {
    if (view_) {
        for (const Part& p : view_->parts) {
            if (auto failure = p.rows->readFailure()) {
                return failure;
            }
        }
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(failureMutex_);
    if (failure_) {
        return *failure_;
    }
    return std::nullopt;
}

bool RowStore::inFile(size_t column) const {
    if (view_) {
        for (size_t k = 0; k < view_->parts.size(); ++k) {
            const int c = view_->columns[k][column];
            if (c >= 0 && view_->parts[k].rows->inFile(static_cast<size_t>(c))) {
                return true;
            }
        }
        return false;
    }
    return columns_[column]->inFile;
}

namespace {
template <typename T>
T load(const void* p) {
    T x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

// By kind (the value alternative's index): a fixed-size cell read back as its value.
using FixedLoader = jet::Value (*)(const uint8_t*);
template <size_t... I>
constexpr std::array<FixedLoader, sizeof...(I)> fixedLoaders(std::index_sequence<I...>) {
    return {+[](const uint8_t* p) -> jet::Value {
        using T = std::variant_alternative_t<I, jet::Value>;
        if constexpr (std::is_trivially_copyable_v<T> && !std::is_same_v<T, std::monostate>) {
            return load<T>(p);
        } else {
            return {};  // null, and the variable kinds (read from the arena instead)
        }
    }...};
}
constexpr auto kFixedLoaders =
    fixedLoaders(std::make_index_sequence<std::variant_size_v<jet::Value>>{});
}  // namespace

jet::Value RowStore::value(size_t row, size_t column) const {
    if (view_) {
        const Cell c = viewCell(row, column);
        if (c.column == kNameCell) {
            return *c.name;
        }
        return c.column == kNoCell ? jet::Value{} : c.rows->value(c.row, c.col());
    }
    if (isNull(row, column)) {
        return {};
    }
    const Column& col = *columns_[column];
    if (col.kind == CellKind::Text) {
        return std::string(bytes(row, column));
    }
    if (col.kind == CellKind::Binary) {
        const auto b = bytes(row, column);
        return jet::Bytes(b.begin(), b.end());
    }
    return kFixedLoaders[static_cast<size_t>(col.kind)](cell<uint8_t>(row, column));
}

double RowStore::number(size_t row, size_t column) const {
    if (view_) {
        const Cell c = viewCell(row, column);
        return c.column >= 0 ? c.rows->number(c.row, c.col()) : 0;
    }
    const Column& col = *columns_[column];
    const uint8_t* p = cell<uint8_t>(row, column);
    switch (col.kind) {
        case CellKind::Boolean:
            return load<bool>(p) ? -1.0 : 0.0;
        case CellKind::Byte:
            return load<uint8_t>(p);
        case CellKind::Integer:
            return load<int16_t>(p);
        case CellKind::Long:
            return load<int32_t>(p);
        case CellKind::Currency:
            return base::currencyToDouble(load<jet::Currency>(p));
        case CellKind::Single:
            return load<float>(p);
        case CellKind::Double:
            return load<double>(p);
        case CellKind::Date:
            return load<jet::DateTime>(p).days;
        case CellKind::Decimal:
            return base::decimalToDouble(load<jet::Decimal>(p));
        case CellKind::Guid:
        case CellKind::Text:
        case CellKind::Binary:
            break;
    }
    return 0;
}

void RowStore::appendText(size_t row, size_t column, std::string& out) const {
    if (view_) {
        const Cell c = viewCell(row, column);
        if (c.column == kNameCell) {
            out += *c.name;
        } else if (c.column >= 0) {
            c.rows->appendText(c.row, c.col(), out);
        }
        return;
    }
    if (isNull(row, column)) {
        return;
    }
    const Column& col = *columns_[column];
    switch (col.kind) {
        case CellKind::Text:
        case CellKind::Binary:
            out += bytes(row, column);
            return;
        case CellKind::Boolean:
            // A row's text is the data-access objects' (GetString): True/False.
            out += base::yesNoText(load<bool>(cell<uint8_t>(row, column)),
                                   base::YesNoText::VariantName);
            return;
        case CellKind::Byte:
        case CellKind::Integer:
        case CellKind::Long: {
            out += std::to_string(static_cast<int64_t>(number(row, column)));
            return;
        }
        default:
            jetsql::appendValueText(value(row, column), out);
    }
}

size_t RowStore::bytesHeld() const {
    if (view_) {
        size_t total = 0;
        for (const Part& p : view_->parts) {
            total += p.rows->bytesHeld();
        }
        return total;
    }
    std::lock_guard<std::mutex> lock(grow_);
    const size_t chunks = chunks_.load();
    size_t total = 0;
    for (const auto& col : columns_) {
        total += chunks * (kChunkRows * col->width + kChunkRows / 8);
        total += col->arenaBytes;
    }
    return total;
}

}  // namespace ado
