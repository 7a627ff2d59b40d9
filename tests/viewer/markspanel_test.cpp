// tests/viewer/markspanel_test.cpp — View > Marks with the real main window: the list holds
// exactly the rows that carry a mark (over one file and over a merged view), a click goes
// to the row in the grid or says why it cannot, a note edited in the list is written to the
// file, and the exported list reads back as the rows.
#include "tracedb/tracedbtestenv.h"
#include "viewer/filemarks.h"

#include "ado/recordset.h"
#include "support/events.h"
#include "tracedb/classdiags.h"
#include "tracedb/tracefiles.h"
#include "viewer/bookmarks.h"
#include "viewer/frmmain.h"
#include "viewer/frmmainprobe.h"
#include "viewer/gridpage.h"
#include "viewer/mainstatusbar.h"
#include "viewer/markspanel.h"
#include "viewer/tracegrid.h"
#include "viewer/tracegridmodel.h"

#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QTableView>
#include <QTemporaryDir>

#include <map>
#include <set>

using tracedb::gDiags;
using tracedbtest::Session;
using viewer::frmMain;

namespace {

struct Window {
    explicit Window(const QStringList& files) {
        previousLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        for (const QString& f : files)
            paths << s.copy(f);
        w.show();
        w.files().openTraceDatabases(paths);
        Session::waitForLoad();
        waitForMarks();
    }
    ~Window() { QLocale::setDefault(previousLocale); }

    viewer::frmMainProbe ui() const { return viewer::controls(w); }
    const viewer::TraceGridModel& model() const { return *ui().model(); }
    viewer::MarksPanel& panel() const { return w.marks(); }
    const viewer::MarksModel& list() const { return w.marks().model(); }

    viewer::Bookmarks& marks() const { return *ui().find<viewer::Bookmarks>("bookmarks"); }
    // Until every file's marks are in, every write has ended and the list has followed.
    void waitForMarks() const {
        testsupport::waitUntil([this] {
            return !marks().busy() && marks().ready() && !marks().changing() &&
                   !panel().busy();
        });
        testsupport::drainEvents();
    }
    QString cell(int row, const char* field) const {
        return model().cellText(row, model().columnOf(QString::fromUtf8(field)));
    }
    void select(int row) {
        ui().tdbgridData()->selectionModel()->setCurrentIndex(
            model().index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    void toggle(int row) {
        select(row);
        ui().action("mnuToggleBookmark")->trigger();
        waitForMarks();
    }
    void note(int row, const QString& text) {
        select(row);
        ASSERT_TRUE(w.grid().setNoteOfCurrentRow(text));
        waitForMarks();
    }
    void showPanel() {
        QAction* command = w.findChild<QAction*>(QStringLiteral("mnuMarks"));
        ASSERT_NE(command, nullptr);
        command->setChecked(true);
        QCoreApplication::processEvents();
        ASSERT_TRUE(panel().isVisible());
        testsupport::waitUntil([this] { return !panel().busy(); });
    }
    // Store row -> mark, for every grid row with a mark (what the list must hold).
    std::map<size_t, ado::RowMark> gridMarks() const {
        std::map<size_t, ado::RowMark> out;
        for (int r = 0; r < model().rowCount(); ++r)
            if (!model().markOf(r).empty())
                out[static_cast<size_t>(model().storeRowOf(r))] = model().markOf(r);
        return out;
    }
    std::map<size_t, ado::RowMark> listed() const {
        std::map<size_t, ado::RowMark> out;
        for (int r = 0; r < list().shownRowCount(); ++r)
            out[list().storeRowOf(r)] = list().markOf(r);
        return out;
    }
    int listRowOf(size_t storeRow) const {
        for (int r = 0; r < list().rowCount(); ++r)
            if (list().storeRowOf(r) == storeRow)
                return r;
        return -1;
    }
    int gridRowOf(size_t storeRow) const {
        for (int r = 0; r < model().rowCount(); ++r)
            if (model().storeRowOf(r) == static_cast<long>(storeRow))
                return r;
        return -1;
    }
    // A click on list row ROW, as the pointer delivers it.
    void click(int row) {
        QTableView& view = panel().view();
        const QModelIndex index = list().index(row, 1);
        view.scrollTo(index);
        const QPointF at = view.visualRect(index).center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(view.viewport(), &event);
        }
    }

    QLocale previousLocale;
    Session s;
    frmMain w;
    QStringList paths;
};

// The fields of each line of TEXT, quoted as a spreadsheet reads them: a field in double
// quotes may hold SEPARATOR, line breaks and doubled quotes.
std::vector<std::vector<QString>> parse(const QString& text, QChar separator) {
    std::vector<std::vector<QString>> lines(1);
    QString field;
    bool quoted = false, wasQuoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"' && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == separator) {
            lines.back().push_back(field);
            field.clear();
            wasQuoted = false;
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            lines.back().push_back(field);
            field.clear();
            wasQuoted = false;
            lines.emplace_back();
            ++i;
        } else {
            field += c;
        }
    }
    if (lines.back().empty() && field.isEmpty())
        lines.pop_back();
    return lines;
}

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

