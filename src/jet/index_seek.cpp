// jet/index_seek.cpp — the rows an index lists for ranges of its leading column (see
// index_seek.h).
#include "jet/index_seek.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "base/parallel.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/index.h"
#include "jet/index_check.h"
#include "jet/sortkey.h"
#include "jet/tablereader.h"

namespace jet {

namespace {

// Value bytes of the key part of a type whose part has a fixed length (its flag byte not
// counted); 0 for the others.
size_t fixedPartSize(ColumnType type) {
    switch (type) {
        case ColumnType::Byte:
            return 1;
        case ColumnType::Integer:
            return 2;
        case ColumnType::Long:
        case ColumnType::Single:
            return 4;
        case ColumnType::Currency:
        case ColumnType::Double:
        case ColumnType::DateTime:
            return 8;
        default:
            return 0;
    }
}

// A number the SQL layer compares numerically with a column of numbers.
std::optional<double> numberOf(const Value& v) {
    if (const auto* b = std::get_if<bool>(&v)) {
        return *b ? -1.0 : 0.0;
    }
    if (const auto* u = std::get_if<uint8_t>(&v)) {
        return *u;
    }
    if (const auto* i = std::get_if<int16_t>(&v)) {
        return *i;
    }
    if (const auto* i = std::get_if<int32_t>(&v)) {
        return *i;
    }
    if (const auto* f = std::get_if<float>(&v)) {
        return *f;
    }
    if (const auto* d = std::get_if<double>(&v)) {
        return *d;
    }
    if (const auto* c = std::get_if<Currency>(&v)) {
        return static_cast<double>(c->scaled) / 10000.0;
    }
    if (const auto* t = std::get_if<DateTime>(&v)) {
        return t->days;
    }
    return std::nullopt;
}

// One end of a range as a value of the column's type, widened outwards (a low end rounded
// down, a high end up, whole numbers to the next whole number).
enum class End { Value, Open, Empty };
struct Bound {
    End end = End::Open;
    Value value;
};

template <typename T>
Bound wholeBound(double d, bool low) {
    const double r = low ? std::floor(d) : std::ceil(d);
    const auto lo = static_cast<double>(std::numeric_limits<T>::min());
    const auto hi = static_cast<double>(std::numeric_limits<T>::max());
    if (low ? r > hi : r < lo) {
        return Bound{End::Empty, {}};
    }
    if (low ? r < lo : r > hi) {
        return Bound{End::Open, {}};
    }
    return Bound{End::Value, Value(static_cast<T>(r))};
}

std::optional<Bound> boundOf(ColumnType type, const std::optional<Value>& v, bool low) {
    if (!v) {
        return Bound{End::Open, {}};
    }
    const std::optional<double> d = numberOf(*v);
    if (!d || std::isnan(*d)) {
        return std::nullopt;
    }
    switch (type) {
        case ColumnType::Byte:
            return wholeBound<uint8_t>(*d, low);
        case ColumnType::Integer:
            return wholeBound<int16_t>(*d, low);
        case ColumnType::Long:
            return wholeBound<int32_t>(*d, low);
        case ColumnType::Currency: {
            if (const auto* c = std::get_if<Currency>(&*v)) {
                return Bound{End::Value, *c};
            }
            // A unit of the fourth place further out than the product's rounding can miss.
            const double scaled = *d * 10000.0 + (low ? -1.0 : 1.0);
            const double r = low ? std::floor(scaled) : std::ceil(scaled);
            // 2^63, exact as a double: a Currency's scaled integer lies in [-2^63, 2^63).
            constexpr double kLimit = 9223372036854775808.0;
            if (r >= kLimit || r < -kLimit) {
                return (r > 0) == low ? Bound{End::Empty, {}} : Bound{End::Open, {}};
            }
            return Bound{End::Value, Currency{static_cast<int64_t>(r)}};
        }
        case ColumnType::Single: {
            auto f = static_cast<float>(*d);
            if (low ? static_cast<double>(f) > *d : static_cast<double>(f) < *d) {
                f = std::nextafter(f, low ? -INFINITY : INFINITY);
            }
            return Bound{End::Value, f};
        }
        case ColumnType::Double:
            return Bound{End::Value, *d};
        case ColumnType::DateTime:
            return Bound{End::Value, DateTime{*d}};
        default:
            return std::nullopt;
    }
}

// The rows of the entries from the first key >= FROM while IN_RUN holds for their keys.
template <typename InRun>
void walk(IndexCursor& cursor, const Bytes& from, InRun inRun, std::vector<RowPointer>& out) {
    cursor.seek(from);
    while (cursor.next()) {
        if (!inRun(cursor.key())) {
            return;
        }
        out.push_back(cursor.row());
    }
}

bool startsWith(std::span<const uint8_t> key, const Bytes& prefix) {
    return key.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), key.begin());
}

