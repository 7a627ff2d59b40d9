// viewer/frmmain.cpp — the main window: controls, layout, menus, status bar, the trace
// grid's handlers and the filter page.
#include "viewer/frmmain.h"

#include "viewer/exportdata.h"
#include "viewer/noticebox.h"

#include "applog/procedure.h"
#include "jet/error.h"
#include "localize/fonts.h"
#include "localize/formregistry.h"
#include "localize/languagestate.h"
#include "tracedb/classdiags.h"
#include "tracedb/moddatabase.h"
#include "tracedb/values.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTime>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <memory>

namespace viewer {

using applog::Form;
using applog::Procedure;
using applog::Trace;

namespace {

// The title in every language: the product's name.
constexpr const char* kProductName = "Vantor Diagnostic Viewer";
constexpr double kTwipsPerInch = 1440.0;
// The data layer's "Item cannot be found in the collection" for a column the grid lacks.
constexpr int32_t kItemNotFound = 3265;
// How long the pointer rests on a cell before its tip shows.
constexpr int kCellTipDelayMs = 1000;

frmMain*& theWindow() {
    static frmMain* window = nullptr;
    return window;
}

frmMain::Commands& commands() {
    static frmMain::Commands c;
    return c;
}

// The seven fields the grid sets up, in order; Trace wraps and fills the width.
constexpr const char* kGridFields[] = {"Date",      "Process",    "Source", "TraceNumber",
                                       "Component", "TraceLevel", "Trace"};

const QString kItemPrefix = QStringLiteral("Item:");
const QString kComponentPrefix = QStringLiteral("c-");

}  // namespace

// ---- status bar clock ----

ClockPanel::ClockPanel(QWidget* parent) : QLabel(parent) {
    showTime();
    startTimer(1000);
}

void ClockPanel::timerEvent(QTimerEvent*) {
    showTime();
}

void ClockPanel::showTime() {
    setText(QLocale().toString(QTime::currentTime(), QLocale::ShortFormat));
}

// ---- creation ----

void frmMain::setCommands(Commands c) {
    commands() = std::move(c);
}

frmMain& frmMain::instance() {
    if (!theWindow())
        theWindow() = new frmMain();
    return *theWindow();
}

bool frmMain::exists() {
    return theWindow() != nullptr;
}

frmMain::frmMain()
    : model(new TraceGridModel(this)),
      sstabMain(new QTabWidget()),
      tdbgridData(new QTableView()),
      txtTrace(new QPlainTextEdit()),
      cmdApplyFilter(new QPushButton()),
      cmdAddMacroTraceToFilter(new QPushButton()),
      tvUniqueTraces(new QTreeWidget()),
      cmdExpandAll(new QPushButton(QStringLiteral("+"))),
      cmdCollapseAll(new QPushButton(QStringLiteral("-"))),
      cmdSelectAllUniqueTraces(new QPushButton()),
      cmdClearAllUniqueTraces(new QPushButton()),
      mnuOpenTraceDatabase(new QAction(this)),
      mnuExportData(new QAction(this)),
      mnuExit(new QAction(this)),
      mnuFind(new QAction(this)),
      mnuFindNext(new QAction(this)),
      mnuHelp(new QAction(this)),
      mnuAbout(new QAction(this)),
      mnuFileMenu(menuBar()->addMenu(QString())),
      mnuEdit(menuBar()->addMenu(QString())),
      mnuHelpMenu(menuBar()->addMenu(QString())),
      cellTipTimer_(new QTimer(this)) {
    if (!theWindow())
        theWindow() = this;
    setObjectName(QStringLiteral("frmMain"));

    auto* central = new QWidget(this);
    setCentralWidget(central);
    sstabMain->setParent(central);
    auto* gridPage = new QWidget();
    auto* filterPage = new QWidget();
    tdbgridData->setParent(gridPage);
    txtTrace->setParent(gridPage);
    for (QWidget* w : std::initializer_list<QWidget*>{
             cmdApplyFilter, cmdAddMacroTraceToFilter, tvUniqueTraces, cmdExpandAll, cmdCollapseAll,
             cmdSelectAllUniqueTraces, cmdClearAllUniqueTraces})
        w->setParent(filterPage);
    sstabMain->addTab(gridPage, QString());
    sstabMain->addTab(filterPage, QString());

    // The grid: read-only, whole rows current, record selectors, movable headings, the
    // last column to the right edge, alternating rows, scroll bars as needed.
    tdbgridData->setObjectName(QStringLiteral("tdbgridData"));
    tdbgridData->setModel(model);
    tdbgridData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tdbgridData->setSelectionBehavior(QAbstractItemView::SelectRows);
    tdbgridData->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tdbgridData->setAlternatingRowColors(true);
    tdbgridData->setWordWrap(true);
    tdbgridData->setSortingEnabled(false);
    tdbgridData->setGridStyle(Qt::SolidLine);
    tdbgridData->setStyleSheet(QStringLiteral("QTableView { gridline-color: lightgray; }"));
    QPalette palette = tdbgridData->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, palette.color(QPalette::Window));
    // The current row keeps the system highlight while the detail box or the Filters
    // page has the focus.
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    tdbgridData->setPalette(palette);
    QHeaderView* heading = tdbgridData->horizontalHeader();
    heading->setSectionsMovable(true);
    heading->setStretchLastSection(true);
    heading->setHighlightSections(false);
    heading->setSortIndicatorShown(false);
    QHeaderView* selectors = tdbgridData->verticalHeader();
    selectors->setSectionResizeMode(QHeaderView::Interactive);
    selectors->setSectionsClickable(true);
    // A click on a record selector adds its row to the selection or takes it out again.
    selectors->viewport()->installEventFilter(this);
    // Cell tips: the cell's whole text once the pointer has rested on it for a second.
    tdbgridData->viewport()->setMouseTracking(true);
    tdbgridData->viewport()->installEventFilter(this);
    cellTipTimer_->setSingleShot(true);
    cellTipTimer_->setInterval(kCellTipDelayMs);
    connect(cellTipTimer_, &QTimer::timeout, this, [this] {
        if (tdbgridData->viewport()->rect().contains(cellTipAt_))
            tdbgridData_FetchCellTips(cellTipAt_, tdbgridData->viewport()->mapToGlobal(cellTipAt_));
    });
    connect(heading, &QHeaderView::sectionClicked, this,
            [this](int logical) { tdbgridData_HeadClick(logical); });
    connect(tdbgridData->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { tdbgridData_RowColChange(); });