// One file: the list is exactly the marked rows, by date, counted in the status bar; it
// follows a change; a click goes to the row, or says that a filter hides it; a note edited
// in the list is written to the file; both exports read back as the rows, a note holding
// the separators and quotes included.
TEST(MarksPanel, ListsGoesToEditsAndExportsTheMarkedRowsOfOneFile) {
    Window e({QStringLiteral("newer-format.mdb")});
    ASSERT_GT(e.model().rowCount(), 40);
    for (int row : {2, 7, 30})
        e.toggle(row);
    const QString awkward = QStringLiteral("said \"wait\", then\tleft");
    e.note(15, awkward);
    e.note(7, QStringLiteral("both"));

    e.showPanel();
    EXPECT_EQ(e.listed(), e.gridMarks());
    EXPECT_EQ(e.list().rowCount(), 4);
    EXPECT_EQ(e.w.panels().marksCount(), QStringLiteral("4 marks"));
    const int dateColumn = 1;
    ASSERT_EQ(e.list().columnName(dateColumn), QStringLiteral("Date"));
    const size_t date = static_cast<size_t>(gDiags()->rsDiags.fieldIndex("Date"));
    for (int r = 1; r < e.list().rowCount(); ++r)
        EXPECT_LE(gDiags()->rsDiags.store().number(e.list().storeRowOf(r - 1), date),
                  gDiags()->rsDiags.store().number(e.list().storeRowOf(r), date));

    // It follows a change made in the grid, and a hidden panel takes its count away.
    e.toggle(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(e.listed(), e.gridMarks());
    EXPECT_EQ(e.w.panels().marksCount(), QStringLiteral("3 marks"));

    // A click makes the row current in the grid.
    const size_t target = static_cast<size_t>(e.model().storeRowOf(30));
    const int listRow = e.listRowOf(target);
    ASSERT_GE(listRow, 0);
    e.select(0);
    e.click(listRow);
    EXPECT_EQ(e.ui().tdbgridData()->currentIndex().row(), e.gridRowOf(target));

    // The note column edited in place: shown in the grid, written to the file.
    const size_t noted = static_cast<size_t>(e.model().storeRowOf(7));
    const QString trace7 = e.cell(7, "Trace");
    const QModelIndex noteCell = e.list().index(e.listRowOf(noted), e.list().noteColumn());
    // As the user does it: the cell's editor opened, the text typed over, Enter.
    QTableView& view = e.panel().view();
    view.setCurrentIndex(noteCell);
    view.edit(noteCell);
    auto* editor = view.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("both"));
    EXPECT_EQ(editor->maxLength(), static_cast<int>(ado::kMaxNoteChars));
    editor->setText(QStringLiteral("edited in the list"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &enter);
    e.waitForMarks();
    EXPECT_EQ(e.model().markOf(7).note, "edited in the list");
    // The write runs on a worker once the edit is in: wait for the file to have it.
    testsupport::waitUntil([&] {
        const auto now = marksInFile(e.paths[0]);
        return now.count(trace7) && now.at(trace7).note == "edited in the list";
    });
    const auto inFile = marksInFile(e.paths[0]);
    ASSERT_TRUE(inFile.count(trace7));
    EXPECT_EQ(inFile.at(trace7), (ado::RowMark{true, "edited in the list"}));
    EXPECT_EQ(inFile.at(e.cell(15, "Trace")).note, awkward.toStdString());

    // Both exports read back as the rows: the grid's date and kind, the mark, the note.
    QTemporaryDir dir;
    for (const auto& [name, form, separator] :
         {std::tuple{"marks.tsv", viewer::TextForm::Tsv, QChar(u'\t')},
          std::tuple{"marks.csv", viewer::TextForm::Csv, QChar(u',')}}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(e.panel().exportTo(path, form));
        const auto lines = parse(readAll(path), separator);
        ASSERT_EQ(lines.size(), static_cast<size_t>(e.list().rowCount()) + 1);
        const std::vector<QString> heading = lines[0];
        const auto at = [&](const char* field) {
            return static_cast<size_t>(
                std::find(heading.begin(), heading.end(), QString::fromLatin1(field)) -
                heading.begin());
        };
        ASSERT_LT(at("Notes"), heading.size());
        ASSERT_LT(at("Component"), heading.size());
        std::map<QString, ado::RowMark> reread;  // date + component -> mark
        std::map<QString, ado::RowMark> expected;
        for (size_t i = 1; i < lines.size(); ++i) {
            ASSERT_EQ(lines[i].size(), heading.size());
            reread[lines[i][at("Date")] + lines[i][at("Component")] + lines[i][at("Process")]] = {
                lines[i][at("Highlight")] == QLatin1String("Yes"),
                lines[i][at("Notes")].toStdString()};
        }
        for (const auto& [storeRow, mark] : e.gridMarks()) {
            const int row = e.gridRowOf(storeRow);
            expected[e.cell(row, "Date") + e.cell(row, "Component") + e.cell(row, "Process")] =
                mark;
        }
        EXPECT_EQ(reread, expected);
    }

    // A row the grid does not show: panel 1 says so, the current row stays.
    e.select(e.gridRowOf(target));
    ASSERT_TRUE(e.w.grid().filterByValueOfCurrentRow(QStringLiteral("Process"), false));
    testsupport::waitForJobs();
    QCoreApplication::processEvents();
    ASSERT_LT(e.gridRowOf(target), 0);
    // The condition's wording follows the position in panel 3.
    const QString wording = e.w.grid().rowConditions().wording();
    ASSERT_FALSE(wording.isEmpty());
    EXPECT_TRUE(e.w.panels().panelText(3).endsWith(wording))
        << e.w.panels().panelText(3).toStdString();
    EXPECT_FALSE(e.panel().goToRow(e.listRowOf(target)));
    EXPECT_TRUE(e.w.panels().panelText(1).contains(QStringLiteral("not shown")));

    e.w.findChild<QAction*>(QStringLiteral("mnuMarks"))->setChecked(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(e.panel().isVisible());
    EXPECT_EQ(e.w.panels().marksCount(), QString());
}

// A merged view: the marked rows of every file, each with its database, and a click goes
// to a row of the second file; then each file opened alone, with the panel shown and
// hidden meanwhile, lists its own marks.
TEST(MarksPanel, ListsTheMarksOfEveryFileOfAMergedView) {
    Window e({QStringLiteral("older-format.mdb"), QStringLiteral("newer-format.mdb")});
    ASSERT_TRUE(tracedb::severalTraceFiles());
    std::set<QString> databases;
    for (int r = 0; r < e.model().rowCount(); ++r)
        databases.insert(e.cell(r, "Database"));
    const auto rowOf = [&](const QString& name, int from) {
        for (int r = from; r < e.model().rowCount(); ++r)
            if (e.cell(r, "Database") == name)
                return r;
        return -1;
    };
    int second = -1;
    for (const QString& name : databases) {
        const int a = rowOf(name, 3);
        second = rowOf(name, a + 1);
        ASSERT_GE(second, 0);
        e.toggle(a);
        e.note(second, QStringLiteral("on ") + name);
    }
    ASSERT_EQ(databases.size(), 2u);
    e.showPanel();
    EXPECT_EQ(e.list().rowCount(), 4);
    EXPECT_EQ(e.listed(), e.gridMarks());
    ASSERT_EQ(e.list().columnName(2), QStringLiteral("Database"));
    std::set<QString> listedDatabases;
    for (int r = 0; r < e.list().rowCount(); ++r) {
        const int row = e.gridRowOf(e.list().storeRowOf(r));
        EXPECT_EQ(e.list().cellText(r, 2), e.cell(row, "Database"));
        listedDatabases.insert(e.list().cellText(r, 2));
    }
    EXPECT_EQ(listedDatabases, databases);

    const size_t target = static_cast<size_t>(e.model().storeRowOf(second));
    e.select(0);
    e.click(e.listRowOf(target));
    EXPECT_EQ(e.ui().tdbgridData()->currentIndex().row(), second);

    // It follows a new load: shown, at once; hidden, when it is shown again.
    for (const bool shown : {true, false}) {
        const QString path = e.paths[shown ? 1 : 0];
        SCOPED_TRACE(path.toStdString());
        e.w.findChild<QAction*>(QStringLiteral("mnuMarks"))->setChecked(shown);
        e.w.files().openTraceDatabase(path);
        Session::waitForLoad();
        e.waitForMarks();
        ASSERT_FALSE(tracedb::severalTraceFiles());
        if (!shown)
            e.showPanel();
        EXPECT_EQ(e.list().rowCount(), 2);
        EXPECT_EQ(e.listed(), e.gridMarks());
        EXPECT_EQ(e.list().columnName(2), QStringLiteral("Component"));  // no Database
    }
}

// Select All and Toggle Bookmark with the list shown, the change taken in slices and the
// list told to its view in steps: once they are over, the list holds every row, by date,
// and after the second toggle none; the view has been told of every listed row.
TEST(MarksPanel, FollowsAToggleOfEveryRowOnAndOff) {
    Window e({QStringLiteral("newer-format.mdb")});
    const int rows = e.model().shownRowCount();
    ASSERT_GT(rows, 200);
    e.marks().setRowsPerSlice(64);
    const_cast<viewer::MarksModel&>(e.list()).setRowsPerTurn(50);
    e.toggle(5);
    e.showPanel();
    ASSERT_EQ(e.list().rowCount(), 1);
    const size_t date = static_cast<size_t>(gDiags()->rsDiags.fieldIndex("Date"));
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        e.ui().tdbgridData()->selectAll();
        e.ui().action("mnuToggleBookmark")->trigger();
        e.waitForMarks();
        const auto marked = e.gridMarks();
        ASSERT_EQ(marked.size(), on ? static_cast<size_t>(rows) : 0u);
        EXPECT_EQ(e.listed(), marked);
        EXPECT_EQ(e.list().rowCount(), e.list().shownRowCount());
        EXPECT_EQ(e.w.panels().marksCount(), on ? QStringLiteral("%1 marks").arg(rows)
                                                : QStringLiteral("0 marks"));
        for (int r = 1; r < e.list().rowCount(); ++r)
            EXPECT_LE(gDiags()->rsDiags.store().number(e.list().storeRowOf(r - 1), date),
                      gDiags()->rsDiags.store().number(e.list().storeRowOf(r), date));
    }
}
