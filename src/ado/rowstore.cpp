// ado/rowstore.cpp — the client cursor's columnar row storage (layout in rowstore.h).
#include "ado/rowstore.h"

#include <cstring>
#include <type_traits>

#include "jet/error.h"
#include "jetsql/expr.h"
#include "jetsql/text.h"

namespace ado {

CellKind cellKindOf(jet::ColumnType type) {
    using T = jet::ColumnType;
    switch (type) {
        case T::Boolean:
            return CellKind::Boolean;
        case T::Byte:
            return CellKind::Byte;
        case T::Integer:
            return CellKind::Integer;
        case T::Long:
            return CellKind::Long;
        case T::Currency:
            return CellKind::Currency;
        case T::Single:
            return CellKind::Single;
        case T::Double:
            return CellKind::Double;
        case T::DateTime:
            return CellKind::Date;
        case T::GUID:
            return CellKind::Guid;
        case T::Numeric:
            return CellKind::Decimal;
        case T::Binary:
        case T::OLE:
            return CellKind::Binary;
        case T::Text:
        case T::Memo:
            break;
    }
    return CellKind::Text;
}

namespace {

size_t cellWidth(CellKind kind) {
    switch (kind) {
        case CellKind::Boolean:
        case CellKind::Byte:
            return 1;
        case CellKind::Integer:
            return 2;
        case CellKind::Long:
        case CellKind::Single:
            return 4;
        case CellKind::Currency:
        case CellKind::Double:
        case CellKind::Date:
            return 8;
        case CellKind::Guid:
            return 16;
        case CellKind::Decimal:
            return sizeof(jet::Decimal);
        case CellKind::Text:
        case CellKind::Binary:
            return sizeof(uint64_t);  // start; the length is in its own array
    }
    return 8;
}

// The value alternative each kind stores.
bool holdsKind(const jet::Value& v, CellKind kind) {
    switch (kind) {
        case CellKind::Boolean:
            return std::holds_alternative<bool>(v);
        case CellKind::Byte:
            return std::holds_alternative<uint8_t>(v);
        case CellKind::Integer:
            return std::holds_alternative<int16_t>(v);
        case CellKind::Long:
            return std::holds_alternative<int32_t>(v);
        case CellKind::Currency:
            return std::holds_alternative<jet::Currency>(v);
        case CellKind::Single:
            return std::holds_alternative<float>(v);
        case CellKind::Double:
            return std::holds_alternative<double>(v);
        case CellKind::Date:
            return std::holds_alternative<jet::DateTime>(v);
        case CellKind::Guid:
            return std::holds_alternative<jet::Guid>(v);
        case CellKind::Decimal:
            return std::holds_alternative<jet::Decimal>(v);
        case CellKind::Text:
            return std::holds_alternative<std::string>(v);
        case CellKind::Binary:
            return std::holds_alternative<jet::Bytes>(v);
    }
    return false;
}

constexpr size_t kBlockBytes = size_t{1} << RowStore::kBlockShift;
// Texts up to this length are looked up in the column's repeat cache before they are stored.
constexpr size_t kShareLimit = 64;
constexpr size_t kShareSlots = 4096;

uint64_t hashBytes(std::string_view s) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (char c : s) {
        h ^= static_cast<uint8_t>(c);
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

struct RowStore::Column {
    CellKind kind = CellKind::Text;
    jet::ColumnType type = jet::ColumnType::Text;
    uint16_t size = 0;
    size_t width = 0;
    std::unique_ptr<uint8_t*[]> chunks;    // kMaxChunks cell arrays
    std::unique_ptr<uint64_t*[]> nulls;    // kMaxChunks bitmaps, one bit per row
    std::unique_ptr<uint32_t*[]> lengths;  // Text/Binary: kMaxChunks length arrays

    // Text/Binary arena: fixed directory of blocks; a value never spans two blocks (one
    // longer than a block gets a block of its own size).
    std::unique_ptr<char*[]> blocks;
    size_t blockCount = 0;
    size_t blockUsed = 0;  // bytes used in the last block
    size_t blockSize = 0;  // size of the last block
    size_t arenaBytes = 0;

    // Repeat cache: slot -> start of a short text already stored, or ~0.
    std::vector<uint64_t> shared;
    std::vector<uint32_t> sharedLength;

    bool variable() const { return kind == CellKind::Text || kind == CellKind::Binary; }
};

RowStore::RowStore(std::vector<FieldInfo> fields) : fields_(std::move(fields)) {
    for (auto& f : fields_) {
        auto col = std::make_unique<Column>();
        col->kind = f.kind;
        col->type = f.type;
        col->size = f.size;
        col->width = cellWidth(f.kind);
        col->chunks = std::make_unique<uint8_t*[]>(kMaxChunks);
        col->nulls = std::make_unique<uint64_t*[]>(kMaxChunks);
        if (col->variable()) {
            col->lengths = std::make_unique<uint32_t*[]>(kMaxChunks);
            col->blocks = std::make_unique<char*[]>(kMaxBlocks);
            col->shared.assign(kShareSlots, ~uint64_t{0});
            col->sharedLength.assign(kShareSlots, 0);
        }
        columns_.push_back(std::move(col));
    }
}

RowStore::~RowStore() {
    for (auto& col : columns_) {
        for (size_t c = 0; c < chunks_; ++c) {
            delete[] col->chunks[c];
            delete[] col->nulls[c];
            if (col->lengths) {
                delete[] col->lengths[c];
            }
        }
        for (size_t b = 0; b < col->blockCount; ++b) {
            delete[] col->blocks[b];
        }
    }
}

void RowStore::publish(size_t rows) {
    // Never beyond what the writer has finished, never backwards.
    const size_t limit = written();
    if (rows > limit) {
        rows = limit;
    }
    if (rows > published_.load(std::memory_order_relaxed)) {
        published_.store(rows, std::memory_order_release);
    }
}

void RowStore::ensureChunk(size_t chunk) {
    while (chunks_ <= chunk) {
        if (chunks_ == kMaxChunks) {
            throw jet::Error(jet::err::kTooLarge, "the result has more rows than a cursor holds");
        }
        for (auto& col : columns_) {
            // Cells are written as rows arrive; a null cell's bytes are never read.
            col->chunks[chunks_] = new uint8_t[kChunkRows * col->width];
            col->nulls[chunks_] = new uint64_t[kChunkRows / 64]();
            if (col->lengths) {
                col->lengths[chunks_] = new uint32_t[kChunkRows];
            }
        }
        ++chunks_;
    }
}

void RowStore::appendBytes(Column& col, size_t row, std::string_view bytes) {
    uint64_t start = 0;
    bool found = bytes.empty();  // an empty value needs no bytes
    size_t slot = 0;
    if (!found && bytes.size() <= kShareLimit) {
        slot = static_cast<size_t>(hashBytes(bytes) & (kShareSlots - 1));
        const uint64_t s = col.shared[slot];
        if (s != ~uint64_t{0} && col.sharedLength[slot] == bytes.size() &&
            std::memcmp(col.blocks[s >> kBlockShift] + (s & (kBlockBytes - 1)), bytes.data(),
                        bytes.size()) == 0) {
            start = s;
            found = true;
        }
    }
    if (!found) {
        if (col.blockCount == 0 || col.blockUsed + bytes.size() > col.blockSize) {
            if (col.blockCount == kMaxBlocks) {
                throw jet::Error(jet::err::kTooLarge,
                                 "the result's texts exceed what a cursor holds");
            }
            const size_t size = bytes.size() > kBlockBytes ? bytes.size() : kBlockBytes;
            col.blocks[col.blockCount] = new char[size];
            ++col.blockCount;
            col.blockUsed = 0;
            col.blockSize = size;
            col.arenaBytes += size;
        }
        const size_t block = col.blockCount - 1;
        std::memcpy(col.blocks[block] + col.blockUsed, bytes.data(), bytes.size());
        start = (uint64_t{block} << kBlockShift) | col.blockUsed;
        col.blockUsed += bytes.size();
        if (bytes.size() <= kShareLimit) {
            col.shared[slot] = start;
            col.sharedLength[slot] = static_cast<uint32_t>(bytes.size());
        }
    }
    const size_t chunk = row >> kChunkShift;
    const size_t at = row & (kChunkRows - 1);
    std::memcpy(col.chunks[chunk] + at * sizeof(uint64_t), &start, sizeof start);
    col.lengths[chunk][at] = static_cast<uint32_t>(bytes.size());
}

void RowStore::appendValue(Column& col, size_t row, const jet::Value& v) {
    const size_t chunk = row >> kChunkShift;
    const size_t at = row & (kChunkRows - 1);
    if (jet::isNull(v)) {
        col.nulls[chunk][at / 64] |= uint64_t{1} << (at % 64);
        if (col.variable()) {
            appendBytes(col, row, {});
        }
        return;
    }
    if (!holdsKind(v, col.kind)) {
        appendValue(col, row, jetsql::convertForColumn(v, col.type, 0));
        return;
    }
    uint8_t* cellAt = col.chunks[chunk] + at * col.width;
    std::visit(
        [&](const auto& x) {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, std::string>) {
                appendBytes(col, row, x);
            } else if constexpr (std::is_same_v<X, jet::Bytes>) {
                appendBytes(col, row,
                            std::string_view(reinterpret_cast<const char*>(x.data()), x.size()));
            } else if constexpr (!std::is_same_v<X, std::monostate>) {
                static_assert(std::is_trivially_copyable_v<X>);
                std::memcpy(cellAt, &x, sizeof x);
            }
        },
        v);
}

void RowStore::append(const jetsql::RowBatch& batch) {
    if (batch.rowCount == 0) {
        return;
    }
    if (batch.columns.size() != columns_.size()) {
        throw jet::Error(jet::err::kInvalidArgument, "a fetched batch does not match the fields");
    }
    for (const auto& values : batch.columns) {
        if (values.size() < batch.rowCount) {
            throw jet::Error(jet::err::kInvalidArgument, "a fetched batch has a short column");
        }
    }
    const size_t first = written_.load(std::memory_order_relaxed);
    ensureChunk((first + batch.rowCount - 1) >> kChunkShift);
    for (size_t c = 0; c < columns_.size(); ++c) {
        const auto& values = batch.columns[c];
        for (size_t r = 0; r < batch.rowCount; ++r) {
            appendValue(*columns_[c], first + r, values[r]);
        }
    }
    written_.store(first + batch.rowCount, std::memory_order_release);
}

template <typename T>
const T* RowStore::cell(size_t row, size_t column) const {
    const Column& col = *columns_[column];
    return reinterpret_cast<const T*>(col.chunks[row >> kChunkShift] +
                                      (row & (kChunkRows - 1)) * col.width);
}

bool RowStore::isNull(size_t row, size_t column) const {
    const size_t at = row & (kChunkRows - 1);
    return ((columns_[column]->nulls[row >> kChunkShift][at / 64] >> (at % 64)) & 1u) != 0;
}

std::string_view RowStore::bytes(size_t row, size_t column) const {
    const Column& col = *columns_[column];
    if (!col.variable()) {
        return {};
    }
    uint64_t start = 0;
    std::memcpy(&start, col.chunks[row >> kChunkShift] + (row & (kChunkRows - 1)) * 8, 8);
    const uint32_t length = col.lengths[row >> kChunkShift][row & (kChunkRows - 1)];
    if (length == 0) {
        return {};
    }
    return {col.blocks[start >> kBlockShift] + (start & (kBlockBytes - 1)), length};
}

namespace {
template <typename T>
T load(const void* p) {
    T x;
    std::memcpy(&x, p, sizeof x);
    return x;
}
}  // namespace

jet::Value RowStore::value(size_t row, size_t column) const {
    if (isNull(row, column)) {
        return {};
    }
    const Column& col = *columns_[column];
    const uint8_t* p = cell<uint8_t>(row, column);
    switch (col.kind) {
        case CellKind::Boolean:
            return load<bool>(p);
        case CellKind::Byte:
            return load<uint8_t>(p);
        case CellKind::Integer:
            return load<int16_t>(p);
        case CellKind::Long:
            return load<int32_t>(p);
        case CellKind::Currency:
            return load<jet::Currency>(p);
        case CellKind::Single:
            return load<float>(p);
        case CellKind::Double:
            return load<double>(p);
        case CellKind::Date:
            return load<jet::DateTime>(p);
        case CellKind::Guid:
            return load<jet::Guid>(p);
        case CellKind::Decimal:
            return load<jet::Decimal>(p);
        case CellKind::Text:
            return std::string(bytes(row, column));
        case CellKind::Binary: {
            const auto b = bytes(row, column);
            return jet::Bytes(b.begin(), b.end());
        }
    }
    return {};
}

double RowStore::number(size_t row, size_t column) const {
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
            return static_cast<double>(load<jet::Currency>(p).scaled) / 10000.0;
        case CellKind::Single:
            return load<float>(p);
        case CellKind::Double:
            return load<double>(p);
        case CellKind::Date:
            return load<jet::DateTime>(p).days;
        case CellKind::Decimal: {
            const auto d = load<jet::Decimal>(p);
            double m =
                static_cast<double>(d.high) * 18446744073709551616.0 + static_cast<double>(d.low);
            for (unsigned i = 0; i < d.scale; ++i) {
                m /= 10.0;
            }
            return d.negative ? -m : m;
        }
        case CellKind::Guid:
        case CellKind::Text:
        case CellKind::Binary:
            break;
    }
    return 0;
}

void RowStore::appendText(size_t row, size_t column, std::string& out) const {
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
            // As the program's default conversion of a Yes/No value to text writes it.
            out += load<bool>(cell<uint8_t>(row, column)) ? "True" : "False";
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
    size_t total = 0;
    for (const auto& col : columns_) {
        total += chunks_ * (kChunkRows * col->width + kChunkRows / 8);
        if (col->lengths) {
            total += chunks_ * kChunkRows * sizeof(uint32_t);
        }
        total += col->arenaBytes;
    }
    return total;
}

}  // namespace ado
