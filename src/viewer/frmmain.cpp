// viewer/frmmain.cpp — the main window: controls, layout, menus, the commands, and the
// handlers that join the grid, the detail box, the filter page and the status bar.
#include "viewer/frmmain.h"

#include "viewer/bookmarks.h"
#include "viewer/exportdata.h"
#include "viewer/filterbar.h"
#include "viewer/filtertree.h"
#include "viewer/gridmenu.h"
#include "viewer/highlightdelegate.h"
#include "viewer/longwork.h"
#include "viewer/mainstatusbar.h"
#include "viewer/notedialog.h"
#include "viewer/noticebox.h"
#include "viewer/shownrows.h"
#include "viewer/teststate.h"
#include "viewer/textpattern.h"
#include "viewer/tracegrid.h"
#include "viewer/tracegridmodel.h"

#include "applog/procedure.h"
#include "base/error.h"
#include "localize/fonts.h"
#include "localize/formregistry.h"
#include "run/run.h"
#include "strings/languagestate.h"
#include "tracedb/classdiags.h"
#include "tracedb/moddatabase.h"
#include "tracedb/tracefiles.h"
#include "tracedb/values.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace viewer {

using applog::Form;
using applog::Procedure;
using applog::Trace;

namespace {

// The folder the open and save dialogs start in: the open database's, else the home folder.
QString startFolder(const QString& openFile) {
    return openFile.isEmpty() ? QDir::homePath() : QFileInfo(openFile).absolutePath();
}

// The title in every language: the product's name.
constexpr const char* kProductName = "Vantor Diagnostic Viewer";

// The window made at its first use goes with the run; one a test makes itself is only
// registered.
run::Owned<frmMain>& windowSlot() {
    static const run::Slot<run::Owned<frmMain>> window;
    return window.get();
}

frmMain*& theWindow() {
    return windowSlot().object;
}

frmMain::Commands& commands() {
    static const run::Slot<frmMain::Commands> c;
    return c.get();
}

}  // namespace

// ---- creation ----

void frmMain::setCommands(Commands c) {
    commands() = std::move(c);
}

frmMain& frmMain::instance() {
    return windowSlot().made();
}

bool frmMain::exists() {
    return theWindow() != nullptr;
}

