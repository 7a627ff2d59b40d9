// jobs/jobs.cpp — the job runner: worker threads, the queue to the window thread, the
// cancel flags and the end of the program (see jobs.h).
#include "jobs/jobs.h"

#include "run/run.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace jobs {

namespace detail {

// What the workers share with the runner: the object their reports are queued to (null
// once the runner has gone: a worker left behind then reports to nobody), and how many
// workers are still inside a work.
struct Threads {
    std::mutex m;
    std::condition_variable idle;
    QObject* receiver = nullptr;
    size_t busy = 0;

    // Queues ACTION to the window thread; dropped when the runner has gone. The window
    // thread takes the same lock before it runs the action: what the worker wrote before
    // queueing it is then visibly written before (the queue itself lies inside Qt, where a
    // race detector does not see its ordering).
    void post(std::function<void()> action) {
        const std::lock_guard<std::mutex> lock(m);
        if (receiver)
            QMetaObject::invokeMethod(
                receiver,
                [this, action = std::move(action)] {
                    { const std::lock_guard<std::mutex> handedOver(m); }
                    action();
                },
                Qt::QueuedConnection);
    }
};

struct JobState {
    QString kind;
    std::atomic<bool> cancel{false};
    std::shared_ptr<Threads> threads;

    // The pause's wake-up at cancel.
    std::mutex m;
    std::condition_variable wake;

    // The newest progress, and whether an update of it waits in the window's queue.
    std::atomic<long> done{0};
    std::atomic<long> total{0};
    std::atomic<bool> progressQueued{false};

    // Window thread only.
    Reports reports;
    std::function<void(const base::Error&)> failedDefault;  // the runner's, for this kind
    Runner* runner = nullptr;  // null once the job has ended or the runner has gone
    bool ended = false;

    void setCancelled() {
        {
            const std::lock_guard<std::mutex> lock(m);
            cancel.store(true);
        }
        wake.notify_all();
    }
};

}  // namespace detail

using detail::JobState;

namespace {

// A report's handler that fails (a window's code after the job) must not unwind through
// the event loop, which does not expect it: its failure goes to the runner's default.
void guarded(const JobState& state, const std::function<void()>& call) {
    try {
        call();
    } catch (const base::Error& e) {
        if (state.failedDefault)
            state.failedDefault(e);
    } catch (const std::exception& e) {
        if (state.failedDefault)
            state.failedDefault(base::Error(base::err::kIo, e.what()));
    }
}

QString noThreadText() {
    return QCoreApplication::translate(
        "jobs",
        "The work could not be started: the system has no thread to spare for it. Close "
        "other programs, then try again.");
}

}  // namespace

bool Context::cancelled() const {
    return state_->cancel.load(std::memory_order_relaxed);
}

const std::atomic<bool>& Context::cancelFlag() const {
    return state_->cancel;
}

void Context::progress(long done, long total) {
    state_->done.store(done, std::memory_order_relaxed);
    state_->total.store(total, std::memory_order_relaxed);
    if (state_->progressQueued.exchange(true))
        return;  // the update waiting in the queue will show these figures
    state_->threads->post([state = state_] {
        state->progressQueued.store(false);
        if (!state->cancel.load() && !state->ended && state->reports.progress)
            guarded(*state, [&] { state->reports.progress(state->done.load(), state->total.load()); });
    });
}

void Context::post(std::function<void()> action) {
    state_->threads->post([state = state_, action = std::move(action)] {
        if (!state->cancel.load() && !state->ended)
            guarded(*state, action);
    });
}

bool Context::pause(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(state_->m);
    return !state_->wake.wait_for(lock, duration, [&] { return state_->cancel.load(); });
}

void Job::cancel() const {
    if (!state_ || state_->cancel.load() || state_->ended)
        return;
    state_->setCancelled();
    if (Runner* runner = state_->runner)
        runner->forget(state_);
}

bool Job::running() const {
    return state_ && !state_->cancel.load() && !state_->ended;
}

Runner& Runner::instance() {
    static const run::Slot<run::Owned<Runner>> slot;
    return slot.get().made();
}

Runner::Runner(base::ThreadStarter start)
    : start_(std::move(start)), threads_(std::make_shared<detail::Threads>()) {
    threads_->receiver = this;
}

Runner::~Runner() {
    {
        const std::lock_guard<std::mutex> lock(threads_->m);
        threads_->receiver = nullptr;  // what the workers still report goes nowhere
    }
    for (const auto& [key, state] : live_) {
        state->setCancelled();
        state->runner = nullptr;
    }
    // A work may reach objects of the run this runner belongs to: none outlives it.
    std::unique_lock<std::mutex> lock(threads_->m);
    threads_->idle.wait(lock, [&] { return threads_->busy == 0; });
}

