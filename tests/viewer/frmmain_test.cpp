// tests/viewer/frmmain_test.cpp — the main window over real trace databases: the grid's
// columns and captions, its dates and numbers in the regional form, the heading-click
// sort sequence, the current row's position and text, the filter tree's check logic, the
// filter condition and applying it, the layout.
#include "support/events.h"
#include "tracedb/tracedbtestenv.h"

#include "tracedb/moddatabase.h"
#include "tracedb/values.h"
#include "viewer/frmmain.h"
#include "viewer/frmmainprobe.h"
#include "viewer/mainstatusbar.h"
#include "viewer/noticebox.h"
#include "viewer/tracegrid.h"
#include "viewer/tracegridmodel.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionHeader>
#include <QTabWidget>
#include <QTableView>
#include <QTextCursor>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>
#include <string>
#include <vector>

using tracedb::gDiags;
using tracedb::gUniqueTraces;
using tracedbtest::Session;
using viewer::frmMain;

namespace {

QStringList captions(const frmMain& w) {
    QStringList out;
    for (int c = 0; c < viewer::controls(w).model()->columnCount(); ++c)
        out << viewer::controls(w)
                   .model()
                   ->headerData(c, Qt::Horizontal, Qt::DisplayRole)
                   .toString();
    return out;
}

tracedb::UniqueTrace kind(const char* component, int level, const char* process, const char* source,
                          bool selected = true) {
    tracedb::UniqueTrace k;
    k.selected = selected;
    k.component = QString::fromUtf8(component);
    k.traceLevel = level;
    k.process = QString::fromUtf8(process);
    k.source = QString::fromUtf8(source);
    k.jolIndex = k.component + "_" + k.process + "_" + QString::number(level) + "_" + k.source;
    return k;
}

// The pointer moved onto CELL of the grid.
void pointAt(const frmMain& w, const QModelIndex& cell) {
    QWidget* viewport = viewer::controls(w).tdbgridData()->viewport();
    const QPoint at = viewer::controls(w).tdbgridData()->visualRect(cell).topLeft() + QPoint(5, 5);
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

// Whether a tip shows once the pointer has rested (within ten seconds).
bool tipShows() {
    QElapsedTimer guard;
    guard.start();
    while (!QToolTip::isVisible() && guard.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return QToolTip::isVisible();
}

}  // namespace

TEST(ViewerGrid, ColumnsAndCaptionsFollowTheQuery) {
    const struct {
        const char* fixture;
        QStringList captions;
    } cases[] = {
        {"older-format.mdb",
         {"Date", "Process", "Source", " No. ", "Component", " Level ", "Diagnostic"}},
        {"newer-format.mdb",
         {"Date", "Process", "Source", " No. ", "Component", " Level ", "Port", "CallId",
          "Diagnostic"}},
    };
    for (const auto& c : cases) {
        Session s;
        frmMain w;
        Session::openIn(w, s.copy(QString::fromUtf8(c.fixture)));
        EXPECT_EQ(captions(w), c.captions) << c.fixture;
        EXPECT_EQ(viewer::controls(w).model()->rowCount(), gDiags()->rsDiags.recordCount())
            << c.fixture;
    }
}

TEST(ViewerGrid, HeadingClicksSortOneColumnAtATime) {
    Session s;
    frmMain w;
    Session::openIn(w, s.copy(QStringLiteral("newer-format.mdb")));
    ado::Recordset& rs = gDiags()->rsDiags;
    QHeaderView* heading = viewer::controls(w).tdbgridData()->horizontalHeader();
    const int date = viewer::controls(w).model()->columnOf(QStringLiteral("Date"));
    const int process = viewer::controls(w).model()->columnOf(QStringLiteral("Process"));
    const int trace = viewer::controls(w).model()->columnOf(QStringLiteral("Trace"));

    // The completed load sorts by date.
    EXPECT_EQ(rs.sort(), "Date ASC");
    const size_t dateField = static_cast<size_t>(rs.fieldIndex("Date"));
    for (int r = 1; r < viewer::controls(w).model()->rowCount(); ++r)
        ASSERT_LE(rs.store().number(rs.rowAt(static_cast<size_t>(r - 1)), dateField),
                  rs.store().number(rs.rowAt(static_cast<size_t>(r)), dateField))
            << r;

    const struct {
        int column;
        const char* sort;
        int marked;
        Qt::SortOrder order;
    } clicks[] = {
        {process, "Process ASC", process, Qt::AscendingOrder},
        {process, "Process DESC", process, Qt::DescendingOrder},
        {date, "Date ASC", date, Qt::AscendingOrder},
        {trace, "Date ASC", date, Qt::AscendingOrder},  // the trace text never sorts
    };
    for (const auto& click : clicks) {
        w.grid().tdbgridData_HeadClick(click.column);
        testsupport::waitForJobs();
        EXPECT_EQ(rs.sort(), click.sort);
        EXPECT_TRUE(heading->isSortIndicatorShown());
        EXPECT_EQ(heading->sortIndicatorSection(), click.marked) << click.sort;
        EXPECT_EQ(heading->sortIndicatorOrder(), click.order) << click.sort;
    }
    EXPECT_EQ(s.count(QStringLiteral("ERROR"), QStringLiteral("[frmMain]tdbgridData_HeadClick")),
              0);
    // The trace column cannot be resized by the user.
    EXPECT_EQ(heading->sectionResizeMode(trace), QHeaderView::Fixed);
    EXPECT_EQ(heading->sectionResizeMode(date), QHeaderView::Interactive);
}

TEST(ViewerGrid, CurrentRowShowsItsPositionAndText) {
    Session s;
    frmMain w;
    Session::openIn(w, s.copy(QStringLiteral("older-format-port-callid.mdb")));
    viewer::controls(w).tdbgridData()->setCurrentIndex(viewer::controls(w).model()->index(16, 2));
    EXPECT_EQ(w.panels().panelText(3), QStringLiteral("  Line 17 of 300  "));
    EXPECT_EQ(gDiags()->rsDiags.absolutePosition(), 17);
    EXPECT_EQ(viewer::controls(w).txtTrace()->toPlainText(),
              tracedb::valueText(gDiags()->rsDiags.field("Trace")));
    EXPECT_EQ(viewer::controls(w).txtTrace()->toPlainText(),
              viewer::controls(w).model()->cellText(
                  16, viewer::controls(w).model()->columnOf(QStringLiteral("Trace"))));
    EXPECT_FALSE(w.panels().panelText(4).isEmpty());  // the time of day
}

TEST(ViewerGrid, CellTipShowsTheWholeTextOnceThePointerRests) {
    Session s;
    frmMain w;
    w.show();
    Session::openIn(w, s.copy(QStringLiteral("older-format-port-callid.mdb")));
    const QModelIndex cell = viewer::controls(w).model()->index(
        1, viewer::controls(w).model()->columnOf(QStringLiteral("Process")));
    pointAt(w, cell);
    EXPECT_FALSE(QToolTip::isVisible());  // not at once: the pointer must rest first

    ASSERT_TRUE(tipShows());
    EXPECT_TRUE(QToolTip::text().contains(viewer::controls(w).model()->cellText(1, cell.column())))
        << QToolTip::text().toStdString();
    EXPECT_EQ(s.count(QStringLiteral("Info"), QStringLiteral("[frmMain]tdbgridData_FetchCellTips"),
                      QStringLiteral("Entering ")),
              1);
    QToolTip::hideText();
}

TEST(ViewerFilter, TreeNodesCarryKeysTextsAndTags) {
    Session s;
    frmMain w;
    gUniqueTraces() = {kind("Conv", 2, "P1", "S1"), kind("Mail", 1, "P1", "S1", false),
                       kind("Mail", 10, "P1", "S1")};
    w.filters().populateUniqueTracesTreeview();
    ASSERT_EQ(viewer::controls(w).tvUniqueTraces()->topLevelItemCount(), 2);
    QTreeWidgetItem* conv = viewer::controls(w).tvUniqueTraces()->topLevelItem(0);
    QTreeWidgetItem* mail = viewer::controls(w).tvUniqueTraces()->topLevelItem(1);
    EXPECT_EQ(viewer::FilterKeys::nodeKey(conv), QStringLiteral("c-Conv"));
    EXPECT_EQ(conv->text(0), QStringLiteral("Conv Component"));
    EXPECT_EQ(conv->checkState(0), Qt::Checked);
    EXPECT_EQ(mail->checkState(0), Qt::Unchecked);  // one kind below it is not ticked
    ASSERT_EQ(mail->childCount(), 2);
    EXPECT_EQ(viewer::FilterKeys::nodeKey(mail->child(1)), QStringLiteral("Item:2"));
    EXPECT_EQ(viewer::FilterKeys::nodeTag(mail->child(1)), QStringLiteral("Mail_P1_10_S1"));
    EXPECT_EQ(mail->child(1)->text(0), QStringLiteral("P1 Process") + QString(25, ' ') +
                                           QStringLiteral("Level: 10") + QStringLiteral(" ") +
                                           QStringLiteral("   Source: S1"));
    EXPECT_FALSE(mail->isExpanded());
    EXPECT_EQ(viewer::controls(w).tvUniqueTraces()->nodeByKey(QStringLiteral("Item:1")),
              mail->child(0));
}

TEST(ViewerFilter, TickingKindsAndComponentsKeepsFlagsAndParentsInStep) {
    Session s;
    frmMain w;
    gUniqueTraces() = {kind("Mail", 1, "P1", "S1"), kind("Mail", 3, "P2", "S1"),
                       kind("Net", 1, "P1", "S2")};
    w.filters().populateUniqueTracesTreeview();
    QTreeWidgetItem* mail = viewer::controls(w).tvUniqueTraces()->topLevelItem(0);

    // As the user ticks: each change raises the tree's check event.
    mail->child(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(gUniqueTraces()[0].selected);
    EXPECT_EQ(mail->checkState(0), Qt::Unchecked);
    mail->child(0)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(gUniqueTraces()[0].selected);
    EXPECT_EQ(mail->checkState(0), Qt::Checked);

    mail->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(gUniqueTraces()[0].selected);
    EXPECT_FALSE(gUniqueTraces()[1].selected);
    EXPECT_TRUE(gUniqueTraces()[2].selected);
    EXPECT_EQ(mail->child(1)->checkState(0), Qt::Unchecked);
    mail->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(gUniqueTraces()[0].selected && gUniqueTraces()[1].selected);

    w.filters().cmdClearAllUniqueTraces_Click();
    for (const auto& k : gUniqueTraces())
        EXPECT_FALSE(k.selected);
    EXPECT_EQ(viewer::controls(w).tvUniqueTraces()->topLevelItem(1)->checkState(0), Qt::Unchecked);
    w.filters().cmdSelectAllUniqueTraces_Click();
    for (const auto& k : gUniqueTraces())
        EXPECT_TRUE(k.selected);
    EXPECT_EQ(viewer::controls(w).tvUniqueTraces()->topLevelItem(1)->checkState(0), Qt::Checked);
}

TEST(ViewerFilter, ConditionListsTheTickedKinds) {
    Session s;
    frmMain w;
    const auto two = [] {
        return std::vector<tracedb::UniqueTrace>{
            kind("A", 1, "p", "s"), kind("B", 2, "p", "s", false), kind("C", 3, "p", "s")};
    };
    const struct {
        std::vector<tracedb::UniqueTrace> kinds;
        QString condition;
    } cases[] = {
        {{kind("A", 1, "p", "s"), kind("B", 2, "p", "s")}, QStringLiteral("-1")},
        {{kind("A", 1, "p", "s", false), kind("B", 2, "p", "s", false)}, QString()},
        {two(), QStringLiteral(" ( jolIndex = 'A_p_1_s' )  OR  ( jolIndex = 'C_p_3_s' ) ")},
        {{kind("A", 1, "p", "O'Brien"), kind("B", 2, "p", "s", false)},
         QStringLiteral(" ( jolIndex = 'A_p_1_O''Brien' ) ")},
        {{}, QStringLiteral("-1")},
    };
    for (const auto& c : cases) {
        gUniqueTraces() = c.kinds;
        EXPECT_EQ(w.filters().constructFilters(), c.condition);
        EXPECT_GE(s.count(QStringLiteral("VerInfo"), QStringLiteral("[frmMain]constructFilters"),
                          (QStringLiteral("WHERE ") + c.condition).trimmed()),
                  1);
    }
}

// A filter applied when the load cannot start (the connection has gone): the loading
// notice does not stay in panel 1 for good.
TEST(ViewerFilter, AFailedApplyFilterLeavesNoLoadingNotice) {
    Session s;
    frmMain w;
    Session::openIn(w, s.copy(QStringLiteral("newer-format.mdb")));
    tracedb::gConnection().close();
    w.filters().cmdApplyFilter_Click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(gDiags()->rsDiags.isOpen());
    EXPECT_EQ(w.panels().panelText(1), QString());
    EXPECT_EQ(viewer::controls(w).model()->rowCount(), 0);
}

TEST(ViewerFilter, ApplyingTheFilterReloadsOnlyTheTickedKinds) {
    Session s;
    frmMain w;
    Session::openIn(w, s.copy(QStringLiteral("newer-format.mdb")));
    const long all = gDiags()->rsDiags.recordCount();
    ASSERT_FALSE(gUniqueTraces().empty());

    // Untick the kinds whose source has an apostrophe: the condition must still be valid.
    QSet<QString> dropped;
    for (auto& k : gUniqueTraces())
        if (k.source.contains(QLatin1Char('\''))) {
            k.selected = false;
            dropped.insert(k.jolIndex);
        }
    ASSERT_FALSE(dropped.isEmpty());
    w.filters().cmdApplyFilter_Click();
    Session::waitForLoad();
    ado::Recordset& rs = gDiags()->rsDiags;
    EXPECT_GT(rs.recordCount(), 0);
    EXPECT_LT(rs.recordCount(), all);
    EXPECT_EQ(viewer::controls(w).model()->rowCount(), rs.recordCount());
    EXPECT_EQ(rs.sort(), "Date ASC");
    const int source = viewer::controls(w).model()->columnOf(QStringLiteral("Source"));
    for (int r = 0; r < viewer::controls(w).model()->rowCount(); ++r)
        ASSERT_FALSE(viewer::controls(w).model()->cellText(r, source).contains(QLatin1Char('\'')))
            << r;
    // The tree is rebuilt from the flags.
    EXPECT_EQ(viewer::controls(w).tvUniqueTraces()->topLevelItemCount() > 0, true);

    // Nothing ticked: no rows and an empty detail box.
    w.filters().cmdClearAllUniqueTraces_Click();
    w.filters().cmdApplyFilter_Click();
    Session::waitForLoad();
    EXPECT_EQ(gDiags()->rsDiags.recordCount(), 0);
    EXPECT_EQ(viewer::controls(w).model()->rowCount(), 0);
    EXPECT_TRUE(viewer::controls(w).txtTrace()->toPlainText().isEmpty());
    EXPECT_EQ(s.count(QStringLiteral("ERROR"), QStringLiteral("[modDatabase]openDiagRecordset")),
              0);
}

TEST(ViewerWindow, LayoutKeepsTheMinimumAndTabsHideTheGrid) {
    Session s;
    frmMain w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Vantor Diagnostic Viewer"));
    w.show();
    w.resize(10, 10);
    EXPECT_GE(w.width(), w.px(5000));
    EXPECT_GE(w.height(), w.px(5000));

    viewer::controls(w).find<QTabWidget>("sstabMain")->setCurrentIndex(1);
    EXPECT_FALSE(viewer::controls(w).tdbgridData()->isVisible());
    EXPECT_FALSE(viewer::controls(w).txtTrace()->isVisible());
    w.resize(w.width() + 50, w.height() + 50);
    EXPECT_FALSE(viewer::controls(w).tdbgridData()->isVisible());
    viewer::controls(w).find<QTabWidget>("sstabMain")->setCurrentIndex(0);
    EXPECT_TRUE(viewer::controls(w).tdbgridData()->isVisible());
    EXPECT_TRUE(viewer::controls(w).txtTrace()->isVisible());
    // The grid and the detail box stay inside the page.
    const QRect page = viewer::controls(w).tdbgridData()->parentWidget()->rect();
    EXPECT_TRUE(page.contains(viewer::controls(w).txtTrace()->geometry()))
        << viewer::controls(w).txtTrace()->geometry().bottom();
}

TEST(ViewerFilter, ApplyingAgainWhileRowsArriveReplacesTheLoad) {
    Session s;
    frmMain w;
    tracedb::connectToDB(s.copy(QStringLiteral("newer-format.mdb")));
    tracedb::openRecordsets();
    w.reloadDBGrid(&gDiags()->rsDiags);
    // No event has run yet: the first load is still fetching when the filter is applied,
    // twice; only the last load's rows and events count.
    w.filters().cmdApplyFilter_Click();
    w.filters().cmdApplyFilter_Click();
    Session::waitForLoad();
    EXPECT_EQ(viewer::controls(w).model()->recordset(), &gDiags()->rsDiags);
    EXPECT_EQ(viewer::controls(w).model()->rowCount(), 400);
    EXPECT_EQ(gDiags()->rsDiags.sort(), "Date ASC");
    EXPECT_EQ(w.panels().panelText(1), QString());
    EXPECT_EQ(w.panels().panelText(3), QStringLiteral("  Line 1 of 400  "));
}

TEST(ViewerWindow, OpenCommandReplacesTheDatabaseAndCancelKeepsIt) {
    Session s;
    const QString first = s.copy(QStringLiteral("newer-format.mdb"));
    const QString second = s.copy(QStringLiteral("older-format-port-callid.mdb"));
    QString chosen;
    frmMain::Commands commands;
    commands.chooseFile = [&] { return chosen; };
    frmMain::setCommands(commands);
    frmMain w;
    chosen = first;
    w.mnuOpenTraceDatabase_Click();
    Session::waitForLoad();
    ASSERT_EQ(viewer::controls(w).model()->rowCount(), 400);
    ASSERT_FALSE(gUniqueTraces().empty());
    gUniqueTraces().front().selected = false;
    w.filters().populateUniqueTracesTreeview();
    viewer::controls(w).tdbgridData()->setCurrentIndex(viewer::controls(w).model()->index(5, 0));
    const QString position = w.panels().panelText(3);

    chosen.clear();  // cancelled: everything stays as it was
    w.mnuOpenTraceDatabase_Click();
    EXPECT_EQ(viewer::controls(w).model()->rowCount(), 400);
    EXPECT_EQ(w.panels().panelText(3), position);
    EXPECT_FALSE(gUniqueTraces().front().selected);
    EXPECT_EQ(viewer::controls(w).tvUniqueTraces()->topLevelItem(0)->checkState(0), Qt::Unchecked);

    chosen = second;  // another file: grid, catalogue and tree start afresh
    w.mnuOpenTraceDatabase_Click();
    Session::waitForLoad();
    EXPECT_EQ(viewer::controls(w).model()->rowCount(), 300);
    EXPECT_EQ(QString::fromStdString(tracedb::gConnection().dataSource()), second);
    for (const auto& k : gUniqueTraces())
        EXPECT_TRUE(k.selected);
    EXPECT_EQ(viewer::controls(w).tvUniqueTraces()->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(s.count(QStringLiteral("ERROR"), QStringLiteral("[frmMain]selectDatabase")), 0);
    frmMain::setCommands({});
}

TEST(ViewerGrid, RecordSelectorsToggleRowsInTheSelection) {
    Session s;
    frmMain w;
    w.show();
    Session::openIn(w, s.copy(QStringLiteral("older-format-port-callid.mdb")));
    QHeaderView* selectors = viewer::controls(w).tdbgridData()->verticalHeader();
    const auto click = [&](int row) {
        // Mid-row: the borders between selectors are the grips that change the row height.
        const QPoint at(selectors->width() / 2,
                        selectors->sectionViewportPosition(row) + selectors->sectionSize(row) / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, selectors->viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(selectors->viewport(), &press);
    };
    const auto selected = [&] {
        std::vector<int> rows;
        for (const QModelIndex& i :
             viewer::controls(w).tdbgridData()->selectionModel()->selectedRows())
            rows.push_back(i.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    viewer::controls(w).tdbgridData()->clearSelection();
    click(1);
    click(3);
    EXPECT_EQ(selected(), (std::vector<int>{1, 3}));
    EXPECT_EQ(w.panels().panelText(3), QStringLiteral("  Line 4 of 300  "));  // the row clicked is current
    click(1);
    EXPECT_EQ(selected(), std::vector<int>{3});
}

// A tip of a very long text is cut to fit the screen instead of running off its top.
TEST(ViewerGrid, CellTipOfAVeryLongTextFitsTheScreen) {
    Session s;
    frmMain w;
    w.show();
    jetsql::RowBatch rows;
    rows.rowCount = 1;
    rows.columns.resize(7);
    rows.columns[0].push_back(45000.5);
    for (const size_t c : {size_t{1}, size_t{2}, size_t{4}})
        rows.columns[c].push_back(std::string("x"));
    rows.columns[3].push_back(int32_t{1});
    rows.columns[5].push_back(int16_t{1});
    std::string longText;
    while (longText.size() < 11000)
        longText += "word" + std::to_string(longText.size()) + ' ';
    rows.columns[6].push_back(longText);
    tracedbtest::openShortTraceRows(rows);
    w.reloadDBGrid(&gDiags()->rsDiags);
    const QModelIndex cell =
        viewer::controls(w).model()->index(0, viewer::controls(w).model()->columnOf("Trace"));
    pointAt(w, cell);
    ASSERT_TRUE(tipShows());
    const QWidget* tip = nullptr;
    for (const QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible())
            tip = top;
    ASSERT_NE(tip, nullptr);
    EXPECT_LE(tip->height(), w.screen()->availableGeometry().height());
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("word0 word6")));
    QToolTip::hideText();
}

// A click in the detail box hands the keys back to the grid, unless it ended a selection:
// then Ctrl+C copies the selected text.
TEST(ViewerGrid, CopyWithTextSelectedInTheDetailBoxCopiesThatText) {
    Session s;
    frmMain w;
    w.show();
    QApplication::setActiveWindow(&w);
    Session::openIn(w, s.copy(QStringLiteral("older-format-port-callid.mdb")));
    QPlainTextEdit* box = viewer::controls(w).txtTrace();
    ASSERT_GT(box->toPlainText().size(), 4);
    const auto click = [&] {
        box->setFocus();
        const QPoint at(5, 5);
        QMouseEvent release(QEvent::MouseButtonRelease, at, box->viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(box->viewport(), &release);
    };
    click();
    EXPECT_TRUE(viewer::controls(w).tdbgridData()->hasFocus());

    QTextCursor selection = box->textCursor();
    selection.setPosition(0);
    selection.setPosition(4, QTextCursor::KeepAnchor);
    box->setTextCursor(selection);
    click();
    ASSERT_TRUE(box->hasFocus());
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &copy);
    EXPECT_EQ(QApplication::clipboard()->text(), box->toPlainText().left(4));
}

// A press on the border between two record selectors is the user resizing a row: the
// selection stays and the row gets the height dragged to.
TEST(ViewerGrid, RowBordersResizeRowsInsteadOfSelecting) {
    Session s;
    frmMain w;
    w.show();
    Session::openIn(w, s.copy(QStringLiteral("older-format-port-callid.mdb")));
    QHeaderView* selectors = viewer::controls(w).tdbgridData()->verticalHeader();
    QWidget* viewport = selectors->viewport();
    viewer::controls(w).tdbgridData()->clearSelection();
    const int before = selectors->sectionSize(1);
    const int border = selectors->sectionViewportPosition(1) + before - 1;
    const auto send = [&](QEvent::Type type, int y, Qt::MouseButtons buttons) {
        const QPoint at(selectors->width() / 2, y);
        QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    };
    send(QEvent::MouseButtonPress, border, Qt::LeftButton);
    send(QEvent::MouseMove, border + 30, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, border + 30, Qt::NoButton);
    EXPECT_TRUE(viewer::controls(w).tdbgridData()->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(selectors->sectionSize(1), before + 30);
}

// The sort mark points the way the values run (up for ascending); clicking the Trace
// heading, which never sorts, leaves the marks of the last sort where they were.
// The user sorts while rows still arrive: when the last of them is in, the rows are sorted
// again by the user's column and direction over every row, in place of the date sort, and
// the marks stay where the user's click put them.
TEST(ViewerGrid, ASortChosenWhileRowsArriveIsKeptOverEveryRow) {
    Session s;
    frmMain w;
    tracedb::connectToDB(s.copy(QStringLiteral("newer-format.mdb")));
    tracedb::openRecordsets();
    w.reloadDBGrid(&gDiags()->rsDiags);
    ado::Recordset& rs = gDiags()->rsDiags;
    QHeaderView* heading = viewer::controls(w).tdbgridData()->horizontalHeader();
    const int process = viewer::controls(w).model()->columnOf(QStringLiteral("Process"));
    // The last rows' event comes while the click's sort is still being made: the sort at
    // the load's end takes the user's, not the date sort.
    w.grid().tdbgridData_HeadClick(process);
    gDiags()->rsDiags_FetchComplete(nullptr);
    testsupport::waitForJobs();
    EXPECT_EQ(rs.sort(), "Process ASC");
    w.grid().tdbgridData_HeadClick(process);
    testsupport::waitForJobs();
    Session::waitForLoad();
    // However the click and the last rows meet, the load ends in the user's sort.
    gDiags()->rsDiags_FetchComplete(nullptr);
    testsupport::waitForJobs();

    EXPECT_EQ(rs.sort(), "Process DESC");
    EXPECT_EQ(heading->sortIndicatorSection(), process);
    EXPECT_EQ(heading->sortIndicatorOrder(), Qt::DescendingOrder);
    ASSERT_EQ(viewer::controls(w).model()->rowCount(), rs.recordCount());
    const size_t field = static_cast<size_t>(rs.fieldIndex("Process"));
    for (size_t r = 1; r < static_cast<size_t>(rs.recordCount()); ++r)
        ASSERT_GE(QString::fromUtf8(rs.store().bytes(rs.rowAt(r - 1), field))
                      .compare(QString::fromUtf8(rs.store().bytes(rs.rowAt(r), field)),
                               Qt::CaseInsensitive),
                  0)
            << r;
}

TEST(ViewerGrid, SortMarksPointTheWayTheValuesRunAndStayOnATraceClick) {
    Session s;
    frmMain w;
    w.show();
    Session::openIn(w, s.copy(QStringLiteral("older-format-port-callid.mdb")));
    Session::waitForLoad();
    auto* heading =
        static_cast<viewer::GridHeading*>(viewer::controls(w).tdbgridData()->horizontalHeader());
    const int date = viewer::controls(w).model()->columnOf(QStringLiteral("Date"));
    const int process = viewer::controls(w).model()->columnOf(QStringLiteral("Process"));
    const int trace = viewer::controls(w).model()->columnOf(QStringLiteral("Trace"));
    EXPECT_EQ(heading->sortMarkOf(date), QStyleOptionHeader::SortUp);
    w.grid().tdbgridData_HeadClick(process);
    testsupport::waitForJobs();
    w.grid().tdbgridData_HeadClick(process);
    testsupport::waitForJobs();
    ASSERT_EQ(gDiags()->rsDiags.sort(), "Process DESC");
    EXPECT_EQ(heading->sortMarkOf(process), QStyleOptionHeader::SortDown);

    // A click as the user makes it, through the heading's own mouse handling.
    const auto clicks = [&] {
        return s.count(QStringLiteral("Info"), QStringLiteral("[frmMain]tdbgridData_HeadClick"),
                       QStringLiteral("Entering "));
    };
    const int before = clicks();
    viewer::controls(w).tdbgridData()->scrollTo(viewer::controls(w).model()->index(0, trace));
    const QPoint at(heading->sectionViewportPosition(trace) + 12, heading->height() / 2);
    ASSERT_EQ(heading->logicalIndexAt(at), trace);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, heading->viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(heading->viewport(), &e);
    }
    EXPECT_EQ(clicks(), before + 1);
    EXPECT_EQ(gDiags()->rsDiags.sort(), "Process DESC");
    EXPECT_EQ(heading->sortIndicatorSection(), process);
    EXPECT_EQ(heading->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(heading->sortMarkOf(trace), QStyleOptionHeader::None);
}

// Opening the next database closes the connection, and with it the grid's recordset,
// before the grid is bound again; the status window lets window events run in between,
// so the grid's headings, cells and tips must answer a closed recordset without failing.
TEST(ViewerGrid, ARecordsetClosedUnderTheGridAnswersEmpty) {
    Session s;
    frmMain w;
    Session::openIn(w, s.copy(QStringLiteral("newer-format.mdb")));
    ASSERT_GT(viewer::controls(w).model()->rowCount(), 0);
    tracedb::gConnection().close();
    ASSERT_FALSE(gDiags()->rsDiags.isOpen());
    for (int c = 0; c < viewer::controls(w).model()->columnCount(); ++c) {
        EXPECT_NO_THROW(
            viewer::controls(w).model()->headerData(c, Qt::Horizontal, Qt::DisplayRole));
        EXPECT_NO_THROW(viewer::controls(w).model()->data(viewer::controls(w).model()->index(0, c),
                                                          Qt::DisplayRole));
    }
    EXPECT_EQ(viewer::controls(w).model()->columnOf(QStringLiteral("Date")), -1);
    EXPECT_NO_THROW(QCoreApplication::processEvents());
}

// Three rows whose dates, written day first or month first, sort otherwise than in time.
TEST(ViewerGrid, DatesAndNumbersShowInTheRegionalFormAndSortByValue) {
    auto date = [](int y, int mo, int d, int h, int mi, int sec) {
        return jet::Value{
            jet::DateTime{static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(y, mo, d))) +
                          (h * 3600 + mi * 60 + sec) / 86400.0}};
    };
    jetsql::RowBatch rows;
    rows.rowCount = 3;
    rows.columns = {
        {date(2024, 12, 5, 10, 40, 3), date(2024, 11, 20, 0, 0, 0), date(2025, 1, 2, 15, 0, 0)},
        {static_cast<int32_t>(-5), static_cast<int32_t>(12), static_cast<int32_t>(3)},
        {1.5, -0.25, 2.0},
        {std::string("a.b"), std::string("c"), std::string("d")}};
    ado::Recordset rs;
    rs.openRows({{"Date", jet::ColumnType::DateTime, 8, {}},
                 {"TraceNumber", jet::ColumnType::Long, 4, {}},
                 {"Value", jet::ColumnType::Double, 8, {}},
                 {"Trace", jet::ColumnType::Text, 50, {}}},
                rows);
    rs.setSort("Date ASC");

    const QLocale previous;
    const struct {
        QLocale locale;
        std::vector<std::string> dates, numbers, doubles;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates),
         {"11/20/2024", "12/5/2024 10:40:03 AM", "1/2/2025 3:00:00 PM"},
         {"12", "-5", "3"},
         {"-0.25", "1.5", "2"}},
        {QLocale(QLocale::German, QLocale::Germany),
         {"20.11.2024", "05.12.2024 10:40:03", "02.01.2025 15:00:00"},
         {"12", "-5", "3"},
         {"-0,25", "1,5", "2"}},
    };
    viewer::TraceGridModel model;
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        model.setRecordset(&rs);  // takes the locale of the moment
        const std::string name = c.locale.name().toStdString();
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(model.data(model.index(r, 0), Qt::DisplayRole).toString().toStdString(),
                      c.dates[static_cast<size_t>(r)])
                << name << " row " << r;
            EXPECT_EQ(model.cellText(r, 1).toStdString(), c.numbers[static_cast<size_t>(r)])
                << name << " row " << r;
            EXPECT_EQ(model.cellText(r, 2).toStdString(), c.doubles[static_cast<size_t>(r)])
                << name << " row " << r;
        }
        EXPECT_EQ(model.cellText(0, 3), QStringLiteral("c"));  // text is never localised
    }
    QLocale::setDefault(previous);
}