frmMain::frmMain()
    : sstabMain(new QTabWidget()),
      tdbgridData(new TraceGrid()),
      txtTrace(new QPlainTextEdit()),
      splitDetail_(new QSplitter(Qt::Vertical)),
      filterBar_(new FilterBar()),
      cmdApplyFilter(new QPushButton()),
      cmdAddMacroTraceToFilter(new QPushButton()),
      tvUniqueTraces(new FilterTree()),
      cmdExpandAll(new QPushButton(QStringLiteral("+"))),
      cmdCollapseAll(new QPushButton(QStringLiteral("-"))),
      cmdSelectAllUniqueTraces(new QPushButton()),
      cmdClearAllUniqueTraces(new QPushButton()),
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
      chkBookmarkedOnly(new QCheckBox()),
      bookmarks_(new Bookmarks(this)),
      mnuFileMenu(menuBar()->addMenu(QString())),
      mnuEdit(menuBar()->addMenu(QString())),
      mnuView(menuBar()->addMenu(QString())),
      mnuHelpMenu(menuBar()->addMenu(QString())),
      statusbarMain(new MainStatusBar()) {
    windowSlot().registerMadeElsewhere(this);
    setObjectName(QStringLiteral("frmMain"));

    auto* central = new QWidget(this);
    setCentralWidget(central);
    sstabMain->setParent(central);
    auto* gridPage = new QWidget();
    auto* filterPage = new QWidget();
    // The grid above the detail box, the border between them dragged to give the box the
    // height the user wants; a larger window gives its room to the grid.
    splitDetail_->setParent(gridPage);
    splitDetail_->setObjectName(QStringLiteral("splitDetail"));
    splitDetail_->setChildrenCollapsible(false);
    splitDetail_->addWidget(tdbgridData);
    splitDetail_->addWidget(txtTrace);
    splitDetail_->setStretchFactor(0, 1);
    splitDetail_->setStretchFactor(1, 0);
    filterBar_->setParent(gridPage);
    filterBar_->setChangedHandler([this] { textFilterChanged(); });
    tdbgridData->setFilteredHandler([this] {
        showFilterCount();
        tdbgridData_RowColChange();
    });
    tdbgridData->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tdbgridData, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showGridMenu(at); });
    setAcceptDrops(true);
    for (QWidget* w : std::initializer_list<QWidget*>{
             cmdApplyFilter, cmdAddMacroTraceToFilter, tvUniqueTraces, cmdExpandAll, cmdCollapseAll,
             cmdSelectAllUniqueTraces, cmdClearAllUniqueTraces, chkBookmarkedOnly})
        w->setParent(filterPage);
    sstabMain->addTab(gridPage, QString());
    sstabMain->addTab(filterPage, QString());
    tdbgridData->setCurrentChangedHandler([this] { tdbgridData_RowColChange(); });

    txtTrace->setObjectName(QStringLiteral("txtTrace"));
    txtTrace->setReadOnly(true);
    txtTrace->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtTrace->viewport()->installEventFilter(this);

    connect(cmdApplyFilter, &QPushButton::clicked, this, [this] { cmdApplyFilter_Click(); });
    connect(cmdAddMacroTraceToFilter, &QPushButton::clicked, this,
            [this] { cmdAddMacroTraceToFilter_Click(); });
    connect(cmdExpandAll, &QPushButton::clicked, this, [this] { cmdExpandAll_Click(); });
    connect(cmdCollapseAll, &QPushButton::clicked, this, [this] { cmdCollapseAll_Click(); });
    connect(cmdSelectAllUniqueTraces, &QPushButton::clicked, this,
            [this] { cmdSelectAllUniqueTraces_Click(); });
    connect(cmdClearAllUniqueTraces, &QPushButton::clicked, this,
            [this] { cmdClearAllUniqueTraces_Click(); });
    cmdApplyFilter->setObjectName(QStringLiteral("cmdApplyFilter"));
    cmdAddMacroTraceToFilter->setObjectName(QStringLiteral("cmdAddMacroTraceToFilter"));
    cmdSelectAllUniqueTraces->setObjectName(QStringLiteral("cmdSelectAllUniqueTraces"));
    cmdClearAllUniqueTraces->setObjectName(QStringLiteral("cmdClearAllUniqueTraces"));

    connect(sstabMain, &QTabWidget::currentChanged, this, [this](int index) {
        const int previous = previousTab_;
        previousTab_ = index;
        sstabMain_Click(previous);
    });

    // Menus, with their fixed shortcuts.
    mnuFileMenu->addAction(mnuOpenTraceDatabase);
    mnuAddDatabase = mnuFileMenu->addAction(QString());
    connect(mnuAddDatabase, &QAction::triggered, this, [this] { mnuAddDatabase_Click(); });
    mnuFileMenu->addAction(mnuExportData);
    mnuFileMenu->addAction(mnuExportSelectedRows);
    connect(mnuExportSelectedRows, &QAction::triggered, this,
            [this] { mnuExportSelectedRows_Click(); });
    mnuFileMenu->addSeparator();  // pFileSeperator
    mnuFileMenu->addAction(mnuExit);
    mnuEdit->addAction(mnuCopy);
    mnuCopyAs = mnuEdit->addMenu(QString());
    mnuCopyAs->addAction(mnuCopyAsTsv);
    mnuCopyAs->addAction(mnuCopyAsCsv);
    connect(mnuCopyAsTsv, &QAction::triggered, this, [this] { copyRowsAs(false); });
    connect(mnuCopyAsCsv, &QAction::triggered, this, [this] { copyRowsAs(true); });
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
    connect(mnuToggleBookmark, &QAction::triggered, this, [this] { mnuToggleBookmark_Click(); });
    connect(mnuNextBookmark, &QAction::triggered, this, [this] { mnuNextBookmark_Click(); });
    connect(mnuPreviousBookmark, &QAction::triggered, this,
            [this] { mnuPreviousBookmark_Click(); });
    connect(mnuNote, &QAction::triggered, this, [this] { mnuNote_Click(); });
    chkBookmarkedOnly->setObjectName(QStringLiteral("chkBookmarkedOnly"));
    tdbgridData->gridModel()->setBookmarks(bookmarks_);
    bookmarks_->setChangedHandler([this](bool readIn) { marksChanged(readIn); });
    mnuView->addAction(mnuCompactRows);
    mnuCompactRows->setCheckable(true);
    // The usual keys for Open, Exit and Copy beside the menus' own.
    mnuOpenTraceDatabase->setShortcut(QKeySequence::Open);
    mnuExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    mnuCopy->setShortcut(QKeySequence::Copy);
    connect(mnuCopy, &QAction::triggered, this, [this] { copySelection(); });
    connect(mnuCompactRows, &QAction::toggled, this, [this](bool on) { setCompactRows(on); });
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
    Form_Load();
}

frmMain::~frmMain() {
    if (theWindow() == this) {
        tracedb::setMainWindowHooks({});
        localize::registerTraceGrid(nullptr, {});
        theWindow() = nullptr;
    }
}