    txtTrace->setObjectName(QStringLiteral("txtTrace"));
    txtTrace->setReadOnly(true);
    txtTrace->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtTrace->viewport()->installEventFilter(this);

    tvUniqueTraces->setObjectName(QStringLiteral("tvUniqueTraces"));
    tvUniqueTraces->setHeaderHidden(true);
    QFont courier(QStringLiteral("Courier New"));
    courier.setPointSizeF(8.25);
    courier.setStyleHint(QFont::Monospace);
    courier.setFixedPitch(true);
    tvUniqueTraces->setFont(courier);
    connect(tvUniqueTraces, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (!settingChecks_)
            tvUniqueTraces_NodeCheck(item);
    });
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
    mnuFileMenu->addAction(mnuExportData);
    mnuFileMenu->addSeparator();  // pFileSeperator
    mnuFileMenu->addAction(mnuExit);
    mnuEdit->addAction(mnuFind);
    mnuEdit->addAction(mnuFindNext);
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
    for (QLabel*& panel : panels_) {
        panel = new QLabel();
        panel->setFrameShape(QFrame::StyledPanel);
    }
    panels_[0]->setObjectName(QStringLiteral("keyPanel1"));
    panels_[1]->setObjectName(QStringLiteral("keyPanel2"));
    panels_[2]->setObjectName(QStringLiteral("keyPanel4"));
    clock_ = new ClockPanel();
    clock_->setObjectName(QStringLiteral("keyPanel5"));
    clock_->setFrameShape(QFrame::StyledPanel);
    statusBar()->setObjectName(QStringLiteral("statusbarMain"));
    statusBar()->addWidget(panels_[0], 1);
    statusBar()->addWidget(panels_[1]);
    statusBar()->addWidget(panels_[2]);
    statusBar()->addWidget(clock_);
    panels_[0]->setMinimumWidth(px(7056));
    panels_[1]->setFixedWidth(px(3528));
    panels_[2]->setMinimumWidth(px(1773));
    clock_->setMinimumWidth(px(1773));

    // The end-to-end test reads what the window shows from a file it names.
    if (!qEnvironmentVariableIsEmpty("VDV_STATE_FILE")) {
        auto* dump = new QAction(this);
        dump->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12));
        dump->setShortcutContext(Qt::ApplicationShortcut);
        connect(dump, &QAction::triggered, this, [this] { writeStateFile(); });
        addAction(dump);
    }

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
    hooks.gridRowCount = [this] { return static_cast<long>(model->rowCount()); };
    hooks.gridColumnOf = [this](const QString& field) { return model->columnOf(field); };
    hooks.headClick = [this](int column) { tdbgridData_HeadClick(column); };
    hooks.rowsArrived = [this](const ado::Recordset& rs) {
        if (&rs == model->recordset())
            model->rowsArrived();
    };
    hooks.releasing = [this](const ado::Recordset& rs) {
        if (&rs == model->recordset())
            model->setRecordset(nullptr);
    };
    hooks.showNotice = [this](const QString& text, bool offerReload) {
        showNotice(text, offerReload);
    };
    tracedb::setMainWindowHooks(std::move(hooks));
}

