// The real surroundings of the log (without creating the program's log, which would write
// beside the test program) and the file launcher's failure entry.
#include "applog/classlog.h"
#include "applog/launchapplication.h"
#include "logtestenv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdlib>
#include <filesystem>

using applogtest::LogTestEnv;

namespace {

TEST(Environment, WithoutAnApplicationObjectTheExecutableAndTheBuildsVersion) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    const auto env = applog::LogEnvironment::system();
    const QFileInfo exe(QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe")));
    EXPECT_EQ(env.programDir, exe.absolutePath());
    EXPECT_EQ(env.programName, "applog_environment_test");
    EXPECT_EQ(env.version, VDV_PROJECT_VERSION);
    EXPECT_FALSE(env.debugMode);
}

TEST(Environment, FallbackFolderIsTheUsersStateFolder) {
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/srv/state");
    EXPECT_EQ(applog::LogEnvironment::system().fallbackDir,
              "/srv/state/VantorDiagnosticViewer/LOGS");
    qunsetenv("XDG_STATE_HOME");
    EXPECT_EQ(applog::LogEnvironment::system().fallbackDir,
              QDir::homePath() + "/.local/state/VantorDiagnosticViewer/LOGS");
    if (!saved.isNull())
        qputenv("XDG_STATE_HOME", saved);
}

TEST(Environment, ApplicationObjectGivesArgumentsAndVersion) {
    int argc = 3;
    char arg0[] = "/opt/vdv/VantorDiagnosticViewer";
    char arg1[] = "-db";
    char arg2[] = "/data/Debug/t.mdb";
    char* argv[] = {arg0, arg1, arg2, nullptr};
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion("1.02.0005");
    const auto env = applog::LogEnvironment::system();
    EXPECT_EQ(env.commandLine, "-db /data/Debug/t.mdb");
    EXPECT_EQ(env.version, "1.02.0005");
    EXPECT_EQ(env.programDir, QCoreApplication::applicationDirPath());
}

TEST(LaunchApplication, ACommandThatCannotStartIsLoggedAndTraced) {
    LogTestEnv env;
    auto previous = applog::installLog(env.make());
    applog::LaunchApplication("/nonexistent/viewer --flag", true);
    const QString file = applog::gLog().strLogFile();
    applog::installLog(std::move(previous));
    const auto texts = LogTestEnv::entryTexts(file);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Entering [Utilities]LaunchApplication_0");
    EXPECT_EQ(texts[1],
              "  Err.Number = 53 Err.Description = Nothing could be started for "
              "/nonexistent/viewer --flag");
    EXPECT_EQ(texts[2].rfind("Exiting [Utilities]LaunchApplication_0 Start: ", 0), 0u);
}

}  // namespace
