// tests/help/helptest.h — what the help tests share: the compiled user guide, a log written
// to a folder of the test's own, and copies of files to damage.
#pragma once

#include "applog/classlog.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace helptest {

// The guide the build compiles beside the program.
inline QString guidePath() {
    return QStringLiteral(VDV_HELP_GUIDE);
}

// Fails the calling test when the guide has not been built.
inline bool haveGuide() {
    if (QFile::exists(guidePath()))
        return true;
    ADD_FAILURE() << "the user guide " << VDV_HELP_GUIDE
                  << " is not built: the top-level CMakeLists.txt must add resources/help";
    return false;
}

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return path;
}

// The program's log, written to a temporary folder for as long as the object lives.
class TestLog {
  public:
    TestLog() {
        applog::LogEnvironment env;
        env.programDir = dir_.path();
        env.programName = QStringLiteral("VantorDiagnosticViewer");
        env.version = QStringLiteral("1.0.0");
        env.fallbackDir = dir_.path() + QStringLiteral("/fallback");
        env.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        env.clock = [] { return QDateTime::currentDateTime(); };
        env.diskSpace = [](const QString&) {
            return std::optional<platform::DiskSpace>(
                platform::DiskSpace{1'000'000'000, 2'000'000'000});
        };
        env.debugOutput = [](const QString&) {};
        env.launch = [](const QString&, bool) {};
        auto log = std::make_unique<applog::classLog>(env);
        file_ = log->strLogFile();
        previous_ = applog::installLog(std::move(log));
    }
    ~TestLog() { applog::installLog(std::move(previous_)); }
    TestLog(const TestLog&) = delete;
    TestLog& operator=(const TestLog&) = delete;

    // The entry lines written so far.
    QStringList lines() const {
        return QString::fromLatin1(readAll(file_)).split(QStringLiteral("\r\n"));
    }
    // The lines that contain `text`.
    QStringList linesWith(const QString& text) const { return lines().filter(text); }

  private:
    QTemporaryDir dir_;
    QString file_;
    std::unique_ptr<applog::classLog> previous_;
};

}  // namespace helptest
