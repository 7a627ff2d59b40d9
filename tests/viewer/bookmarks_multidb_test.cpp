// tests/viewer/bookmarks_multidb_test.cpp — bookmarks and notes in the view of several
// trace databases: each mark is written to its row's own file (and only there), F2 moves
// across files, "Bookmarked rows only" keeps the marked rows of every file, a read-only
// file among writable ones keeps its marks in memory, and a file whose write fails takes
// back only its own marks.
#include "tracedb/tracedbtestenv.h"
#include "viewer/filemarks.h"

#include "ado/connection.h"
#include "ado/recordset.h"
#include "jet/txn.h"
#include "tracedb/moddatabase.h"
#include "tracedb/tracefiles.h"
#include "viewer/bookmarks.h"
#include "viewer/frmmain.h"
#include "viewer/frmmainprobe.h"
#include "viewer/noticebox.h"
#include "viewer/tracegrid.h"
#include "viewer/tracegridmodel.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>

#include <map>
#include <set>

using tracedb::gDiags;
using tracedbtest::Session;
using viewer::frmMain;

namespace {

// A mark as the tests name it: the row's database and its trace text.
using Marked = std::set<std::pair<QString, QString>>;

struct View {
    View() {
        for (const char* f : {"older-format.mdb", "newer-format.mdb", "no-macro-table.mdb"})
            paths << s.copy(QString::fromUtf8(f));
    }
    viewer::frmMainProbe ui() const { return viewer::controls(w); }
    const viewer::TraceGridModel& model() const { return *ui().model(); }

