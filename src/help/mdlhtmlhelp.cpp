// help/mdlhtmlhelp.cpp — help file lookup and the help window's lifetime.
#include "help/mdlhtmlhelp.h"

#include "applog/procedure.h"
#include "help/helpwindow.h"
#include "run/run.h"
#include "strings/languages.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <algorithm>

namespace help {

WId& hwndHelp() {
    static const run::Slot<WId> handle;
    return handle.get();
}

namespace {

const QString kModule = QStringLiteral("[mdlHTMLHelp]");
const QString kFileStem = QStringLiteral("VantorDiagnosticViewer");

HelpHooks& hooks() {
    static const run::Slot<HelpHooks> installed;
    return installed.get();
}

QPointer<HelpWindow>& helpWindow() {
    static QPointer<HelpWindow> window;
    return window;
}

QString programDir() {
    if (!hooks().programDir.isEmpty())
        return hooks().programDir;
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe"))
        .canonicalFilePath()
        .section(QLatin1Char('/'), 0, -2);
}

void wait(int milliseconds) {
    if (hooks().wait) {
        hooks().wait(milliseconds);
        return;
    }
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents,
                                            static_cast<int>(deadline.remainingTime()));
        QThread::msleep(
            static_cast<unsigned long>(std::clamp<qint64>(deadline.remainingTime(), 0, 10)));
    }
}

// The help call: opens `file` in the help window and returns the window's handle, 0 when
// the file cannot be read as a compiled help file or there is no window system.
WId htmlHelp(QWidget* caller, const QString& file, std::uint32_t command, std::int32_t data) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    QPointer<HelpWindow>& window = helpWindow();
    const bool created = window.isNull();
    if (created)
        window = new HelpWindow(caller);
    if (!window->openFile(file)) {
        if (created)
            delete window.data();
        return 0;
    }
    if (command == HH_HELP_CONTEXT)
        window->showContext(data);
    else
        window->showDefaultTopic();
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
    return window->winId();
}

}  // namespace

void setHelpHooks(HelpHooks installed) {
    hooks() = std::move(installed);
}

HelpWindow* currentHelpWindow() {
    return helpWindow().data();
}

QString getHelpFileName() {
    applog::Procedure proc(kModule + QStringLiteral("getHelpFileName"), applog::Form::Counted,
                           applog::Trace::Yes, applog::Line::Yes);
    QString result;
    QString code;
    QString dir;
    QString first;
    QString second;
    proc.step(10, [&] { code = localize::getUserLanguageCode(); });
    proc.step(20, [&] { dir = programDir(); });
    // Folder and name are joined with "/", this system's separator: a backslash would make
    // it part of the file name.
    proc.step(30, [&] {
        first = dir + QStringLiteral("/") + kFileStem + QStringLiteral("_") + code +
                QStringLiteral(".chm");
    });
    proc.step(40,
              [&] { second = dir + QStringLiteral("/") + kFileStem + QStringLiteral("_ENU.chm"); });
    proc.step(50, [&] {
        if (QFileInfo(first).isFile())
            result = first;
        else if (QFileInfo(second).isFile())
            result = second;
        else
            result = dir + QStringLiteral("/") + kFileStem + QStringLiteral(".chm");
    });
    return result;
}

void showCHMHelp(const QString& helpFile, QWidget* hwndCaller,
                 std::optional<std::int32_t> contextId) {
    const QString name = kModule + QStringLiteral("showCHMHelp");
    applog::Procedure proc(name, applog::Form::Counted, applog::Trace::Yes, applog::Line::Yes);
    proc.step(10, [&] {
        if (!contextId)
            hwndHelp() = htmlHelp(hwndCaller, helpFile, HH_DISPLAY_TOPIC, 0);
        else
            hwndHelp() = htmlHelp(hwndCaller, helpFile, HH_HELP_CONTEXT, *contextId);
    });
    proc.step(20, [&] {
        applog::gLog().log(QStringLiteral("hwndHelp returned = ") + QString::number(hwndHelp()),
                           applog::kVerInfo, name);
    });
}

void closeCHMHelp() {
    QPointer<HelpWindow>& window = helpWindow();
    if (hwndHelp() != 0 && window && window->internalWinId() == hwndHelp())
        window->close();
    wait(500);
}

}  // namespace help
