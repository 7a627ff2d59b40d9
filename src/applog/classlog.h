// applog/classlog.h — the program's diagnostic log: the one object `gLog` of `classLog`,
// created at its first use, that writes one text file per run in the folder LOGS beside the
// program. It owns the file name and folder, the header block of each file, the fixed-width
// entry line, the four levels, the debugger echo, procedure entry and exit tracing, the
// object dumps, the retention sweep at creation and showing the file to the user.
//
// A file is a sequence of blocks, each a header and then entry lines, CR LF line ends:
//
//   (empty line)
//   ******…  (120 asterisks)
//   VantorDiagnosticViewer Version: 1.0.0   Started: 3/14/2005 3:04:05 PM
//   ******…
//   15:04:05    Info:(                                [modMain]Main) Entering [modMain]Main_0
//
// An entry line is the time HH:MM:SS, a blank, the level name right-aligned in 7, ":(",
// the first 45 characters of the procedure right-aligned in 45, ") ", two blanks per open
// traced procedure, and the text: 65 characters before the indent, whatever the entry.
//
// The log never stops the program: a file that cannot be opened or written loses its
// entries (after one reopen and one error entry), and nothing the writer does throws.
#pragma once

#include "applog/dumpviews.h"
#include "applog/logformat.h"
#include "applog/ordereddictionary.h"
#include "applog/runtimeerrors.h"
#include "platform/diskspace.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

class QFile;

namespace applog {

// Log levels, as the callers pass them.
inline constexpr int32_t kInfo = 0;     // entry and exit lines, the retention report
inline constexpr int32_t kWarning = 1;  // conditions the program works around
inline constexpr int32_t kError = 2;    // every failure the procedures log
inline constexpr int32_t kVerInfo = 3;  // object dumps and a few verbose lines

// Failure numbers of the log's own work (applog/runtimeerrors.h): kSubscriptOutOfRange for
// a level outside 0 to 3, kOverflow for more than 32,768 open activations,
// kPermissionDenied for a read-only old log that is not deleted, kPathFileAccess for a log
// file that cannot be opened or written.

// Everything the log takes from its surroundings. system() gives the real ones; tests put
// in a folder of their own, a clock they control, a fake disk and a recorder for the echo.
struct LogEnvironment {
    QString programDir;   // the folder of the running executable
    QString programName;  // the executable's file name without extension
    QString commandLine;  // the arguments as one text, without the program's own path
    QString version;      // the program's version, "major.minor.revision"
    // The LOGS folder used when the one beside the program cannot be created or written
    // (an installed program in a read-only folder).
    QString fallbackDir;
    // The folder of the system's installed programs (/usr). A program inside it logs to
    // the fallback folder from the start: LOGS beside it would be written by whoever runs
    // it as root and left behind when the package is removed. Empty: no such rule.
    QString systemPrefix;
    QLocale locale;  // decimal and group separators, the general date form
    // True only in a development build (compiled with VDV_DEBUG_MODE): a failed step of a
    // procedure then runs once more. Every build we ship has false.
    bool debugMode = false;
    std::function<QDateTime()> clock;  // current local time, with fractions of a second
    std::function<std::optional<platform::DiskSpace>(const QString& folder)> diskSpace;
    std::function<void(const QString& line)> debugOutput;                // the echo channel
    std::function<void(const QString& path, bool runAsCommand)> launch;  // opens the log

    // The real surroundings: the executable's folder (the application object's, else the
    // one /proc/self/exe names), its arguments, its version (the application object's,
    // else the build's), $XDG_STATE_HOME (else ~/.local/state)/VantorDiagnosticViewer/LOGS
    // as the fallback, the system locale and clock, statvfs, standard error and the shell.
    static LogEnvironment system();
};

class classLog {
  public:
    // Creation: level names, the file name (creating LOGS when needed), the debugger echo
    // when the lowered command line contains "debug", and the retention sweep, whose report
    // is the first entry and so creates the file with its header.
    explicit classLog(LogEnvironment environment);
    ~classLog();
    classLog(const classLog&) = delete;
    classLog& operator=(const classLog&) = delete;