// The status bar's panels side by side at any width and font size: a narrow window cuts
// the messages panel short instead of letting the panels run over each other, and the
// position and the clock are as wide as their texts need (a larger font, as at a scale
// factor of 2).
TEST(ViewerStatusBar, PanelsStaySideBySideAndPositionTextFits) {
    for (const int width : {300, 1400}) {
        for (const double scale : {1.0, 2.0}) {
            viewer::MainStatusBar bar;
            QFont font = bar.font();
            font.setPointSizeF(font.pointSizeF() * scale);
            bar.setFont(font);
            bar.setPanelText(1, QStringLiteral("Loading diagnostic, data is not sorted by date "
                                               "until completely loaded."));
            const QString position = QStringLiteral("  Line 1000000 of 1000000  ");
            bar.setPanelText(3, position);
            bar.resize(width, 40);
            bar.show();
            QCoreApplication::processEvents();
            std::vector<const QLabel*> panels;
            for (const char* name : {"keyPanel1", "keyPanel2", "keyPanel4", "keyPanel5"})
                panels.push_back(bar.findChild<QLabel*>(QString::fromUtf8(name)));
            const std::string where = std::to_string(width) + " x" + std::to_string(scale);
            for (size_t i = 1; i < panels.size(); ++i)
                EXPECT_LE(panels[i - 1]->geometry().right(), panels[i]->geometry().left())
                    << where << " panel " << i;
            EXPECT_GE(panels[2]->contentsRect().width(),
                      panels[2]->fontMetrics().horizontalAdvance(position))
                << where;
            EXPECT_GE(panels[3]->contentsRect().width(),
                      panels[3]->fontMetrics().horizontalAdvance(panels[3]->text()))
                << where;
        }
    }
}

