// app/main.cpp — the program's entry: the application object first, then Main, then the
// event loop, which runs until endApplication ends the process.
#include "app/modmain.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char** argv) {
    // The user's arguments as given, before the application object removes its own.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QApplication application(argc, argv);
    app::setProgramArguments(arguments);
    app::Main();
    return application.exec();
}
