// tracedb/longwork.cpp — the opening's long steps as jobs of the job runner, waited for in
// the status window's modal loop.
#include "tracedb/longwork.h"

#include "jobs/jobs.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <exception>

namespace tracedb {

void keepDrawingWhile(const std::function<void()>& work, bool userInput) {
    if (!QCoreApplication::instance()) {
        work();  // no windows and no event loop (the command-line tools): nothing to keep
        return;
    }
    // The work's own failure travels back as it was thrown; a thread that cannot be had
    // is the runner's one clear failure, thrown here like any other.
    std::exception_ptr failure;
    bool ended = false;
    QEventLoop loop;
    const auto end = [&] {
        ended = true;
        loop.quit();
    };
    jobs::Reports reports;
    reports.failed = [&](const base::Error& e) {
        failure = std::make_exception_ptr(e);
        end();
    };
    reports.cancelled = [&] {
        failure = std::make_exception_ptr(
            base::Error(base::err::kCancelled, "The work was cancelled: the program ends."));
        end();
    };
    jobs::Runner::instance().start(
        QString(),
        [&work, &failure](jobs::Context&) {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        end, std::move(reports));
    if (!ended)
        loop.exec(userInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace tracedb
