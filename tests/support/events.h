// tests/support/events.h — waiting in a test for what the event queue brings (a job's
// result, a window's update): the test's own thread turns the event loop until CONDITION
// holds, or gives up after TIMEOUT (generous: the machine may be loaded). Tests only: the
// program's window thread never waits so.
#pragma once

#include "jobs/jobs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace testsupport {

//
// When nothing is queued, the thread sleeps in the event loop until something arrives (a
// job's event, a timer, input): a test that spun instead took a whole processor from the
// worker whose end it waits for, and from the tests beside it. The tick wakes it at least
// every few milliseconds, so that a condition no event announces (a count a worker thread
// changes) is seen soon too.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 30000) {
    QElapsedTimer guard;
    guard.start();
    QTimer tick;
    tick.start(5);
    while (!condition()) {
        if (guard.elapsed() > timeoutMs)
            return false;
        // What is queued, and what that queues in turn, for up to 10 ms; then, if nothing
        // is left to do, a sleep until the next event.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (condition())
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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