void frmMain::installHooks() {
    tracedb::MainWindowHooks hooks;
    hooks.setPanelText = [this](int panel, const QString& text) { setPanelText(panel, text); };
    hooks.setMousePointer = [this](int pointer) { setMousePointer(pointer); };
    hooks.gridRowCount = [this] { return static_cast<long>(tdbgridData->gridModel()->rowCount()); };
    hooks.gridCurrentRow = [this] {
        // The current record's row among those the grid shows (the text filter hides some).
        const ado::Recordset* rs = tdbgridData->recordset();
        if (!rs || !rs->isOpen() || rs->bof() || rs->eof())
            return 0L;
        return static_cast<long>(
                   tdbgridData->gridModel()->rowOfPosition(rs->absolutePosition() - 1)) +
               1;
    };
    hooks.gridColumnOf = [this](const QString& field) {
        return tdbgridData->gridModel()->columnOf(field);
    };
    hooks.headClick = [this](int column) { tdbgridData_HeadClick(column); };
    hooks.sortAgain = [this] { tdbgridData->sortAgain(); };
    // The sort at the end of a load waits for long work under way.
    hooks.whenIdle = [window = QPointer<frmMain>(this)](std::function<void()> action) {
        LongWork::whenDone([window, action = std::move(action)] {
            if (window)
                action();
        });
    };
    hooks.showRecordset = [this](ado::Recordset& rs) { reloadDBGrid(&rs); };
    hooks.rowsArrived = [this](const ado::Recordset& rs) {
        tdbgridData->rowsArrived(rs);
        bookmarks_->rowsArrived(rs);
    };
    hooks.releasing = [this](const ado::Recordset& rs) {
        bookmarks_->releasing(rs);
        tdbgridData->releasing(rs);
    };
    hooks.showNotice = [this](const QString& text, bool offerReload) {
        showNotice(text, offerReload);
    };
    tracedb::setMainWindowHooks(std::move(hooks));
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
    localize::registerTraceGrid(tdbgridData, [this] { setupTraceGrid(); });
    setWindowTitle(QString::fromUtf8(kProductName));
    centerDisplay();
    sstabMain->setCurrentIndex(0);
    tdbgridData->setFocus();  // arrow keys move through the rows from the start
    intInitialRowHeight = static_cast<int16_t>(
        std::lround(twips(tdbgridData->verticalHeader()->defaultSectionSize())));
}

void frmMain::frmMain_Auto_Init() {
    using localize::myLoadResString;
    sstabMain->setTabText(0, myLoadResString(1046));
    sstabMain->setTabText(1, myLoadResString(1028));
    cmdApplyFilter->setText(myLoadResString(1017));
    cmdAddMacroTraceToFilter->setText(myLoadResString(1014));
    cmdSelectAllUniqueTraces->setText(myLoadResString(1039));
    cmdClearAllUniqueTraces->setText(myLoadResString(1021));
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
    // No string ids exist for what the text filter added: English in every language.
    mnuCopy->setText(QStringLiteral("&Copy"));
    mnuExportSelectedRows->setText(QCoreApplication::translate("frmMain", "Export &Selected Rows..."));
    mnuCopyAs->setTitle(QCoreApplication::translate("frmMain", "Copy &As"));
    mnuCopyAsTsv->setText(QCoreApplication::translate("frmMain", "&Tab-Separated Text"));
    mnuCopyAsCsv->setText(QCoreApplication::translate("frmMain", "&CSV (Comma-Separated Values)"));
    mnuAddDatabase->setText(QStringLiteral("&Add Database..."));
    mnuView->setTitle(QStringLiteral("&View"));
    mnuCompactRows->setText(QStringLiteral("&Compact Rows"));
    // Nor for the bookmarks and notes.
    mnuToggleBookmark->setText(QStringLiteral("Toggle &Bookmark"));
    mnuNextBookmark->setText(QStringLiteral("Ne&xt Bookmark"));
    mnuPreviousBookmark->setText(QStringLiteral("Pre&vious Bookmark"));
    mnuNote->setText(QStringLiteral("N&ote..."));
    chkBookmarkedOnly->setText(QStringLiteral("Bookmarked rows only"));
    tdbgridData->gridModel()->captionsChanged();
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
    const double th = twips(fontMetrics().boundingRect(QStringLiteral("TEST")).height());

    const double barHeight = twips(filterBar_->sizeHint().height());
    filterBar_->setGeometry(px(60), px(60), px(clamp0(pw - 120)), px(barHeight));
    const double gridTop = 60 + barHeight + 60;
    const double gridHeight = clamp0(ph - gridTop - 120 - 3 * th);
    const double detailHeight = 3 * th + 60;
    splitDetail_->setGeometry(px(60), px(gridTop), px(clamp0(pw - 120)),
                              px(gridHeight + 60 + detailHeight));
    // The detail box starts three lines high; from then on it keeps the height it has.
    if (!detailSized_ && splitDetail_->height() > 0) {
        detailSized_ = true;
        splitDetail_->setSizes({px(gridHeight), px(detailHeight)});
    }

    cmdApplyFilter->setGeometry(px(120), px(60), px(1875), px(435));
    cmdAddMacroTraceToFilter->setGeometry(px(2100), px(60), px(4035), px(435));
    chkBookmarkedOnly->setGeometry(px(6240), px(60), px(3200), px(435));
    const double treeTop = 600;
    const double treeHeight = clamp0(ph - treeTop - 315 - 180);
    tvUniqueTraces->setGeometry(px(120), px(treeTop), px(clamp0(pw - 240)), px(treeHeight));
    const double buttonsTop = treeTop + treeHeight + 60;
    cmdExpandAll->setGeometry(px(180), px(buttonsTop), px(315), px(315));
    cmdCollapseAll->setGeometry(px(540), px(buttonsTop), px(315), px(315));
    cmdSelectAllUniqueTraces->setGeometry(px(960), px(buttonsTop), px(1695), px(315));
    cmdClearAllUniqueTraces->setGeometry(px(2760), px(buttonsTop), px(1755), px(315));
    setupTraceGrid();
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (commands().endApplication) {
        event->ignore();
        commands().endApplication();
        return;
    }
    event->accept();
}

