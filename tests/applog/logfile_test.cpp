// Whole log files, character for character: the header block, the entry line's fields,
// tracing and its indent, the counted failure form, the debugger echo, the file's folder and
// name, and what happens when the file cannot be written.
#include "applog/classlog.h"
#include "applog/procedure.h"
#include "base/error.h"
#include "logtestenv.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using applogtest::kStars;
using applogtest::LogTestEnv;

namespace {

const std::string kVersionLine =
    "VantorDiagnosticViewer Version: 1.2.5   Started: 3/14/2005 3:04:05 PM";
// Free 1,234,000,000 bytes keeps 30 days; the folder holds nothing yet.
const std::string kReport =
    "15:04:05    Info:(                    [classLog]checkSizeOfLogs) Removing logs older than "
    "2/12/2005 3:04:05 PM - Log Directory Size: 0. MB   1,234 MB Free   5,000 MB Total ";

TEST(LogFile, NewFileStartsWithHeaderBlockAndRetentionReport) {
    LogTestEnv env;
    auto log = env.make();
    const QString expected = env.logsDir() + "/VantorDiagnosticViewer_20050314_150405.LOG";
    EXPECT_EQ(log->strLogFile(), expected);
    EXPECT_EQ(LogTestEnv::read(expected),
              LogTestEnv::crlf({"", kStars, kVersionLine, kStars, kReport}));
}

TEST(LogFile, EntryLineFieldsForEachLevelDepthAndProcedureWidth) {
    LogTestEnv env;
    auto log = env.make();
    env.state->now = LogTestEnv::at(2005, 3, 14, 15, 4, 6);
    const QString main = "[modMain]Main";
    log->log("info text", applog::kInfo, main);
    log->log("warning text", applog::kWarning, main);
    log->log("error text", applog::kError, main);
    log->log("verbose text", applog::kVerInfo, main);
    log->log("no procedure", applog::kInfo, "");
    log->log("cut to 45", applog::kInfo, "[frmMacroTraces]populateMacroTracesTreeview_XYZW12");
    log->enterProc(main);
    const QString help = "[mdlHTMLHelp]getHelpFileName";
    log->log("info text", applog::kInfo, help);
    log->log("warning text", applog::kWarning, help);
    log->log("error text", applog::kError, help);
    log->log("verbose text", applog::kVerInfo, help);

    EXPECT_EQ(LogTestEnv::read(log->strLogFile()),
              LogTestEnv::crlf({
                  "",
                  kStars,
                  kVersionLine,
                  kStars,
                  kReport,
                  "15:04:06    Info:(                                [modMain]Main) info text",
                  "15:04:06 Warning:(                                [modMain]Main) warning text",
                  "15:04:06   ERROR:(                                [modMain]Main) error text",
                  "15:04:06 VerInfo:(                                [modMain]Main) verbose text",
                  "15:04:06    Info:(                                             ) no procedure",
                  "15:04:06    Info:([frmMacroTraces]populateMacroTracesTreeview_X) cut to 45",
                  "15:04:06    Info:(                                [modMain]Main) Entering "
                  "[modMain]Main_0",
                  "15:04:06    Info:(                 [mdlHTMLHelp]getHelpFileName)   info text",
                  "15:04:06 Warning:(                 [mdlHTMLHelp]getHelpFileName)   warning text",
                  "15:04:06   ERROR:(                 [mdlHTMLHelp]getHelpFileName)   error text",
                  "15:04:06 VerInfo:(                 [mdlHTMLHelp]getHelpFileName)   verbose text",
              }));
}

TEST(LogFile, NestedActivationsExitLastInFirstOutAndUnmatchedExitIsMinusOne) {
    LogTestEnv env;
    auto log = env.make();
    const QString p = "[frmMain]tdbgridData_HeadClick";
    env.state->now = LogTestEnv::at(2005, 3, 14, 15, 4, 6, 250);
    log->enterProc(p);
    env.state->now = LogTestEnv::at(2005, 3, 14, 15, 4, 7, 500);
    log->enterProc(p);
    env.state->now = LogTestEnv::at(2005, 3, 14, 15, 4, 8);
    log->exitProc(p);
    env.state->now = LogTestEnv::at(2005, 3, 14, 15, 4, 9, 750);
    log->exitProc(p);
    log->exitProc("[modMain]Main");
    EXPECT_EQ(log->indentDepth(), 0);
    log->log("depth stays 0", applog::kInfo, "[modMain]Main");

    EXPECT_EQ(LogTestEnv::read(log->strLogFile()),
              LogTestEnv::crlf({
                  "",
                  kStars,
                  kVersionLine,
                  kStars,
                  kReport,
                  "15:04:06    Info:(               [frmMain]tdbgridData_HeadClick) Entering "
                  "[frmMain]tdbgridData_HeadClick_0",
                  "15:04:07    Info:(               [frmMain]tdbgridData_HeadClick)   Entering "
                  "[frmMain]tdbgridData_HeadClick_1",
                  "15:04:08    Info:(               [frmMain]tdbgridData_HeadClick)   Exiting "
                  "[frmMain]tdbgridData_HeadClick_1 Start: 54247.5 End: 54248 - Elapsed: 0.5",
                  "15:04:09    Info:(               [frmMain]tdbgridData_HeadClick) Exiting "
                  "[frmMain]tdbgridData_HeadClick_0 Start: 54246.25 End: 54249.75 - Elapsed: 3.5",
                  "15:04:09    Info:(                                [modMain]Main) Exiting "
                  "[modMain]Main_-1",
                  "15:04:09    Info:(                                [modMain]Main) depth stays 0",
              }));
}

TEST(LogFile, CountedFormGivesUpOnEleventhFailureWithoutTracingExit) {
    LogTestEnv env;
    auto log = env.make();
    int stepsRun = 0;
    {
        applog::Procedure proc(*log, "[modDatabase]connectToDB", applog::Form::Counted,
                               applog::Trace::Yes, applog::Line::Yes);
        for (int i = 1; i <= 12; ++i) {
            proc.step(10 * i, [&] {
                ++stepsRun;
                throw base::Error(base::err::kTableNotFound, "Cannot find table.");
            });
        }
        EXPECT_TRUE(proc.gaveUp());
    }
    EXPECT_EQ(stepsRun, 11);
    // The forced exit leaves the activation open: later lines stay one level deeper.
    log->log("after", applog::kInfo, "[modMain]Main");

    std::vector<std::string> lines = {
        "",
        kStars,
        kVersionLine,
        kStars,
        kReport,
        "15:04:05    Info:(                     [modDatabase]connectToDB) Entering "
        "[modDatabase]connectToDB_0",
    };
    for (int i = 1; i <= 10; ++i)
        lines.push_back(
            "15:04:05   ERROR:(                     [modDatabase]connectToDB)   Err.Number = "
            "-2147217865 Err.Description = Cannot find table. Line: " +
            std::to_string(10 * i));
    lines.push_back(
        "15:04:05   ERROR:(                     [modDatabase]connectToDB)   Err.Number = "
        "-2147217865 Err.Description = Cannot find table.");
    lines.push_back(
        "15:04:05   ERROR:(                     [modDatabase]connectToDB)   Error count "
        "exceeded, forcing exit from [modDatabase]connectToDB");
    lines.push_back("15:04:05    Info:(                                [modMain]Main)   after");
    EXPECT_EQ(LogTestEnv::read(log->strLogFile()), LogTestEnv::crlf(lines));
}

TEST(LogFile, TwoRunsInTheSameSecondAppendTwoBlocksToOneFile) {
    LogTestEnv env;
    const QString first = env.make()->strLogFile();
    const QString second = env.make()->strLogFile();
    ASSERT_EQ(first, second);
    // The second run's sweep finds the first run's file (under 0.05 MB) in the folder.
    EXPECT_EQ(LogTestEnv::read(first),
              LogTestEnv::crlf({"", kStars, kVersionLine, kStars, kReport, "", kStars, kVersionLine,
                                kStars, kReport}));
}

TEST(LogFile, CloseAndViewStartNewBlocksAndTheViewedFileIsNotWrittenAgain) {
    LogTestEnv env;
    auto log = env.make();
    const QString first = log->strLogFile();
    log->closeLog();  // same second: the same file gets a second block
    EXPECT_EQ(log->strLogFile(), first);
    log->log("second block", applog::kInfo, "[modMain]Main");

    env.state->now = LogTestEnv::at(2005, 3, 14, 15, 10, 0);
    log->viewCurrentLogFile();
    EXPECT_EQ(env.state->launched, QStringList{first});
    EXPECT_EQ(log->strLogFile(), env.logsDir() + "/VantorDiagnosticViewer_20050314_151000.LOG");
    log->log("after viewing", applog::kInfo, "[modMain]Main");

    EXPECT_EQ(LogTestEnv::read(first),
              LogTestEnv::crlf({"", kStars, kVersionLine, kStars, kReport, "", kStars, kVersionLine,
                                kStars,
                                "15:04:05    Info:(                                [modMain]Main) "
                                "second block"}));
    EXPECT_EQ(LogTestEnv::read(log->strLogFile()),
              LogTestEnv::crlf({"", kStars,
                                "VantorDiagnosticViewer Version: 1.2.5   Started: 3/14/2005 "
                                "3:10:00 PM",
                                kStars,
                                "15:10:00    Info:(                                [modMain]Main) "
                                "after viewing"}));
}

TEST(LogFile, DebuggerEchoFollowsTheWordDebugAnywhereInTheCommandLine) {
    const struct {
        const char* commandLine;
        bool echo;
    } cases[] = {
        {"", false},        {"-db /data/traces.mdb", false},
        {"DEBUG", true},    {"-db \"/data/DeBugRuns/t.mdb\"", true},
        {"-xdebugx", true},
    };
    for (const auto& c : cases) {
        LogTestEnv env;
        auto log = env.make(c.commandLine);
        log->log("hello", applog::kVerInfo, "[modMain]Main");
        EXPECT_EQ(log->debugOutputOn(), c.echo) << c.commandLine;
        if (c.echo) {
            ASSERT_EQ(env.state->echo.size(), 2) << c.commandLine;
            EXPECT_TRUE(env.state->echo[0].startsWith(
                "VantorDiagnosticViewer:([classLog]checkSizeOfLogs) Removing logs older than "));
            EXPECT_EQ(env.state->echo[1], "VantorDiagnosticViewer:([modMain]Main) hello");
        } else {
            EXPECT_TRUE(env.state->echo.isEmpty()) << c.commandLine;
        }
    }
}

TEST(LogFile, FolderBesideTheProgramOrTheUsersStateFolder) {
    {
        LogTestEnv env;
        auto environment = env.environment();
        environment.programDir += '/';  // no doubled separator before LOGS
        applog::classLog log(environment);
        EXPECT_EQ(log.logDirectory(), env.logsDir());
        EXPECT_TRUE(QFileInfo(log.strLogFile()).isFile());
    }
    {
        // LOGS cannot be created: the program's "folder" is a file.
        LogTestEnv env;
        LogTestEnv::writeFile(env.root.path() + "/notafolder");
        auto environment = env.environment();
        environment.programDir = env.root.path() + "/notafolder";
        applog::classLog log(environment);
        EXPECT_EQ(log.logDirectory(), env.fallbackDir);
        EXPECT_EQ(log.strLogFile(),
                  env.fallbackDir + "/VantorDiagnosticViewer_20050314_150405.LOG");
        EXPECT_EQ(LogTestEnv::read(log.strLogFile()).substr(0, 2), "\r\n");
    }
    {
        // An installed program (under the system's prefix) writes no LOGS beside itself,
        // even where it could (run as root).
        LogTestEnv env;
        auto environment = env.environment();
        environment.systemPrefix = env.root.path();
        applog::classLog log(environment);
        EXPECT_EQ(log.logDirectory(), env.fallbackDir);
        EXPECT_FALSE(QFileInfo::exists(env.logsDir()));
    }
}

TEST(LogFile, UnwritableLogNeverThrowsAndItsErrorEntryDoesNotRecurse) {
    LogTestEnv env;
    auto log = env.make("debug");
    env.state->echo.clear();

    // Writes fail after the file opens: one reopen, one error entry, nothing more.
    log->setStrLogFile("/dev/full");
    log->log("lost", applog::kInfo, "[modMain]Main");
    ASSERT_EQ(env.state->echo.size(), 2);
    EXPECT_EQ(env.state->echo[0], "VantorDiagnosticViewer:([modMain]Main) lost");
    EXPECT_TRUE(env.state->echo[1].startsWith(
        "VantorDiagnosticViewer:(logToFile) Err.Number = 75 Err.Description = "))
        << env.state->echo[1].toStdString();

    // Neither LOGS nor the fallback can exist: creation and entries still return normally.
    LogTestEnv broken;
    LogTestEnv::writeFile(broken.root.path() + "/file");
    auto environment = broken.environment();
    environment.programDir = broken.root.path() + "/file";
    environment.fallbackDir = broken.root.path() + "/file/LOGS";
    applog::classLog nowhere(environment);
    nowhere.log("lost too", applog::kError, "[modMain]Main");
    EXPECT_TRUE(broken.state->echo.isEmpty());
}

TEST(LogFile, LevelOutsideTheFourIsLoggedAsTheWritersOwnFailure) {
    LogTestEnv env;
    auto log = env.make();
    log->log("bad level", 7, "[modMain]Main");
    EXPECT_EQ(LogTestEnv::read(log->strLogFile()),
              LogTestEnv::crlf({"", kStars, kVersionLine, kStars, kReport,
                                "15:04:05   ERROR:(                                    logToFile) "
                                "Err.Number = 9 Err.Description = Subscript out of range"}));
}

}  // namespace

