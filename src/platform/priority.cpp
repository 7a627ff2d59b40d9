// Process priority through setpriority (mapping in priority.h).
#include "platform/priority.h"

#include <QDir>
#include <QStringList>

#include <sys/resource.h>
#include <unistd.h>

namespace platform {

std::optional<int> niceValueOfPriorityClass(std::uint32_t priorityClass) {
    switch (priorityClass) {
        case kIdlePriorityClass:
            return 19;
        case kBelowNormalPriorityClass:
            return 5;  // noticeably behind the server's processes, still well ahead of idle
        case kNormalPriorityClass:
            return 0;
        case kAboveNormalPriorityClass:
            return -5;
        case kHighPriorityClass:
            return -10;
        case kRealtimePriorityClass:
            return -20;
        default:
            return std::nullopt;
    }
}

bool setProcessPriorityClass(std::uint32_t priorityClass) {
    const auto nice = niceValueOfPriorityClass(priorityClass);
    if (!nice) {
        return false;
    }
    // On Linux the nice value belongs to each thread, and PRIO_PROCESS with a thread id
    // sets that one thread; a Windows priority class covers the whole process. The main
    // thread (its id is the process id) decides the result; the others follow it.
    const pid_t self = getpid();
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(self), *nice) != 0) {
        return false;
    }
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        bool ok = false;
        const uint tid = task.toUInt(&ok);
        if (ok && static_cast<pid_t>(tid) != self) {
            // A thread that ended meanwhile is no failure.
            (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), *nice);
        }
    }
    return true;
}

}  // namespace platform