void frmMain::sstabMain_Click(int PreviousTab) {
    const bool showGrid = PreviousTab != 0;
    splitDetail_->setVisible(showGrid);
    tdbgridData->setVisible(showGrid);
    txtTrace->setVisible(showGrid);
    filterBar_->setVisible(showGrid);
}

QString frmMain::selectDatabase() {
    Procedure proc(QStringLiteral("[frmMain]selectDatabase"), Form::Uncounted, Trace::Yes);
    QString file;
    proc.step([&] {
        // Cancelling gives an empty name, which is the cancellation: nothing is logged.
        if (commands().chooseFile)
            file = commands().chooseFile();
        else
            file = QFileDialog::getOpenFileName(this, QString(), startFolder(openFile_),
                                                QStringLiteral("Database (*.mdb)"));
    });
    return file;
}

QStringList frmMain::selectDatabases() {
    Procedure proc(QStringLiteral("[frmMain]selectDatabase"), Form::Uncounted, Trace::Yes);
    QStringList files;
    proc.step([&] {
        // The dialog of File > Open takes several files; cancelling gives none.
        if (commands().chooseFiles)
            files = commands().chooseFiles();
        else if (commands().chooseFile)
            files = QStringList{commands().chooseFile()};
        else
            files = QFileDialog::getOpenFileNames(this, QString(), startFolder(openFile_),
                                                  QStringLiteral("Database (*.mdb)"));
        files.removeAll(QString());
    });
    return files;
}

void frmMain::mnuOpenTraceDatabase_Click() {
    if (refusedDuringLongWork())
        return;
    const QStringList paths = selectDatabases();
    QCoreApplication::processEvents();
    openTraceDatabases(paths);
}

void frmMain::mnuAddDatabase_Click() {
    if (refusedDuringLongWork())
        return;
    const QString path = selectDatabase();
    QCoreApplication::processEvents();
    QStringList paths = tracedb::severalTraceFiles() ? tracedb::traceFilePaths()
                        : openFile_.isEmpty()        ? QStringList()
                                                     : QStringList{openFile_};
    if (path.isEmpty() || paths.contains(path))
        return;
    openTraceDatabases(paths << path);
}

void frmMain::openTraceDatabases(const QStringList& paths) {
    if (paths.size() <= 1) {
        openTraceDatabase(paths.value(0));
        return;
    }
    tdbgridData->forgetFittedWidths();
    tracedb::openTraceFiles(paths);
    reloadDBGrid(tracedb::gDiags() ? &tracedb::gDiags()->rsDiags : nullptr);
}

void frmMain::openTraceDatabase(const QString& path) {
    if (path.isEmpty())
        return;
    bookmarkedOnly_ = false;  // another database shows all its rows
    tdbgridData->forgetFittedWidths();
    if (tracedb::severalTraceFiles())
        tracedb::closeTraceFiles();
    tracedb::connectToDB(path);
    tracedb::openRecordsets();
    reloadDBGrid(tracedb::gDiags() ? &tracedb::gDiags()->rsDiags : nullptr);
}

void frmMain::showNotice(const QString& text, bool offerReload) {
    if (!notice_)
        notice_ = new NoticeBox(this, [this] {
            if (tracedb::severalTraceFiles()) {
                openTraceDatabases(tracedb::traceFilePaths());
                return;
            }
            const QString path = tracedb::openedFile().path;  // a copy: the opening resets it
            openTraceDatabase(path);
        });
    notice_->notice(text, offerReload);
}

void frmMain::mnuExit_Click() {
    if (commands().endApplication)
        commands().endApplication();
    else
        close();
}

void frmMain::mnuHelp_Click() {
    if (commands().help)
        commands().help();
}

