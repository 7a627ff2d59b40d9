// The platform files the log uses: disk space of a folder's file system and the debugger
// echo on standard error.
#include "platform/debugoutput.h"
#include "platform/diskspace.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(DiskSpace, AnswersForAnExistingFolderAndNothingForAMissingOne) {
    QTemporaryDir dir;
    const auto space = platform::diskSpace(dir.path());
    ASSERT_TRUE(space.has_value());
    EXPECT_GT(space->totalBytes, 0u);
    EXPECT_LE(space->freeBytes, space->totalBytes);
    EXPECT_FALSE(platform::diskSpace(dir.path() + "/missing/folder").has_value());
    EXPECT_FALSE(platform::diskSpace(QString()).has_value());
}

TEST(DebugOutput, WritesOneLineToStandardError) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/stderr.txt";
    QFile capture(path);
    ASSERT_TRUE(capture.open(QIODevice::WriteOnly));
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(capture.handle(), STDERR_FILENO);
    platform::debugOutput("VantorDiagnosticViewer:([modMain]Main) Entering [modMain]Main_0");
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    capture.close();
    QFile result(path);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.readAll().toStdString(),
              "VantorDiagnosticViewer:([modMain]Main) Entering [modMain]Main_0\n");
}

}  // namespace
