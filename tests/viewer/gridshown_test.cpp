// tests/viewer/gridshown_test.cpp — with the real main window: what the grid shows stays the
// user's through sorts and filters (column widths, the current row), highlighted cells are
// drawn as plain ones, Copy is paste-safe (TSV and CSV quoting, a single cell as it is), the
// grid's context menu, the detail box's splitter and first match, the filter bar's toggles
// and the find dialog's error.
#include "tracedb/tracedbtestenv.h"
#include "support/events.h"
#include "viewer/gridwait.h"

#include "find/dlgfind.h"
#include "tracedb/moddatabase.h"
#include "viewer/frmmain.h"
#include "viewer/frmmainprobe.h"
#include "viewer/gridmenu.h"
#include "viewer/highlightdelegate.h"
#include "viewer/notedialog.h"
#include "viewer/shownrows.h"
#include "viewer/textpattern.h"
#include "viewer/tracegridmodel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTextCursor>
#include <QToolButton>

#include <map>
#include <set>
#include <string>

using tracedb::gDiags;
using tracedbtest::Session;
using viewer::frmMain;

namespace {

std::map<QString, int> widths(const frmMain& w) {
    const viewer::TraceGridModel& model = *viewer::controls(w).model();
    std::map<QString, int> out;
    for (int c = 0; c < model.columnCount(); ++c)
        if (model.fieldName(c) != QLatin1String("Trace"))
            out[model.fieldName(c)] = viewer::controls(w).tdbgridData()->columnWidth(c);
    return out;
}

// The trace text of the current row, which names it (the fixture's texts begin "[n]").
QString currentTrace(const frmMain& w) {
    const viewer::TraceGridModel& model = *viewer::controls(w).model();
    return model.cellText(viewer::controls(w).tdbgridData()->currentIndex().row(),
                          model.columnOf(QStringLiteral("Trace")));
}

bool currentInView(const frmMain& w) {
    viewer::TraceGrid& grid = *viewer::controls(w).tdbgridData();
    return grid.viewport()->rect().intersects(grid.visualRect(grid.currentIndex()));
}

struct Shown {
    Shown() {
        previousLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        w.show();
        w.resize(1000, 700);
        Session::openIn(w, s.copy(QStringLiteral("newer-format.mdb")));
        waitForFilter(w);
    }
    ~Shown() { QLocale::setDefault(previousLocale); }
    const viewer::TraceGridModel& model() const { return *viewer::controls(w).model(); }
    viewer::TraceGrid& grid() const { return *viewer::controls(w).tdbgridData(); }
    int column(const char* field) const { return model().columnOf(QString::fromUtf8(field)); }
    QLocale previousLocale;
    Session s;
    frmMain w;
};

}  // namespace

// Sorting with a text filter on, clearing the filter, sorting again: the widths stay those
// the grid fitted, and a width the user set stays his.
TEST(GridShown, ColumnWidthsStayTheUsersThroughSortsAndFilters) {
    Shown e;
    const std::map<QString, int> fitted = widths(e.w);
    EXPECT_GT(fitted.at(QStringLiteral("Date")), e.grid().fontMetrics().horizontalAdvance(
                                                     QStringLiteral("12/12/2024 10:36:47")));
    e.grid().horizontalHeader()->resizeSection(e.column("Source"), 333);  // as a drag does
    std::map<QString, int> expected = fitted;
    expected[QStringLiteral("Source")] = 333;

    e.w.grid().filterBar().setText(QStringLiteral("timeout"));
    waitForFilter(e.w);
    e.w.grid().tdbgridData_HeadClick(e.column("TraceNumber"));
    waitForFilter(e.w);
    EXPECT_EQ(widths(e.w), expected);
    e.w.grid().filterBar().clear();
    waitForFilter(e.w);
    EXPECT_EQ(widths(e.w), expected);
    e.w.grid().tdbgridData_HeadClick(e.column("Process"));
    testsupport::waitForJobs();
    e.w.resize(1100, 760);
    EXPECT_EQ(widths(e.w), expected);
    // Apply Filter loads the rows anew: the widths stay.
    e.w.filters().cmdApplyFilter_Click();
    Session::waitForLoad();
    waitForFilter(e.w);
    EXPECT_EQ(widths(e.w), expected);
}

