// tests/applog/logtestenv.h — surroundings for a log under test: a temporary program
// folder, a clock the test sets, a disk of the test's size, a recorder of the debugger echo
// and of launches, and the en-US forms of numbers and dates.
#pragma once

#include "applog/classlog.h"

#include <utime.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace applogtest {

struct Recorder {
    QDateTime now;
    std::optional<platform::DiskSpace> disk = platform::DiskSpace{1'234'000'000, 5'000'000'000};
    QStringList echo;
    QStringList launched;
};

class LogTestEnv {
  public:
    LogTestEnv() : state(std::make_shared<Recorder>()) {
        programDir = root.path() + QStringLiteral("/program");
        QDir().mkpath(programDir);
        fallbackDir = root.path() + QStringLiteral("/state/VantorDiagnosticViewer/LOGS");
        state->now = at(2005, 3, 14, 15, 4, 5);
    }

    static QDateTime at(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
    }

    applog::LogEnvironment environment(const QString& commandLine = QString()) const {
        applog::LogEnvironment env;
        env.programDir = programDir;
        env.programName = QStringLiteral("VantorDiagnosticViewer");
        env.commandLine = commandLine;
        env.version = QStringLiteral("1.02.0005");
        env.fallbackDir = fallbackDir;
        env.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        auto s = state;
        env.clock = [s] { return s->now; };
        env.diskSpace = [s](const QString&) { return s->disk; };
        env.debugOutput = [s](const QString& line) { s->echo << line; };
        env.launch = [s](const QString& path, bool) { s->launched << path; };
        return env;
    }

    std::unique_ptr<applog::classLog> make(const QString& commandLine = QString()) const {
        return std::make_unique<applog::classLog>(environment(commandLine));
    }

    QString logsDir() const { return programDir + QStringLiteral("/LOGS"); }

    static std::string read(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return "<missing " + path.toStdString() + ">";
        return file.readAll().toStdString();
    }

    // Lines joined with CR LF, each line ended by one: the log's own line ends.
    static std::string crlf(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& line : lines)
            text += line + "\r\n";
        return text;
    }

    // The texts of the entries after the first block's header and retention report: each
    // line from column 65 on, indent included.
    static std::vector<std::string> entryTexts(const QString& path) {
        const std::string all = read(path);
        std::vector<std::string> texts;
        size_t start = 0;
        for (int line = 0; start < all.size(); ++line) {
            const size_t end = all.find("\r\n", start);
            const std::string text = all.substr(start, end - start);
            if (line >= 5)
                texts.push_back(text.size() > 65 ? text.substr(65) : text);
            if (end == std::string::npos)
                break;
            start = end + 2;
        }
        return texts;
    }

    static void writeFile(const QString& path, qint64 size = 10) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.resize(size);
    }

    static void setModified(const QString& path, const QDateTime& when) {
        utimbuf times{};
        times.actime = static_cast<time_t>(when.toSecsSinceEpoch());
        times.modtime = times.actime;
        ::utime(QFile::encodeName(path).constData(), &times);
    }

    QTemporaryDir root;
    QString programDir;
    QString fallbackDir;
    std::shared_ptr<Recorder> state;
};

inline const std::string kStars(120, '*');

}  // namespace applogtest
