// jobs/jobs.h — the one way the windows run long work: a job of the job runner.
//
// A job's work runs on a worker thread of its own; what it has to say reaches the window
// thread through the event queue, never the other way round (the window thread never waits
// for a job, and never turns its event loop by hand for one):
//   - progress(done, total) coalesces: the window sees the newest figures, at most one
//     update waiting in its queue at a time, however often the work reports;
//   - post(action) runs ACTION on the window thread (a line of status text, rows as they
//     come), in the order posted;
//   - the work's result goes to `done`, its failure (a base::Error, or any exception, whose
//     text becomes the description) to `failed`, both on the window thread, once.
// A cancelled job delivers nothing more: no progress, no posted action, no result, no
// failure; only `cancelled`, if given. Its work sees cancelled() turn true (and pause()
// return early) and should end soon; until it does, its thread runs on unseen.
//
// Kinds: a job started with a kind replaces the running job of the same kind (a new sort
// cancels the older sort, a new filter the older filter); jobs without a kind run beside
// every other job.
//
// The one policy when no thread can be had (the system refuses one): the job fails with a
// clear error, delivered to `failed` through the event queue like any other failure. The
// work never runs inline on the window thread instead, and nothing waits for a thread.
//
// The end of the program: dropAll cancels every job and waits, at most the grace given,
// for their threads to leave the work; a work that ignores its cancel flag past that is
// left behind, and the process may end without it. The runner's destructor does the same
// with an unbounded wait, so that a work never outlives what its run's objects own.
//
// Threads: start, cancel and dropAll are called on the window thread (the thread of the
// application object); Context is the work's own, used on its worker thread.
#pragma once

#include "base/error.h"
#include "base/parallel.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>

namespace jobs {

namespace detail {
struct JobState;
struct Threads;
}  // namespace detail

// What a job's work sees on its worker thread.
class Context {
  public:
    explicit Context(std::shared_ptr<detail::JobState> state) : state_(std::move(state)) {}

    // Whether the job has been cancelled (by the user, by a newer job of its kind, or by
    // the end of the program): the work should then return (or throw) soon.
    bool cancelled() const;
    // The flag itself, for the engine's calls that take one (base::forEachPart, scans).
    const std::atomic<bool>& cancelFlag() const;
    // The newest figures of the job's progress, for its `progress` callback.
    void progress(long done, long total);
    // Runs ACTION on the window thread, unless the job has been cancelled by then.
    void post(std::function<void()> action);
    // Waits on the worker for DURATION, or until the job is cancelled; false if cancelled.
    bool pause(std::chrono::milliseconds duration);

  private:
    std::shared_ptr<detail::JobState> state_;
};

// The window thread's handle on a job: it may be copied and kept after the job's end.
class Job {
  public:
    Job() = default;
    explicit Job(std::shared_ptr<detail::JobState> state) : state_(std::move(state)) {}
    // Cancels the job: it delivers nothing more but `cancelled`.
    void cancel() const;
    // Started and neither ended (its result or failure delivered) nor cancelled.
    bool running() const;
    explicit operator bool() const { return state_ != nullptr; }

  private:
    std::shared_ptr<detail::JobState> state_;
};

// The callbacks of a job beside its result, all on the window thread.
struct Reports {
    std::function<void(long done, long total)> progress;
    std::function<void(const base::Error& failure)> failed;  // empty: the runner's default
    std::function<void()> cancelled;
};

class Runner : public QObject {
  public:
    // The runner of the current run (run::Run), made at its first use.
    static Runner& instance();

    // START starts the threads (tests give one that refuses, as the system may).
    explicit Runner(base::ThreadStarter start = {});
    ~Runner() override;
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // What a failure goes to when the job has no `failed` of its own: the window layer
    // installs a notice to the user; without one, the failure is dropped.
    void setDefaultFailed(std::function<void(const QString& kind, const base::Error&)> failed);

    // Starts WORK (Result work(Context&)) as a job of KIND (empty: of no kind), replacing
    // the running job of that kind; DONE gets its result (nothing for a void work).
    template <class Work, class Done>
    Job start(const QString& kind, Work work, Done done, Reports reports = {}) {
        using Result = std::invoke_result_t<Work&, Context&>;
        if constexpr (std::is_void_v<Result>) {
            return startErased(
                kind,
                [work = std::move(work), done = std::move(done)](
                    Context& context) mutable -> std::function<void()> {
                    work(context);
                    return [done = std::move(done)]() mutable { done(); };
                },
                std::move(reports));
        } else {
            return startErased(
                kind,
                [work = std::move(work), done = std::move(done)](
                    Context& context) mutable -> std::function<void()> {
                    auto result = std::make_shared<Result>(work(context));
                    return [done = std::move(done), result]() mutable {
                        done(std::move(*result));
                    };
                },
                std::move(reports));
        }
    }

    // Tells the user of FAILURE as the default does (for a job's own `failed` that has
    // tidied up its window and has nothing more to say).
    void reportFailure(const QString& kind, const base::Error& failure) const {
        if (defaultFailed_)
            defaultFailed_(kind, failure);
    }
    // Cancels the running job of KIND, if any.
    void cancel(const QString& kind);
    // The running job of KIND (empty when none).
    Job running(const QString& kind) const;
    // How many jobs are running (started, not ended, not cancelled).
    size_t runningCount() const;
    // How many worker threads are still inside a work (cancelled ones included).
    size_t busyThreads() const;

    // Cancels every job and waits at most GRACE for their threads to leave their work;
    // true when every one has.
    bool dropAll(std::chrono::milliseconds grace);

  private:
    using Deliver = std::function<void()>;
    Job startErased(const QString& kind, std::function<Deliver(Context&)> work, Reports reports);
    friend class Job;
    void ended(const std::shared_ptr<detail::JobState>& state);
    void forget(const std::shared_ptr<detail::JobState>& state);  // no longer its kind's job

    base::ThreadStarter start_;
    std::shared_ptr<detail::Threads> threads_;
    std::map<QString, std::shared_ptr<detail::JobState>> byKind_;
    std::map<const detail::JobState*, std::shared_ptr<detail::JobState>> live_;
    std::function<void(const QString&, const base::Error&)> defaultFailed_;
};

// The failure number of a job that got no thread.
inline constexpr int32_t kNoThread = static_cast<int32_t>(0x80040E52);

}  // namespace jobs
