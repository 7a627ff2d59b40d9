// viewer/frmmain.cpp — the main window: its frame, tabs, menus, layout, the hooks of the
// trace layer, and the joining of its parts (see frmmain.h).
#include "viewer/frmmain.h"

#include "viewer/bookmarks.h"
#include "viewer/exportdata.h"
#include "viewer/fileset.h"
#include "viewer/filterpage.h"
#include "viewer/gridpage.h"
#include "viewer/mainstatusbar.h"
#include "viewer/markspanel.h"
#include "viewer/noticewording.h"
#include "viewer/teststate.h"
#include "viewer/tracegrid.h"
#include "viewer/tracegridmodel.h"

#include "applog/procedure.h"
#include "jobs/jobs.h"
#include "localize/fonts.h"
#include "localize/formregistry.h"
#include "run/run.h"
#include "strings/languagestate.h"
#include "tracedb/classdiags.h"
#include "tracedb/moddatabase.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace viewer {

using applog::Form;
using applog::Procedure;
using applog::Trace;

namespace {

// The window made at its first use goes with the run; one a test makes itself is only
// registered.
run::Owned<frmMain>& windowSlot() {
    static const run::Slot<run::Owned<frmMain>> window;
    return window.get();
}

frmMain*& theWindow() {
    return windowSlot().object;
}

}  // namespace

WindowCommands& windowCommands() {
    static const run::Slot<WindowCommands> c;
    return c.get();
}

// ---- creation ----

void frmMain::setCommands(Commands c) {
    windowCommands() = std::move(c);
}

frmMain& frmMain::instance() {
    return windowSlot().made();
}

bool frmMain::exists() {
    return theWindow() != nullptr;
}

