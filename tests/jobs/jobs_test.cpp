// The job runner: a result and its progress reach the window thread through the queue, a
// failure keeps its number, a cancelled or replaced job delivers nothing, a refused thread
// is one clear failure (never an inline run), and dropAll ends the jobs for the program's end.
#include "jobs/jobs.h"

#include "support/events.h"

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

using jobs::Context;
using jobs::Job;
using jobs::Reports;
using jobs::Runner;
using testsupport::drainEvents;
using testsupport::waitUntil;

namespace {

// A work that runs until it is cancelled (pausing, as the export's slowdown does).
void untilCancelled(Context& context) {
    while (context.pause(std::chrono::milliseconds(5))) {
    }
}

base::ThreadStarter refusing() {
    return [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
}

}  // namespace

TEST(Jobs, ResultAndProgressArriveOnTheWindowThread) {
    Runner runner;
    std::vector<long> seen;
    bool progressOnWindowThread = true;
    bool resultOnWindowThread = false;
    QThread* const window = QThread::currentThread();
    std::atomic<bool> workOnWorker{false};
    int result = 0;
    Reports reports;
    reports.progress = [&](long done, long total) {
        progressOnWindowThread &= QThread::currentThread() == window;
        EXPECT_EQ(total, 1000);
        seen.push_back(done);
    };
    runner.start(
        "count",
        [&](Context& context) {
            workOnWorker = QThread::currentThread() != window;
            for (long i = 1; i <= 1000; ++i)
                context.progress(i, 1000);
            return 42;
        },
        [&](int value) {
            resultOnWindowThread = QThread::currentThread() == window;
            result = value;
        },
        reports);
    EXPECT_EQ(result, 0) << "nothing is delivered before the window thread turns its loop";
    ASSERT_TRUE(waitUntil([&] { return result != 0; }));
    drainEvents();
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(workOnWorker);
    EXPECT_TRUE(resultOnWindowThread);
    EXPECT_TRUE(progressOnWindowThread);
    // Coalesced: far fewer updates than reports, in order; the result comes after the last.
    ASSERT_FALSE(seen.empty());
    EXPECT_LT(seen.size(), 1000u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 1000);
    EXPECT_EQ(runner.runningCount(), 0u);
    EXPECT_TRUE(waitUntil([&] { return runner.busyThreads() == 0; }));
}

TEST(Jobs, FailuresKeepTheirNumberAndText) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        int32_t number;
        std::string text;
    };
    const Case cases[] = {
        {"engine error", [] { throw base::Error(base::err::kCorrupt, "page 7 is damaged"); },
         base::err::kCorrupt, "page 7 is damaged"},
        {"other exception", [] { throw std::runtime_error("out of luck"); }, base::err::kIo,
         "out of luck"},
    };
    Runner runner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<base::Error> failure;
        bool done = false;
        Reports reports;
        reports.failed = [&](const base::Error& e) { failure = e; };
        runner.start("", [&](Context&) { c.fail(); }, [&] { done = true; }, reports);
        ASSERT_TRUE(waitUntil([&] { return failure.has_value(); }));
        EXPECT_FALSE(done);
        EXPECT_EQ(failure->number(), c.number);
        EXPECT_EQ(failure->description(), c.text);
    }
    // Without a failed of its own, the job's failure goes to the runner's default, with the kind.
    QString kind;
    runner.setDefaultFailed([&](const QString& k, const base::Error&) { kind = k; });
    runner.start("export", [](Context&) { throw base::Error(base::err::kIo, "disk full"); }, [] {});
    EXPECT_TRUE(waitUntil([&] { return kind == "export"; }));
}

