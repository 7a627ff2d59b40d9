// app/main.cpp — the program's entry: the application object first, then the run that
// owns the shared objects (the log, the connection, the trace recordset, the windows, the
// hooks), then Main, then the event loop, which runs until endApplication ends the process.
#include "app/modmain.h"
#include "run/run.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char** argv) {
    // The user's arguments as given, before the application object removes its own.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QApplication application(argc, argv);
    run::Run run;
    app::setProgramArguments(arguments);
    app::Main();
    return application.exec();
}