void frmMain::mnuAbout_Click() {
    if (commands().about)
        commands().about();
}

void frmMain::mnuExportData_Click() {
    viewer::mnuExportData_Click();
}

void frmMain::mnuExportSelectedRows_Click() {
    viewer::mnuExportSelectedRows_Click();
}

ShownRows frmMain::rowsShown(bool selectedOnly) const {
    return shownRows(*tdbgridData, selectedOnly);
}

QString frmMain::dialogFolder() const {
    return startFolder(openFile_);
}

void frmMain::mnuFind_Click() {
    if (commands().find)
        commands().find();
}

void frmMain::mnuFindNext_Click() {
    if (commands().findNext)
        commands().findNext();
}

// ---- named operations ----

void frmMain::setPanelText(int panel, const QString& text) {
    statusbarMain->setPanelText(panel, text);
}

QString frmMain::panelText(int panel) const {
    return statusbarMain->panelText(panel);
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

FilterTree& frmMain::filterTree() const {
    return *tvUniqueTraces;
}

ado::Recordset* frmMain::gridRecordset() const {
    return tdbgridData->recordset();
}

void frmMain::showTracePosition(const ado::Recordset& rs, long position) {
    tdbgridData->showPosition(rs, position);
}

// ---- the trace grid ----

void frmMain::reloadDBGrid(ado::Recordset* rs) {
    tdbgridData->bind(rs, mnuCompactRows->isChecked() ? normalRowHeight_ : intInitialRowHeight);
    if (mnuCompactRows->isChecked())
        setCompactRows(true);
    QList<std::pair<QString, QString>> columns;
    for (int c = 0; c < tdbgridData->gridModel()->columnCount(); ++c)
        columns.append(
            {tdbgridData->gridModel()->fieldName(c),
             tdbgridData->gridModel()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()});
    filterBar_->setColumns(columns);
    bookmarks_->attach(rs, rs && tracedb::gDiags() && rs == &tracedb::gDiags()->rsDiags
                               ? tracedb::gDiags()->condition
                               : QString());
    if (bookmarkedOnly_)
        tdbgridData->setRowSubset(
            [marks = bookmarks_](size_t storeRow) { return marks->bookmarked(storeRow); });
    else
        tdbgridData->setRowSubset(nullptr);
    showOpenFileName();
    showFilterCount();
    setupTraceGrid();
    populateUniqueTracesTreeview();
}

void frmMain::setupTraceGrid() {
    tdbgridData->setupTraceGrid();
}

void frmMain::tdbgridData_HeadClick(int ColIndex) {
    tdbgridData->tdbgridData_HeadClick(ColIndex);
}

void frmMain::tdbgridData_RowColChange() {
    ado::Recordset* rs = tdbgridData->recordset();
    if (!rs || !rs->isOpen()) {
        txtTrace->clear();
        return;
    }
    const QModelIndex current = tdbgridData->currentIndex();
    const long position = tdbgridData->gridModel()->positionOf(current.row());
    if (current.isValid() && position >= 0 && position < rs->recordCount())
        rs->setAbsolutePosition(position + 1);
    setPanelText(3, tracedb::positionText(*rs));
    if (!rs->bof() && !rs->eof() && position >= 0) {
        const ado::RowMark mark = tdbgridData->gridModel()->markOf(current.row());
        showDetail(tracedb::detailText(*rs), QString::fromStdString(mark.note));
    } else {
        txtTrace->clear();
    }
    highlightDetail();
}

// ---- the text filter, copying, the grid's menu ----

FilterBar& frmMain::filterBar() const {
    return *filterBar_;
}

void frmMain::textFilterChanged() {
    tdbgridData->setTextFilter(filterBar_->pattern(), filterBar_->fields());
    showFilterCount();
    highlightDetail();
}

void frmMain::setFindHighlight(const TextPattern& pattern) {
    tdbgridData->setFindHighlight(pattern);
    highlightDetail();
}

const std::vector<uint32_t>* frmMain::filteredPositions() const {
    const TraceGridModel& model = *tdbgridData->gridModel();
    return model.rowFiltered() ? &model.filteredPositions() : nullptr;
}

bool frmMain::showsPosition(long position) const {
    return tdbgridData->gridModel()->rowOfPosition(position - 1) >= 0;
}

// "N of M rows" while the text filter is in force; nothing without one.
void frmMain::showFilterCount() {
    const TraceGridModel& model = *tdbgridData->gridModel();
    QString text;
    if (model.rowFiltered())
        text = QStringLiteral("%1 of %2 rows").arg(model.rowCount()).arg(model.recordRows());
    else if (!filterBar_->pattern().isEmpty() && !filterBar_->pattern().isValid())
        text = QStringLiteral("invalid pattern");
    setPanelText(2, text);
    filterBar_->setCount(text);
}

void frmMain::showDetail(const QString& trace, const QString& note) {
    txtTrace->clear();
    if (note.isEmpty()) {
        txtTrace->setPlainText(trace);
        return;
    }
    // The note first, set apart from the trace text by its look and an empty line.
    QTextCursor cursor(txtTrace->document());
    QTextCharFormat noteLook;
    noteLook.setFontItalic(true);
    noteLook.setBackground(bookmarkBackground(txtTrace->palette().color(QPalette::Base)));
    cursor.insertText(noteCaption() + note, noteLook);
    cursor.insertText(QStringLiteral("\n\n"), QTextCharFormat());
    cursor.insertText(trace, QTextCharFormat());
    txtTrace->moveCursor(QTextCursor::Start);
}

void frmMain::highlightDetail() {
    QList<QTextEdit::ExtraSelection> marks;
    const QString text = txtTrace->toPlainText();
    QTextCharFormat match;
    match.setBackground(HighlightDelegate::matchBackground());
    match.setForeground(Qt::black);
    for (const TextPattern* p : tdbgridData->highlights()) {
        for (const auto& [start, length] : p->spans(text)) {
            QTextEdit::ExtraSelection mark;
            mark.cursor = QTextCursor(txtTrace->document());
            mark.cursor.setPosition(static_cast<int>(start));
            mark.cursor.setPosition(static_cast<int>(start + length), QTextCursor::KeepAnchor);
            mark.format = match;
            marks.append(mark);
        }
    }
    txtTrace->setExtraSelections(marks);
    // The first match in sight (the user's own selection in the box is left alone).
    if (!marks.isEmpty() && !txtTrace->textCursor().hasSelection()) {
        const auto first = std::min_element(marks.begin(), marks.end(), [](const auto& a, const auto& b) {
            return a.cursor.selectionStart() < b.cursor.selectionStart();
        });
        QTextCursor at(txtTrace->document());
        at.setPosition(first->cursor.selectionEnd());
        txtTrace->setTextCursor(at);
        txtTrace->ensureCursorVisible();
        at.setPosition(first->cursor.selectionStart());
        txtTrace->setTextCursor(at);
        txtTrace->ensureCursorVisible();
    }
}

void frmMain::copySelection() {
    if (txtTrace->hasFocus() || txtTrace->textCursor().hasSelection()) {
        if (txtTrace->textCursor().hasSelection()) {
            txtTrace->copy();
            return;
        }
    }
    ado::Recordset* rs = tdbgridData->recordset();
    if (!rs || !rs->isOpen())
        return;
    if (tdbgridData->selectionModel()->selectedRows().size() > 1) {
        copyRows(rowsShown(true), TextForm::Tsv);
        return;
    }
    // One cell: its text as it is, for pasting into a single field.
    const QModelIndex current = tdbgridData->currentIndex();
    if (current.isValid())
        QGuiApplication::clipboard()->setText(
            tdbgridData->gridModel()->cellText(current.row(), current.column()));
}

void frmMain::copyRowsAs(bool csv) {
    const ShownRows rows = rowsShown(true);
    if (rows.size() > 0)
        copyRows(rows, csv ? TextForm::Csv : TextForm::Tsv);
}

GridMenu frmMain::gridMenu(const QModelIndex& index) {
    // The row under the pointer becomes the current one (the commands act on it); a
    // selection it is part of stays for Copy rows.
    if (index.isValid())
        tdbgridData->selectionModel()->setCurrentIndex(
            index, tdbgridData->selectionModel()->isRowSelected(index.row(), {})
                       ? QItemSelectionModel::NoUpdate
                       : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const bool onRow = index.isValid();
    GridMenu menu;
    using Section = GridMenu::Section;
    menu.add(Section::Marks, QCoreApplication::translate("frmMain", "Toggle Bookmark"), [this] { mnuToggleBookmark_Click(); }, onRow);
    menu.add(Section::Marks, QCoreApplication::translate("frmMain", "Note..."), [this] { mnuNote_Click(); }, onRow);
    menu.add(
        Section::Copy, QCoreApplication::translate("frmMain", "Copy rows"), [this] { copyRows(rowsShown(true), TextForm::Tsv); },
        onRow);
    menu.add(
        Section::Copy, QCoreApplication::translate("frmMain", "Copy cell"),
        [this, index] {
            QGuiApplication::clipboard()->setText(
                tdbgridData->gridModel()->cellText(index.row(), index.column()));
        },
        onRow);
    menu.add(Section::Kinds, QCoreApplication::translate("frmMain", "Show only this kind"), [this] { filterByKindOfCurrentRow(true); },
             onRow);
    menu.add(Section::Kinds, QCoreApplication::translate("frmMain", "Hide this kind"), [this] { filterByKindOfCurrentRow(false); },
             onRow);
    return menu;
}

void frmMain::showGridMenu(const QPoint& at) {
    const GridMenu entries = gridMenu(tdbgridData->indexAt(at));
    QMenu* menu = entries.build(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(tdbgridData->viewport()->mapToGlobal(at));
}

void frmMain::filterByKindOfCurrentRow(bool only) {
    ado::Recordset* rs = tdbgridData->recordset();
    const long position = tdbgridData->gridModel()->positionOf(tdbgridData->currentIndex().row());
    if (!rs || !rs->isOpen() || position < 0 || position >= rs->recordCount())
        return;
    rs->setAbsolutePosition(position + 1);  // the grid's current row, wherever the cursor is
    // The row's kind: its Component, Process, TraceLevel and Source, as the catalogue has
    // them.
    const QString component = tracedb::valueText(rs->field("Component"));
    const QString process = tracedb::valueText(rs->field("Process"));
    const QString source = tracedb::valueText(rs->field("Source"));
    const QString level = tracedb::valueText(rs->field("TraceLevel"));
    for (tracedb::UniqueTrace& kind : tracedb::gUniqueTraces()) {
        const bool same =
            kind.component == component && kind.process == process && kind.source == source &&
            (kind.traceLevel ? QString::number(*kind.traceLevel) : QString()) == level;
        if (only)
            kind.selected = same;
        else if (same)
            kind.selected = false;
    }
    populateUniqueTracesTreeview();
    cmdApplyFilter_Click();
}

void frmMain::setCompactRows(bool compact) {
    // One text line a row; the full text stays in the detail box and the cell tip.
    if (normalRowHeight_ == 0)
        normalRowHeight_ = intInitialRowHeight;
    const int lineHeight = tdbgridData->fontMetrics().height() + 4;
    tdbgridData->setWordWrap(!compact);
    tdbgridData->verticalHeader()->setDefaultSectionSize(compact ? lineHeight
                                                                 : px(2.0 * normalRowHeight_));
}

void frmMain::showOpenFileName() {
    const ado::Connection& connection = tracedb::gConnection();
    openFile_ = connection.isOpen() ? QString::fromStdString(connection.dataSource()) : QString();
    const QString product = QString::fromUtf8(kProductName);
    QStringList names;
    for (const QString& path : tracedb::traceFilePaths())
        names << QFileInfo(path).fileName();
    if (!names.isEmpty())
        openFile_ = tracedb::traceFilePaths().constFirst();  // where the dialogs start
    else if (!openFile_.isEmpty())
        names << QFileInfo(openFile_).fileName();
    setWindowTitle(names.isEmpty()
                       ? product
                       : names.join(QStringLiteral(", ")) + QStringLiteral(" - ") + product);
}

void frmMain::dragEnterEvent(QDragEnterEvent* event) {
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile() &&
            url.toLocalFile().endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive)) {
            event->acceptProposedAction();
            return;
        }
}

void frmMain::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile() &&
            url.toLocalFile().endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive))
            paths << url.toLocalFile();
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened once the drop has ended: the loading must not run inside the drag.
    QTimer::singleShot(0, this, [this, paths] { openTraceDatabases(paths); });
}

