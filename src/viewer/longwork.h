// viewer/longwork.h — long work that lets window events run while it goes on (the export
// between its batches), and the commands it holds off.
//
// While such work runs, the commands that would start other long work on the same data
// (another export, a sort, Apply Filter, File > Open) are refused with a word in status
// bar panel 2, which is cleared when the work ends; what the program itself starts
// meanwhile (the date sort at the end of a load) waits and runs once the work has ended.
// None of them runs inside it.
#pragma once

#include <functional>

namespace viewer {

class LongWork {
  public:
    LongWork();
    ~LongWork();
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;

    static bool running();
    // Runs ACTION now, or once the long work has ended.
    static void whenDone(std::function<void()> action);
};

// True while long work runs: the user's command is refused, with the word in panel 2.
bool refusedDuringLongWork();

// Runs WORK as long work on a thread of its own (the sort's order, the find's scan), while
// the windows keep drawing and the user's input waits for its end. WORK touches no window
// and no recordset's position; its failure is thrown here.
void runAsLongWork(const std::function<void()>& work);

}  // namespace viewer
