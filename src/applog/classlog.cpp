// applog/classlog.cpp — the log object: file, header, entry line, tracing, dumps and the
// retention sweep (see classlog.h for the file's layout).
#include "applog/classlog.h"

#include "applog/launchapplication.h"
#include "applog/procedure.h"
#include "base/error.h"
#include "platform/debugoutput.h"
#include "run/run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifndef VDV_VERSION_MAJOR
#define VDV_VERSION_MAJOR 0
#endif
#ifndef VDV_VERSION_MINOR
#define VDV_VERSION_MINOR 0
#endif
#ifndef VDV_VERSION_PATCH
#define VDV_VERSION_PATCH 0
#endif

namespace applog {

namespace {

const QString kAsterisks120(120, u'*');
const QString kCrLf = QStringLiteral("\r\n");

// The folder and file of the running executable when there is no application object.
QFileInfo executableWithoutApplication() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return QFileInfo();
    return QFileInfo(QString::fromStdString(exe.string()));
}

// The program's arguments after its own path, as one text.
QString commandLineWithoutApplication() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QStringList arguments = QString::fromLocal8Bit(all.data(), static_cast<qsizetype>(all.size()))
                                .split(QChar(u'\0'), Qt::SkipEmptyParts);
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return arguments.join(u' ');
}

QString userStateLogDir() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/VantorDiagnosticViewer/LOGS");
}

// A folder the log can create files in (access() also knows read-only mounts).
bool usableFolder(const QString& folder) {
    return QFileInfo(folder).isDir() &&
           ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// The lock that marks a log file as in use: every copy holds a shared lock on the file it
// writes for as long as it has it open, and the retention sweep of any copy deletes a file
// only while it holds the exclusive lock, so a running copy's log is never deleted under it
// (as a file another program has open cannot be deleted on Windows). Locks of the whole
// file (flock) are per open file, so they hold between copies and within one process alike.

// Whether FD is still the file PATH names: a sweep may have deleted the path between the
// open and the lock.
bool sameFile(int fd, const QString& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Takes the shared lock on an open log file. A sweep holds its exclusive lock only for the
// moment of a deletion, so a short wait is enough; without the lock the log is still
// written.
void lockInUse(int fd) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK)
            return;
        ::usleep(2000);
    }
}

// Deletes the log file PATH unless a running copy has it open; throws the failure that the
// sweep logs.
void deleteUnlessInUse(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw base::Error(kPathFileAccess,
                          "Path/File access error: " + std::string(std::strerror(errno)) + " (" +
                              path.toStdString() + ")");
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const int lockError = errno;
    // Under the lock, and only the file that was locked: one that took its place meanwhile
    // is left for the next sweep.
    const bool removed = locked && sameFile(fd, path) && ::unlink(name.constData()) == 0;
    const int removeError = errno;
    ::close(fd);
    if (!locked && lockError == EWOULDBLOCK)
        throw base::Error(kPermissionDenied, "Permission denied: " + path.toStdString() +
                                                 " is open in a running copy of the program");
    if (!removed)
        throw base::Error(kPathFileAccess,
                          "Path/File access error: " +
                              std::string(std::strerror(locked ? removeError : lockError)) + " (" +
                              path.toStdString() + ")");
}

}  // namespace

LogEnvironment LogEnvironment::system() {
    LogEnvironment env;
    if (QCoreApplication::instance() != nullptr) {
        env.programDir = QCoreApplication::applicationDirPath();
        env.programName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        env.commandLine = QCoreApplication::arguments().mid(1).join(u' ');
        env.version = QCoreApplication::applicationVersion();
    } else {
        const QFileInfo exe = executableWithoutApplication();
        env.programDir = exe.absolutePath();
        env.programName = exe.completeBaseName();
        env.commandLine = commandLineWithoutApplication();
    }
    if (env.version.isEmpty())
        env.version = QStringLiteral("%1.%2.%3")
                          .arg(VDV_VERSION_MAJOR)
                          .arg(VDV_VERSION_MINOR)
                          .arg(VDV_VERSION_PATCH);
    env.fallbackDir = userStateLogDir();
    env.systemPrefix = QStringLiteral("/usr");
    env.locale = QLocale::system();
#ifdef VDV_DEBUG_MODE
    env.debugMode = true;
#endif
    env.clock = [] { return QDateTime::currentDateTime(); };
    env.diskSpace = [](const QString& folder) { return platform::diskSpace(folder); };
    env.debugOutput = [](const QString& line) { platform::debugOutput(line); };
    env.launch = [](const QString& path, bool runAsCommand) {
        LaunchApplication(path, runAsCommand);
    };
    return env;
}

