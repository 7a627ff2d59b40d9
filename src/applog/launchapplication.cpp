// applog/launchapplication.cpp — the file launcher over the platform's shell open.
#include "applog/launchapplication.h"

#include "applog/procedure.h"
#include "jet/error.h"
#include "platform/shellopen.h"

namespace applog {

namespace {
// The run time's "File not found", for a file or program nothing could be started for.
constexpr int32_t kFileNotFound = 53;
}  // namespace

void LaunchApplication(const QString& path, bool runAsCommand) {
    Procedure proc(QStringLiteral("[Utilities]LaunchApplication"), Form::Uncounted, Trace::Yes);
    proc.step([&] {
        const bool started =
            runAsCommand ? platform::runCommandLine(path) : platform::shellOpen(path);
        if (!started)
            throw jet::Error(kFileNotFound, "Nothing could be started for " + path.toStdString());
    });
}

}  // namespace applog