// The key prefix all texts share that are equal to TEXT (WHOLE) or begin with it, letter
// case ignored: the flag and the primary weights (inline codes), and for equality the
// byte that ends them. Everything after them (accents, case-blind marks, unprintables)
// is left out, so the run holds every such text. In a descending index the bytes after
// the flag are inverted.
Bytes textPrefix(SortKeyEncoder& encoder, const std::string& text, bool ascending, bool whole) {
    constexpr uint8_t kEndInline = 0x01;
    Bytes key;
    encoder.appendText(key, true, text);
    auto end = std::find(key.begin() + 1, key.end(), kEndInline);
    if (end != key.end() && whole) {
        ++end;
    }
    Bytes prefix(key.begin(), end);
    if (!ascending) {
        prefix[0] = SortKeyEncoder::kDescValue;
        for (size_t i = 1; i < prefix.size(); ++i) {
            prefix[i] = static_cast<uint8_t>(~prefix[i]);
        }
    }
    return prefix;
}

// The entries of one range, onto OUT; false when the range cannot become keys.
bool seekRange(IndexCursor& cursor, SortKeyEncoder& encoder, const KeyColumn& column,
               const SeekRange& range, std::vector<RowPointer>& out) {
    if (column.type == ColumnType::Text) {
        const auto* low = range.low ? std::get_if<std::string>(&*range.low) : nullptr;
        if (low == nullptr) {
            return false;
        }
        if (!range.prefix) {
            const auto* high = range.high ? std::get_if<std::string>(&*range.high) : nullptr;
            if (high == nullptr || *high != *low) {
                return false;
            }
        }
        const Bytes prefix = textPrefix(encoder, *low, column.ascending, !range.prefix);
        walk(
            cursor, prefix, [&](std::span<const uint8_t> key) { return startsWith(key, prefix); },
            out);
        return true;
    }
    const size_t size = fixedPartSize(column.type);
    if (size == 0) {
        return false;
    }
    const std::optional<Bound> low = boundOf(column.type, range.low, true);
    const std::optional<Bound> high = boundOf(column.type, range.high, false);
    if (!low || !high) {
        return false;
    }
    if (low->end == End::Empty || high->end == End::Empty) {
        return true;
    }
    // The key parts of the two ends; a descending index holds the high end first. An
    // open end is the flag alone (before every value) or the flag and all ones (after).
    const uint8_t flag = column.ascending ? SortKeyEncoder::kAscValue : SortKeyEncoder::kDescValue;
    auto part = [&](const Bound& b, bool first) {
        Bytes key;
        if (b.end == End::Value) {
            encoder.append(key, column.type, column.ascending, b.value);
        } else {
            key.push_back(flag);
            if (!first) {
                key.insert(key.end(), size, 0xFF);
            }
        }
        return key;
    };
    const Bytes from = column.ascending ? part(*low, true) : part(*high, true);
    const Bytes to = column.ascending ? part(*high, false) : part(*low, false);
    if (std::lexicographical_compare(to.begin(), to.end(), from.begin(), from.end())) {
        return true;  // an empty range (low above high)
    }
    walk(
        cursor, from,
        [&](std::span<const uint8_t> key) {
            const auto head = key.first(std::min(key.size(), size + 1));
            return !std::lexicographical_compare(to.begin(), to.end(), head.begin(), head.end());
        },
        out);
    return true;
}

}  // namespace

std::optional<std::vector<RowPointer>> seekRows(const Database& db, const TableDef& table,
                                                const Narrowing& narrow) {
    if (db.options().salvage) {
        return std::nullopt;  // a damaged file's rows are what a scan can read, not its index
    }
    const RealIndexDef* index = nullptr;
    KeyColumn column;
    std::optional<TextSortOrder> order;
    try {
        order = databaseSortOrder(db);
        for (const RealIndexDef& real : table.realIndexes()) {
            if (real.columns.empty()) {
                continue;
            }
            const std::vector<KeyColumn> columns = keyColumns(table, real);
            if (columns.front().position == narrow.column) {
                index = &real;
                column = columns.front();
                break;
            }
        }
    } catch (const Error& e) {
        if (e.number() != err::kUnsupported) {
            throw;
        }
        return std::nullopt;  // a sort order we cannot write keys of
    }
    if (index == nullptr) {
        return std::nullopt;
    }
    SortKeyEncoder encoder(*order);
    IndexCursor cursor(db, *index);
    std::vector<RowPointer> rows;
    for (const SeekRange& range : narrow.ranges) {
        try {
            if (!seekRange(cursor, encoder, column, range, rows)) {
                return std::nullopt;
            }
        } catch (const Error& e) {
            if (e.number() != err::kUnsupported && e.number() != err::kInvalidArgument) {
                throw;
            }
            return std::nullopt;  // a bound with no key we can write
        }
    }
    // Data pages are listed in storage order by page number, so slots in page order are
    // the order of a scan; overlapping ranges gave some rows twice.
    auto less = [](RowPointer a, RowPointer b) {
        return a.page != b.page ? a.page < b.page : a.row < b.row;
    };
    std::sort(rows.begin(), rows.end(), less);
    rows.erase(
        std::unique(rows.begin(), rows.end(),
                    [](RowPointer a, RowPointer b) { return a.page == b.page && a.row == b.row; }),
        rows.end());
    return rows;
}