classLog::classLog(LogEnvironment environment) : environment_(std::move(environment)) {
    arrLevelNames_ = {QStringLiteral("Info"), QStringLiteral("Warning"), QStringLiteral("ERROR"),
                      QStringLiteral("VerInfo")};
    strLogFile_ = makeLogFileName();
    // Any capitalisation, anywhere, also inside a path ("/data/DebugRuns/t.mdb").
    blnDebugOutput_ = environment_.commandLine.toLower().contains(QStringLiteral("debug"));
    checkSizeOfLogs();
}

classLog::~classLog() = default;

QString classLog::makeLogFileName() {
    const QString& dir = environment_.programDir;
    const QString& prefix = environment_.systemPrefix;
    const bool installed = !prefix.isEmpty() &&
                           (QDir::cleanPath(dir) + u'/').startsWith(QDir::cleanPath(prefix) + u'/');
    strLogDir_.clear();
    if (!dir.isEmpty() && !installed) {
        // A program in the root folder gets /LOGS, with no doubled separator.
        strLogDir_ =
            dir + (dir.endsWith(u'/') ? QString() : QStringLiteral("/")) + QStringLiteral("LOGS");
        if (!QFileInfo(strLogDir_).isDir())
            QDir().mkdir(strLogDir_);  // one level: the program's folder exists
    }
    if (strLogDir_.isEmpty() || !usableFolder(strLogDir_)) {
        strLogDir_ = environment_.fallbackDir;
        QDir().mkpath(strLogDir_);
    }
    return strLogDir_ + u'/' + environment_.programName + u'_' +
           environment_.clock().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
           QStringLiteral(".LOG");
}

void classLog::setStrLogFile(const QString& path) {
    // The next entry opens the new file, so the one open now is closed.
    if (path != strLogFile_)
        tsLogFile_.reset();
    strLogFile_ = path;
}

void classLog::closeLog() {
    tsLogFile_.reset();
    strLogFile_ = makeLogFileName();
}

void classLog::viewCurrentLogFile() {
    const QString viewed = strLogFile_;
    tsLogFile_.reset();
    // The new name comes before the launch, so that the launcher's own trace lines start
    // the next file instead of reopening the one being viewed.
    strLogFile_ = makeLogFileName();
    if (environment_.launch)
        environment_.launch(viewed, false);
}

void classLog::log(const QString& rawText, int32_t level, const QString& rawProcedure) {
    const std::lock_guard<std::recursive_mutex> one(mutex_);
    // One line per entry, in the file and in the echo, whatever the texts hold.
    const QString text = entryText(rawText);
    const QString procedure = entryText(rawProcedure);
    if (blnDebugOutput_ && environment_.debugOutput)
        environment_.debugOutput(environment_.programName + QStringLiteral(":(") + procedure +
                                 QStringLiteral(") ") + text);
    const bool written = level == kInfo      ? lngLevelThreshold_ > 1
                         : level == kVerInfo ? lngLevelThreshold_ == 2
                                             : true;
    if (written)
        logToFile(text, level, procedure);
}

bool classLog::writeToFile(const QByteArray& bytes) {
    return tsLogFile_ != nullptr && tsLogFile_->write(bytes) == bytes.size();
}

void classLog::openLogFile(const QDateTime& now) {
    auto file = std::make_unique<QFile>(strLogFile_);
    const auto mode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;
    const auto openInUse = [&] {
        bool opened = file->open(mode);
        for (int attempt = 0; opened && attempt < 3; ++attempt) {
            lockInUse(file->handle());
            if (sameFile(file->handle(), file->fileName()))
                break;
            // Another copy's sweep deleted the file between the open and the lock: the
            // same name again, created anew.
            file->close();
            opened = file->open(mode);
        }
        return opened;
    };
    bool opened = openInUse();
    if (!opened && strLogDir_ != environment_.fallbackDir) {
        // LOGS beside the program took no file (a read-only installation): go on in the
        // user's own state folder under the same file name.
        strLogDir_ = environment_.fallbackDir;
        QDir().mkpath(strLogDir_);
        strLogFile_ = strLogDir_ + u'/' + QFileInfo(strLogFile_).fileName();
        file->setFileName(strLogFile_);
        opened = openInUse();
    }
    if (!opened)
        throw base::Error(kPathFileAccess,
                          "Path/File access error: " + file->errorString().toStdString() + " (" +
                              strLogFile_.toStdString() + ")");
    tsLogFile_ = std::move(file);
    const QString header =
        kCrLf + kAsterisks120 + kCrLf + environment_.programName + QStringLiteral(" Version: ") +
        formatVersion(environment_.version) + QStringLiteral("   Started: ") +
        formatGeneralDateTime(now, environment_.locale) + kCrLf + kAsterisks120 + kCrLf;
    if (!writeToFile(header.toLocal8Bit()))
        throw base::Error(kPathFileAccess,
                          "Path/File access error: " + tsLogFile_->errorString().toStdString());
}