// The row the user made current stays current, in view, through a sort (with and without a
// text filter) and a filter that still shows it; one the filter hides gives way to the first.
TEST(GridShown, TheCurrentRowStaysCurrentThroughSortAndFilter) {
    Shown e;
    // A row far down that the filter below lets through.
    int chosen = 250;
    while (chosen < e.model().rowCount() &&
           !e.model().cellText(chosen, e.column("Trace")).contains(QStringLiteral("timeout"),
                                                                  Qt::CaseInsensitive))
        ++chosen;
    ASSERT_LT(chosen, e.model().rowCount());
    e.grid().setCurrentIndex(e.model().index(chosen, 0));
    const QString trace = currentTrace(e.w);

    e.w.grid().tdbgridData_HeadClick(e.column("TraceNumber"));
    testsupport::waitForJobs();
    EXPECT_EQ(currentTrace(e.w), trace);
    EXPECT_NE(e.grid().currentIndex().row(), chosen);
    EXPECT_TRUE(currentInView(e.w));
    // The detail box and the position panel follow.
    EXPECT_TRUE(viewer::controls(e.w).txtTrace()->toPlainText().contains(trace.left(20)));

    e.w.grid().filterBar().setText(QStringLiteral("timeout"));
    waitForFilter(e.w);
    EXPECT_EQ(currentTrace(e.w), trace);
    EXPECT_TRUE(currentInView(e.w));
    e.w.grid().tdbgridData_HeadClick(e.column("Component"));
    waitForFilter(e.w);
    EXPECT_EQ(currentTrace(e.w), trace);
    EXPECT_TRUE(currentInView(e.w));
    e.w.grid().filterBar().clear();
    waitForFilter(e.w);
    EXPECT_EQ(currentTrace(e.w), trace);
    EXPECT_TRUE(currentInView(e.w));

    // Apply Filter loads the rows anew: the same trace line is current again once the load
    // has ended with its sort by date, and stays so when the text filter goes.
    e.w.filters().cmdApplyFilter_Click();
    Session::waitForLoad();
    waitForFilter(e.w);
    EXPECT_EQ(currentTrace(e.w), trace);
    EXPECT_TRUE(currentInView(e.w));

    e.w.grid().filterBar().setText(QStringLiteral("no trace holds this"));
    waitForFilter(e.w);
    EXPECT_EQ(e.model().rowCount(), 0);
    e.w.grid().filterBar().clear();
    waitForFilter(e.w);
    EXPECT_EQ(currentTrace(e.w), trace);  // it shows again, still current
}

