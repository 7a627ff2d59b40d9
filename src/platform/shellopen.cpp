// platform/shellopen.cpp — shell open and command start through Qt.
#include "platform/shellopen.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace platform {

bool shellOpen(const QString& path) {
    if (path.isEmpty())
        return false;
    // The desktop services need the GUI application's platform plug-in; calling them
    // without one would crash, so a program without a GUI object asks xdg-open instead.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

bool runCommandLine(const QString& commandLine) {
    QStringList parts = QProcess::splitCommand(commandLine);
    if (parts.isEmpty())
        return false;
    const QString program = parts.takeFirst();
    return QProcess::startDetached(program, parts);
}

}  // namespace platform
