// ado/partfetch.h — the fetch of a SELECT that streams over a split table, part by part
// on several threads, straight into the recordset's RowStore.
//
// The SQL layer can read a table's parts side by side (TableSource::scanPart); here every
// thread runs the query over the parts it claims (parts in increasing order), and once the
// row counts of the parts before it are known, writes its rows into their final places
// next to the other threads. Rows are therefore in the table's order, as one cursor would
// give them, but no single thread has to carry every row.
//
// The rows of part p start at base(p) = base(p - 1) + rows of part p - 1. Parts are marked
// written in order: written() only covers parts whose every row is in place.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ado/rowstore.h"
#include "jet/database.h"
#include "jetsql/ast.h"
#include "jetsql/bound.h"
#include "jetsql/select.h"

namespace ado {

class PartFetch {
  public:
    // QUERY was bound from STATEMENT on a catalogue over VIEW; it streams and its table
    // has two or more parts.
    PartFetch(jetsql::ast::Statement statement, std::shared_ptr<const jetsql::BoundSelect> query,
              std::shared_ptr<const jet::Database> view, std::shared_ptr<RowStore> store);
    ~PartFetch();

    // Whether a query is read this way.
    static bool suits(const jetsql::BoundSelect& query);

    // Reads every part with WORKERS threads (the caller's among them) and returns when
    // every part is in place, or when CANCEL is set (checked between parts), or after a
    // failure, which it then throws (rows already in place stay written). ADVANCED is
    // called with each new written() count, in increasing order, one call at a time.
    void read(size_t workers, const std::atomic<bool>& cancel,
              const std::function<void(size_t)>& advanced);

    // From another thread: waits until ROWS rows are written or read() has ended; then
    // returns read()'s failure when there was one and fewer rows are written.
    std::exception_ptr waitFor(size_t rows);

  private:
    struct Worker;
    struct PartTable;
    struct Shared;
    std::unique_ptr<Worker> makeWorker();
    void readPart(Worker& w, size_t part, jetsql::RowBatch& batch);
    void place(Worker& w, size_t part, const jetsql::RowBatch& batch,
               const std::function<void(size_t)>& advanced);
    void fail(size_t part);

    jetsql::ast::Statement statement_;
    std::shared_ptr<const jetsql::BoundSelect> query_;
    std::shared_ptr<const jet::Database> view_;
    std::shared_ptr<RowStore> store_;
    size_t parts_ = 0;
    std::unique_ptr<Shared> shared_;
};

}  // namespace ado