namespace {

// Each entry is one line whatever its text holds: control characters are written as
// visible escapes, in the file and in the echo, so that no text can forge an entry.
TEST(LogFile, ControlCharactersInEntryTextsAreWrittenEscapedOnOneLine) {
    const struct {
        const char* kind;
        QString text;
        std::string written;
    } cases[] = {
        {"a forged entry", QStringLiteral("G\r\n12:00:00    Info:(fake) injected"),
         "G\\r\\n12:00:00    Info:(fake) injected"},
        {"lone CR and LF", QStringLiteral("a\rb\nc"), "a\\rb\\nc"},
        {"tab", QStringLiteral("a\tb"), "a\\tb"},
        {"NUL, bell, escape, DEL",
         QStringLiteral("a") + QChar(u'\0') + QStringLiteral("\a\x1b\x7f"),
         "a\\x00\\x07\\x1B\\x7F"},
        {"C1 next line", QStringLiteral("a") + QChar(0x85) + QStringLiteral("b"), "a\\x85b"},
        {"Unicode line and paragraph separators",
         QStringLiteral("a") + QChar(0x2028) + QChar(0x2029), "a\\u2028\\u2029"},
        {"backslashes and other text stay", QStringLiteral("C:\\LOGS\\x.LOG é"),
         "C:\\LOGS\\x.LOG \xc3\xa9"},
    };
    LogTestEnv env;
    auto log = env.make(QStringLiteral("debug"));
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        log->log(c.text, applog::kError, "[mdlTraces]initMacroTraces");
        expected.push_back(c.written);
    }
    // The procedure field too.
    log->log("x", applog::kInfo, "[a]\r\nb");
    expected.push_back("x");
    EXPECT_EQ(LogTestEnv::entryTexts(log->strLogFile()), expected);
    EXPECT_NE(
        LogTestEnv::read(log->strLogFile()).find(":(" + std::string(45 - 8, ' ') + "[a]\\r\\nb) x"),
        std::string::npos);
    ASSERT_FALSE(env.state->echo.empty());
    EXPECT_EQ(env.state->echo.back(), QStringLiteral("VantorDiagnosticViewer:([a]\\r\\nb) x"));
}

}  // namespace