// The view is told of a few rows a turn here (as it is of twenty million anywhere): until it
// has been told of them all, what acts on every row shown covers every row, and the row
// made current, a find's row and Select All reach the rows it is told of later; a row the
// user makes current meanwhile is the one that stays.
TEST(GridShown, RowsToldInStepsAreShownToEveryCommand) {
    Shown e;
    viewer::TraceGridModel& model = *viewer::controls(e.w).model();
    const ado::Recordset& rs = gDiags()->rsDiags;
    const int all = model.rowCount();
    ASSERT_GT(all, 200);
    model.setRowsPerTurn(7);
    // Filtered to a few rows and shown all again: the view has as many as before at first.
    const auto fewThenAll = [&] {
        e.w.grid().filterBar().setText(QStringLiteral("timeout"));
        waitForFilter(e.w);
        ASSERT_FALSE(model.announcing());
        const int few = model.rowCount();
        ASSERT_GT(few, 1);
        ASSERT_LT(few, all / 2);
        e.w.grid().filterBar().clear();
        ASSERT_TRUE(model.announcing());
        EXPECT_EQ(model.shownRowCount(), all);
        EXPECT_EQ(model.rowCount(), few);
    };

    fewThenAll();
    // The last row, below what the view has been told of: current once it is told of it.
    e.grid().goToRow(all - 1);
    EXPECT_EQ(viewer::shownRows(e.grid(), false).size(), static_cast<size_t>(all));
    EXPECT_FALSE(model.cellText(all - 1, e.column("Trace")).isEmpty());
    waitForFilter(e.w);
    EXPECT_EQ(model.rowCount(), all);
    EXPECT_EQ(e.grid().currentIndex().row(), all - 1);
    EXPECT_TRUE(currentInView(e.w));
    EXPECT_TRUE(e.w.panels().panelText(3).contains(QStringLiteral(" of %1 ").arg(all)));
    const QString last = currentTrace(e.w);

    // The current row far down stays current through the filter and back.
    fewThenAll();
    waitForFilter(e.w);
    EXPECT_EQ(currentTrace(e.w), last);
    EXPECT_TRUE(currentInView(e.w));

    // Ctrl+End: the last row shown.
    fewThenAll();
    e.grid().setCurrentIndex(model.index(0, 0));
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(&e.grid(), &end);
    waitForFilter(e.w);
    EXPECT_EQ(e.grid().currentIndex().row(), all - 1);

    // A find's row beyond what the view has been told of.
    fewThenAll();
    e.w.grid().showTracePosition(rs, all - 3);
    waitForFilter(e.w);
    EXPECT_EQ(e.grid().currentIndex().row(), all - 4);

    // The user's row, chosen before the one waiting is told of, stays current.
    fewThenAll();
    e.grid().goToRow(all - 1);
    e.grid().setCurrentIndex(model.index(1, 0));
    waitForFilter(e.w);
    EXPECT_EQ(e.grid().currentIndex().row(), 1);

    // A sort asked for meanwhile waits for the view to have every row, then sorts them all.
    fewThenAll();
    e.w.grid().tdbgridData_HeadClick(e.column("TraceNumber"));
    e.w.grid().tdbgridData_HeadClick(e.column("TraceNumber"));
    waitForFilter(e.w);
    EXPECT_EQ(rs.sort(), "TraceNumber DESC");
    EXPECT_EQ(model.rowCount(), all);
    EXPECT_FALSE(model.announcing());

    // Select All before the view has every row: every row ends up selected, once; a
    // selection the user changes afterwards is not extended.
    fewThenAll();
    e.grid().selectAll();
    waitForFilter(e.w);
    EXPECT_EQ(e.grid().selectedRowCount(), static_cast<size_t>(all));
    EXPECT_EQ(e.grid().selectedPositions().size(), static_cast<size_t>(all));
    fewThenAll();
    e.grid().selectAll();
    e.grid().selectionModel()->select(model.index(0, 0), QItemSelectionModel::Deselect |
                                                             QItemSelectionModel::Rows);
    const size_t chosen = e.grid().selectedRowCount();
    waitForFilter(e.w);
    EXPECT_EQ(e.grid().selectedRowCount(), chosen);
}

// A cell drawn with a match highlighted is the plain cell's drawing except where the match
// is: the same line breaks (CR LF among them), the same alignment, the same "…" at the end.
TEST(GridShown, HighlightedCellsAreDrawnAsPlainOnes) {
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    viewer::TextPattern pattern(QStringLiteral("port"), {});
    bool highlight = false;
    viewer::HighlightDelegate delegate(
        [&] {
            return highlight ? std::vector<const viewer::TextPattern*>{&pattern}
                             : std::vector<const viewer::TextPattern*>{};
        },
        nullptr);
    jetsql::RowBatch rows;
    rows.rowCount = 1;
    rows.columns = {{std::string("first line\r\nsecond port line\r\nthird\r\nfourth\r\nfifth "
                                 "line that is long enough to be cut at the cell's edge")}};
    tracedbtest::Session s;
    gDiags() = std::make_unique<tracedb::classDiags>();
    gDiags()->rsDiags.openRows({{"Trace", jet::ColumnType::Memo, 0, {}}}, rows);
    viewer::TraceGridModel model;
    model.setRecordset(&gDiags()->rsDiags);
    QTableView view;  // for the style and its palette
    view.setModel(&model);
    const auto draw = [&](QSize size, bool wrap) {
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.widget = &view;
        option.rect = QRect(QPoint(0, 0), size);
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        option.textElideMode = Qt::ElideRight;
        option.features = wrap ? QStyleOptionViewItem::WrapText : QStyleOptionViewItem::None;
        option.state |= QStyle::State_Enabled;
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0, 0));
        return image;
    };
    // Per row of pixels, the leftmost and rightmost dark (text) pixel, -1 for a row without
    // text; rows under a match (its background colour) are left out. Glyph shapes may differ
    // by a pixel (a ligature the plain text forms), lines, places and ellipses may not.
    const QRgb matchColour = viewer::HighlightDelegate::matchBackground().rgb();
    const auto matchRows = [&](const QImage& image) {
        std::set<int> out;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == matchColour)
                    out.insert(y);
        return out;
    };
    const auto inkOf = [](const QImage& image, int y) {
        int left = -1, right = -1;
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                if (left < 0)
                    left = x;
                right = x;
            }
        return std::pair{left, right};
    };
    const int line = QFontMetrics(QApplication::font()).lineSpacing();
    for (const bool wrap : {true, false})
        for (const QSize size : {QSize(260, 3 * line + 4), QSize(120, 6 * line), QSize(400, 9 * line)}) {
            SCOPED_TRACE(QStringLiteral("%1x%2 %3")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(wrap ? "wrapped" : "not wrapped")
                             .toStdString());
            highlight = false;
            const QImage plain = draw(size, wrap);
            highlight = true;
            const QImage marked = draw(size, wrap);
            const std::set<int> band = matchRows(marked);

            ASSERT_FALSE(band.empty());  // the match shows
            EXPECT_LE(*band.rbegin() - *band.begin(), line);  // on one line
            int textRows = 0;
            for (int y = 0; y < size.height(); ++y) {
                if (band.contains(y))
                    continue;
                const auto [plainLeft, plainRight] = inkOf(plain, y);
                const auto [markedLeft, markedRight] = inkOf(marked, y);
                EXPECT_EQ(plainLeft < 0, markedLeft < 0) << "row " << y;
                EXPECT_NEAR(plainLeft, markedLeft, 1) << "row " << y;
                EXPECT_NEAR(plainRight, markedRight, 3) << "row " << y;
                textRows += plainLeft >= 0;
            }
            EXPECT_GT(textRows, line);  // other lines than the match's were compared
        }
}

