// ado/partfetch.cpp — a split table's rows fetched part by part on several threads (see
// partfetch.h).
#include "ado/partfetch.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "base/parallel.h"
#include "jet/error.h"
#include "jetsql/catalog.h"

namespace ado {

// One part of the table, as a table of its own: every thread binds the query against its
// own PartTable and moves it from part to part.
struct PartFetch::PartTable : jetsql::TableSource {
    std::shared_ptr<const jetsql::TableSource> inner;
    size_t part = 0;

    const std::string& name() const override { return inner->name(); }
    const std::vector<jetsql::ColumnInfo>& columns() const override { return inner->columns(); }
    std::unique_ptr<jetsql::RowCursor> scan() const override { return inner->scanPart(part); }
};

namespace {

class PartCatalog : public jetsql::Catalog {
  public:
    explicit PartCatalog(std::shared_ptr<const jetsql::TableSource> table)
        : table_(std::move(table)) {}
    std::shared_ptr<const jetsql::TableSource> findTable(std::string_view name) const override {
        return jetsql::sameName(name, table_->name()) ? table_ : nullptr;
    }

  private:
    std::shared_ptr<const jetsql::TableSource> table_;
};

}  // namespace

struct PartFetch::Worker {
    std::shared_ptr<PartTable> table;
    std::shared_ptr<const jetsql::BoundSelect> query;
    RowStore::Appender appender;
    jetsql::RowBatch batch;

    explicit Worker(RowStore& store) : appender(store) {}
};

struct PartFetch::Shared {
    std::mutex m;
    std::condition_variable known;  // another part's base became known, or a failure
    std::vector<size_t> base;       // base[p]: the first row of part p, once isKnown[p]
    std::vector<char> isKnown;
    std::vector<char> done;
    size_t commit = 0;                   // parts below are in place
    std::condition_variable progressed;  // commit moved on, or read() ended
    bool ended = false;
    std::atomic<bool> failed{false};
    size_t failedPart = SIZE_MAX;
    std::exception_ptr error;
};

PartFetch::PartFetch(jetsql::ast::Statement statement,
                     std::shared_ptr<const jetsql::BoundSelect> query,
                     std::shared_ptr<const jet::Database> view, std::shared_ptr<RowStore> store)
    : statement_(std::move(statement)),
      query_(std::move(query)),
      view_(std::move(view)),
      store_(std::move(store)),
      parts_(query_->table->partCount()),
      shared_(std::make_unique<Shared>()) {
    shared_->base.assign(parts_ + 1, 0);
    shared_->isKnown.assign(parts_ + 1, 0);
    shared_->done.assign(parts_, 0);
    shared_->isKnown[0] = 1;
}

PartFetch::~PartFetch() = default;

bool PartFetch::suits(const jetsql::BoundSelect& query) {
    return query.streams() && query.table->partCount() >= 2;
}

std::unique_ptr<PartFetch::Worker> PartFetch::makeWorker() {
    auto w = std::make_unique<Worker>(*store_);
    w->table = std::make_shared<PartTable>();
    w->table->inner = query_->table;
    PartCatalog catalog(w->table);
    // The same text bound again gives the same columns and conditions, over the part.
    auto bound = jetsql::bind(statement_, catalog);
    auto* select = std::get_if<std::shared_ptr<jetsql::BoundSelect>>(&bound);
    if (select == nullptr) {
        throw jet::Error(jet::err::kInvalidArgument, "the statement is not a SELECT");
    }
    w->query = *select;
    return w;
}

void PartFetch::readPart(Worker& w, size_t part, jetsql::RowBatch& batch) {
    w.table->part = part;
    jetsql::SelectCursor cursor(w.query);
    batch.clear();
    while (cursor.fetch(size_t{1} << 16, batch) > 0) {
    }
}

void PartFetch::place(Worker& w, size_t part, const jetsql::RowBatch& batch,
                      const std::function<void(size_t)>& advanced) {
    Shared& s = *shared_;
    size_t base = 0;
    {
        std::unique_lock<std::mutex> lock(s.m);
        s.known.wait(lock, [&] { return s.isKnown[part] != 0 || s.failed.load(); });
        if (s.isKnown[part] == 0) {
            return;  // an earlier part failed: nothing after it is placed
        }
        base = s.base[part];
        s.base[part + 1] = base + batch.rowCount;
        s.isKnown[part + 1] = 1;
    }
    s.known.notify_all();
    w.appender.put(base, batch);
    std::lock_guard<std::mutex> lock(s.m);
    s.done[part] = 1;
    const size_t before = s.commit;
    while (s.commit < parts_ && s.done[s.commit] != 0) {
        ++s.commit;
    }
    if (s.commit != before) {
        const size_t written = s.base[s.commit];
        store_->setWritten(written);
        advanced(written);
        s.progressed.notify_all();
    }
}

void PartFetch::fail(size_t part) {
    Shared& s = *shared_;
    {
        std::lock_guard<std::mutex> lock(s.m);
        if (part <= s.failedPart) {
            s.failedPart = part;
            s.error = std::current_exception();
        }
        s.failed = true;
    }
    s.known.notify_all();
}

void PartFetch::read(size_t workers, const std::atomic<bool>& cancel,
                     const std::function<void(size_t)>& advanced) {
    Shared& s = *shared_;
    // Each thread binds the query once, at its first part, and keeps its own appender.
    std::vector<std::unique_ptr<Worker>> state(std::max<size_t>(workers, 1));
    std::exception_ptr failure;
    try {
        base::forEachPart(
            parts_, workers,
            [&](size_t part, size_t worker) {
                try {
                    if (!state[worker]) {
                        state[worker] = makeWorker();
                    }
                    Worker& w = *state[worker];
                    readPart(w, part, w.batch);
                    place(w, part, w.batch, advanced);
                } catch (...) {
                    fail(part);  // wakes the parts after it that wait for their place
                    throw;
                }
            },
            &cancel);
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(s.m);
        s.ended = true;
    }
    s.progressed.notify_all();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

std::exception_ptr PartFetch::waitFor(size_t rows) {
    Shared& s = *shared_;
    std::unique_lock<std::mutex> lock(s.m);
    s.progressed.wait(lock, [&] { return s.ended || s.base[s.commit] >= rows; });
    return s.base[s.commit] >= rows ? nullptr : s.error;
}

}  // namespace ado
