// The failure forms: what a failing step logs, which steps still run, when a procedure gives
// up or leaves, how cases of its own steer it, and when its exit is traced.
#include "applog/procedure.h"
#include "base/error.h"
#include "logtestenv.h"

#include <gtest/gtest.h>

#include <stdexcept>

using applogtest::LogTestEnv;
using Texts = std::vector<std::string>;

namespace {

// The exit line's times do not matter here; the clock stands still, so they are all equal.
const std::string kTimes = " Start: 54245 End: 54245 - Elapsed: 0.0";

TEST(Procedure, UncountedLogsEveryFailureAndRunsEveryStep) {
    LogTestEnv env;
    auto log = env.make();
    int stepsRun = 0;
    {
        applog::Procedure proc(*log, "[frmMain]centerDisplay", applog::Form::Uncounted,
                               applog::Trace::Yes);
        for (int i = 0; i < 12; ++i)
            EXPECT_TRUE(proc.step(10, [&] {
                ++stepsRun;
                throw base::Error(-1, "x");
            }));
        proc.step([] { throw std::runtime_error("not a data-layer failure"); });
        proc.step([] { throw 42; });
        proc.step([&] { ++stepsRun; });
        EXPECT_FALSE(proc.gaveUp());
    }
    EXPECT_EQ(stepsRun, 13);
    Texts expected{"Entering [frmMain]centerDisplay_0"};
    for (int i = 0; i < 12; ++i)
        expected.push_back("  Err.Number = -1 Err.Description = x");  // no " Line: " here
    expected.push_back("  Err.Number = 51 Err.Description = not a data-layer failure");
    expected.push_back("  Err.Number = 51 Err.Description = Unknown failure");
    expected.push_back("Exiting [frmMain]centerDisplay_0" + kTimes);
    EXPECT_EQ(LogTestEnv::entryTexts(log->strLogFile()), expected);
}

TEST(Procedure, CasesOfItsOwnSkipRetryOrLogAndAllCount) {
    LogTestEnv env;
    auto log = env.make();
    bool upgraded = false;
    int queryRuns = 0;
    {
        applog::Procedure proc(*log, "[modDatabase]openUniqueFilters", applog::Form::Counted,
                               applog::Trace::Yes);
        proc.onFailure([&](const applog::Failure& f) {
            if (f.number == base::err::kMultipleStep)
                return applog::Handling::Skip;
            if (f.number == base::err::kTableNotFound || f.number == base::err::kNoValueGiven) {
                log->log("older format", applog::kWarning, "[modDatabase]openRecordsets");
                upgraded = true;
                return applog::Handling::Retry;
            }
            return applog::Handling::Ordinary;
        });
        proc.step([] { throw base::Error(base::err::kMultipleStep, "multi"); });
        proc.step([&] {
            ++queryRuns;
            if (!upgraded)
                throw base::Error(base::err::kTableNotFound, "no table");
        });
        proc.step([] { throw base::Error(base::err::kSyntax, "syntax"); });
        EXPECT_EQ(proc.failureCount(), 3);
    }
    EXPECT_EQ(queryRuns, 2);
    EXPECT_EQ(LogTestEnv::entryTexts(log->strLogFile()),
              (Texts{"Entering [modDatabase]openUniqueFilters_0", "  older format",
                     "  Err.Number = -2147217900 Err.Description = syntax",
                     "Exiting [modDatabase]openUniqueFilters_0" + kTimes}));
}

TEST(Procedure, RetryingCaseEndsOnTheEleventhFailureOfACountedForm) {
    LogTestEnv env;
    auto log = env.make();
    int runs = 0;
    applog::Procedure proc(*log, "[modDatabase]openDiagRecordset", applog::Form::Counted);
    proc.onFailure([](const applog::Failure&) { return applog::Handling::Retry; });
    EXPECT_FALSE(proc.step([&] {
        ++runs;
        throw base::Error(base::err::kNoValueGiven, "No value given for one or more parameters.");
    }));
    EXPECT_EQ(runs, 11);
    EXPECT_FALSE(proc.step([&] { ++runs; }));
    EXPECT_EQ(runs, 11);
    EXPECT_EQ(LogTestEnv::entryTexts(log->strLogFile()),
              (Texts{"Err.Number = -2147217904 Err.Description = No value given for one or more "
                     "parameters.",
                     "Error count exceeded, forcing exit from [modDatabase]openDiagRecordset"}));
}

TEST(Procedure, UncountedRetryRunsTheStepTwiceAtMost) {
    LogTestEnv env;
    auto log = env.make();
    int runs = 0;
    applog::Procedure proc(*log, "[frmMain]selectDatabase", applog::Form::Uncounted);
    proc.onFailure([](const applog::Failure&) { return applog::Handling::Retry; });
    EXPECT_TRUE(proc.step([&] {
        ++runs;
        throw base::Error(7, "again");
    }));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(LogTestEnv::entryTexts(log->strLogFile()),
              Texts{"Err.Number = 7 Err.Description = again"});
}

TEST(Procedure, LeaveEndsTheStepsAndTracesTheExit) {
    LogTestEnv env;
    auto log = env.make();
    bool wrote = false;
    {
        applog::Procedure proc(*log, "[frmMain]mnuExportData_Click", applog::Form::Uncounted,
                               applog::Trace::Yes);
        proc.onFailure([](const applog::Failure& f) {
            return f.number == 32755 ? applog::Handling::Leave : applog::Handling::Ordinary;
        });
        EXPECT_FALSE(proc.step([] { throw base::Error(32755, "Cancel was selected."); }));
        EXPECT_FALSE(proc.step([&] { wrote = true; }));
    }
    EXPECT_FALSE(wrote);
    EXPECT_EQ(LogTestEnv::entryTexts(log->strLogFile()),
              (Texts{"Entering [frmMain]mnuExportData_Click_0",
                     "Exiting [frmMain]mnuExportData_Click_0" + kTimes}));
}

TEST(Procedure, FailingCaseHandlerIsLoggedAndTheNextStepRuns) {
    LogTestEnv env;
    auto log = env.make();
    bool nextRan = false;
    applog::Procedure proc(*log, "[modDatabase]openUniqueFilters", applog::Form::Counted);
    proc.onFailure(
        [](const applog::Failure&) -> applog::Handling { throw base::Error(3, "handler failed"); });
    EXPECT_TRUE(proc.step([] { throw base::Error(1, "first"); }));
    proc.step([&] { nextRan = true; });
    EXPECT_TRUE(nextRan);
    EXPECT_EQ(LogTestEnv::entryTexts(log->strLogFile()),
              Texts{"Err.Number = 3 Err.Description = handler failed"});
}

TEST(Procedure, LogObjectsOwnFormLeavesAtTheFirstFailure) {
    LogTestEnv env;
    auto log = env.make();
    bool later = false;
    applog::Procedure proc(*log, "enterProc", applog::Form::LeaveOnFailure);
    EXPECT_FALSE(proc.step([] { throw base::Error(6, "Overflow"); }));
    proc.step([&] { later = true; });
    EXPECT_FALSE(later);
    EXPECT_EQ(LogTestEnv::entryTexts(log->strLogFile()),
              Texts{"Err.Number = 6 Err.Description = Overflow"});
}

TEST(Procedure, DevelopmentBuildRunsAFailedStepOnceMore) {
    LogTestEnv env;
    auto environment = env.environment();
    environment.debugMode = true;
    applog::classLog log(environment);
    int alwaysRuns = 0;
    int onceRuns = 0;
    applog::Procedure proc(log, "[modMain]Main", applog::Form::Counted);
    proc.step([&] {
        ++alwaysRuns;
        throw base::Error(1, "always");
    });
    proc.step([&] {
        if (++onceRuns == 1)
            throw base::Error(2, "once");
    });
    EXPECT_EQ(alwaysRuns, 2);
    EXPECT_EQ(onceRuns, 2);
    EXPECT_EQ(
        LogTestEnv::entryTexts(log.strLogFile()),
        (Texts{"Err.Number = 1 Err.Description = always", "Err.Number = 1 Err.Description = always",
               "Err.Number = 2 Err.Description = once"}));
}

TEST(Procedure, ExceptionEscapingOutsideAStepLeavesTheExitUntraced) {
    LogTestEnv env;
    auto log = env.make();
    try {
        applog::Procedure proc(*log, "[modMain]Main", applog::Form::Counted, applog::Trace::Yes);
        throw std::runtime_error("outside any step");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(LogTestEnv::entryTexts(log->strLogFile()), Texts{"Entering [modMain]Main_0"});
}

TEST(Procedure, UsesTheProgramsLogByDefault) {
    LogTestEnv env;
    auto previous = applog::installLog(env.make());
    {
        applog::Procedure proc("[Utilities]getVersion", applog::Form::Counted, applog::Trace::Yes);
        proc.step([] { throw base::Error(-2147024894, "not found"); });
    }
    const QString file = applog::gLog().strLogFile();
    applog::installLog(std::move(previous));
    EXPECT_EQ(LogTestEnv::entryTexts(file),
              (Texts{"Entering [Utilities]getVersion_0",
                     "  Err.Number = -2147024894 Err.Description = not found",
                     "Exiting [Utilities]getVersion_0" + kTimes}));
}

}  // namespace