// Copy of several rows: TSV with the fields that hold a TAB, a line break or a quote in
// quotes (as spreadsheets read it), Copy As CSV, and one cell as its plain text.
TEST(GridShown, CopyIsPasteSafe) {
    const struct {
        const char* field;
        const char* tsv;
        const char* csv;
    } cases[] = {
        {"plain", "plain", "plain"},
        {"a\tb", "\"a\tb\"", "\"a\tb\""},
        {"two\r\nlines", "\"two\r\nlines\"", "\"two\r\nlines\""},
        {"lf\nonly", "\"lf\nonly\"", "\"lf\nonly\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
        {"a, b", "a, b", "\"a, b\""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        std::string tsv, csv, exported;
        viewer::appendField(c.field, viewer::TextForm::Tsv, tsv);
        viewer::appendField(c.field, viewer::TextForm::Csv, csv);
        viewer::appendField(c.field, viewer::TextForm::Export, exported);
        EXPECT_EQ(tsv, c.tsv) << c.field;
        EXPECT_EQ(csv, c.csv) << c.field;
        EXPECT_EQ(exported, c.field);  // the export file's form is unchanged
    }

    Shown e;
    // Rows whose traces hold TABs and line breaks.
    std::vector<int> rows;
    const int trace = e.column("Trace");
    for (int r = 0; r < e.model().rowCount() && rows.size() < 3; ++r)
        if (e.model().cellText(r, trace).contains(QLatin1Char('\t')) &&
            e.model().cellText(r, trace).contains(QLatin1Char('\n')))
            rows.push_back(r);
    ASSERT_EQ(rows.size(), 3u);
    e.grid().selectionModel()->clearSelection();
    for (const int r : rows)
        e.grid().selectionModel()->select(e.model().index(r, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    e.grid().setFocus();
    viewer::controls(e.w).action("mnuCopy")->trigger();
    // Read back as a spreadsheet would: quoted fields may hold separators and line breaks.
    const auto parse = [](const QString& text, QChar separator) {
        std::vector<QStringList> records(1);
        QString field;
        bool quoted = false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar ch = text[i];
            if (quoted) {
                if (ch == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                    field += ch, ++i;
                else if (ch == QLatin1Char('"'))
                    quoted = false;
                else
                    field += ch;
            } else if (ch == QLatin1Char('"') && field.isEmpty()) {
                quoted = true;
            } else if (ch == separator) {
                records.back() << field;
                field.clear();
            } else if (ch == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
                records.back() << field;
                field.clear();
                records.emplace_back();
                ++i;
            } else {
                field += ch;
            }
        }
        if (records.back().isEmpty())
            records.pop_back();
        return records;
    };
    const auto expectRows = [&](const QString& text, QChar separator) {
        const auto records = parse(text, separator);
        ASSERT_EQ(records.size(), 1 + rows.size()) << text.toStdString();
        EXPECT_EQ(records[0].value(0), QStringLiteral("Date"));
        for (size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(records[i + 1].size(), e.model().columnCount());
            for (int c = 0; c < e.model().columnCount(); ++c)
                EXPECT_EQ(records[i + 1][c], e.model().cellText(rows[i], c)) << i << " " << c;
        }
    };
    expectRows(QGuiApplication::clipboard()->text(), QLatin1Char('\t'));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(
        QStringLiteral("text/tab-separated-values")));
    viewer::controls(e.w).action("mnuCopyAsCsv")->trigger();
    expectRows(QGuiApplication::clipboard()->text(), QLatin1Char(','));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("text/csv")));

    // One cell: its text as it is, for one field.
    e.grid().selectionModel()->setCurrentIndex(
        e.model().index(rows[0], trace),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    viewer::controls(e.w).action("mnuCopy")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), e.model().cellText(rows[0], trace));
}