// What the user is told about the open database comes in one window that blocks nothing:
// another file opens while it shows, a later notice is added to it, and the notice of a
// file changed on disk offers Reload, which loads the database again.
TEST(ViewerNotice, NoticesDoNotBlockAndAChangedFileCanBeReloaded) {
    Session s;
    frmMain w;
    w.show();
    const QString missing = s.dir.path() + QStringLiteral("/missing.mdb");
    w.files().openTraceDatabase(missing);
    Session::waitForLoad();
    viewer::NoticeBox* box = w.files().noticeBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("The trace database %1 cannot be opened: the file does "
                                          "not exist.")
                               .arg(missing));
    EXPECT_FALSE(box->reloadButton()->isVisibleTo(box));
    EXPECT_NE(w.panels().panelText(1), QStringLiteral("Loading diagnostic, data is not sorted by date "
                                             "until completely loaded."));

    const QString path = s.copy(QStringLiteral("newer-format.mdb"));
    w.files().openTraceDatabase(path);
    Session::waitForLoad();
    EXPECT_EQ(viewer::controls(w).model()->rowCount(), 400);

    // Another trace file copied over the open one: told at the next read, with Reload.
    const QString other = s.copy(QStringLiteral("older-format.mdb"));
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()),
              0);
    w.filters().cmdApplyFilter_Click();
    Session::waitForLoad();
    EXPECT_TRUE(box->text().startsWith(
        QStringLiteral("The trace database %1 cannot be opened").arg(missing)));
    EXPECT_TRUE(box->text().contains(
        QStringLiteral("The trace database %1 has changed on disk").arg(path)));
    ASSERT_TRUE(box->reloadButton()->isVisibleTo(box));
    box->reloadButton()->click();
    Session::waitForLoad();
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(viewer::controls(w).model()->rowCount(), 250);  // the new file
}

