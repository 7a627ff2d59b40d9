// tracedb/longwork.h — the opening's long steps (the format upgrade, the whole-file check,
// the catalogue computed from the traces) off the user-interface thread.
//
// keepDrawingWhile runs the work as a job of the job runner (jobs/jobs.h) and waits for its
// end in a modal loop of its own, as a modal window does: the windows keep drawing (the
// status window's bar keeps moving) and the user's input waits until the work is done and
// runs then, so that no command starts inside it. With USER_INPUT the input is handled too:
// for a caller that has made sure it reaches nothing but what may run meanwhile (the status
// window's Cancel, which takes the input alone while it is shown). The work's failure is
// thrown on the calling thread, as if it had run there; so is the runner's one failure for
// a thread that cannot be had (the work then does not run). Without an application object
// (the command-line tools) the work runs on the calling thread.
//
// The work may use the connection and log through gLog(): the calling thread touches
// neither while it waits (its window events do not reach the database).
#pragma once

#include <functional>

namespace tracedb {

void keepDrawingWhile(const std::function<void()>& work, bool userInput = false);

}  // namespace tracedb