// The context menu: the marks, copying and the kind filter in sections, each entry acting
// on the row under the pointer.
TEST(GridShown, ContextMenuActsOnTheRowUnderThePointer) {
    Shown e;
    viewer::GridMenu menu = e.w.grid().gridMenu(e.model().index(4, 1));
    // Column 1 is Process: a column a value condition can be put on.
    EXPECT_EQ(menu.texts(), (QStringList{"Toggle Bookmark", "Note...", "", "Copy rows", "Copy cell",
                                         "", "Show only this kind", "Hide this kind", "",
                                         "Show only rows with this Process",
                                         "Hide rows with this Process"}));
    EXPECT_EQ(e.grid().currentIndex().row(), 4);
    std::unique_ptr<QMenu> built(menu.build(&e.w));
    const auto entry = [&](const QString& text) -> QAction* {
        for (QAction* a : built->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    };
    ASSERT_NE(entry(QStringLiteral("Copy cell")), nullptr);
    entry(QStringLiteral("Copy cell"))->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), e.model().cellText(4, 1));
    entry(QStringLiteral("Copy rows"))->trigger();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(QStringLiteral("Date\t"))) << copied.toStdString();
    EXPECT_TRUE(copied.contains(QLatin1Char('\t') + e.model().cellText(4, e.column("TraceNumber")) +
                                QLatin1Char('\t')));
    // A later section for filters by the row's values sits after the kinds'.
    menu.add(viewer::GridMenu::Section::Values, QStringLiteral("Show only this call"), [] {});
    EXPECT_EQ(menu.texts().mid(6),
              (QStringList{"Show only this kind", "Hide this kind", "",
                           "Show only rows with this Process", "Hide rows with this Process",
                           "Show only this call"}));
    // Off the rows, the entries are there but do nothing.
    std::unique_ptr<QMenu> off(e.w.grid().gridMenu(QModelIndex()).build(&e.w));
    for (QAction* a : off->actions())
        EXPECT_TRUE(a->isSeparator() || !a->isEnabled()) << a->text().toStdString();
}