// File > Open (or a drop) while the opening of an older file runs its long step: that
// opening is replaced (the older file is left as it was, its rows never shown) by the one
// file or the several files chosen last, which the grid and the title show.
TEST(ViewerOpen, AnOpeningWhileOneRunsReplacesIt) {
    const struct {
        QStringList second;
        int rows;
        QString title;
    } cases[] = {
        {{QStringLiteral("newer-format.mdb")}, 400, QStringLiteral("newer-format.mdb - ")},
        {{QStringLiteral("newer-format.mdb"), QStringLiteral("older-format-port-callid.mdb")},
         400 + 300,
         QStringLiteral("newer-format.mdb, older-format-port-callid.mdb - ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        Session s;
        frmMain w;
        w.show();
        const QString older = s.copy(QStringLiteral("older-format.mdb"));
        QFile file(older);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        QStringList second;
        for (const QString& name : c.second)
            second << s.copy(name);
        w.files().openTraceDatabase(older);
        ASSERT_TRUE(tracedb::openingUnderWay());
        w.files().openTraceDatabases(second);
        Session::waitForLoad();

        EXPECT_EQ(viewer::controls(w).model()->rowCount(), c.rows);
        EXPECT_TRUE(w.windowTitle().startsWith(c.title)) << w.windowTitle().toStdString();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
        EXPECT_EQ(s.errors(), 0);
    }
}