    // Writes one entry: `procedure` is "[module]procedure", level one of kInfo to kVerInfo.
    // A level outside that range is logged as a failure under "logToFile" instead.
    void log(const QString& text, int32_t level, const QString& procedure);

    // Procedure tracing. enterProc writes "Entering P_n", n the lowest free activation
    // number of P, and indents later lines by two more blanks; exitProc pairs with the most
    // recent open activation, writes "Exiting P_n Start: … End: … - Elapsed: …" at the
    // entry's indent, or "Exiting P_-1" when P has no open activation.
    void enterProc(const QString& procedure);
    void exitProc(const QString& procedure);

    // Closes the file and picks a new name; the next entry starts a new block (in the same
    // file when the name is the same second's).
    void closeLog();
    // Closes the file, opens it in the desktop's viewer and moves on to a new file, so
    // that the file being viewed is not written to again.
    void viewCurrentLogFile();

    QString strLogFile() const { return strLogFile_; }
    // Closes the current file; the next entry opens `path` (appending, with a header).
    void setStrLogFile(const QString& path);
    // True only in a development build (see LogEnvironment::debugMode).
    bool DebugMode() const { return environment_.debugMode; }

    // Object dumps, for diagnostic builds. The recordset dump writes, at level VerInfo, a
    // banner and then every field of every row from the current one to the end (the name
    // left-aligned in 32, four blanks, the value), each row closed by 80 hyphens at level
    // Info with an empty procedure; nothing at all for a missing, closed, empty or finished
    // recordset. Failures reading the recordset or command reach the caller.
    void dumpRecordsets(RecordsetView* rs, const QString& procedure);
    void dumpCommandObject(const CommandView& cmd, const QString& procedure);
    // One Info entry per key in key order: the key right-aligned in 33, four blanks, the
    // value. Longer keys are written whole. A key or value that fails is left out.
    template <class Key, class Value, class Hash>
    void dumpDictionary(const OrderedDictionary<Key, Value, Hash>& dict, const QString& procedure);

    // State the tests and the program's own diagnostics look at.
    int32_t indentDepth() const { return lngIndentDepth_; }
    QString logDirectory() const { return strLogDir_; }
    bool debugOutputOn() const { return blnDebugOutput_; }
    const QLocale& locale() const { return environment_.locale; }

  private:
    QString makeLogFileName();
    void openLogFile(const QDateTime& now);
    bool writeToFile(const QByteArray& bytes);
    void logToFile(const QString& text, int32_t level, const QString& procedure);
    void checkSizeOfLogs();
    void setDepth(int32_t depth);
    float secondsSinceMidnight() const;

    LogEnvironment environment_;
    static constexpr int32_t lngLevelThreshold_ = 2;  // every level is written
    QString strLogFile_;
    std::unique_ptr<QFile> tsLogFile_;
    std::array<QString, 4> arrLevelNames_;
    int32_t lngIndentDepth_ = 0;
    QString strIndent_;
    std::unordered_map<QString, float> dictEntryTimes_;
    QString strLogDir_;
    bool blnDebugOutput_ = false;
    bool writingOwnError_ = false;  // keeps a failure of the writer's error entry from recursing
    // Long work (the format upgrade) logs from a thread of its own while the user-interface
    // thread may log too: one entry, and one tracing step, at a time.
    std::recursive_mutex mutex_;
};

// The program's log, created with the real surroundings at the first call.
classLog& gLog();
// Makes `log` the program's log (for tests of modules that log) and returns the one it
// replaces, null when none had been created yet. Passing null lets the next gLog() create
// the real one. Not while a procedure is running: it holds on to the log it started with.
std::unique_ptr<classLog> installLog(std::unique_ptr<classLog> log);

template <class Key, class Value, class Hash>
void classLog::dumpDictionary(const OrderedDictionary<Key, Value, Hash>& dict,
                              const QString& procedure) {
    for (const auto& entry : dict) {
        try {
            log(alignRight(logText(entry.first, locale()), 33) + QStringLiteral("    ") +
                    logText(entry.second, locale()),
                kInfo, procedure);
        } catch (...) {
            // A value without a text form that fails is left out; the next key is written.
        }
    }
}

}  // namespace applog
