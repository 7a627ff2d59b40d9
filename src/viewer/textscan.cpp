// viewer/textscan.cpp — the scans of textscan.h, a part of rows per task.
#include "viewer/textscan.h"

#include "ado/recordset.h"
#include "base/parallel.h"

#include <algorithm>

namespace viewer {

namespace {

// Rows per part: large enough that claiming a part costs nothing beside its rows, small
// enough that a cancel or the first match stops the scan soon.
constexpr size_t kPartRows = 4096;

bool isText(const ado::FieldInfo& field) {
    return field.kind == ado::CellKind::Text;
}

// Tests the rows of parts with one matcher per worker.
class RowTester {
  public:
    RowTester(const TextScan& scan, size_t workers) : scan_(scan) {
        for (size_t w = 0; w < workers; ++w)
            matchers_.push_back(scan.pattern.matcher());
        scratch_.resize(workers);
        if (scan.columns.empty())
            for (size_t c = 0; c < scan.store->fields().size(); ++c)
                columns_.push_back(c);
        else
            columns_ = scan.columns;
    }

    bool matches(size_t index, size_t worker) {
        const size_t row = scan_.rows[index];
        const ado::RowStore& store = *scan_.store;
        for (const size_t c : columns_) {
            if (store.isNull(row, c))
                continue;
            if (isText(store.fields()[c])) {
                if (matchers_[worker].matches(store.bytes(row, c)))
                    return true;
            } else {
                std::string& text = scratch_[worker];
                text.clear();
                scan_.format.append(store, row, c, text);
                if (matchers_[worker].matches(text))
                    return true;
            }
        }
        return false;
    }

  private:
    const TextScan& scan_;
    std::vector<size_t> columns_;
    std::vector<TextPattern::Matcher> matchers_;
    std::vector<std::string> scratch_;
};

}  // namespace

TextScan TextScan::of(const ado::Recordset& rs, size_t from, size_t to, std::vector<size_t> columns,
                      TextPattern pattern) {
    TextScan scan;
    scan.store = rs.sharedStore();
    scan.firstPosition = from;
    // Taken on the window thread, which waits for it: twenty million positions are a
    // moment on the machine's threads, too long on one.
    scan.rows.resize(to > from ? to - from : 0);
    constexpr size_t kCopyRows = size_t{1} << 18;
    base::forEachPart(base::partCount(scan.rows.size(), kCopyRows), base::machineThreads(),
                      [&](size_t part, size_t) {
                          const auto range = base::partRange(scan.rows.size(), kCopyRows, part);
                          for (size_t i = range.begin; i < range.end; ++i)
                              scan.rows[i] = static_cast<uint32_t>(rs.rowAt(from + i));
                      });
    scan.columns = std::move(columns);
    scan.pattern = std::move(pattern);
    return scan;
}

TextScan TextScan::ofPositions(const ado::Recordset& rs, const std::vector<uint32_t>& positions,
                               std::vector<size_t> columns, TextPattern pattern) {
    TextScan scan;
    scan.store = rs.sharedStore();
    scan.rows.reserve(positions.size());
    for (const uint32_t p : positions)
        scan.rows.push_back(static_cast<uint32_t>(rs.rowAt(p)));
    scan.positions = positions;
    scan.columns = std::move(columns);
    scan.pattern = std::move(pattern);
    return scan;
}

bool TextScan::readsFile() const {
    if (!store)
        return false;
    if (columns.empty()) {
        for (size_t c = 0; c < store->fields().size(); ++c)
            if (store->inFile(c))
                return true;
        return false;
    }
    return std::any_of(columns.begin(), columns.end(),
                       [&](size_t c) { return store->inFile(c); });
}

std::vector<uint32_t> TextScan::matching(const std::atomic<bool>* cancel) const {
    if (!store || rows.empty() || pattern.isEmpty() || !pattern.isValid())
        return {};
    const size_t threads = base::machineThreads();
    RowTester tester(*this, threads);
    if (readsFile()) {
        // Texts kept in the file are tested in the order the store holds the rows, each
        // file's rows in the order of its pages, whatever order the grid shows: every page
        // is then read once, by one thread, while it is at hand; the positions come out
        // in their own order afterwards.
        const size_t stored = store->published();
        constexpr uint32_t kNotLooked = UINT32_MAX;
        std::vector<uint32_t> indexOfRow(stored, kNotLooked);
        const size_t indexParts = base::partCount(rows.size(), kPartRows * 16);
        base::forEachPart(indexParts, threads, [&](size_t part, size_t) {
            const auto range = base::partRange(rows.size(), kPartRows * 16, part);
            for (size_t i = range.begin; i < range.end; ++i)
                if (rows[i] < stored)
                    indexOfRow[rows[i]] = static_cast<uint32_t>(i);
        });
        std::vector<uint8_t> hit(rows.size(), 0);
        const size_t parts = base::partCount(stored, kPartRows);
        base::forEachPart(
            parts, threads,
            [&](size_t part, size_t worker) {
                const auto range = base::partRange(stored, kPartRows, part);
                for (size_t r = range.begin; r < range.end; ++r) {
                    const uint32_t i = indexOfRow[r];
                    if (i != kNotLooked && tester.matches(i, worker))
                        hit[i] = 1;
                }
            },
            cancel);
        std::vector<uint32_t> out;
        for (size_t i = 0; i < hit.size(); ++i)
            if (hit[i])
                out.push_back(positionAt(i));
        return out;
    }
    const size_t parts = base::partCount(rows.size(), kPartRows);
    std::vector<std::vector<uint32_t>> found(parts);
    base::forEachPart(
        parts, threads,
        [&](size_t part, size_t worker) {
            const auto range = base::partRange(rows.size(), kPartRows, part);
            for (size_t i = range.begin; i < range.end; ++i)
                if (tester.matches(i, worker))
                    found[part].push_back(positionAt(i));
        },
        cancel);
    std::vector<uint32_t> out;
    for (const auto& f : found)
        out.insert(out.end(), f.begin(), f.end());
    return out;
}

size_t TextScan::count() const {
    return matching().size();
}

std::optional<size_t> TextScan::first(bool forward) const {
    if (!store || rows.empty() || pattern.isEmpty() || !pattern.isValid())
        return std::nullopt;
    const size_t parts = base::partCount(rows.size(), kPartRows);
    const size_t threads = base::machineThreads();
    RowTester tester(*this, threads);
    // Parts are claimed in order (nearest first); once one has a match, the parts after it
    // cannot hold a nearer one and are no longer started.
    std::atomic<bool> done{false};
    std::vector<std::optional<size_t>> hit(parts);
    base::forEachPart(
        parts, threads,
        [&](size_t part, size_t worker) {
            const auto range = base::partRange(rows.size(), kPartRows, part);
            for (size_t k = range.begin; k < range.end; ++k) {
                const size_t i = forward ? k : rows.size() - 1 - k;
                if (tester.matches(i, worker)) {
                    hit[part] = i;
                    done.store(true);
                    return;
                }
            }
        },
        &done);
    for (size_t part = 0; part < parts; ++part)
        if (hit[part])
            return hit[part];
    return std::nullopt;
}

}  // namespace viewer