void classLog::logToFile(const QString& text, int32_t level, const QString& procedure) {
    try {
        if (level < 0 || level >= static_cast<int32_t>(arrLevelNames_.size()))
            throw base::Error(kSubscriptOutOfRange, "Subscript out of range");
        const QDateTime now = environment_.clock();
        const QString line = now.toString(QStringLiteral("HH:mm:ss")) + u' ' +
                             alignRight(arrLevelNames_[static_cast<size_t>(level)], 7) +
                             QStringLiteral(":(") + alignRight(procedure.left(45), 45) +
                             QStringLiteral(") ") + strIndent_ + text + kCrLf;
        const QByteArray bytes = line.toLocal8Bit();
        if (tsLogFile_ == nullptr)
            openLogFile(now);
        if (!writeToFile(bytes)) {
            // The stream lost its file: reopen it once, with a header, and write again.
            tsLogFile_.reset();
            openLogFile(now);
            if (!writeToFile(bytes))
                throw base::Error(kPathFileAccess, "Path/File access error: " +
                                                       tsLogFile_->errorString().toStdString());
        }
    } catch (const std::exception&) {
        // The failed entry is dropped. The error entry that reports it must not fail in
        // turn into another error entry: a failure while writing it is dropped silently.
        if (writingOwnError_)
            return;
        const Failure failure = failureOf(std::current_exception());
        writingOwnError_ = true;
        log(Procedure::failureText(failure, false), kError, QStringLiteral("logToFile"));
        writingOwnError_ = false;
    }
}

float classLog::secondsSinceMidnight() const {
    const QTime time = environment_.clock().time();
    return static_cast<float>(time.msecsSinceStartOfDay() / 1000.0);
}

void classLog::setDepth(int32_t depth) {
    lngIndentDepth_ = std::max(depth, 0);
    strIndent_ = QString(2 * lngIndentDepth_, u' ');
}

void classLog::enterProc(const QString& procedure) {
    const std::lock_guard<std::recursive_mutex> one(mutex_);
    Procedure proc(*this, QStringLiteral("enterProc"), Form::LeaveOnFailure);
    proc.step([&] {
        const float start = secondsSinceMidnight();
        // The activation number is a 16-bit counter: 32,768 open activations of one
        // procedure are the most it can tell apart.
        int n = 0;
        while (dictEntryTimes_.count(procedure + u'_' + QString::number(n)) != 0) {
            if (++n > 32767)
                throw base::Error(kOverflow, "Overflow");
        }
        const QString key = procedure + u'_' + QString::number(n);
        dictEntryTimes_.emplace(key, start);
        log(QStringLiteral("Entering ") + key, kInfo, procedure);
        setDepth(lngIndentDepth_ + 1);
    });
}

void classLog::exitProc(const QString& procedure) {
    const std::lock_guard<std::recursive_mutex> one(mutex_);
    int n = 0;
    while (dictEntryTimes_.count(procedure + u'_' + QString::number(n)) != 0)
        ++n;
    --n;  // the most recent open activation, or -1 when there is none
    const float end = secondsSinceMidnight();
    setDepth(lngIndentDepth_ - 1);
    const QString key = procedure + u'_' + QString::number(n);
    QString message = QStringLiteral("Exiting ") + key;
    if (const auto found = dictEntryTimes_.find(key); found != dictEntryTimes_.end()) {
        const float start = found->second;
        const float elapsed = end - start;  // seconds since midnight: negative across it
        message += QStringLiteral(" Start: ") + formatSingle(start, environment_.locale) +
                   QStringLiteral(" End: ") + formatSingle(end, environment_.locale) +
                   QStringLiteral(" - Elapsed: ") +
                   formatElapsed(static_cast<double>(elapsed), environment_.locale);
        dictEntryTimes_.erase(found);
    }
    log(message, kInfo, procedure);
}