void frmMain::txtTrace_Click() {
    // A click that ends a selection in the box keeps the focus there, so that Ctrl+C copies
    // the selected text and not the grid's current cell.
    if (txtTrace->textCursor().hasSelection())
        return;
    tdbgridData->setFocus();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtTrace->viewport() && event->type() == QEvent::MouseButtonRelease)
        txtTrace_Click();
    return QMainWindow::eventFilter(watched, event);
}

// ---- the filter page ----

void frmMain::populateUniqueTracesTreeview() {
    tvUniqueTraces->populate();
}

void frmMain::tvUniqueTraces_NodeCheck(QTreeWidgetItem* Node) {
    tvUniqueTraces->nodeChecked(Node);
}

QString frmMain::constructFilters() {
    QString filter;
    bool allSelected = true;
    for (const tracedb::UniqueTrace& kind : tracedb::gUniqueTraces()) {
        if (kind.selected) {
            if (!filter.isEmpty())
                filter += QStringLiteral(" OR ");
            // The key is written as an SQL string literal: its quotes doubled.
            QString key = kind.jolIndex;
            key.replace(QLatin1Char('\''), QStringLiteral("''"));
            filter += QStringLiteral(" ( jolIndex = '") + key + QStringLiteral("' ) ");
        } else {
            allSelected = false;
        }
    }
    const QString result = allSelected ? QStringLiteral("-1") : filter;
    applog::gLog().log(QStringLiteral("WHERE ") + result, applog::kVerInfo,
                       QStringLiteral("[frmMain]constructFilters"));
    return result;
}