// ---- geometry ----

int frmMain::px(double twips) const {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const double dpi = s ? s->logicalDotsPerInchX() : 96.0;
    return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}

double frmMain::twips(int pixels) const {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const double dpi = s ? s->logicalDotsPerInchX() : 96.0;
    return pixels * kTwipsPerInch / dpi;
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
    model->captionsChanged();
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

    const double gridTop = 60;
    const double gridHeight = clamp0(ph - gridTop - 120 - 3 * th);
    tdbgridData->setGeometry(px(60), px(gridTop), px(clamp0(pw - 120)), px(gridHeight));
    txtTrace->setGeometry(px(60), px(gridTop + gridHeight + 60), px(clamp0(pw - 120)),
                          px(3 * th + 60));

    cmdApplyFilter->setGeometry(px(120), px(60), px(1875), px(435));
    cmdAddMacroTraceToFilter->setGeometry(px(2100), px(60), px(4035), px(435));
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
    tdbgridData->setVisible(showGrid);
    txtTrace->setVisible(showGrid);
}

QString frmMain::selectDatabase() {
    Procedure proc(QStringLiteral("[frmMain]selectDatabase"), Form::Uncounted, Trace::Yes);
    QString file;
    proc.step([&] {
        // Cancelling gives an empty name, which is the cancellation: nothing is logged.
        if (commands().chooseFile)
            file = commands().chooseFile();
        else
            file = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                QStringLiteral("Database (*.mdb)"));
    });
    return file;
}

void frmMain::mnuOpenTraceDatabase_Click() {
    const QString path = selectDatabase();
    QCoreApplication::processEvents();
    if (path.isEmpty())
        return;
    openDatabase(path);
}

void frmMain::openDatabase(const QString& path) {
    tracedb::connectToDB(path);
    tracedb::openRecordsets();
    reloadDBGrid(tracedb::gDiags ? &tracedb::gDiags->rsDiags : nullptr);
}

