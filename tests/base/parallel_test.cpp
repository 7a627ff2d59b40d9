// The parallel-parts helper: every part once, results in part order, the lowest failed
// part's failure, cancelling, and the same work done when the system gives no thread.
#include "base/parallel.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Starts at most `allowed` threads, then refuses as std::thread does when the system has
// none left.
base::ThreadStarter refusingAfter(size_t allowed) {
    auto started = std::make_shared<std::atomic<size_t>>(0);
    return [started, allowed](std::function<void()> run) {
        if (started->fetch_add(1) >= allowed) {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return std::thread(std::move(run));
    };
}

TEST(Parallel, EveryPartOnceAndResultsInPartOrder) {
    struct Case {
        size_t parts;
        size_t threads;
        size_t allowedThreads;
    };
    for (const Case c : {Case{0, 4, 8}, Case{1, 4, 8}, Case{100, 1, 8}, Case{100, 4, 8},
                         Case{3, 8, 8}, Case{100, 4, 1}, Case{100, 4, 0}}) {
        SCOPED_TRACE(std::to_string(c.parts) + " parts, " + std::to_string(c.threads) +
                     " threads, " + std::to_string(c.allowedThreads) + " allowed");
        std::vector<std::atomic<int>> runs(c.parts);
        const auto squares = base::mapParts<size_t>(
            c.parts, c.threads,
            [&](size_t part) {
                ++runs[part];
                return part * part;
            },
            refusingAfter(c.allowedThreads));
        ASSERT_EQ(squares.size(), c.parts);
        for (size_t i = 0; i < c.parts; ++i) {
            EXPECT_EQ(runs[i].load(), 1) << "part " << i;
            EXPECT_EQ(squares[i], i * i);
        }
    }
}

TEST(Parallel, WithoutThreadsTheCallerRunsThePartsInOrder) {
    const auto caller = std::this_thread::get_id();
    std::vector<size_t> order;
    std::vector<size_t> workers;
    base::forEachPart(
        6, 4,
        [&](size_t part, size_t worker) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            order.push_back(part);
            workers.push_back(worker);
        },
        nullptr, refusingAfter(0));
    EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(workers, std::vector<size_t>(6, 0));

    const base::WorkerThreads none(
        3, [](size_t) {}, refusingAfter(0));
    EXPECT_EQ(none.size(), 0u);
}

TEST(Parallel, AFailedStartRunsNoWorkAndReachesTheCaller) {
    auto started = std::make_shared<std::atomic<size_t>>(0);
    const base::ThreadStarter outOfMemoryAtTheSecond = [started](std::function<void()> run) {
        if (started->fetch_add(1) >= 1) {
            throw std::bad_alloc();
        }
        return std::thread(std::move(run));
    };
    std::atomic<int> ran{0};
    EXPECT_THROW(base::WorkerThreads(
                     3, [&](size_t) { ++ran; }, outOfMemoryAtTheSecond),
                 std::bad_alloc);
    EXPECT_EQ(ran.load(), 0);
}

TEST(Parallel, TheLowestFailedPartsFailureReachesTheCaller) {
    for (const size_t threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        std::mutex m;
        std::vector<size_t> ran;
        try {
            base::forEachPart(50, threads, [&](size_t part, size_t) {
                {
                    std::lock_guard<std::mutex> lock(m);
                    ran.push_back(part);
                }
                if (part == 7 || part == 9) {
                    throw std::runtime_error("part " + std::to_string(part));
                }
            });
            ADD_FAILURE() << "no failure thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "part 7");
        }
        // A failure stops the claiming of parts: not all fifty ran.
        EXPECT_LT(ran.size(), 50u);
        if (threads == 1) {
            EXPECT_EQ(ran.size(), 8u);  // parts 0 to 7
        }
    }
}

TEST(Parallel, CancelStopsFurtherParts) {
    std::atomic<bool> cancel{false};
    std::vector<size_t> ran;
    base::forEachPart(
        10, 1,
        [&](size_t part, size_t) {
            ran.push_back(part);
            if (part == 2) {
                cancel = true;
            }
        },
        &cancel);
    EXPECT_EQ(ran, (std::vector<size_t>{0, 1, 2}));
}

TEST(Parallel, RangesCutIntoParts) {
    struct Case {
        size_t items;
        size_t partSize;
        size_t parts;
        base::PartRange last;
    };
    for (const Case c : {Case{0, 10, 0, {}}, Case{1, 10, 1, {0, 1}}, Case{10, 10, 1, {0, 10}},
                         Case{11, 10, 2, {10, 11}}, Case{25, 5, 5, {20, 25}}}) {
        SCOPED_TRACE(std::to_string(c.items) + " by " + std::to_string(c.partSize));
        ASSERT_EQ(base::partCount(c.items, c.partSize), c.parts);
        if (c.parts > 0) {
            const base::PartRange last = base::partRange(c.items, c.partSize, c.parts - 1);
            EXPECT_EQ(last.begin, c.last.begin);
            EXPECT_EQ(last.end, c.last.end);
        }
    }
}

}  // namespace