void frmMain::cmdApplyFilter_Click() {
    if (refusedDuringLongWork())
        return;
    bookmarkedOnly_ = chkBookmarkedOnly->isChecked();
    const QString filter = constructFilters();
    const QString where =
        filter.isEmpty() ? QStringLiteral("WHERE -1 = 1") : QStringLiteral("WHERE ") + filter;
    tracedb::openDiagRecordset(where);
    reloadDBGrid(tracedb::gDiags() ? &tracedb::gDiags()->rsDiags : nullptr);
}

// ---- bookmarks and notes ----

void frmMain::marksChanged(bool readIn) {
    tdbgridData->gridModel()->marksChanged();
    // The rows shown by "Bookmarked rows only" are those marked when the marks come in.
    if (readIn && tdbgridData->hasRowSubset())
        tdbgridData->refilter();
    tdbgridData_RowColChange();  // the detail box shows the note
    statusbarMain->setUnsavedMark(bookmarks_->unsavedInMemory());
}

std::vector<size_t> frmMain::chosenStoreRows() const {
    const TraceGridModel& model = *tdbgridData->gridModel();
    std::vector<size_t> rows;
    const auto add = [&](int row) {
        const long storeRow = model.storeRowOf(row);
        if (storeRow >= 0)
            rows.push_back(static_cast<size_t>(storeRow));
    };
    const QModelIndexList selected = tdbgridData->selectionModel()->selectedRows();
    if (selected.size() > 1) {
        for (const QModelIndex& index : selected)
            add(index.row());
    } else {
        add(tdbgridData->currentIndex().row());
    }
    return rows;
}