TEST(Jobs, CancelledAndReplacedJobsDeliverNothingButCancelled) {
    Runner runner;
    int cancelled = 0;
    bool oldDone = false;
    bool posted = false;
    Reports reports;
    reports.cancelled = [&] { ++cancelled; };
    reports.progress = [&](long, long) { ADD_FAILURE() << "progress after cancel"; };

    // A plain cancel, with a progress report and a posted action queued after it.
    std::atomic<bool> cancelSeen{false};
    const Job first = runner.start(
        "",
        [&](Context& context) {
            untilCancelled(context);
            cancelSeen = true;
            context.progress(1, 1);
            context.post([&] { posted = true; });
        },
        [&] { oldDone = true; }, reports);
    EXPECT_TRUE(first.running());
    first.cancel();
    EXPECT_FALSE(first.running());
    ASSERT_TRUE(waitUntil([&] { return cancelled == 1; }));
    drainEvents();
    EXPECT_TRUE(cancelSeen);
    EXPECT_FALSE(oldDone);
    EXPECT_FALSE(posted);

    // A newer sort replaces the running sort; a job of another kind runs on beside them.
    reports.progress = {};
    std::atomic<bool> releaseOther{false};
    bool otherDone = false;
    const Job other = runner.start(
        "filter", [&](Context&) { while (!releaseOther) std::this_thread::yield(); },
        [&] { otherDone = true; });
    const Job older = runner.start("sort", untilCancelled, [&] { oldDone = true; }, reports);
    int newResult = 0;
    const Job newer = runner.start("sort", [](Context&) { return 7; },
                                   [&](int value) { newResult = value; });
    EXPECT_FALSE(older.running());
    EXPECT_TRUE(other.running());
    ASSERT_TRUE(waitUntil([&] { return newResult == 7 && cancelled == 2; }));
    EXPECT_FALSE(oldDone);
    EXPECT_TRUE(other.running());
    EXPECT_TRUE(runner.running("filter").running());
    EXPECT_FALSE(runner.running("sort"));
    releaseOther = true;
    EXPECT_TRUE(waitUntil([&] { return otherDone; }));
    EXPECT_TRUE(waitUntil([&] { return runner.busyThreads() == 0; }));
}

TEST(Jobs, ARefusedThreadIsOneClearFailureAndNoInlineRun) {
    Runner runner(refusing());
    std::optional<base::Error> failure;
    bool ran = false;
    bool done = false;
    Reports reports;
    reports.failed = [&](const base::Error& e) { failure = e; };
    const Job job = runner.start(
        "sort", [&](Context&) { ran = true; }, [&] { done = true; }, reports);
    EXPECT_FALSE(failure.has_value()) << "the failure comes through the queue, as any other";
    ASSERT_TRUE(waitUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(failure->number(), jobs::kNoThread);
    EXPECT_FALSE(failure->description().empty());
    EXPECT_FALSE(ran);
    EXPECT_FALSE(done);
    EXPECT_FALSE(job.running());
    EXPECT_EQ(runner.runningCount(), 0u);
    EXPECT_EQ(runner.busyThreads(), 0u);

    // Cancelled before its failure came: its end is told as any cancelled job's, by
    // `cancelled` alone (an opening that waits for the job's end hears of it).
    bool cancelled = false;
    failure.reset();
    reports.cancelled = [&] { cancelled = true; };
    const Job refused = runner.start("sort", [&](Context&) { ran = true; }, [&] { done = true; },
                                     reports);
    refused.cancel();
    ASSERT_TRUE(waitUntil([&] { return cancelled; }));
    EXPECT_FALSE(failure.has_value());
    EXPECT_FALSE(ran);
    EXPECT_FALSE(done);
}

TEST(Jobs, DropAllEndsRunningJobsPromptlyAndDeliversNothing) {
    auto runner = std::make_unique<Runner>();
    bool delivered = false;
    for (const char* kind : {"", "sort", "", "filter"})
        runner->start(kind, untilCancelled, [&] { delivered = true; });
    // A work that looks at its flag only once in a while: dropAll waits no longer than told.
    std::atomic<bool> release{false};
    runner->start("", [&](Context&) { while (!release) std::this_thread::yield(); },
                  [&] { delivered = true; });
    EXPECT_EQ(runner->runningCount(), 5u);
    EXPECT_FALSE(runner->dropAll(std::chrono::milliseconds(50)));
    EXPECT_EQ(runner->runningCount(), 0u);
    EXPECT_EQ(runner->busyThreads(), 1u);
    release = true;
    EXPECT_TRUE(runner->dropAll(std::chrono::seconds(30)));
    drainEvents();
    EXPECT_FALSE(delivered);
    // A runner going with a worker still reporting: the report goes nowhere.
    std::atomic<bool> go{false};
    runner->start("", [&](Context& context) {
        while (!go) std::this_thread::yield();
        context.post([&] { delivered = true; });
    }, [&] { delivered = true; });
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        go = true;
    });
    runner.reset();  // cancels and waits for the worker
    releaser.join();
    drainEvents();
    EXPECT_FALSE(delivered);
}
