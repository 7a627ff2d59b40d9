// tests/app/instance_probe.cpp — a stand-in for the viewer's start-up, for the tests that
// start real copies of a program: it takes the steps of the start-up that decide whether a
// copy runs and at which priority, with the same functions and in the same order, and
// reports on standard output what a test cannot see from outside:
//   title <application title>     after the single-instance check
//   log <path>                     the log file of this run
//   raised <was minimised> <is minimised>   each time a new copy asked it to come forward
//                                  (once its main window is shown), and writes the log
//                                  entry "Asked forward" then
//   handed <path>                  after "raised", when that copy handed over a database
//   ready                          its main window is shown
//   windows <widgets> <windows>   when the program ends at once: its top-level widgets
//                                  and the window system's windows it has made
// Options: --minimized shows the main window minimised; --busy MS keeps the user-interface
// thread busy for MS milliseconds before the main window, as a copy that is upgrading a
// database or showing its open dialog is; -db PATH is the database it hands over when it
// finds a running copy. With INSTANCE_PROBE_DIR set, the
// log goes to LOGS in that folder instead of the probe's own (tests keep their copies'
// logs apart that way).
#include "app/mdlpriority.h"
#include "app/singleinstance.h"
#include "app/utilities_version.h"
#include "applog/classlog.h"

#include <QApplication>
#include <QDir>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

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
    bool minimized = false;
    int busyMs = 0;
    QString database;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--minimized"))
            minimized = true;
        else if (arguments[i] == QStringLiteral("--busy") && i + 1 < arguments.size())
            busyMs = arguments[++i].toInt();
        else if (arguments[i] == QStringLiteral("-db") && i + 1 < arguments.size())
            database = arguments[++i];
    }
    std::atexit(reportWindowsAtExit);

    if (const QString dir = qEnvironmentVariable("INSTANCE_PROBE_DIR"); !dir.isEmpty()) {
        applog::LogEnvironment environment = applog::LogEnvironment::system();
        QDir().mkpath(dir);
        environment.programDir = dir;
        applog::installLog(std::make_unique<applog::classLog>(std::move(environment)));
    }
    applog::gLog();

    std::unique_ptr<QWidget> mainWindow;
    bool asked = false;
    QString handed;
    const auto comeForward = [&] {
        asked = false;
        const bool was = mainWindow->isMinimized();
        app::bringToFront(*mainWindow);
        applog::gLog().log(QStringLiteral("Asked forward"), applog::kInfo,
                           QStringLiteral("[instance_probe]main"));
        // One write: a test that has read "raised" has read what was handed with it.
        QString lines = QStringLiteral("raised %1 %2")
                            .arg(static_cast<int>(was))
                            .arg(static_cast<int>(mainWindow->isMinimized()));
        if (!handed.isEmpty())
            lines += QStringLiteral("\nhanded ") + std::exchange(handed, QString());
        say(lines);
    };
    app::listenForActivation(
        [&](const QString& db) {
            asked = true;
            if (!db.isEmpty())
                handed = db;
            if (mainWindow)
                comeForward();
        },
        database);
    say(QStringLiteral("title ") + app::applicationTitle());
    say(QStringLiteral("log ") + applog::gLog().strLogFile());

    if (app::getVersion().MajorVersion > 0) {
        if (!app::ChangePriority(app::BELOW_NORMAL_PRIORITY_CLASS))
            applog::gLog().log(QStringLiteral("Unable to change process priority."),
                               applog::kWarning, QStringLiteral("[modMain]Main"));
    }
    if (busyMs > 0)
        QThread::msleep(static_cast<unsigned long>(busyMs));

    mainWindow = std::make_unique<QWidget>();
    mainWindow->setWindowTitle(app::applicationTitle());
    if (minimized)
        mainWindow->showMinimized();
    else
        mainWindow->show();
    say(QStringLiteral("ready"));
    if (asked)
        comeForward();  // a request that came while this copy was busy starting
    return QApplication::exec();
}
