// app/modmain.cpp — the start-up sequence and the program's end.
#include "app/modmain.h"

#include "ado/connection.h"
#include "app/commandline.h"
#include "app/frmstatus.h"
#include "app/localizeseam.h"
#include "app/mdlpriority.h"
#include "app/singleinstance.h"
#include "app/utilities_version.h"
#include "applog/procedure.h"
#include "jobs/jobs.h"
#include "find/dlgfind.h"
#include "help/mdlhtmlhelp.h"
#include "localize/fonts.h"
#include "localize/formregistry.h"
#include "localize/frmabout.h"
#include "macrotraces/frmmacrotraces.h"
#include "run/run.h"
#include "strings/languagestate.h"
#include "tracedb/classdiags.h"
#include "tracedb/moddatabase.h"
#include "viewer/exportdata.h"
#include "viewer/frmmain.h"
#include "viewer/filterpage.h"
#include "viewer/fileset.h"
#include "viewer/noticewording.h"
#include "viewer/teststate.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include <chrono>

#include <cstdlib>
#include <utility>

namespace app {

bool& gRunningOnServer() {
    static const run::Slot<bool> onServer;
    return onServer.get();
}

namespace {

QStringList& programArguments() {
    static const run::Slot<QStringList> arguments;
    return arguments.get();
}

StartupHooks& startupHooks() {
    static const run::Slot<StartupHooks> hooks;
    return hooks.get();
}

const QString kMain = QStringLiteral("[modMain]Main");

// The database this start names with "db", read without a word to the user (a duplicate
// name is the reader's own message, later): what this copy hands to a running one.
QString databaseToHandOver() {
    const ArgumentReading reading = readArgumentText(argumentText(programArguments()));
    const QString db = QStringLiteral("db");
    return reading.arguments.exists(db) ? reading.arguments.item(db) : QString();
}

// What later starts asked of this copy: come forward, and open the database one of them
// was started with (the latest one wins). The request is taken at once, also during the
// start-up; it is carried out once the main window is shown and no modal window (the open
// dialog, the macro-trace picker) or loading of this copy is under way, so that nothing is
// pulled from under it.
struct HandOver {
    bool asked = false;
    QString database;
    QPointer<viewer::frmMain> window;  // the main window, once the start-up has shown it
    bool scheduled = false;
};

HandOver& handOver() {
    static const run::Slot<HandOver> state;
    return state.get();
}

bool isOpenDatabase(const QString& path) {
    const ado::Connection& connection = tracedb::gConnection();
    return connection.isOpen() &&
           QFileInfo(QString::fromStdString(connection.dataSource())).canonicalFilePath() ==
               QFileInfo(path).canonicalFilePath();
}

void serveHandOver();

void scheduleHandOver(int delayMs) {
    HandOver& h = handOver();
    if (h.scheduled)
        return;
    h.scheduled = true;
    QTimer::singleShot(delayMs, qApp, [] { serveHandOver(); });
}

void serveHandOver() {
    HandOver& h = handOver();
    h.scheduled = false;
    if (!h.asked)
        return;
    // The status window shows while a database loads (the window events run meanwhile).
    if (!h.window || tracedb::openingUnderWay() ||
        QApplication::activeModalWidget() != nullptr || frmStatus::instance().isVisible()) {
        scheduleHandOver(200);
        return;
    }
    h.asked = false;
    viewer::frmMain& window = *h.window;
    bringToFront(window);
    const QString path = std::exchange(h.database, QString());
    if (!path.isEmpty() && !isOpenDatabase(path)) {
        window.files().openTraceDatabase(path, [&window] { viewer::writeStateFile(window); });
        return;
    }
    viewer::writeStateFile(window);  // only under the tests' hook
}

void takeHandOver(const QString& database) {
    HandOver& h = handOver();
    h.asked = true;
    if (!database.isEmpty())
        h.database = database;
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<QFileDialog*>(modal);
        dialog && !database.isEmpty() && !h.window) {
        // The start-up's open dialog asks for what the later start has named: the
        // database handed over stands for the user's answer.
        dialog->reject();
    } else if (modal != nullptr) {
        // Another modal window of this copy's own comes forward now.
        bringToFront(*modal);
    }
    scheduleHandOver(0);
}

// Wires the windows and services of the layers below to each other: the status window
// for the loading sequence and the sort, the main window's commands, the fonts and
// message box of the language module.
void connectModules() {
    setFormFontLocalizer([](QWidget& window) { localize::localizeFormFonts(window); });
    // The trace database's notices are logged as they happen, the first ones before the
    // main window exists: worded as the window will show them.
    tracedb::setNoticeWording(viewer::noticeText);
    tracedb::setStatusWindowHooks(
        {[](const QString& text, bool showProgress) {
             frmStatus::instance().displayStatus(text, showProgress);
         },
         [] { frmStatus::instance().hideStatus(); },
         [](bool busy) { frmStatus::instance().showBusy(busy); },
         [](long done, long total) { frmStatus::instance().showProgress(done, total); },
         [](std::function<void()> cancel) {
             return frmStatus::instance().offerCancel(std::move(cancel));
         }});
    viewer::frmMain::Commands commands;
    commands.endApplication = [] { endApplication(); };
    commands.help = [](QWidget& window) {
        const QString file = help::getHelpFileName();
        help::showCHMHelp(file, &window);
    };
    commands.find = [](const viewer::CommandTarget& target) { find::mnuFind_Click(target); };
    commands.findNext = [](const viewer::CommandTarget& target) {
        find::myfindText(target, true);
    };
    commands.about = [](QWidget& window) { localize::frmAbout::showAbout(&window); };
    commands.addMacroTraces = [](viewer::FilterTree& tree) {
        macrotraces::frmMacroTraces::showModal(&tree);
    };
    commands.chooseFile = startupHooks().chooseFile;
    viewer::frmMain::setCommands(std::move(commands));

    viewer::ExportHooks exportHooks;
    exportHooks.displayStatus = [](const QString& text, bool showProgress) {
        frmStatus::instance().displayStatus(text, showProgress);
    };
    exportHooks.hideStatus = [] { frmStatus::instance().hideStatus(); };
    exportHooks.setProgressMaximum = [](int maximum) {
        frmStatus::instance().pbarStatus->setMaximum(maximum);
    };
    exportHooks.setProgressValue = [](int value) {
        frmStatus::instance().pbarStatus->setValue(value);
    };
    exportHooks.runningOnServer = [] { return gRunningOnServer(); };
    viewer::setExportHooks(std::move(exportHooks));

    localize::LanguageHooks languageHooks;
    languageHooks.showMessage = [](const QString& text) {
        QMessageBox::information(nullptr, localize::myLoadResString(1051), text);
    };
    languageHooks.reapplyFonts = [] { localize::localizeLoadedWindowsFonts(); };
    localize::setLanguageHooks(std::move(languageHooks));
}

}  // namespace

