// tracedb/longwork.cpp — the work on a thread of its own, the window events meanwhile.
#include "tracedb/longwork.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

namespace tracedb {

void keepDrawingWhile(const std::function<void()>& work, bool userInput) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        work();  // no event loop to keep turning
        return;
    }
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            done.store(true, std::memory_order_release);
            // Wakes the waiting loop below, should it be idle.
            QMetaObject::invokeMethod(
                application, [] {}, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        work();  // no thread to be had: the work blocks the windows as it always did
        return;
    }
    const QEventLoop::ProcessEventsFlags flags =
        userInput ? QEventLoop::WaitForMoreEvents
                  : QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents;
    while (!done.load(std::memory_order_acquire))
        QCoreApplication::processEvents(flags);
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace tracedb
