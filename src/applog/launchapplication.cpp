// applog/launchapplication.cpp — the file launcher over the platform's shell open.
#include "applog/launchapplication.h"

#include "applog/procedure.h"
#include "applog/runtimeerrors.h"
#include "base/error.h"
#include "platform/shellopen.h"

namespace applog {

void LaunchApplication(const QString& path, bool runAsCommand) {
    Procedure proc(QStringLiteral("[Utilities]LaunchApplication"), Form::Uncounted, Trace::Yes);
    proc.step([&] {
        const bool started =
            runAsCommand ? platform::runCommandLine(path) : platform::shellOpen(path);
        if (!started)
            throw base::Error(kFileNotFound, "Nothing could be started for " + path.toStdString());
    });
}

}  // namespace applog