frmMain::frmMain()
    : sstabMain(new QTabWidget()),
      statusbarMain(new MainStatusBar()),
      grid_(new GridPage(*statusbarMain)),
      filters_(new FilterPage(*grid_, [this](ado::Recordset* rs) { reloadDBGrid(rs); })),
      mnuOpenTraceDatabase(new QAction(this)),
      mnuExportData(new QAction(this)),
      mnuExportSelectedRows(new QAction(this)),
      mnuExit(new QAction(this)),
      mnuFind(new QAction(this)),
      mnuFindNext(new QAction(this)),
      mnuHelp(new QAction(this)),
      mnuAbout(new QAction(this)),
      mnuCopy(new QAction(this)),
      mnuCopyAsTsv(new QAction(this)),
      mnuCopyAsCsv(new QAction(this)),
      mnuCompactRows(new QAction(this)),
      mnuToggleBookmark(new QAction(this)),
      mnuNextBookmark(new QAction(this)),
      mnuPreviousBookmark(new QAction(this)),
      mnuNote(new QAction(this)),
      mnuFileMenu(menuBar()->addMenu(QString())),
      mnuEdit(menuBar()->addMenu(QString())),
      mnuView(menuBar()->addMenu(QString())),
      mnuHelpMenu(menuBar()->addMenu(QString())) {
    windowSlot().registerMadeElsewhere(this);
    setObjectName(QStringLiteral("frmMain"));
    // Every control carries its name, by which the window's tests and their state dump
    // find it (the pages and the status bar name their own).
    for (const auto& [control, name] : std::initializer_list<std::pair<QObject*, const char*>>{
             {sstabMain, "sstabMain"},
             {mnuOpenTraceDatabase, "mnuOpenTraceDatabase"},
             {mnuExportData, "mnuExportData"},
             {mnuExportSelectedRows, "mnuExportSelectedRows"},
             {mnuExit, "mnuExit"},
             {mnuFind, "mnuFind"},
             {mnuFindNext, "mnuFindNext"},
             {mnuHelp, "mnuHelp"},
             {mnuAbout, "mnuAbout"},
             {mnuCopy, "mnuCopy"},
             {mnuCopyAsTsv, "mnuCopyAsTsv"},
             {mnuCopyAsCsv, "mnuCopyAsCsv"},
             {mnuCompactRows, "mnuCompactRows"},
             {mnuToggleBookmark, "mnuToggleBookmark"},
             {mnuNextBookmark, "mnuNextBookmark"},
             {mnuPreviousBookmark, "mnuPreviousBookmark"},
             {mnuNote, "mnuNote"},
             {mnuFileMenu, "mnuFileMenu"},
             {mnuEdit, "mnuEdit"},
             {mnuView, "mnuView"},
             {mnuHelpMenu, "mnuHelpMenu"}})
        control->setObjectName(QLatin1String(name));
    files_ = std::make_unique<FileSet>(*this, tracedb::gConnection(), *grid_,
                                       [this](ado::Recordset* rs) { reloadDBGrid(rs); });

    auto* central = new QWidget(this);
    setCentralWidget(central);
    sstabMain->setParent(central);
    setAcceptDrops(true);
    sstabMain->addTab(grid_, QString());
    sstabMain->addTab(filters_, QString());
    // "Show only this kind" and "Hide this kind" tick the tree and apply the filter.
    grid_->setKindsChangedHandler([this] {
        filters_->populateUniqueTracesTreeview();
        filters_->cmdApplyFilter_Click();
    });

    connect(sstabMain, &QTabWidget::currentChanged, this, [this](int index) {
        const int previous = previousTab_;
        previousTab_ = index;
        sstabMain_Click(previous);
    });

    // Menus, with their fixed shortcuts.
    mnuFileMenu->addAction(mnuOpenTraceDatabase);
    mnuAddDatabase = mnuFileMenu->addAction(QString());
    mnuAddDatabase->setObjectName(QStringLiteral("mnuAddDatabase"));
    connect(mnuAddDatabase, &QAction::triggered, this, [this] { mnuAddDatabase_Click(); });
    mnuFileMenu->addAction(mnuExportData);
    mnuFileMenu->addAction(mnuExportSelectedRows);
    connect(mnuExportSelectedRows, &QAction::triggered, this,
            [this] { mnuExportSelectedRows_Click(); });
    mnuFileMenu->addSeparator();  // pFileSeperator
    mnuFileMenu->addAction(mnuExit);
    mnuEdit->addAction(mnuCopy);
    mnuCopyAs = mnuEdit->addMenu(QString());
    mnuCopyAs->setObjectName(QStringLiteral("mnuCopyAs"));
    mnuCopyAs->addAction(mnuCopyAsTsv);
    mnuCopyAs->addAction(mnuCopyAsCsv);
    connect(mnuCopyAsTsv, &QAction::triggered, this, [this] { grid_->copyRowsAs(false); });
    connect(mnuCopyAsCsv, &QAction::triggered, this, [this] { grid_->copyRowsAs(true); });
    mnuEdit->addSeparator();
    mnuEdit->addAction(mnuFind);
    mnuEdit->addAction(mnuFindNext);
    mnuEdit->addSeparator();
    mnuEdit->addAction(mnuToggleBookmark);
    mnuEdit->addAction(mnuNextBookmark);
    mnuEdit->addAction(mnuPreviousBookmark);
    mnuEdit->addAction(mnuNote);
    // Shift+F2 is Previous Bookmark; Ctrl+Alt+M is the office programs' key for a comment.
    mnuToggleBookmark->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));
    mnuNextBookmark->setShortcut(QKeySequence(Qt::Key_F2));
    mnuPreviousBookmark->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F2));
    mnuNote->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M));
    connect(mnuToggleBookmark, &QAction::triggered, this,
            [this] { grid_->mnuToggleBookmark_Click(); });
    connect(mnuNextBookmark, &QAction::triggered, this, [this] { grid_->mnuNextBookmark_Click(); });
    connect(mnuPreviousBookmark, &QAction::triggered, this,
            [this] { grid_->mnuPreviousBookmark_Click(); });
    connect(mnuNote, &QAction::triggered, this, [this] { grid_->mnuNote_Click(); });
    mnuEdit->addSeparator();
    mnuGoTo = mnuEdit->addAction(QString());
    mnuGoTo->setObjectName(QStringLiteral("mnuGoTo"));
    mnuGoTo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(mnuGoTo, &QAction::triggered, this, [this] { grid_->mnuGoTo_Click(); });
    mnuShowThisCall = mnuEdit->addAction(QString());
    mnuShowThisCall->setObjectName(QStringLiteral("mnuShowThisCall"));
    mnuShowThisCall->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    connect(mnuShowThisCall, &QAction::triggered, this, [this] {
        if (!grid_->filterByValueOfCurrentRow(QStringLiteral("CallId"), true))
            statusbarMain->setPanelText(1, tr("The current row has no call."));
    });
    mnuView->addAction(mnuCompactRows);
    mnuTimeline = mnuView->addAction(QString());
    mnuTimeline->setObjectName(QStringLiteral("mnuTimeline"));
    mnuTimeline->setCheckable(true);
    mnuTimeline->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    connect(mnuTimeline, &QAction::toggled, this, [this](bool on) { grid_->setTimelineShown(on); });
    marks_ = new MarksPanel(*grid_, this);
    addDockWidget(Qt::RightDockWidgetArea, marks_);
    marks_->hide();
    marks_->setCountHandler([this](const QString& text) { statusbarMain->setMarksCount(text); });
    grid_->setMarksHandler([this] { marks_->marksChanged(); });
    connect(grid_->grid().gridModel(), &QAbstractItemModel::rowsInserted, marks_,
            [this] { marks_->rowsArrived(); });
    mnuMarks = mnuView->addAction(QString());
    mnuMarks->setObjectName(QStringLiteral("mnuMarks"));
    mnuMarks->setCheckable(true);
    mnuMarks->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    connect(mnuMarks, &QAction::toggled, this, [this](bool on) {
        marks_->setVisible(on);
        // Shown the first time beside the grid, a third of the window wide.
        if (on && !marksSized_ && !marks_->isFloating()) {
            marksSized_ = true;
            resizeDocks({marks_}, {width() / 3}, Qt::Horizontal);
        }
    });
    // The panel closed by its own button unticks the command.
    connect(marks_, &QDockWidget::visibilityChanged, this, [this](bool) {
        if (!marks_->isHidden() != mnuMarks->isChecked())
            mnuMarks->setChecked(!marks_->isHidden());
    });
    mnuCompactRows->setCheckable(true);
    // The usual keys for Open, Exit and Copy beside the menus' own.
    mnuOpenTraceDatabase->setShortcut(QKeySequence::Open);
    mnuExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Quits from any of the program's windows that holds the keyboard (the status window of
    // an export, the find dialog), as it does from this one; a modal dialog still keeps it.
    mnuExit->setShortcutContext(Qt::ApplicationShortcut);
    mnuCopy->setShortcut(QKeySequence::Copy);
    connect(mnuCopy, &QAction::triggered, this, [this] { grid_->copySelection(); });
    connect(mnuCompactRows, &QAction::toggled, this,
            [this](bool on) { grid_->setCompactRows(on); });
    mnuHelpMenu->addAction(mnuHelp);
    mnuHelpMenu->addSeparator();  // pHelpSeperator
    mnuHelpMenu->addAction(mnuAbout);
    mnuFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    mnuFindNext->setShortcut(QKeySequence(Qt::Key_F3));
    mnuHelp->setShortcut(QKeySequence(Qt::Key_F1));
    connect(mnuOpenTraceDatabase, &QAction::triggered, this,
            [this] { mnuOpenTraceDatabase_Click(); });
    connect(mnuExportData, &QAction::triggered, this, [this] { mnuExportData_Click(); });
    connect(mnuExit, &QAction::triggered, this, [this] { mnuExit_Click(); });
    connect(mnuFind, &QAction::triggered, this, [this] { mnuFind_Click(); });
    connect(mnuFindNext, &QAction::triggered, this, [this] { mnuFindNext_Click(); });
    connect(mnuHelp, &QAction::triggered, this, [this] { mnuHelp_Click(); });
    connect(mnuAbout, &QAction::triggered, this, [this] { mnuAbout_Click(); });

    // Status bar: messages, an empty panel, the position, the time of day.
    setStatusBar(statusbarMain);

    // The end-to-end tests read what the window shows from a file they name.
    installStateDump(*this);

    setMinimumSize(px(5000), px(5000));
    installHooks();
    // A job that failed without a word of its own (no thread to be had, a read that
    // failed) tells the user in the notice window.
    jobs::Runner::instance().setDefaultFailed([this](const QString&, const base::Error& e) {
        files_->showNotice(QString::fromStdString(e.description()), false);
    });
    Form_Load();
}