void frmMain::mnuToggleBookmark_Click() {
    const std::vector<size_t> rows = chosenStoreRows();
    if (rows.empty())
        return;
    if (!bookmarks_->toggle(rows))
        setPanelText(1, QStringLiteral("Bookmarks are not ready yet: the rows' marks are "
                                       "still being read."));
}

bool frmMain::moveToBookmark(bool forward) {
    const TraceGridModel& model = *tdbgridData->gridModel();
    const int count = model.rowCount();
    if (count == 0)
        return false;
    const int current = tdbgridData->currentIndex().isValid() ? tdbgridData->currentIndex().row()
                                                              : (forward ? -1 : count);
    const int step = forward ? 1 : -1;
    for (int i = 1; i <= count; ++i) {
        // From the row after the current one to the end, then from the other end round.
        int row = current + step * i;
        const bool wrapped = row >= count || row < 0;
        row = ((row % count) + count) % count;
        if (!model.markOf(row).bookmarked)
            continue;
        const QModelIndex index =
            model.index(row, std::max(0, tdbgridData->currentIndex().column()));
        tdbgridData->setCurrentIndex(index);
        tdbgridData->scrollTo(index);
        setPanelText(1, wrapped ? (forward ? QStringLiteral("Passed the last row: went on from "
                                                            "the first bookmark.")
                                           : QStringLiteral("Passed the first row: went on from "
                                                            "the last bookmark."))
                                : QString());
        return true;
    }
    setPanelText(1, QStringLiteral("No row shown is bookmarked."));
    return false;
}

void frmMain::mnuNextBookmark_Click() {
    moveToBookmark(true);
}

void frmMain::mnuPreviousBookmark_Click() {
    moveToBookmark(false);
}

bool frmMain::setNoteOfCurrentRow(const QString& note) {
    const long storeRow = tdbgridData->gridModel()->storeRowOf(tdbgridData->currentIndex().row());
    if (storeRow < 0)
        return false;
    if (!bookmarks_->setNote(static_cast<size_t>(storeRow), note)) {
        setPanelText(1, QStringLiteral("Bookmarks are not ready yet: the rows' marks are "
                                       "still being read."));
        return false;
    }
    return true;
}

void frmMain::mnuNote_Click() {
    const int row = tdbgridData->currentIndex().row();
    if (tdbgridData->gridModel()->storeRowOf(row) < 0)
        return;
    const ado::RowMark mark = tdbgridData->gridModel()->markOf(row);
    if (const auto note = editNote(this, QString::fromStdString(mark.note)))
        setNoteOfCurrentRow(*note);
}

void frmMain::cmdSelectAllUniqueTraces_Click() {
    tvUniqueTraces->selectAll(true);
}

void frmMain::cmdClearAllUniqueTraces_Click() {
    tvUniqueTraces->selectAll(false);
}

void frmMain::cmdExpandAll_Click() {
    tvUniqueTraces->expandAllNodes();
}

void frmMain::cmdCollapseAll_Click() {
    tvUniqueTraces->collapseAllNodes();
}

void frmMain::cmdAddMacroTraceToFilter_Click() {
    // The picker works on the tree and the flags directly; the grid is not reloaded.
    if (commands().addMacroTraces)
        commands().addMacroTraces();
}

}  // namespace viewer
