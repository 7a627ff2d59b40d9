// app/modmain.cpp — the start-up sequence and the program's end.
#include "app/modmain.h"

#include "app/commandline.h"
#include "app/frmstatus.h"
#include "app/localizeseam.h"
#include "app/mdlpriority.h"
#include "app/singleinstance.h"
#include "app/utilities_version.h"
#include "applog/procedure.h"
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
#include "viewer/teststate.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>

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

// Wires the windows and services of the layers below to each other: the status window
// for the loading sequence and the sort, the main window's commands, the fonts and
// message box of the language module.
void connectModules() {
    setFormFontLocalizer([](QWidget& window) { localize::localizeFormFonts(window); });
    tracedb::setStatusWindowHooks({[](const QString& text, bool showProgress) {
                                       frmStatus::instance().displayStatus(text, showProgress);
                                   },
                                   [] { frmStatus::instance().hideStatus(); },
                                   [](bool busy) { frmStatus::instance().showBusy(busy); }});
    viewer::frmMain::Commands commands;
    commands.endApplication = [] { endApplication(); };
    commands.help = [] {
        const QString file = help::getHelpFileName();
        help::showCHMHelp(file, &viewer::frmMain::instance());
    };
    commands.find = [] { find::mnuFind_Click(); };
    commands.findNext = [] { find::myfindText(true); };
    commands.about = [] { localize::frmAbout::showAbout(&viewer::frmMain::instance()); };
    commands.addMacroTraces = [] {
        macrotraces::frmMacroTraces::showModal(&viewer::frmMain::instance().filterTree());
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
    // Another copy running for this user is brought forward and this one ends.
    if (!proc.step([] {
            if (previousInstanceRunning())
                activatePrevInstance();
        }))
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
                       : viewer::frmMain::instance().selectDatabase();
        }))
        return;
    if (!proc.step([] { QCoreApplication::processEvents(); }))
        return;
    if (!proc.step([] { tracedb::gDiags() = std::make_unique<tracedb::classDiags>(); }))
        return;
    if (!proc.step([&] {
            if (path.isEmpty())
                return;
            // Loaded before the rows start arriving, so that its status bar shows the
            // loading notice from the first of them.
            viewer::frmMain::instance();
            tracedb::connectToDB(path);
            tracedb::openRecordsets();
            viewer::frmMain::instance().reloadDBGrid(&tracedb::gDiags()->rsDiags);
        }))
        return;
    proc.step([] {
        viewer::frmMain& window = viewer::frmMain::instance();
        window.show();
        // A later copy started by the user brings this window forward.
        listenForActivation([] {
            bringToFront(viewer::frmMain::instance());
            viewer::writeStateFile(viewer::frmMain::instance());  // only under the tests' hook
        });
    });
}

void endApplication() {
    help::closeCHMHelp();
    if (startupHooks().endProcess) {
        startupHooks().endProcess(0);
        return;
    }
    // At once: no further window events and no clean-up; the log is written unbuffered.
    std::_Exit(0);
}

}  // namespace app
