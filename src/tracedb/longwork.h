// tracedb/longwork.h — long work (the format upgrade) off the user-interface thread.
//
// keepDrawingWhile runs the work on a thread of its own and waits for it on the calling
// (user-interface) thread, which meanwhile goes on handling its window events, the user's
// input excepted, as they come: the windows keep drawing (the status window's bar
// keeps moving) and no command the user gives starts inside the work; the input waits
// and runs once the work is done. With USER_INPUT the input is handled too: for a caller
// that has made sure it reaches nothing but what may run meanwhile (the status window's
// Cancel). The work's failure is thrown on the calling thread, as if it had run there.
// When no thread can be made, the work runs on the calling thread.
//
// The work may use the connection and log through gLog(): the calling thread touches
// neither while it waits (its window events do not reach the database).
#pragma once

#include <functional>

namespace tracedb {

void keepDrawingWhile(const std::function<void()>& work, bool userInput = false);

}  // namespace tracedb
