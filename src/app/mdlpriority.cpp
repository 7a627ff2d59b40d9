// app/mdlpriority.cpp — ChangePriority over the platform's process priority.
#include "app/mdlpriority.h"

#include "applog/procedure.h"

namespace app {

bool ChangePriority(std::int32_t priorityClass) {
    applog::Procedure proc(QStringLiteral("[mdlPriority]ChangePriority"), applog::Form::Counted,
                           applog::Trace::Yes);
    // The own process needs no handle here: the change applies to this process directly, so
    // there is no "no handle" case to give up on.
    bool changed = false;
    proc.step(10, [&] {
        changed = platform::setProcessPriorityClass(static_cast<std::uint32_t>(priorityClass));
    });
    return changed;
}

}  // namespace app