void frmMain::showNotice(const QString& text, bool offerReload) {
    if (!notice_)
        notice_ = new NoticeBox(this, [this] {
            const QString path = tracedb::openedFile().path;  // a copy: the opening resets it
            openDatabase(path);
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

void frmMain::mnuFind_Click() {
    if (commands().find)
        commands().find();
}

void frmMain::mnuFindNext_Click() {
    if (commands().findNext)
        commands().findNext();
}

// ---- status bar and pointer ----

void frmMain::setPanelText(int panel, const QString& text) {
    if (panel >= 1 && panel <= 3)
        panels_[panel - 1]->setText(text);
}

QString frmMain::panelText(int panel) const {
    if (panel >= 1 && panel <= 3)
        return panels_[panel - 1]->text();
    return panel == 4 ? clock_->text() : QString();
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

// ---- the trace grid ----

void frmMain::reloadDBGrid(ado::Recordset* rs) {
    model->setRecordset(rs);
    tdbgridData->verticalHeader()->setDefaultSectionSize(px(2.0 * intInitialRowHeight));
    tdbgridData->verticalHeader()->setFixedWidth(px(503));
    const int traceColumn = model->columnOf(QStringLiteral("Trace"));
    for (int c = 0; c < model->columnCount(); ++c)
        tdbgridData->horizontalHeader()->setSectionResizeMode(
            c, c == traceColumn ? QHeaderView::Fixed : QHeaderView::Interactive);
    if (model->rowCount() > 0)
        tdbgridData->setCurrentIndex(model->index(0, 0));
    else
        tdbgridData_RowColChange();
    setupTraceGrid();
    populateUniqueTracesTreeview();
}

void frmMain::setupTraceGrid() {
    if (model->columnCount() <= 1)
        return;
    Procedure proc(QStringLiteral("setupTraceGrid"), Form::Uncounted);
    proc.step([] { QCoreApplication::processEvents(); });
    for (const char* field : kGridFields) {
        const QString name = QString::fromUtf8(field);
        proc.step([&] {
            if (model->columnOf(name) < 0)
                throw jet::Error(kItemNotFound,
                                 "Item cannot be found in the collection corresponding to the "
                                 "requested name or ordinal.");
        });
        if (name != QLatin1String("Trace"))
            proc.step([&] { fitColumnWidth(model->columnOf(name)); });
    }
    proc.step([this] { model->captionsChanged(); });
}

// The widest text among the heading and the rows on screen; rows further down are not
// looked at, however many there are.
void frmMain::fitColumnWidth(int column) {
    if (column < 0)
        return;
    const QFontMetrics metrics(tdbgridData->font());
    const QFontMetrics headingMetrics(tdbgridData->horizontalHeader()->font());
    int widest = headingMetrics.horizontalAdvance(
                     model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()) +
                 headingMetrics.horizontalAdvance(QStringLiteral("MM"));
    const int rows = model->rowCount();
    if (rows > 0) {
        const int first = std::max(0, tdbgridData->rowAt(0));
        int last = tdbgridData->rowAt(tdbgridData->viewport()->height() - 1);
        if (last < 0)
            last = std::min(rows - 1, first + 50);
        for (int r = first; r <= last; ++r)
            widest = std::max(widest, metrics.horizontalAdvance(model->cellText(r, column)) +
                                          metrics.horizontalAdvance(QStringLiteral("MM")));
    }
    tdbgridData->setColumnWidth(column, widest);
}

void frmMain::tdbgridData_HeadClick(int ColIndex) {
    Procedure proc(QStringLiteral("[frmMain]tdbgridData_HeadClick"), Form::Counted, Trace::Yes);
    QString field;
    if (!proc.step([&] {
            field = model->fieldName(ColIndex);
            if (field.isEmpty())
                throw jet::Error(kItemNotFound,
                                 "Item cannot be found in the collection corresponding to the "
                                 "requested name or ordinal.");
        }))
        return;
    // The trace text is never sorted; its heading leaves the sort marks as they are.
    if (field != QLatin1String("Trace")) {
        const auto& status = tracedb::statusWindowHooks();
        QHeaderView* heading = tdbgridData->horizontalHeader();
        QString order = QStringLiteral("ASC");
        if (!proc.step([&] {
                if (status.displayStatus)
                    status.displayStatus(localize::myLoadResString(1042), false);
            }))
            return;
        if (!proc.step([&] { heading->setSortIndicatorShown(false); }))
            return;
        if (!proc.step([&] {
                heading->setSortIndicator(ColIndex, Qt::AscendingOrder);
                heading->setSortIndicatorShown(true);
            }))
            return;
        if (!proc.step([&] {
                ado::Recordset* rs = model->recordset();
                if (!rs)
                    throw jet::Error(jet::err::kObjectClosed,
                                     "Operation is not allowed when the object is closed.");
                const QString current = QString::fromStdString(rs->sort());
                if (current.contains(field) && current.contains(QStringLiteral("ASC"))) {
                    order = QStringLiteral("DESC");
                    heading->setSortIndicator(ColIndex, Qt::DescendingOrder);
                }
            }))
            return;
        if (!proc.step([&] {
                ado::Recordset* rs = model->recordset();
                if (!rs)
                    throw jet::Error(jet::err::kObjectClosed,
                                     "Operation is not allowed when the object is closed.");
                rs->setSort((field + QLatin1Char(' ') + order).toStdString());
                model->orderChanged();
                if (model->rowCount() > 0)
                    tdbgridData->setCurrentIndex(
                        model->index(0, std::max(0, tdbgridData->currentIndex().column())));
            }))
            return;
        if (!proc.step([&] {
                if (status.hideStatus)
                    status.hideStatus();
            }))
            return;
    }
    proc.step([this] { setupTraceGrid(); });
}

void frmMain::tdbgridData_RowColChange() {
    ado::Recordset* rs = model->recordset();
    if (!rs || !rs->isOpen()) {
        txtTrace->clear();
        return;
    }
    const QModelIndex current = tdbgridData->currentIndex();
    if (current.isValid() && current.row() < rs->recordCount())
        rs->setAbsolutePosition(current.row() + 1);
    setPanelText(3, tracedb::positionText(*rs, model->rowCount()));
    if (!rs->bof() && !rs->eof())
        txtTrace->setPlainText(tracedb::valueText(rs->field("Trace")));
    else
        txtTrace->clear();
}

void frmMain::txtTrace_Click() {
    tdbgridData->setFocus();
}

void frmMain::tdbgridData_FetchCellTips(const QPoint& pos, const QPoint& globalPos) {
    Procedure proc(QStringLiteral("[frmMain]tdbgridData_FetchCellTips"), Form::Counted, Trace::Yes);
    proc.step([&] {
        const QModelIndex index = tdbgridData->indexAt(pos);
        if (!index.isValid()) {
            QToolTip::hideText();
            return;
        }
        // The cell's whole text, wrapped to the tip's width.
        const QString text = model->cellText(index.row(), index.column());
        if (text.isEmpty()) {
            QToolTip::hideText();
            return;
        }
        QToolTip::showText(globalPos, Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal),
                           tdbgridData->viewport(), tdbgridData->visualRect(index));
    });
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tdbgridData->viewport()) {
        switch (event->type()) {
            case QEvent::MouseMove: {
                const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
                if (tdbgridData->indexAt(at) != tdbgridData->indexAt(cellTipAt_))
                    QToolTip::hideText();
                cellTipAt_ = at;
                cellTipTimer_->start();
                break;
            }
            case QEvent::Leave:
                [[fallthrough]];
            case QEvent::MouseButtonPress:
            case QEvent::Wheel:
                cellTipTimer_->stop();
                QToolTip::hideText();
                break;
            case QEvent::ToolTip:
                return true;  // the grid's own tips, above, replace the default ones
            default:
                break;
        }
    }
    if (watched == tdbgridData->verticalHeader()->viewport() &&
        event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        const int row = tdbgridData->verticalHeader()->logicalIndexAt(press->position().toPoint());
        if (press->button() == Qt::LeftButton && row >= 0) {
            const QModelIndex index =
                model->index(row, std::max(0, tdbgridData->currentIndex().column()));
            tdbgridData->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            tdbgridData->selectionModel()->select(
                index, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
            return true;
        }
    }
    if (watched == txtTrace->viewport() && event->type() == QEvent::MouseButtonRelease)
        txtTrace_Click();
    return QMainWindow::eventFilter(watched, event);
}

// ---- the filter page ----

QString frmMain::nodeKey(const QTreeWidgetItem* node) {
    return node ? node->data(0, Qt::UserRole).toString() : QString();
}

QString frmMain::nodeTag(const QTreeWidgetItem* node) {
    return node ? node->data(0, Qt::UserRole + 1).toString() : QString();
}

QTreeWidgetItem* frmMain::nodeByKey(const QString& key) const {
    for (int i = 0; i < tvUniqueTraces->topLevelItemCount(); ++i) {
        QTreeWidgetItem* component = tvUniqueTraces->topLevelItem(i);
        if (nodeKey(component) == key)
            return component;
        for (int j = 0; j < component->childCount(); ++j)
            if (nodeKey(component->child(j)) == key)
                return component->child(j);
    }
    return nullptr;
}

QString frmMain::kindNodeText(const QString& process, const QString& level, const QString& source) {
    return (process + QStringLiteral(" Process")).leftJustified(33) + QStringLiteral("  ") +
           (QStringLiteral("Level: ") + level).leftJustified(10) + QStringLiteral("   Source: ") +
           source;
}

void frmMain::populateUniqueTracesTreeview() {
    settingChecks_ = true;
    tvUniqueTraces->clear();
    QString lastComponent;
    QTreeWidgetItem* componentNode = nullptr;
    bool allTicked = true;
    const auto check = [](bool on) { return on ? Qt::Checked : Qt::Unchecked; };
    const auto flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    for (size_t i = 0; i < tracedb::gUniqueTraces.size(); ++i) {
        const tracedb::UniqueTrace& kind = tracedb::gUniqueTraces[i];
        if (!componentNode || kind.component != lastComponent) {
            if (componentNode)
                componentNode->setCheckState(0, check(allTicked));
            componentNode = new QTreeWidgetItem(tvUniqueTraces);
            componentNode->setFlags(flags);
            componentNode->setData(0, Qt::UserRole, kComponentPrefix + kind.component);
            componentNode->setText(0, kind.component + QStringLiteral(" Component"));
            allTicked = true;
        }
        auto* node = new QTreeWidgetItem(componentNode);
        node->setFlags(flags);
        node->setData(0, Qt::UserRole, kItemPrefix + QString::number(i));
        node->setData(0, Qt::UserRole + 1, kind.jolIndex);
        node->setText(0,
                      kindNodeText(kind.process,
                                   kind.traceLevel ? QString::number(*kind.traceLevel) : QString(),
                                   kind.source));
        node->setCheckState(0, check(kind.selected));
        if (!kind.selected)
            allTicked = false;
        lastComponent = kind.component;
    }
    if (componentNode)
        componentNode->setCheckState(0, check(allTicked));
    tvUniqueTraces->collapseAll();
    settingChecks_ = false;
}

long frmMain::rowOfKey(const QString& key) {
    if (!key.startsWith(kItemPrefix))
        return -1;
    bool ok = false;
    const long row = key.mid(kItemPrefix.size()).toLong(&ok);
    return ok && row >= 0 && static_cast<size_t>(row) < tracedb::gUniqueTraces.size() ? row : -1;
}

void frmMain::tvUniqueTraces_NodeCheck(QTreeWidgetItem* Node) {
    if (!Node)
        return;
    if (nodeKey(Node).startsWith(kItemPrefix)) {
        const long row = rowOfKey(nodeKey(Node));
        if (row >= 0)
            tracedb::gUniqueTraces[static_cast<size_t>(row)].selected =
                Node->checkState(0) == Qt::Checked;
        setParentNodeCheck(Node->parent());
    } else {
        setChildNodeChecks(Node);
    }
}

void frmMain::setChildNodeChecks(QTreeWidgetItem* Node) {
    if (!Node)
        return;
    const bool was = settingChecks_;
    settingChecks_ = true;
    for (int i = 0; i < Node->childCount(); ++i) {
        QTreeWidgetItem* child = Node->child(i);
        child->setCheckState(0, Node->checkState(0) == Qt::Checked ? Qt::Checked : Qt::Unchecked);
        const long row = rowOfKey(nodeKey(child));
        if (row >= 0)
            tracedb::gUniqueTraces[static_cast<size_t>(row)].selected =
                child->checkState(0) == Qt::Checked;
    }
    settingChecks_ = was;
}

void frmMain::setParentNodeCheck(QTreeWidgetItem* Node) {
    if (!Node)
        return;
    const bool was = settingChecks_;
    settingChecks_ = true;
    Qt::CheckState state = Qt::Checked;
    for (int i = 0; i < Node->childCount(); ++i) {
        if (Node->child(i)->checkState(0) != Qt::Checked) {
            state = Qt::Unchecked;
            break;
        }
    }
    Node->setCheckState(0, state);
    settingChecks_ = was;
}

QString frmMain::constructFilters() {
    QString filter;
    bool allSelected = true;
    for (const tracedb::UniqueTrace& kind : tracedb::gUniqueTraces) {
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
    const QString filter = constructFilters();
    const QString where =
        filter.isEmpty() ? QStringLiteral("WHERE -1 = 1") : QStringLiteral("WHERE ") + filter;
    tracedb::openDiagRecordset(where);
    reloadDBGrid(tracedb::gDiags ? &tracedb::gDiags->rsDiags : nullptr);
}

void frmMain::cmdSelectAllUniqueTraces_Click() {
    for (tracedb::UniqueTrace& kind : tracedb::gUniqueTraces)
        kind.selected = true;
    populateUniqueTracesTreeview();
}

void frmMain::cmdClearAllUniqueTraces_Click() {
    for (tracedb::UniqueTrace& kind : tracedb::gUniqueTraces)
        kind.selected = false;
    populateUniqueTracesTreeview();
}

void frmMain::cmdExpandAll_Click() {
    tvUniqueTraces->setVisible(false);
    tvUniqueTraces->expandAll();
    tvUniqueTraces->setVisible(true);
}

void frmMain::cmdCollapseAll_Click() {
    tvUniqueTraces->setVisible(false);
    tvUniqueTraces->collapseAll();
    tvUniqueTraces->setVisible(true);
}

void frmMain::cmdAddMacroTraceToFilter_Click() {
    // The picker works on the tree and the flags directly; the grid is not reloaded.
    if (commands().addMacroTraces)
        commands().addMacroTraces();
}

// ---- visible state, for the end-to-end test ----

QString frmMain::stateText() const {
    QJsonObject state;
    state[QStringLiteral("title")] = windowTitle();
    state[QStringLiteral("tab")] = sstabMain->currentIndex();
    state[QStringLiteral("gridVisible")] = tdbgridData->isVisible();
    QJsonArray panels;
    for (int p = 1; p <= 4; ++p)
        panels.append(panelText(p));
    state[QStringLiteral("panels")] = panels;
    state[QStringLiteral("rows")] = model->rowCount();
    state[QStringLiteral("currentRow")] = tdbgridData->currentIndex().row();
    state[QStringLiteral("detail")] = txtTrace->toPlainText();
    const ado::Recordset* rs = model->recordset();
    state[QStringLiteral("sort")] = rs ? QString::fromStdString(rs->sort()) : QString();
    state[QStringLiteral("complete")] = tracedb::gDiags && tracedb::gDiags->complete();
    QJsonArray columns;
    const QHeaderView* heading = tdbgridData->horizontalHeader();
    for (int v = 0; v < heading->count(); ++v)
        columns.append(model->headerData(heading->logicalIndex(v), Qt::Horizontal, Qt::DisplayRole)
                           .toString());
    state[QStringLiteral("columns")] = columns;
    QJsonArray firstRows;
    for (int r = 0; r < std::min(model->rowCount(), 20); ++r) {
        QJsonArray cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells.append(model->cellText(r, c));
        firstRows.append(cells);
    }
    state[QStringLiteral("firstRows")] = firstRows;
    QJsonArray tree;
    for (int i = 0; i < tvUniqueTraces->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* component = tvUniqueTraces->topLevelItem(i);
        QJsonObject node;
        node[QStringLiteral("key")] = nodeKey(component);
        node[QStringLiteral("text")] = component->text(0);
        node[QStringLiteral("checked")] = component->checkState(0) == Qt::Checked;
        QJsonArray kinds;
        for (int j = 0; j < component->childCount(); ++j) {
            const QTreeWidgetItem* kind = component->child(j);
            kinds.append(
                QJsonObject{{QStringLiteral("key"), nodeKey(kind)},
                            {QStringLiteral("tag"), nodeTag(kind)},
                            {QStringLiteral("text"), kind->text(0)},
                            {QStringLiteral("checked"), kind->checkState(0) == Qt::Checked}});
        }
        node[QStringLiteral("kinds")] = kinds;
        tree.append(node);
    }
    state[QStringLiteral("tree")] = tree;

    // Where the controls are on the screen, so that a test can click them as a user does.
    const auto rectOf = [](const QWidget* w, QRect r) {
        const QPoint topLeft = w->mapToGlobal(r.topLeft());
        return QJsonArray{topLeft.x(), topLeft.y(), r.width(), r.height()};
    };
    QJsonObject places;
    for (int t = 0; t < sstabMain->count(); ++t)
        places[QStringLiteral("tab%1").arg(t)] =
            rectOf(sstabMain->tabBar(), sstabMain->tabBar()->tabRect(t));
    for (const QWidget* w : std::initializer_list<const QWidget*>{
             cmdApplyFilter, cmdAddMacroTraceToFilter, cmdSelectAllUniqueTraces,
             cmdClearAllUniqueTraces, tdbgridData, txtTrace, tvUniqueTraces})
        if (w->isVisible())
            places[w->objectName()] = rectOf(w, w->rect());
    QJsonObject nodes;
    for (int i = 0; i < tvUniqueTraces->topLevelItemCount(); ++i) {
        QTreeWidgetItem* component = tvUniqueTraces->topLevelItem(i);
        const QRect r = tvUniqueTraces->visualItemRect(component);
        if (tvUniqueTraces->isVisible() && r.isValid())
            nodes[nodeKey(component)] = rectOf(tvUniqueTraces->viewport(), r);
    }
    places[QStringLiteral("nodes")] = nodes;
    state[QStringLiteral("places")] = places;
    return QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Indented));
}

void frmMain::writeStateFile() const {
    if (qEnvironmentVariableIsEmpty("VDV_STATE_FILE"))
        return;
    QFile file(qEnvironmentVariable("VDV_STATE_FILE"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(stateText().toUtf8());
}

}  // namespace viewer
