// app/main.cpp — the program's entry: --help and --version first (they need no display and
// open no window), then the application object, then the run that owns the shared objects
// (the log, the connection, the trace recordset, the windows, the hooks), then Main, then
// the event loop, which runs until endApplication ends the process.
#include "app/modmain.h"
#include "run/run.h"

#include <QApplication>
#include <QStringList>

#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// What --help prints, after the usage line (which names the command as the user typed it).
constexpr const char* kUsage =
    " [-db FILE] [debug]\n"
    "Shows a Vantor diagnostic trace database (.mdb).\n"
    "\n"
    "  -db FILE    open the trace database FILE (also written /db FILE); without it the\n"
    "              program asks for the file\n"
    "  debug       copy every log entry to standard error\n"
    "  --help      show this text and end (also -h, -help, -?)\n"
    "  --version   show the program's version and end\n";

// --help (or -h, -help, -?) or --version among the arguments, the path after "db" not
// counting: the option that comes first, as "--help" or "--version", or null. They need
// no display, so that they answer on a machine without one instead of failing there.
const char* infoOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if ((a[0] == '-' || a[0] == '/') && strcasecmp(a + 1, "db") == 0) {
            ++i;  // the database's path, whatever it looks like
            continue;
        }
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0 ||
            std::strcmp(a, "-help") == 0 || std::strcmp(a, "-?") == 0)
            return "--help";
        if (std::strcmp(a, "--version") == 0)
            return a;
    }
    return nullptr;
}

// The command's name for the usage line: the installed launcher's (it says which in
// VDV_COMMAND), else the program's own file name.
std::string commandName(const char* argv0) {
    if (const char* launcher = std::getenv("VDV_COMMAND"); launcher != nullptr && *launcher != 0)
        return launcher;
    const char* slash = std::strrchr(argv0, '/');
    return slash != nullptr ? slash + 1 : argv0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* option = infoOption(argc, argv)) {
        if (std::strcmp(option, "--help") == 0)
            std::printf("Usage: %s%s", commandName(argv[0]).c_str(), kUsage);
        else
            std::printf("Vantor Diagnostic Viewer %s\n", VDV_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // The user's arguments as given, before the application object removes its own.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QApplication application(argc, argv);
    // Docks and task bars match the windows to the launcher by this name (and by the
    // window class, VantorDiagnosticViewer, which the desktop entry names too).
    QGuiApplication::setDesktopFileName(QStringLiteral("vantor-diagnostic-viewer"));
    run::Run run;
    app::setProgramArguments(arguments);
    app::Main();
    return application.exec();
}