RowsAt::RowsAt(const Database& db, std::shared_ptr<const TableDef> table,
               std::vector<RowPointer> rows, int32_t missing)
    : db_(db), table_(std::move(table)), rows_(std::move(rows)), missing_(missing) {}

RowsAt::~RowsAt() = default;

bool RowsAt::next() {
    if (next_ >= rows_.size()) {
        return false;
    }
    const RowPointer at = rows_[next_++];
    // The page's own reader: it passes over rows living there for another slot and
    // follows this page's overflow pointers, as a scan of the table does. Slots in rising
    // order share it; one at or before the row it stands on starts it again.
    if (!reader_ || reader_->pageNumber() != at.page || reader_->rowNumber() >= at.row) {
        reader_ = std::make_unique<TableReader>(db_, table_, std::vector<uint32_t>{at.page});
    }
    while (reader_->next()) {
        if (reader_->pageNumber() == at.page && reader_->rowNumber() == at.row) {
            return true;
        }
        if (reader_->rowNumber() > at.row) {
            break;
        }
    }
    reader_.reset();
    throw Error(missing_, "table " + table_->name() + " has no row at page " +
                              std::to_string(at.page) + " slot " + std::to_string(at.row));
}

void forRowsAt(const Database& db, const std::shared_ptr<const TableDef>& table,
               std::vector<RowPointer> rows, const std::function<void(const TableReader&)>& visit,
               int32_t missing) {
    RowsAt at(db, table, std::move(rows), missing);
    while (at.next()) {
        visit(at.reader());
    }
}

std::optional<std::vector<RowPointer>> rowsWhere(
    const Database& db, const std::shared_ptr<const TableDef>& table,
    const std::vector<size_t>& reads, const std::function<bool(const std::vector<Value>&)>& test,
    size_t limit) {
    const size_t n = table->columns().size();
    for (size_t c : reads) {
        if (c >= n) {
            throw Error(err::kInvalidArgument,
                        "table " + table->name() + " has no column " + std::to_string(c));
        }
    }
    // Parts of the usage map's page list, as the parallel scan of a SELECT reads them:
    // each part's rows in scan order, the parts put together in order.
    constexpr size_t kPagesPerPart = 64;
    const std::vector<uint32_t> pages = db.tablePages(*table);
    const size_t parts = base::partCount(pages.size(), kPagesPerPart);
    std::vector<std::vector<RowPointer>> found(parts);
    std::atomic<size_t> count{0};
    std::atomic<bool> tooMany{false};
    base::forEachPart(
        parts, base::machineThreads(),
        [&](size_t part, size_t) {
            const base::PartRange r = base::partRange(pages.size(), kPagesPerPart, part);
            TableReader reader(
                db, table,
                std::vector<uint32_t>(pages.begin() + static_cast<std::ptrdiff_t>(r.begin),
                                      pages.begin() + static_cast<std::ptrdiff_t>(r.end)));
            std::vector<Value> values(n);
            while (!tooMany.load(std::memory_order_relaxed) && reader.next()) {
                for (size_t c : reads) {
                    values[c] = reader.value(c);
                }
                if (test(values)) {
                    found[part].push_back(
                        RowPointer{reader.pageNumber(), static_cast<uint8_t>(reader.rowNumber())});
                    if (count.fetch_add(1, std::memory_order_relaxed) >= limit) {
                        tooMany = true;
                    }
                }
            }
        },
        &tooMany);
    db.file().releaseResident();  // the whole table was read: its pages go now
    if (tooMany) {
        return std::nullopt;
    }
    std::vector<RowPointer> rows;
    for (auto& f : found) {
        rows.insert(rows.end(), f.begin(), f.end());
    }
    return rows;
}

}  // namespace jet