// The detail box: a splitter border the user drags, a height it keeps when the window
// grows, and the first match of the filter scrolled into view.
TEST(GridShown, DetailBoxKeepsItsHeightAndShowsTheFirstMatch) {
    Shown e;
    QSplitter& split = *viewer::controls(e.w).find<QSplitter>("splitDetail");
    QPlainTextEdit& detail = *viewer::controls(e.w).txtTrace();
    split.setSizes({split.height() - 150, 150});
    const int height = detail.height();
    e.w.resize(e.w.width() + 80, e.w.height() + 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(detail.height(), height);
    EXPECT_GT(viewer::controls(e.w).tdbgridData()->height(), 0);

    // A long trace whose match lies below what the box shows.
    const int trace = e.column("Trace");
    int row = -1;
    for (int r = 0; r < e.model().rowCount() && row < 0; ++r)
        if (e.model().cellText(r, trace).count(QLatin1Char('\n')) >= 12)
            row = r;
    ASSERT_GE(row, 0);
    const QString text = e.model().cellText(row, trace);
    // A word of its last line found nowhere before it in the text.
    const qsizetype lastLine = text.lastIndexOf(QLatin1Char('\n'));
    QString last;
    for (const QString& word : text.mid(lastLine).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (word.size() >= 4 && text.indexOf(word, 0, Qt::CaseInsensitive) > lastLine)
            last = word;
    ASSERT_FALSE(last.isEmpty()) << text.toStdString();
    split.setSizes({split.height() - 60, 60});
    e.grid().setCurrentIndex(e.model().index(row, 0));
    e.w.grid().filterBar().setText(last);
    waitForFilter(e.w);
    ASSERT_EQ(currentTrace(e.w), text);
    const QTextCursor at = detail.textCursor();
    EXPECT_TRUE(detail.viewport()->rect().contains(detail.cursorRect(at).center()));
    EXPECT_GT(detail.verticalScrollBar()->value(), 0);
}

// The filter bar's toggles: keys Alt+C, Alt+W, Alt+R, their state in words, and a place
// that a wider count does not move.
TEST(GridShown, FilterToggleKeysStateAndPlace) {
    Shown e;
    viewer::FilterBar& bar = e.w.grid().filterBar();
    const struct {
        const char* name;
        const char* key;
    } toggles[] = {{"filterMatchCase", "Alt+C"}, {"filterWholeWord", "Alt+W"}, {"filterRegex", "Alt+R"}};
    auto* count = bar.findChild<QLabel*>(QStringLiteral("filterCount"));
    for (const auto& t : toggles) {
        auto* b = bar.findChild<QToolButton*>(QString::fromUtf8(t.name));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->shortcut(), QKeySequence(QString::fromUtf8(t.key)));
        EXPECT_TRUE(b->toolTip().endsWith(QStringLiteral(": off")));
        b->setChecked(true);
        EXPECT_TRUE(b->toolTip().endsWith(QStringLiteral(": on")));
        b->setChecked(false);
    }
    auto* regex = bar.findChild<QToolButton*>(QStringLiteral("filterRegex"));
    const int before = regex->mapTo(&bar, QPoint()).x();
    bar.setCount(QStringLiteral("1 of 400 rows"));
    QCoreApplication::processEvents();
    bar.setCount(QStringLiteral("1,000,000 of 1,000,000 rows"));
    QCoreApplication::processEvents();
    EXPECT_EQ(regex->mapTo(&bar, QPoint()).x(), before);
    EXPECT_GE(count->width(), count->fontMetrics().horizontalAdvance(count->text()));
}

// The find dialog keeps its size when a pattern is invalid, and the error goes once the
// pattern is valid again.
TEST(GridShown, FindDialogKeepsItsSizeAndDropsAnOldError) {
    Shown e;
    find::dlgFind& dialog = find::dlgFind::instance();
    dialog.show();
    QCoreApplication::processEvents();
    const QSize size = dialog.size();
    dialog.chkRegularExpression->setChecked(true);
    dialog.comboFindWhat->setEditText(QStringLiteral("(unclosed [group of a very long pattern that "
                                                     "goes on and on and on"));
    dialog.cmdCount_Click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.lblCount->text().startsWith(QStringLiteral("Invalid pattern")));
    EXPECT_EQ(dialog.size(), size);
    dialog.comboFindWhat->setEditText(QStringLiteral("(closed)"));
    EXPECT_TRUE(dialog.lblCount->text().isEmpty());
    dialog.comboFindWhat->setEditText(QStringLiteral("(again"));
    dialog.cmdCount_Click();
    EXPECT_FALSE(dialog.lblCount->text().isEmpty());
    dialog.chkRegularExpression->setChecked(false);  // literal text: valid
    EXPECT_TRUE(dialog.lblCount->text().isEmpty());
    dialog.close();
}

// The note dialog: Ctrl+Enter is OK, Enter a line break, and the count follows the typing.
TEST(GridShown, NoteDialogTakesCtrlEnterAsOk) {
    viewer::NoteDialog dialog(nullptr, QStringLiteral("abc"));
    EXPECT_EQ(dialog.countText(), QStringLiteral("3 / 255"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(dialog.editor(), &enter);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);  // not yet decided
    EXPECT_EQ(dialog.countText(), QStringLiteral("4 / 255"));
    QKeyEvent ctrlEnter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QCoreApplication::sendEvent(dialog.editor(), &ctrlEnter);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.note(), QStringLiteral("abc\n"));
}
