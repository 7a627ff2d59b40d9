// The retention sweep at the log's creation: the retention by free space, the report line's
// number forms, which old files go and which stay.
#include "applog/classlog.h"
#include "logtestenv.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using applogtest::LogTestEnv;

namespace {

// The report is the fifth line of a new file, after the header block.
std::string reportLine(const QString& path) {
    const std::string all = LogTestEnv::read(path);
    size_t start = 0;
    for (int i = 0; i < 4; ++i)
        start = all.find("\r\n", start) + 2;
    return all.substr(start, all.find("\r\n", start) - start);
}

const std::string kPrefix =
    "15:04:05    Info:(                    [classLog]checkSizeOfLogs) Removing logs older than ";

TEST(Sweep, RetentionByFreeSpaceAndTheReportsNumberForms) {
    const struct {
        std::optional<platform::DiskSpace> disk;
        std::string report;
    } cases[] = {
        {platform::DiskSpace{500'000'001, 5'000'000'000},
         "2/12/2005 3:04:05 PM - Log Directory Size: 0. MB   500 MB Free   5,000 MB Total "},
        {platform::DiskSpace{500'000'000, 5'000'000'000},
         "2/28/2005 3:04:05 PM - Log Directory Size: 0. MB   500 MB Free   5,000 MB Total "},
        {platform::DiskSpace{100'000'000, 5'000'000'000},
         "2/28/2005 3:04:05 PM - Log Directory Size: 0. MB   100 MB Free   5,000 MB Total "},
        {platform::DiskSpace{99'999'999, 1'234'567'890'123},
         "3/4/2005 3:04:05 PM - Log Directory Size: 0. MB   100 MB Free   1,234,568 MB Total "},
        // Free and total that round to 0 MB are written as empty numbers.
        {platform::DiskSpace{499'999, 400'000},
         "3/4/2005 3:04:05 PM - Log Directory Size: 0. MB    MB Free    MB Total "},
        // A failed query leaves both at 0: ten days.
        {std::nullopt, "3/4/2005 3:04:05 PM - Log Directory Size: 0. MB    MB Free    MB Total "},
    };
    for (const auto& c : cases) {
        LogTestEnv env;
        env.state->disk = c.disk;
        auto log = env.make();
        EXPECT_EQ(reportLine(log->strLogFile()), kPrefix + c.report);
    }
}

TEST(Sweep, DeletesOldUpperCaseLogFilesOnlyAndCountsSubfolders) {
    LogTestEnv env;
    const QString logs = env.logsDir();
    QDir().mkpath(logs + "/sub");
    const QDateTime old = LogTestEnv::at(2005, 1, 1, 0, 0, 0);     // before the 2/12 cutoff
    const QDateTime recent = LogTestEnv::at(2005, 3, 1, 0, 0, 0);  // after it
    const struct {
        const char* name;
        qint64 size;
        QDateTime modified;
        bool stays;
    } files[] = {
        {"VantorDiagnosticViewer_20050101_000000.LOG", 10, old, false},
        {"X.LOG", 10, old, false},                // not only the program's own files
        {"OLDLOGS.txt", 10, old, false},          // LOG anywhere in the name
        {"notes.log", 10, old, true},             // lower case is somebody else's
        {"RECENT.LOG", 10, recent, true},         // younger than the cutoff
        {"sub/DEEP.LOG", 12'000'000, old, true},  // counted, never deleted
    };
    for (const auto& f : files) {
        LogTestEnv::writeFile(logs + '/' + f.name, f.size);
        LogTestEnv::setModified(logs + '/' + f.name, f.modified);
    }
    auto log = env.make();
    for (const auto& f : files)
        EXPECT_EQ(QFileInfo::exists(logs + '/' + f.name), f.stays) << f.name;
    // 12,000,060 bytes: twelve megabytes, written "12." with the separator.
    EXPECT_EQ(reportLine(log->strLogFile()),
              kPrefix +
                  "2/12/2005 3:04:05 PM - Log Directory Size: 12. MB   1,234 MB Free   "
                  "5,000 MB Total ");
}

TEST(Sweep, ReadOnlyOldLogStaysWithAnErrorEntryAndTheSweepGoesOn) {
    LogTestEnv env;
    const QString logs = env.logsDir();
    QDir().mkpath(logs);
    const QDateTime old = LogTestEnv::at(2005, 1, 1, 0, 0, 0);
    for (const char* name : {"A.LOG", "B.LOG"}) {
        LogTestEnv::writeFile(logs + '/' + name);
        LogTestEnv::setModified(logs + '/' + name, old);
    }
    QFile::setPermissions(logs + "/A.LOG", QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    auto log = env.make();
    EXPECT_TRUE(QFileInfo::exists(logs + "/A.LOG"));
    EXPECT_FALSE(QFileInfo::exists(logs + "/B.LOG"));
    EXPECT_EQ(LogTestEnv::entryTexts(log->strLogFile()),
              std::vector<std::string>{"Err.Number = 70 Err.Description = Permission denied: " +
                                       (logs + "/A.LOG").toStdString()});
}

TEST(Sweep, NeverDeletesTheFileItHasJustStarted) {
    // A clock far ahead of the file system's makes every file on disk look old.
    LogTestEnv env;
    env.state->now = LogTestEnv::at(2099, 3, 14, 15, 4, 5);
    auto log = env.make();
    log->log("still here", applog::kInfo, "[modMain]Main");
    EXPECT_EQ(LogTestEnv::entryTexts(log->strLogFile()), std::vector<std::string>{"still here"});
}

}  // namespace

namespace {

// Another copy's log that is still open is dated past the cutoff: the sweep of a later start
// leaves it, says so in an ERROR entry, and the running copy's later entries still land in
// it. The same file, once closed, goes at the next sweep.
TEST(Sweep, LeavesTheOpenLogOfARunningCopy) {
    LogTestEnv env;
    env.state->now = LogTestEnv::at(2005, 1, 1, 10, 0, 0);
    auto running = env.make();
    running->log("before", applog::kInfo, "[modMain]Main");
    const QString open = running->strLogFile();
    LogTestEnv::setModified(open, LogTestEnv::at(2005, 1, 1, 10, 0, 0));

    env.state->now = LogTestEnv::at(2005, 3, 14, 15, 4, 5);
    auto later = env.make();
    ASSERT_TRUE(QFileInfo::exists(open));
    EXPECT_EQ(
        LogTestEnv::entryTexts(later->strLogFile()),
        std::vector<std::string>{"Err.Number = 70 Err.Description = Permission denied: " +
                                 open.toStdString() + " is open in a running copy of the program"});
    running->log("after", applog::kInfo, "[modMain]Main");
    EXPECT_EQ(LogTestEnv::entryTexts(open), (std::vector<std::string>{"before", "after"}));

    running.reset();  // the copy ends: its file is closed
    LogTestEnv::setModified(open, LogTestEnv::at(2005, 1, 1, 10, 0, 0));
    env.state->now = LogTestEnv::at(2005, 3, 14, 15, 4, 6);
    auto third = env.make();
    EXPECT_FALSE(QFileInfo::exists(open));
}

}  // namespace
