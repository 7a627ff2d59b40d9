// help/mdlhtmlhelp.cpp — help file lookup and the help window's lifetime.
#include "help/mdlhtmlhelp.h"

#include "applog/procedure.h"
#include "help/helpwindow.h"
#include "run/run.h"
#include "strings/languages.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <thread>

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
    static const run::Slot<QPointer<HelpWindow>> window;
    return window.get();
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

// How long the end of the program gives the help window to close.
constexpr std::chrono::milliseconds kCloseWait{500};

void waitUntil(std::chrono::steady_clock::time_point until) {
    using std::chrono::steady_clock;
    if (hooks().wait) {
        const auto left = std::max(until - steady_clock::now(), steady_clock::duration::zero());
        hooks().wait(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        return;
    }
    // The help window is the program's own: closing it hides it at once, so the wait the
    // program end keeps (for a viewer to close before the program stops) needs no event
    // loop turned by hand.
    std::this_thread::sleep_until(until);
}

void showWindow(HelpWindow* window) {
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

// The help call: opens `file` in the help window and returns the window's handle. A file
// that cannot be read as a compiled help file gives 0, and the window says why help
// cannot be shown; without a window system nothing is shown and the result is 0.
WId htmlHelp(QWidget* caller, const QString& file, std::uint32_t command, std::int32_t data,
             const QString& procedure) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    QPointer<HelpWindow>& window = helpWindow();
    if (window.isNull())
        window = new HelpWindow(caller);
    QString error;
    if (!window->openFile(file, &error)) {
        window->showUnreadableFile(file, error);
        showWindow(window);
        applog::gLog().log(
            QStringLiteral("Help cannot be shown: ") + file + QStringLiteral(": ") + error,
            applog::kWarning, procedure);
        return 0;
    }
    if (command == HH_HELP_CONTEXT)
        window->showContext(data);
    else
        window->showDefaultTopic();
    showWindow(window);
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
            hwndHelp() = htmlHelp(hwndCaller, helpFile, HH_DISPLAY_TOPIC, 0, name);
        else
            hwndHelp() = htmlHelp(hwndCaller, helpFile, HH_HELP_CONTEXT, *contextId, name);
    });
    proc.step(20, [&] {
        applog::gLog().log(QStringLiteral("hwndHelp returned = ") + QString::number(hwndHelp()),
                           applog::kVerInfo, name);
    });
}

void closeCHMHelp(std::optional<std::chrono::steady_clock::time_point> since) {
    QPointer<HelpWindow>& window = helpWindow();
    // The window of the last request: the help it opened, or the word that it could not.
    if (window && (hwndHelp() == 0 || window->internalWinId() == hwndHelp()))
        window->close();
    waitUntil((since ? *since : std::chrono::steady_clock::now()) + kCloseWait);
}

}  // namespace help