void setProgramArguments(const QStringList& argumentsAfterProgram) {
    programArguments() = argumentsAfterProgram;
}

void setStartupHooks(StartupHooks hooks) {
    startupHooks() = std::move(hooks);
}

void Main() {
    applog::Procedure proc(kMain, applog::Form::Counted, applog::Trace::Yes);
    connectModules();
    // Registers as the running copy before any window; when another copy runs for this
    // user, it comes forward with this start's database and this one ends.
    if (!proc.step([] { listenForActivation(takeHandOver, databaseToHandOver()); }))
        return;
    if (!proc.step([] { localize::InitalizeLanguages(); }))
        return;
    ProductVersion version;
    if (!proc.step([&] { version = getVersion(); }))
        return;
    if (!proc.step([&] {
            if (version.MajorVersion > 0) {
                gRunningOnServer() = true;
                if (!ChangePriority(BELOW_NORMAL_PRIORITY_CLASS))
                    applog::gLog().log(QStringLiteral("Unable to change process priority."),
                                       applog::kWarning, kMain);
            }
        }))
        return;
    ArgumentDictionary arguments;
    if (!proc.step([&] { arguments = parseCommandLine(argumentText(programArguments())); }))
        return;
    QString path;
    if (!proc.step([&] {
            // The main window loads at its first use: here, when no database is named.
            path = arguments.exists(QStringLiteral("db"))
                       ? arguments.item(QStringLiteral("db"))
                       : viewer::frmMain::instance().files().selectDatabase();
        }))
        return;
    if (!proc.step([] { tracedb::gDiags() = std::make_unique<tracedb::classDiags>(); }))
        return;
    // The main window shows once the opening has ended (its long steps, an upgrade, run as
    // jobs and the opening goes on from the event queue); what later starts asked
    // meanwhile is carried out from then on.
    const auto showMainWindow = [](viewer::frmMain& window) {
        window.show();
        handOver().window = &window;
        scheduleHandOver(0);
    };
    proc.step([&] {
        if (path.isEmpty()) {
            showMainWindow(viewer::frmMain::instance());
            return;
        }
        // Made before the rows start arriving, so that its status bar shows the loading
        // notice from the first of them.
        viewer::frmMain& window = viewer::frmMain::instance();
        // A hidden window's shortcuts do not fire, and the main window stays hidden until
        // the opening ends: the status window, the one the user sees meanwhile (an upgrade
        // can take minutes), carries File > Exit too, so that Ctrl+Q ends the program there
        // as it does once the main window shows.
        frmStatus::instance().addAction(window.exitAction());
        // Further databases named db2, db3, ... (the desktop entry's launcher names the
        // files a file manager hands it so: a name used twice would be refused) open with
        // the first in one view merged by date.
        QStringList paths{path};
        for (int n = 2; arguments.exists(QStringLiteral("db%1").arg(n)); ++n)
            paths << arguments.item(QStringLiteral("db%1").arg(n));
        window.files().openTraceDatabases(paths,
                                          [&window, showMainWindow] { showMainWindow(window); });
    });
}

void endApplication() {
    // The help window's 500 ms count from the user's quit; everything else the end does
    // runs inside them, and the process ends as soon as they are over.
    const auto quitStarted = std::chrono::steady_clock::now();
    // The jobs under way are cancelled first, so that they leave their work while the help
    // window closes: an export drops its half-written file, a scan or a sort stops; a change
    // of marks that is being committed is all or nothing whether it ends or is cut off.
    jobs::Runner::instance().dropAll(std::chrono::milliseconds(0));
    // The running copy's channel goes at once: no later start asks a copy that is ending,
    // and no socket is left behind.
    stopListeningForActivation();
    help::closeCHMHelp(quitStarted);
    if (startupHooks().endProcess) {
        startupHooks().endProcess(0);
        return;
    }
    // At once: no further window events and no clean-up; the log is written unbuffered. A
    // job still inside its work is cut off with the process, as a kill would cut it off:
    // every write of the engine survives that.
    std::_Exit(0);
}

}  // namespace app
