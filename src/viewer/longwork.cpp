// viewer/longwork.cpp — the long work under way, the refusals and what waits for its end.
#include "viewer/longwork.h"

#include "viewer/frmmain.h"
#include "viewer/mainstatusbar.h"

#include "run/run.h"
#include "tracedb/longwork.h"

#include <utility>
#include <vector>

namespace viewer {

namespace {

struct State {
    int depth = 0;
    bool refused = false;  // panel 2 shows the refusal
    std::vector<std::function<void()>> waiting;
};

State& state() {
    static const run::Slot<State> slot;
    return slot.get();
}

QString busyText() {
    return QCoreApplication::translate("LongWork", "Busy: wait until the export is complete");
}

}  // namespace

LongWork::LongWork() {
    ++state().depth;
}

LongWork::~LongWork() {
    if (--state().depth > 0)
        return;
    if (std::exchange(state().refused, false) && frmMain::exists())
        frmMain::instance().panels().setPanelText(2, QString());
    const std::vector<std::function<void()>> waiting = std::exchange(state().waiting, {});
    for (const auto& action : waiting)
        action();
}

bool LongWork::running() {
    return state().depth > 0;
}

void LongWork::whenDone(std::function<void()> action) {
    if (running())
        state().waiting.push_back(std::move(action));
    else
        action();
}

bool refusedDuringLongWork() {
    if (!LongWork::running())
        return false;
    state().refused = true;
    if (frmMain::exists())
        frmMain::instance().panels().setPanelText(2, busyText());
    return true;
}

void runAsLongWork(const std::function<void()>& work) {
    const LongWork longWork;
    tracedb::keepDrawingWhile(work);
}

}  // namespace viewer
