// app/modmain.h — modMain: the start-up Main, which brings up the shared services in a
// fixed order, reads the command line, opens the trace database it names (or the one the
// user picks) and shows the main window; and endApplication, the one way the program ends
// from its main window.
//
// The argument text is rebuilt from the argument vector as the program received it, before
// the application object took out the options it reads itself (-style, -platform, ...):
// the command line is the user's, and an option Qt also understands is still seen by the
// reader (where, like any other name but "db", it is ignored).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace app {

// True once Main has found the server product installed on this machine.
bool& gRunningOnServer();

// The arguments after the program's path, as main() received them.
void setProgramArguments(const QStringList& argumentsAfterProgram);

// What tests replace: the open-file dialog of the start-up and the main window, and the
// end of the process (a real exit at once when empty).
struct StartupHooks {
    std::function<QString()> chooseFile;
    std::function<void(int status)> endProcess;
};
void setStartupHooks(StartupHooks hooks);

// The start-up. Returns once the main window is shown; the event loop runs the rest.
void Main();

// Asks the help window to close (waiting 500 ms), then ends the process at once.
void endApplication();

}  // namespace app