frmMain::~frmMain() {
    // The window's children are hidden while QWidget's destructor runs, after this class's
    // own part is gone: the marks panel must not tell a window that no longer is.
    if (marks_) {
        marks_->disconnect(this);
        marks_->setCountHandler({});
    }
    grid_->setMarksHandler({});
    if (theWindow() == this) {
        tracedb::setMainWindowHooks({});
        localize::registerTraceGrid(nullptr, {});
        jobs::Runner::instance().setDefaultFailed({});
        theWindow() = nullptr;
    }
}

void frmMain::installHooks() {
    tracedb::MainWindowHooks hooks;
    hooks.showLoading = [this](bool loading) { statusbarMain->showLoading(loading); };
    hooks.showPosition = [this](long position, long count) {
        statusbarMain->showPosition(position, count);
    };
    hooks.setMousePointer = [this](int pointer) { setMousePointer(pointer); };
    hooks.gridRowCount = [this] { return grid_->shownRowCount(); };
    hooks.gridCurrentRow = [this] { return grid_->currentRowNumber(); };
    hooks.gridColumnOf = [this](const QString& field) {
        return grid_->grid().gridModel()->columnOf(field);
    };
    hooks.headClick = [this](int column) { grid_->tdbgridData_HeadClick(column); };
    hooks.sortAgain = [this] { return grid_->grid().sortAgain(); };
    hooks.showRecordset = [this](ado::Recordset& rs) { reloadDBGrid(&rs); };
    hooks.rowsArrived = [this](const ado::Recordset& rs) {
        grid_->grid().rowsArrived(rs);
        grid_->bookmarks().rowsArrived(rs);
    };
    hooks.releasing = [this](const ado::Recordset& rs) {
        grid_->bookmarks().releasing(rs);
        grid_->grid().releasing(rs);
    };
    hooks.showNotice = [this](const tracedb::Notice& notice) {
        files_->showNotice(noticeText(notice), notice.offerReload);
    };
    tracedb::setMainWindowHooks(std::move(hooks));
    // The log words the notices as the window does (also a window made without the
    // start-up, which installs the wording before any database opens).
    tracedb::setNoticeWording(noticeText);
}

