// platform/shellopen.h — handing a file to the viewer the desktop associates with its type,
// and starting a command line, for the program's general file launcher.
#pragma once

#include <QString>

namespace platform {

// Opens `path` with the desktop's associated application. With a GUI application object
// this goes through the desktop services; without one (tools, tests) it asks xdg-open.
// Returns false when nothing could be started; whether the viewer then shows the file is
// not known.
bool shellOpen(const QString& path);

// Starts `commandLine` (program and arguments, split as a shell would with quotes) as a
// process of its own, not waited for. Returns false when it cannot be started.
bool runCommandLine(const QString& commandLine);

}  // namespace platform