void classLog::checkSizeOfLogs() {
    const QString procedure = QStringLiteral("[classLog]checkSizeOfLogs");
    Procedure proc(*this, procedure, Form::Uncounted);
    int days = 14;
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
    QDateTime cutoff;
    uint64_t folderBytes = 0;

    proc.step([&] {
        if (!environment_.diskSpace)
            return;
        if (const auto space = environment_.diskSpace(strLogDir_)) {
            freeBytes = space->freeBytes;
            totalBytes = space->totalBytes;
        }
    });
    proc.step([&] {
        if (freeBytes > 500'000'000)
            days = 30;
        else if (freeBytes < 100'000'000)
            days = 10;
    });
    proc.step([&] { cutoff = environment_.clock().addDays(-days); });
    proc.step([&] {
        // Files in subfolders count towards the size, though the sweep never deletes them.
        uint64_t sum = 0;
        QDirIterator it(strLogDir_, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            sum += static_cast<uint64_t>(std::max<qint64>(it.fileInfo().size(), 0));
        }
        folderBytes = sum;
    });
    proc.step([&] {
        log(QStringLiteral("Removing logs older than ") +
                formatGeneralDateTime(cutoff, environment_.locale) +
                QStringLiteral(" - Log Directory Size: ") +
                formatMegabytesTenths(folderBytes, environment_.locale) + QStringLiteral(" MB   ") +
                formatMegabytesGrouped(freeBytes, environment_.locale) +
                QStringLiteral(" MB Free   ") +
                formatMegabytesGrouped(totalBytes, environment_.locale) +
                QStringLiteral(" MB Total "),
            kInfo, procedure);
    });

    QFileInfoList candidates;
    proc.step([&] {
        candidates = QDir(strLogDir_).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    });
    const QString current = QFileInfo(strLogFile_).absoluteFilePath();
    for (const QFileInfo& file : candidates) {
        proc.step([&] {
            // Only upper-case LOG marks a log file; notes.log is somebody else's.
            if (!file.isFile() ||
                !file.fileName().contains(QStringLiteral("LOG"), Qt::CaseSensitive))
                return;
            if (file.absoluteFilePath() == current || !(file.lastModified() < cutoff))
                return;
            // A read-only file is kept, as the user who protected it intended.
            if (!file.permissions().testFlag(QFileDevice::WriteOwner))
                throw base::Error(kPermissionDenied,
                                  "Permission denied: " + file.absoluteFilePath().toStdString());
            deleteUnlessInUse(file.absoluteFilePath());
        });
    }
}

void classLog::dumpRecordsets(RecordsetView* rs, const QString& procedure) {
    if (rs == nullptr || !rs->isOpen() || rs->isBOF() || rs->isEOF())
        return;
    const QString asterisks(80, u'*');
    log(asterisks, kVerInfo, procedure);
    log(QStringLiteral("Object Recordset Dump"), kVerInfo, procedure);
    log(asterisks, kVerInfo, procedure);
    const QString hyphens(80, u'-');
    while (!rs->isEOF()) {
        for (int i = 0; i < rs->fieldCount(); ++i)
            log(alignLeft(rs->fieldName(i), 32) + QStringLiteral("    ") +
                    rs->fieldText(i).value_or(QString()),
                kVerInfo, procedure);
        rs->moveNext();
        log(hyphens, kInfo, QString());
    }
}

void classLog::dumpCommandObject(const CommandView& cmd, const QString& procedure) {
    const QString asterisks(80, u'*');
    log(asterisks, kVerInfo, procedure);
    log(QStringLiteral("Command Object Dump: ") + cmd.commandText(), kVerInfo, procedure);
    log(asterisks, kVerInfo, procedure);
    for (int i = 0; i < cmd.parameterCount(); ++i)
        log(alignLeft(cmd.parameterName(i), 31) + QStringLiteral("    ") +
                cmd.parameterText(i).value_or(QString()),
            kVerInfo, procedure);
    log(asterisks, kVerInfo, procedure);
}

namespace {
std::unique_ptr<classLog>& logSlot() {
    static const run::Slot<std::unique_ptr<classLog>> slot;
    return slot.get();
}
}  // namespace

classLog& gLog() {
    auto& slot = logSlot();
    if (!slot)
        slot = std::make_unique<classLog>(LogEnvironment::system());
    return *slot;
}

std::unique_ptr<classLog> installLog(std::unique_ptr<classLog> log) {
    std::swap(logSlot(), log);
    return log;
}

}  // namespace applog