// ---- geometry ----

int frmMain::px(double twips) const {
    return viewer::px(*this, twips);
}

double frmMain::twips(int pixels) const {
    return viewer::twips(*this, pixels);
}

// ---- lifecycle ----

void frmMain::Form_Load() {
    localize::localizeFormFonts(*this);
    frmMain_Auto_Init();
    // A change of language in the about window calls the caption procedure by its name
    // and sets the grid up again.
    localize::registerForm(QStringLiteral("frmMain"), this, [this] { frmMain_Auto_Init(); });
    localize::registerTraceGrid(&grid_->grid(), [this] { grid_->setupTraceGrid(); });
    setWindowTitle(QString::fromUtf8(kProductName));
    centerDisplay();
    sstabMain->setCurrentIndex(0);
    grid_->grid().setFocus();  // arrow keys move through the rows from the start
    grid_->setInitialRowHeight(static_cast<int16_t>(
        std::lround(twips(grid_->grid().verticalHeader()->defaultSectionSize()))));
}

void frmMain::frmMain_Auto_Init() {
    using localize::myLoadResString;
    sstabMain->setTabText(0, myLoadResString(1046));
    sstabMain->setTabText(1, myLoadResString(1028));
    filters_->retranslate();
    mnuFileMenu->setTitle(myLoadResString(1009));
    mnuOpenTraceDatabase->setText(myLoadResString(1012));
    mnuExportData->setText(myLoadResString(1025));
    mnuExit->setText(myLoadResString(1024));
    mnuEdit->setTitle(myLoadResString(1008));
    mnuFind->setText(myLoadResString(1010));
    mnuFindNext->setText(myLoadResString(1029));
    mnuHelpMenu->setTitle(myLoadResString(1011));
    mnuHelp->setText(myLoadResString(1031));
    mnuAbout->setText(myLoadResString(1013));
    // What the window gained beyond the string ids (the text filter, several files, the
    // bookmarks and notes) comes from the translation table of the language.
    mnuCopy->setText(tr("&Copy"));
    mnuExportSelectedRows->setText(tr("Export &Selected Rows..."));
    mnuCopyAs->setTitle(tr("Copy &As"));
    mnuCopyAsTsv->setText(tr("&Tab-Separated Text"));
    mnuCopyAsCsv->setText(tr("&CSV (Comma-Separated Values)"));
    mnuAddDatabase->setText(tr("&Add Database..."));
    mnuView->setTitle(tr("&View"));
    mnuCompactRows->setText(tr("&Compact Rows"));
    mnuToggleBookmark->setText(tr("Toggle &Bookmark"));
    mnuNextBookmark->setText(tr("Ne&xt Bookmark"));
    mnuPreviousBookmark->setText(tr("Pre&vious Bookmark"));
    mnuNote->setText(tr("N&ote..."));
    mnuGoTo->setText(tr("&Go To..."));
    mnuShowThisCall->setText(tr("Show Only This Ca&ll"));
    mnuTimeline->setText(tr("&Timeline"));
    mnuMarks->setText(tr("&Marks"));
    grid_->captionsChanged();
}

