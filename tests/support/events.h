// tests/support/events.h — waiting in a test for what the event queue brings (a job's
// result, a window's update): the test's own thread turns the event loop until CONDITION
// holds, or gives up after TIMEOUT (generous: the machine may be loaded). Tests only: the
// program's window thread never waits so.
#pragma once

#include "jobs/jobs.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace testsupport {

inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 30000) {
    QElapsedTimer guard;
    guard.start();
    while (!condition()) {
        if (guard.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Lets what is already queued run (and what it queues in turn, a few rounds).
inline void drainEvents() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Until every job of the run's runner has ended and delivered what it had (a sort, a
// filter's scan, an export).
inline bool waitForJobs(int timeoutMs = 60000) {
    const bool ended = waitUntil(
        [] { return jobs::Runner::instance().runningCount() == 0; }, timeoutMs);
    drainEvents();
    return ended;
}

}  // namespace testsupport
