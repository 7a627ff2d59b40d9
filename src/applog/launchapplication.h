// applog/launchapplication.h — the program's general file launcher: opens a file in the
// viewer the desktop associates with its type, or starts a command line. Used by the log to
// show its own file; failures are logged, never shown to the user.
#pragma once

#include <QString>

namespace applog {

// Traced as "[Utilities]LaunchApplication", uncounted failure form. With `runAsCommand`
// false, `path` is handed to the desktop (shell open); with true, it is started as a
// command line (program and arguments). A launch that cannot start is logged as an ERROR.
void LaunchApplication(const QString& path, bool runAsCommand);

}  // namespace applog