void frmMain::centerDisplay() {
    Procedure proc(QStringLiteral("[frmMain]centerDisplay"), Form::Uncounted, Trace::Yes);
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    proc.step([&] { resize(static_cast<int>(area.width() * 0.8), height()); });
    proc.step([&] { resize(width(), static_cast<int>(area.height() * 0.8)); });
    proc.step(
        [&] { move(area.x() + (area.width() - static_cast<int>(area.width() * 0.8)) / 2, y()); });
    proc.step(
        [&] { move(x(), area.y() + (area.height() - static_cast<int>(area.height() * 0.8)) / 2); });
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

// The layout works on the client area (below the menu bar, above the status bar), in
// twips; a tab page's coordinates start below its tab strip.
void frmMain::Form_Resize() {
    if (isMinimized())
        return;
    QWidget* client = centralWidget();
    const double w = twips(client->width());
    const double h = twips(client->height());
    const auto clamp0 = [](double v) { return std::max(0.0, v); };

    sstabMain->setGeometry(px(60), px(60), px(clamp0(w - 120)), px(clamp0(h - 120)));
    const int stripPx = sstabMain->tabBar()->sizeHint().height();
    const double pw = clamp0(twips(sstabMain->width()) - 60);
    const double ph = clamp0(twips(sstabMain->height() - stripPx) - 60);
    grid_->layOut(pw, ph);
    filters_->layOut(pw, ph);
    grid_->setupTraceGrid();
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (windowCommands().endApplication) {
        event->ignore();
        windowCommands().endApplication();
        return;
    }
    event->accept();
}

void frmMain::sstabMain_Click(int PreviousTab) {
    grid_->setShown(PreviousTab != 0);
}

void frmMain::mnuOpenTraceDatabase_Click() {
    files_->open();
}

void frmMain::mnuAddDatabase_Click() {
    files_->add();
}

void frmMain::mnuExit_Click() {
    if (windowCommands().endApplication)
        windowCommands().endApplication();
    else
        close();
}

void frmMain::mnuHelp_Click() {
    if (windowCommands().help)
        windowCommands().help(*this);
}

void frmMain::mnuAbout_Click() {
    if (windowCommands().about)
        windowCommands().about(*this);
}

CommandTarget frmMain::commandTarget() const {
    return {grid_, statusbarMain};
}

void frmMain::mnuExportData_Click() {
    viewer::mnuExportData_Click(commandTarget(), files_->dialogFolder());
}

void frmMain::mnuExportSelectedRows_Click() {
    viewer::mnuExportSelectedRows_Click(commandTarget(), files_->dialogFolder());
}

void frmMain::mnuFind_Click() {
    if (windowCommands().find)
        windowCommands().find(commandTarget());
}

void frmMain::mnuFindNext_Click() {
    if (windowCommands().findNext)
        windowCommands().findNext(commandTarget());
}

// ---- joining the parts ----

void frmMain::reloadDBGrid(ado::Recordset* rs) {
    grid_->reloadDBGrid(rs);
    files_->showOpenFileName();
    filters_->populateUniqueTracesTreeview();
}

void frmMain::setMousePointer(int pointer) {
    switch (pointer) {
        case tracedb::kPointerArrowHourglass:
            setCursor(Qt::BusyCursor);
            break;
        case tracedb::kPointerHourglass:
            setCursor(Qt::WaitCursor);
            break;
        default:
            unsetCursor();
    }
}

void frmMain::dragEnterEvent(QDragEnterEvent* event) {
    if (!FileSet::droppedDatabases(*event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void frmMain::dropEvent(QDropEvent* event) {
    const QStringList paths = FileSet::droppedDatabases(*event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened once the drop has ended: the loading must not run inside the drag.
    QTimer::singleShot(0, this, [this, paths] { files_->openTraceDatabases(paths); });
}

}  // namespace viewer
