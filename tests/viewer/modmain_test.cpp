// tests/viewer/modmain_test.cpp — the start-up: a database named on the command line opens
// without the dialog, no name asks the dialog first, and the log shows the order of the
// steps.
#include "support/events.h"
#include "tracedb/tracedbtestenv.h"
#include "viewer/gridwait.h"

#include "app/frmstatus.h"
#include "app/modmain.h"
#include "app/singleinstance.h"
#include "help/mdlhtmlhelp.h"
#include "jobs/jobs.h"
#include "viewer/exportdata.h"
#include "viewer/frmmain.h"
#include "viewer/frmmainprobe.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTableView>
#include <QTest>


using tracedbtest::Session;
using viewer::frmMain;

namespace {

struct StartUp {
    explicit StartUp(const QStringList& arguments) {
        app::setProgramArguments(arguments);
        app::setStartupHooks({[this] {
                                  ++dialogs;
                                  return QString();
                              },
                              [this](int) { ++ended; }});
        app::Main();
        Session::waitForLoad();
    }
    ~StartUp() {
        // The window and the hooks go with the session's run.
        app::stopListeningForActivation();
    }
    int dialogs = 0;
    int ended = 0;
};

// The position of the first entry whose text starts with TEXT, -1 when there is none.
long firstAt(const std::vector<tracedbtest::Entry>& entries, const QString& text) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].text.startsWith(text))
            return static_cast<long>(i);
    return -1;
}

}  // namespace

TEST(ViewerStartUp, DatabaseOnTheCommandLineOpensWithoutTheDialog) {
    Session s;
    const QString path = s.copy(QStringLiteral("newer-format.mdb"));
    StartUp start({QStringLiteral("-db"), path});

    EXPECT_EQ(start.dialogs, 0);
    ASSERT_TRUE(frmMain::exists());
    frmMain& w = frmMain::instance();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(viewer::controls(w).model()->rowCount(), 400);
    EXPECT_EQ(w.panels().panelText(3), QStringLiteral("  Line 1 of 400  "));
    // The export's dialog starts beside that database.
    EXPECT_EQ(exportDialogFolder(w), QFileInfo(path).absolutePath());

    // The order of the start-up, as the log shows it.
    const auto entries = s.entries();
    const long main = firstAt(entries, QStringLiteral("Entering [modMain]Main_0"));
    const long version = firstAt(entries, QStringLiteral("Entering [Utilities]getVersion"));
    const long connect = firstAt(entries, QStringLiteral("Entering [modDatabase]connectToDB"));
    const long load = firstAt(entries, QStringLiteral("Entering [modDatabase]openRecordsets"));
    const long exit = firstAt(entries, QStringLiteral("Exiting [modMain]Main_0"));
    ASSERT_GE(main, 0);
    EXPECT_EQ(firstAt(entries, QStringLiteral("Entering ")), main);
    EXPECT_LT(main, version);
    EXPECT_LT(version, connect);
    EXPECT_LT(connect, load);
    EXPECT_LT(load, exit);
    EXPECT_EQ(firstAt(entries, QStringLiteral("Entering [frmMain]selectDatabase")), -1);
    EXPECT_EQ(s.count(QStringLiteral("ERROR"), QStringLiteral("[modMain]Main")), 0);
}

// What the start-up has to tell about the database on its command line is logged in the
// words the window shows, through the wording the program itself installs.
TEST(ViewerStartUp, NoticesOfTheStartUpAreLoggedAsTheUserReadsThem) {
    Session s;
    tracedb::setNoticeWording({});  // not the session's: the program must bring its own
    const QString path = s.copy(QStringLiteral("older-format.mdb"));
    QFile::setPermissions(path, QFile::ReadOwner);
    StartUp start({QStringLiteral("-db"), path});
    EXPECT_EQ(s.count(QStringLiteral("Info"), QStringLiteral("[modDatabase]showNotice"),
                      QStringLiteral("The trace database %1 is read-only. It was opened for "
                                     "viewing and was not upgraded to the newer format.")
                          .arg(path)),
              1);
}

TEST(ViewerStartUp, WithoutADatabaseTheDialogComesFirst) {
    const struct {
        QStringList arguments;
    } cases[] = {{{}}, {{QStringLiteral("-x")}}, {{QStringLiteral("-dbx"), QStringLiteral("y")}}};
    for (const auto& c : cases) {
        Session s;
        StartUp start(c.arguments);
        EXPECT_EQ(start.dialogs, 1) << c.arguments.join(' ').toStdString();
        ASSERT_TRUE(frmMain::exists());
        EXPECT_TRUE(frmMain::instance().isVisible());
        EXPECT_EQ(viewer::controls(frmMain::instance()).model()->rowCount(), 0);
        const auto entries = s.entries();
        EXPECT_LT(firstAt(entries, QStringLiteral("Entering [frmMain]selectDatabase")),
                  firstAt(entries, QStringLiteral("Exiting [modMain]Main_0")));
        EXPECT_EQ(firstAt(entries, QStringLiteral("Entering [modDatabase]connectToDB")), -1);
    }
}