void Runner::setDefaultFailed(std::function<void(const QString&, const base::Error&)> failed) {
    defaultFailed_ = std::move(failed);
}

Job Runner::startErased(const QString& kind, std::function<Deliver(Context&)> work,
                        Reports reports) {
    if (!kind.isEmpty())
        cancel(kind);
    auto state = std::make_shared<JobState>();
    state->kind = kind;
    state->threads = threads_;
    state->reports = std::move(reports);
    if (defaultFailed_)
        state->failedDefault = [kind, failed = defaultFailed_](const base::Error& e) {
            failed(kind, e);
        };
    if (!state->reports.failed)
        state->reports.failed = state->failedDefault;
    state->runner = this;
    live_[state.get()] = state;
    if (!kind.isEmpty())
        byKind_[kind] = state;

    // The worker: the work, then its one final report, then it leaves. The work (and what
    // it holds) goes on the worker before the worker counts itself out, so that nothing it
    // holds outlives a dropAll or the runner.
    std::function<void()> body = [state, work = std::move(work)]() mutable {
        Context context(state);
        Deliver deliver;
        std::optional<base::Error> failure;
        try {
            deliver = work(context);
        } catch (const base::Error& e) {
            failure = e;
        } catch (const std::exception& e) {
            failure = base::Error(base::err::kIo, e.what());
        } catch (...) {
            failure = base::Error(base::err::kIo, "The work failed for an unknown reason.");
        }
        work = nullptr;
        const std::shared_ptr<detail::Threads> threads = state->threads;
        threads->post([state, deliver = std::move(deliver), failure]() mutable {
            if (Runner* runner = state->runner)
                runner->ended(state);
            state->ended = true;
            guarded(*state, [&] {
                if (state->cancel.load() ||
                    (failure && failure->number() == base::err::kCancelled)) {
                    if (state->reports.cancelled)
                        state->reports.cancelled();
                } else if (failure) {
                    if (state->reports.failed)
                        state->reports.failed(*failure);
                } else if (deliver) {
                    deliver();
                }
            });
        });
        state.reset();
        const std::lock_guard<std::mutex> lock(threads->m);
        --threads->busy;
        threads->idle.notify_all();
    };

    {
        const std::lock_guard<std::mutex> lock(threads_->m);
        ++threads_->busy;
    }
    try {
        std::thread worker = start_ ? start_(std::move(body)) : std::thread(std::move(body));
        worker.detach();  // it counts itself out (busy); dropAll and the destructor wait on that
    } catch (const std::system_error&) {
        {
            const std::lock_guard<std::mutex> lock(threads_->m);
            --threads_->busy;
        }
        threads_->post([state] {
            if (Runner* runner = state->runner)
                runner->ended(state);
            state->ended = true;
            // Cancelled meanwhile: its one report is `cancelled`, as for a work that ran.
            if (state->cancel.load()) {
                if (state->reports.cancelled)
                    guarded(*state, [&] { state->reports.cancelled(); });
                return;
            }
            if (state->reports.failed)
                guarded(*state, [&] {
                    state->reports.failed(base::Error(kNoThread, noThreadText().toStdString()));
                });
        });
    }
    return Job(state);
}

void Runner::ended(const std::shared_ptr<JobState>& state) {
    state->runner = nullptr;
    live_.erase(state.get());
    forget(state);
}

void Runner::cancel(const QString& kind) {
    if (auto found = byKind_.find(kind); found != byKind_.end()) {
        found->second->setCancelled();
        byKind_.erase(found);
    }
}

void Runner::forget(const std::shared_ptr<JobState>& state) {
    if (auto found = byKind_.find(state->kind); found != byKind_.end() && found->second == state)
        byKind_.erase(found);
}

Job Runner::running(const QString& kind) const {
    const auto found = byKind_.find(kind);
    return found != byKind_.end() && !found->second->cancel.load() ? Job(found->second) : Job();
}

size_t Runner::runningCount() const {
    size_t count = 0;
    for (const auto& [key, state] : live_)
        if (!state->cancel.load())
            ++count;
    return count;
}

size_t Runner::busyThreads() const {
    const std::lock_guard<std::mutex> lock(threads_->m);
    return threads_->busy;
}

bool Runner::dropAll(std::chrono::milliseconds grace) {
    for (const auto& [key, state] : live_)
        state->setCancelled();
    byKind_.clear();
    std::unique_lock<std::mutex> lock(threads_->m);
    return threads_->idle.wait_for(lock, grace, [&] { return threads_->busy == 0; });
}

}  // namespace jobs
