// run/run.cpp — the current run and the end of a run's objects.
#include "run/run.h"

#include <utility>

namespace run {

namespace {

Run*& newest() {
    static Run* run = nullptr;
    return run;
}

}  // namespace

Run::Run() : Run(true) {}

Run::Run(bool makeCurrent) {
    if (makeCurrent) {
        previous_ = newest();
        newest() = this;
    }
}

Run::~Run() {
    // The newest first. An object that reaches for a shared object while it goes (a window
    // telling the trace layer it has gone) finds this run still current; what it creates
    // then goes too.
    while (!objects_.empty()) {
        Entry going = std::move(objects_.back());
        objects_.pop_back();
        index_.erase(going.key);
        going.object.reset();
    }
    if (newest() == this)
        newest() = previous_;
}

Run& Run::current() {
    if (newest())
        return *newest();
    // The default run lives as long as the process: its objects (windows among them)
    // must not outlive the application object in a destructor of statics.
    static Run* const fallback = new Run(false);
    return *fallback;
}

}  // namespace run
