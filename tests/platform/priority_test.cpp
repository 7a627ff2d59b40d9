// Tests of the process priority primitive: the class table, lowering the whole process
// (threads included), and raising without privilege.
#include "platform/priority.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace platform;

namespace {
// On Linux each thread has its own nice value, and a tid of 0 means the calling thread.
int niceOf(long tid) {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
}
}  // namespace

TEST(Priority, MapsTheWindowsClasses) {
    const std::pair<std::uint32_t, int> table[] = {
        {kIdlePriorityClass, 19},  {kBelowNormalPriorityClass, 5},
        {kNormalPriorityClass, 0}, {kAboveNormalPriorityClass, -5},
        {kHighPriorityClass, -10}, {kRealtimePriorityClass, -20},
    };
    for (const auto& [cls, nice] : table) {
        EXPECT_EQ(niceValueOfPriorityClass(cls), nice) << std::hex << cls;
    }
    const int before = niceOf(0);
    // 0x4020 combines the bits of two Windows classes, 0x4000 and 0x20; a combination must be
    // refused like an unknown value, leaving the priority alone.
    for (std::uint32_t notAClass : {0u, 1u, 0x4020u, 0x100000u}) {
        EXPECT_EQ(niceValueOfPriorityClass(notAClass), std::nullopt);
        EXPECT_FALSE(setProcessPriorityClass(notAClass));
    }
    EXPECT_EQ(niceOf(0), before);
}

TEST(Priority, LoweringCoversEveryThread) {
    // From above 5, setting 5 would be a raise, which needs privilege.
    if (niceOf(0) > 5) {
        GTEST_SKIP() << "already running below the below-normal priority";
    }
    std::mutex m;
    std::condition_variable cv;
    long workerTid = 0;
    bool done = false;
    std::thread worker([&] {
        std::unique_lock lock(m);
        workerTid = syscall(SYS_gettid);
        cv.notify_all();
        // Keeps the worker alive while its nice value is read.
        cv.wait(lock, [&] { return done; });
    });
    {
        std::unique_lock lock(m);
        // The predicate also covers a worker that notified before this wait began.
        cv.wait(lock, [&] { return workerTid != 0; });
    }

    // These checks must not be ASSERTs: an early return would destroy a joinable thread and end
    // the program.
    EXPECT_TRUE(setProcessPriorityClass(kBelowNormalPriorityClass));
    EXPECT_EQ(niceOf(getpid()), 5);
    EXPECT_EQ(niceOf(workerTid), 5);

    EXPECT_TRUE(setProcessPriorityClass(kIdlePriorityClass));
    EXPECT_EQ(niceOf(getpid()), 19);
    EXPECT_EQ(niceOf(workerTid), 19);

    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_all();
    worker.join();
}

TEST(Priority, RaisingFailsWithoutPrivilege) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "as root, raising the priority succeeds";
    }
    // Starting from 5 or higher makes every class below a raise. If an earlier test in this
    // process left it at 19, the call fails and the second condition holds.
    ASSERT_TRUE(setProcessPriorityClass(kBelowNormalPriorityClass) ||
                niceOf(0) > 5);  // lowered now or already lower
    const int before = niceOf(0);
    for (std::uint32_t cls : {kNormalPriorityClass, kAboveNormalPriorityClass, kHighPriorityClass,
                              kRealtimePriorityClass}) {
        EXPECT_FALSE(setProcessPriorityClass(cls)) << std::hex << cls;
    }
    EXPECT_EQ(niceOf(0), before);
}
