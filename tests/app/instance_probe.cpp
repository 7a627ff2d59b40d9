// tests/app/instance_probe.cpp — a stand-in for the viewer's start-up, for the tests that
// start real copies of a program: it takes the steps of the start-up that decide whether a
// copy runs and at which priority, with the same functions and in the same order, and
// reports on standard output what a test cannot see from outside:
//   title <application title>     after the single-instance check
//   log <path>                     the log file of this run
//   raised <was minimised> <is minimised>   each time a new copy asked it to come forward
//   ready                          its main window is shown
//   windows <widgets> <windows>   when the program ends at once: its top-level widgets
//                                  and the window system's windows it has made
// Options: --minimized shows the main window minimised. With INSTANCE_PROBE_DIR set, the
// log goes to LOGS in that folder instead of the probe's own (tests keep their copies'
// logs apart that way).
#include "app/mdlpriority.h"
#include "app/singleinstance.h"
#include "app/utilities_version.h"
#include "applog/classlog.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

void reportWindowsAtExit() {
    if (QApplication::instance() != nullptr)
        say(QStringLiteral("windows %1 %2")
                .arg(QApplication::topLevelWidgets().size())
                .arg(QGuiApplication::allWindows().size()));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const bool minimized = argc > 1 && std::strcmp(argv[1], "--minimized") == 0;
    std::atexit(reportWindowsAtExit);

    if (const QString dir = qEnvironmentVariable("INSTANCE_PROBE_DIR"); !dir.isEmpty()) {
        applog::LogEnvironment environment = applog::LogEnvironment::system();
        QDir().mkpath(dir);
        environment.programDir = dir;
        applog::installLog(std::make_unique<applog::classLog>(std::move(environment)));
    }
    applog::gLog();
    if (app::previousInstanceRunning())
        app::activatePrevInstance();
    say(QStringLiteral("title ") + app::applicationTitle());
    say(QStringLiteral("log ") + applog::gLog().strLogFile());

    if (app::getVersion().MajorVersion > 0) {
        if (!app::ChangePriority(app::BELOW_NORMAL_PRIORITY_CLASS))
            applog::gLog().log(QStringLiteral("Unable to change process priority."),
                               applog::kWarning, QStringLiteral("[modMain]Main"));
    }

    std::unique_ptr<QWidget> mainWindow;
    app::listenForActivation([&] {
        if (!mainWindow)
            return;
        const bool was = mainWindow->isMinimized();
        app::bringToFront(*mainWindow);
        say(QStringLiteral("raised %1 %2")
                .arg(static_cast<int>(was))
                .arg(static_cast<int>(mainWindow->isMinimized())));
    });
    mainWindow = std::make_unique<QWidget>();
    mainWindow->setWindowTitle(app::applicationTitle());
    if (minimized)
        mainWindow->showMinimized();
    else
        mainWindow->show();
    say(QStringLiteral("ready"));
    return QApplication::exec();
}