    void open(const QStringList& which) {
        w.files().openTraceDatabases(which);
        Session::waitForLoad();
        waitForMarks();
    }
    // Until every file's marks are in and every write has ended.
    void waitForMarks() const {
        QElapsedTimer guard;
        guard.start();
        while ((ui().find<viewer::Bookmarks>("bookmarks")->busy() ||
                !ui().find<viewer::Bookmarks>("bookmarks")->ready()) &&
               guard.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
    }
    QString cell(int row, const char* field) const {
        return model().cellText(row, model().columnOf(QString::fromUtf8(field)));
    }
    // The first grid row at or after FROM whose database is NAME.
    int rowOf(const QString& name, int from = 0) const {
        for (int r = from; r < model().rowCount(); ++r)
            if (cell(r, "Database") == name)
                return r;
        return -1;
    }
    void select(const std::vector<int>& rows) {
        viewer::TraceGrid* grid = ui().tdbgridData();
        bool first = true;
        for (int row : rows) {
            grid->selectionModel()->setCurrentIndex(
                model().index(row, 0),
                (first ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select) |
                    QItemSelectionModel::Rows);
            first = false;
        }
    }
    // The grid's bookmarked rows.
    Marked shownMarks() const {
        Marked out;
        for (int r = 0; r < model().rowCount(); ++r)
            if (model().markOf(r).bookmarked)
                out.insert({cell(r, "Database"), cell(r, "Trace")});
        return out;
    }

    Session s;
    frmMain w;
    QStringList paths;
};

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// One Ctrl+F2 on rows of two files and a note on a third row: each file holds its own
// marks only, the untouched file is unchanged byte for byte, and each file opened alone
// shows exactly its own marks.
TEST(SeveralDatabasesBookmarks, EachMarkIsWrittenToItsRowsOwnFileOnly) {
    View v;
    v.open(v.paths);
    ASSERT_TRUE(tracedb::severalTraceFiles());
    const QByteArray untouched = bytesOf(v.paths[0]);  // as its upgrade left it

    const int a = v.rowOf("newer-format", 3);
    const int b = v.rowOf("no-macro-table", 5);
    const int c = v.rowOf("no-macro-table", b + 1);
    ASSERT_GE(a, 0);
    ASSERT_GE(c, 0);
    v.select({a, b});
    v.ui().action("mnuToggleBookmark")->trigger();
    EXPECT_TRUE(v.model().markOf(a).bookmarked);  // shown at once
    EXPECT_TRUE(v.model().markOf(b).bookmarked);
    v.waitForMarks();  // the earlier change of that file is written first
    v.select({c});
    ASSERT_TRUE(v.w.grid().setNoteOfCurrentRow(QStringLiteral("on the third server")));
    v.waitForMarks();
    EXPECT_EQ(v.model().markOf(c).note, "on the third server");
    const QString detail = v.ui().txtTrace()->toPlainText();
    EXPECT_TRUE(detail.startsWith(QStringLiteral("Note: on the third server\n\nDatabase: "
                                                 "no-macro-table\n")))
        << detail.toStdString();
    EXPECT_TRUE(v.model()
                    .headerData(c, Qt::Vertical, Qt::DisplayRole)
                    .toString()
                    .contains(QChar(viewer::kNoteSign)));
    EXPECT_FALSE(v.model().markOf(v.rowOf("older-format")).bookmarked);
    EXPECT_EQ(v.w.files().noticeBox(), nullptr);

    EXPECT_EQ(marksInFile(v.paths[1]),
              (std::map<QString, ado::RowMark>{{v.cell(a, "Trace"), {true, ""}}}));
    EXPECT_EQ(marksInFile(v.paths[2]), (std::map<QString, ado::RowMark>{
                                           {v.cell(b, "Trace"), {true, ""}},
                                           {v.cell(c, "Trace"), {false, "on the third server"}}}));
    EXPECT_TRUE(bytesOf(v.paths[0]) == untouched);

    const Marked marked = v.shownMarks();
    ASSERT_EQ(marked.size(), 2u);
    for (int file : {1, 2}) {
        SCOPED_TRACE(v.paths[file].toStdString());
        v.w.files().openTraceDatabase(v.paths[file]);
        Session::waitForLoad();
        v.waitForMarks();
        ASSERT_FALSE(tracedb::severalTraceFiles());
        Marked alone;
        for (int r = 0; r < v.model().rowCount(); ++r)
            if (v.model().markOf(r).bookmarked)
                alone.insert({tracedb::databaseName(v.paths[file]), v.cell(r, "Trace")});
        Marked expected;
        for (const auto& m : marked)
            if (m.first == tracedb::databaseName(v.paths[file]))
                expected.insert(m);
        EXPECT_EQ(alone, expected);
    }
}

// F2 / Shift+F2 move between marks of different files in the merged order, wrapping;
// "Bookmarked rows only" keeps the marked rows of every file, and they survive the new load.
TEST(SeveralDatabasesBookmarks, NextBookmarkAndTheBookmarkedFilterSpanTheFiles) {
    View v;
    v.open(v.paths);
    const int a = v.rowOf("older-format", 10);
    const int b = v.rowOf("newer-format", a + 1);
    const int c = v.rowOf("no-macro-table", b + 1);
    ASSERT_GE(c, 0);
    for (int row : {a, b, c}) {
        v.select({row});
        v.ui().action("mnuToggleBookmark")->trigger();
        v.waitForMarks();
    }
    v.select({0});
    const auto current = [&] { return v.ui().tdbgridData()->currentIndex().row(); };
    for (int expected : {a, b, c, a}) {
        v.ui().action("mnuNextBookmark")->trigger();
        EXPECT_EQ(current(), expected);
    }
    v.ui().action("mnuPreviousBookmark")->trigger();
    EXPECT_EQ(current(), c);  // wrapped back from the first

    const Marked marked = v.shownMarks();
    ASSERT_EQ(marked.size(), 3u);
    v.ui().find<QCheckBox>("chkBookmarkedOnly")->setChecked(true);
    v.w.filters().cmdApplyFilter_Click();
    Session::waitForLoad();
    v.waitForMarks();
    ASSERT_EQ(v.model().rowCount(), 3);
    EXPECT_EQ(v.shownMarks(), marked);
}

// A read-only file among writable ones: one toggle of a row of each keeps both shown, the
// read-only file's notice comes once and names it, the file is unchanged and the other
// file holds its mark; after a new load both are still shown.
TEST(SeveralDatabasesBookmarks, AReadOnlyFileAmongWritableOnesKeepsItsMarksInMemory) {
    View v;
    QFile::setPermissions(v.paths[1], QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray before = bytesOf(v.paths[1]);
    v.open({v.paths[1], v.paths[2]});
    const int a = v.rowOf("newer-format", 2);
    const int b = v.rowOf("no-macro-table", 2);
    v.select({a, b});
    v.ui().action("mnuToggleBookmark")->trigger();
    v.waitForMarks();
    v.select({v.rowOf("newer-format", a + 1)});
    v.ui().action("mnuToggleBookmark")->trigger();
    v.waitForMarks();

    ASSERT_NE(v.w.files().noticeBox(), nullptr);
    const QString text = v.w.files().noticeBox()->text();
    EXPECT_EQ(text.count(QStringLiteral("The trace database %1 is open for reading only. "
                                        "Bookmarks and notes are kept until the program ends")
                             .arg(v.paths[1])),
              1)
        << text.toStdString();
    EXPECT_FALSE(text.contains(v.paths[2])) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("could not be saved")));
    EXPECT_TRUE(bytesOf(v.paths[1]) == before);
    EXPECT_EQ(marksInFile(v.paths[2]).size(), 1u);

    const Marked marked = v.shownMarks();
    EXPECT_EQ(marked.size(), 3u);
    v.w.filters().cmdApplyFilter_Click();
    Session::waitForLoad();
    v.waitForMarks();
    EXPECT_EQ(v.shownMarks(), marked);
}

// A write that fails for one file (another change holds it) takes back that file's mark
// only, and says so naming it; the other file's mark of the same toggle is kept and saved.
TEST(SeveralDatabasesBookmarks, AFailingFileTakesBackOnlyItsOwnMarks) {
    View v;
    v.open({v.paths[1], v.paths[2]});
    const int a = v.rowOf("newer-format", 4);
    const int b = v.rowOf("no-macro-table", 4);
    v.select({a, b});
    {
        jet::Transaction other(v.paths[1].toStdString());  // holds the file's change lock
        v.ui().action("mnuToggleBookmark")->trigger();
        v.waitForMarks();
    }
    EXPECT_FALSE(v.model().markOf(a).bookmarked);
    EXPECT_TRUE(v.model().markOf(b).bookmarked);
    ASSERT_NE(v.w.files().noticeBox(), nullptr);
    EXPECT_TRUE(v.w.files().noticeBox()->text().contains(
        QStringLiteral("The bookmark or note could not be saved in %1").arg(v.paths[1])));
    EXPECT_TRUE(marksInFile(v.paths[1]).empty());
    EXPECT_EQ(marksInFile(v.paths[2]).size(), 1u);
}
