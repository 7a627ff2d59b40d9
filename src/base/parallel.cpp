// base/parallel.cpp — parts of a job on the machine's threads (see parallel.h).
#include "base/parallel.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>

namespace base {

size_t machineThreads() {
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
}

size_t partCount(size_t items, size_t partSize) {
    return partSize == 0 ? 0 : items / partSize + (items % partSize != 0 ? 1 : 0);
}

PartRange partRange(size_t items, size_t partSize, size_t part) {
    const size_t begin = std::min(items, part * partSize);
    return PartRange{begin, std::min(items, begin + partSize)};
}

namespace {

// Holds the started threads back until every thread that could be started is there; when
// starting failed otherwise (no memory), they end without running the work.
class StartGate {
  public:
    void open(bool run) {
        {
            std::lock_guard<std::mutex> lock(m_);
            state_ = run ? State::Run : State::Cancelled;
        }
        cv_.notify_all();
    }
    bool wait() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return state_ != State::Waiting; });
        return state_ == State::Run;
    }

  private:
    enum class State { Waiting, Run, Cancelled };
    std::mutex m_;
    std::condition_variable cv_;
    State state_ = State::Waiting;
};

}  // namespace

WorkerThreads::WorkerThreads(size_t count, const std::function<void(size_t worker)>& work,
                             const ThreadStarter& start) {
    auto gate = std::make_shared<StartGate>();
    try {
        threads_.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            // Each thread gets its own copy of the work: the caller's may be a temporary.
            std::function<void()> run = [gate, work, i] {
                if (gate->wait()) {
                    work(i);
                }
            };
            try {
                threads_.push_back(start ? start(std::move(run)) : std::thread(std::move(run)));
            } catch (const std::system_error&) {
                break;  // the system has no more threads to give: the ones started do the work
            }
        }
    } catch (...) {
        gate->open(false);
        join();
        throw;
    }
    gate->open(true);
}

WorkerThreads::~WorkerThreads() {
    join();
}

void WorkerThreads::join() {
    for (auto& t : threads_) {
        if (t.joinable()) {
            t.join();
        }
    }
    threads_.clear();
}

void forEachPart(size_t parts, size_t threads,
                 const std::function<void(size_t part, size_t worker)>& work,
                 const std::atomic<bool>* cancel, const ThreadStarter& start) {
    if (parts == 0) {
        return;
    }
    threads = std::clamp<size_t>(threads, 1, parts);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex m;
    size_t failedPart = SIZE_MAX;
    std::exception_ptr failure;
    auto run = [&](size_t worker) {
        while (!failed.load() && (cancel == nullptr || !cancel->load(std::memory_order_relaxed))) {
            const size_t part = next.fetch_add(1);
            if (part >= parts) {
                return;
            }
            try {
                work(part, worker);
            } catch (...) {
                std::lock_guard<std::mutex> lock(m);
                if (part < failedPart) {
                    failedPart = part;
                    failure = std::current_exception();
                }
                failed = true;
            }
        }
    };
    {
        WorkerThreads helpers(
            threads - 1, [&run](size_t worker) { run(worker + 1); }, start);
        run(0);
    }  // every helper has ended here
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace base