// Exit with an export under way: the export's job is cancelled and the running copy's
// socket removed before the help window's wait (they run inside it), the process ends
// after that wait, the export leaves its work, its half-written file is dropped (the old
// file stays).
TEST(ViewerStartUp, ExitWithAnExportUnderWayLeavesNoFileOrSocketBehind) {
    Session s;
    const QString path = s.copy(QStringLiteral("newer-format.mdb"));
    StartUp start({QStringLiteral("-db"), path});
    const QString target = s.dir.path() + QStringLiteral("/export.txt");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old export\r\n");
    }
    viewer::ExportHooks hooks;
    hooks.runSaveDialog = [&](QFileDialog& dialog) {
        dialog.selectFile(target);
        return true;
    };
    // On a server machine each batch is followed by 100 ms on the export's worker: the
    // export is still under way when the program ends.
    hooks.runningOnServer = [] { return true; };
    int written = 0;
    hooks.setProgressValue = [&written](int rows) { written = rows; };
    viewer::setExportHooks(hooks);
    frmMain::instance().mnuExportData_Click();
    const auto files = [&] {
        return QDir(s.dir.path()).entryList(QDir::Files | QDir::Hidden).filter("export");
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return written > 0; }));
    ASSERT_LT(written, 400) << "the export is still under way";
    const QString socket = app::instanceChannel(app::applicationTitle());
    EXPECT_TRUE(QFileInfo::exists(socket));

    // What the end has done when the help window's wait begins.
    struct AtWait {
        int milliseconds;
        size_t jobsRunning;
        bool socket;
        int ended;
    };
    std::vector<AtWait> waits;
    help::setHelpHooks({QString(), [&](int ms) {
                            waits.push_back({ms, jobs::Runner::instance().runningCount(),
                                             QFileInfo::exists(socket), start.ended});
                        }});
    app::endApplication();
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].jobsRunning, 0u) << "the export is cancelled before the wait";
    EXPECT_FALSE(waits[0].socket) << "the socket is removed before the wait";
    EXPECT_EQ(waits[0].ended, 0) << "the process ends after the wait";
    // The wait counts from the quit: what ran before it is taken off the 500 ms.
    EXPECT_LE(waits[0].milliseconds, 500);
    EXPECT_EQ(start.ended, 1);
    EXPECT_TRUE(testsupport::waitUntil([] { return jobs::Runner::instance().busyThreads() == 0; }))
        << "the export leaves its work";
    EXPECT_EQ(applogtest::LogTestEnv::read(target), "the old export\r\n");
    EXPECT_EQ(files(), QStringList{"export.txt"});
}

// An older file named on the command line: the start-up returns while its upgrade runs as a
// job, and the main window shows once the opening has ended, with the file's rows.
TEST(ViewerStartUp, AnOlderDatabaseShowsTheWindowOnceItsUpgradeHasEnded) {
    Session s;
    app::setProgramArguments({QStringLiteral("-db"), s.copy(QStringLiteral("older-format.mdb"))});
    app::setStartupHooks({[] { return QString(); }, [](int) {}});
    app::Main();
    ASSERT_TRUE(frmMain::exists());
    frmMain& w = frmMain::instance();
    EXPECT_TRUE(tracedb::openingUnderWay());
    EXPECT_FALSE(w.isVisible());
    Session::waitForLoad();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(viewer::controls(w).model()->rowCount(), 250);
    EXPECT_EQ(s.count(QStringLiteral("ERROR"), QStringLiteral("[modMain]Main")), 0);
    app::stopListeningForActivation();
}

// Ctrl+Q while the start-up's upgrade runs: only the status window is on the screen (the main
// window shows once the opening has ended), and its key ends the program as File > Exit.
TEST(ViewerStartUp, CtrlQWhileOnlyTheStatusWindowShowsEndsTheProgram) {
    Session s;
    app::setProgramArguments({QStringLiteral("-db"), s.copy(QStringLiteral("older-format.mdb"))});
    int ended = 0;
    app::setStartupHooks({[] { return QString(); }, [&ended](int) { ++ended; }});
    app::Main();
    ASSERT_TRUE(tracedb::openingUnderWay());
    ASSERT_FALSE(frmMain::instance().isVisible());
    app::frmStatus& status = app::frmStatus::instance();
    ASSERT_TRUE(status.isVisible());
    QApplication::setActiveWindow(&status);
    QTest::keyClick(&status, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(testsupport::waitUntil([] { return jobs::Runner::instance().busyThreads() == 0; }));
    app::stopListeningForActivation();
}
