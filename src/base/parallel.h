// base/parallel.h — the one way the program spreads work over the machine's threads.
//
// A job is a number of parts (pages of a table, ranges of rows, tables' parts). forEachPart
// runs them on up to N threads, the calling thread one of them: the threads claim parts in
// increasing order, one at a time, so a part is only started once every part below it has
// been started. The first failure (in part order) stops the claiming of further parts and
// is thrown to the caller once every thread has ended; the parts already running finish.
//
// A thread the system refuses (std::system_error from std::thread) is no failure: the
// threads there are do the work, and with none but the caller's the job runs on the
// calling thread alone, in part order. So the result never depends on how many threads
// there were, only the time does.
//
// WorkerThreads is the same start-what-can-be-started rule for a job that runs beside its
// caller (a scan whose rows the caller takes as they come).
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace base {

// The threads one job gets: the machine's hardware threads, at least 1 and at most 8 (past
// eight the page reads, not the processors, set the pace).
size_t machineThreads();

// How a thread is started: std::thread by default; tests start fewer (a refusal is a throw
// of std::system_error, as from std::thread).
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

// [begin, end) of one part of a range cut into parts of at most `partSize` items.
struct PartRange {
    size_t begin = 0;
    size_t end = 0;
};
size_t partCount(size_t items, size_t partSize);
PartRange partRange(size_t items, size_t partSize, size_t part);

// Threads running work(worker) for worker 0, 1, ... beside the caller; as many of `count`
// as the system gives (size() says how many, possibly none). The work starts once every
// thread is there; when starting fails for another reason than a refused thread (no
// memory), no work runs and the failure reaches the caller. The destructor joins them.
class WorkerThreads {
  public:
    WorkerThreads(size_t count, const std::function<void(size_t worker)>& work,
                  const ThreadStarter& start = {});
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    size_t size() const { return threads_.size(); }
    void join();

  private:
    std::vector<std::thread> threads_;
};

// Runs work(part, worker) for every part in [0, parts) on up to `threads` threads, the
// caller's among them (worker 0 is the caller; a worker's parts run one after another, so
// per-worker scratch indexed by `worker` needs no lock). Stops claiming parts when `cancel`
// (if given) is set or a part has failed; rethrows the failure of the lowest failed part.
void forEachPart(size_t parts, size_t threads,
                 const std::function<void(size_t part, size_t worker)>& work,
                 const std::atomic<bool>* cancel = nullptr, const ThreadStarter& start = {});

// forEachPart gathering one result per part, in part order.
template <typename Result, typename Work>
std::vector<Result> mapParts(size_t parts, size_t threads, Work&& work,
                             const ThreadStarter& start = {}) {
    std::vector<Result> results(parts);
    forEachPart(
        parts, threads, [&](size_t part, size_t) { results[part] = work(part); }, nullptr, start);
    return results;
}

}  // namespace base
