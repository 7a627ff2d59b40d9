// tests/viewer/bookmarks_test.cpp — bookmarks and notes in the real main window over trace
// files: toggling one row or several, moving between them in the grid's order with wrap,
// notes added, edited and cleared through the dialog, the filter to bookmarked rows, every
// mark found again after the file is opened anew (and read back from the file itself), a
// read-only file that keeps its marks for the run, and a failing write taken back.
#include "support/events.h"
#include "tracedb/tracedbtestenv.h"
#include "viewer/filemarks.h"

#include "ado/connection.h"
#include "ado/recordset.h"
#include "jet/database.h"
#include "jet/txn.h"
#include "tracedb/moddatabase.h"
#include "viewer/bookmarks.h"
#include "viewer/exportdata.h"
#include "viewer/frmmain.h"
#include "viewer/frmmainprobe.h"
#include "viewer/notedialog.h"
#include "viewer/noticebox.h"
#include "viewer/tracegrid.h"
#include "viewer/tracegridmodel.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFile>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTimer>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

using tracedb::gDiags;
using tracedbtest::Session;
using viewer::frmMain;

namespace {

viewer::frmMainProbe ui(const frmMain& w) {
    return viewer::controls(w);
}

// Until the marks of the load are in and every write has ended.
void waitForMarks(const frmMain& w) {
    QElapsedTimer guard;
    guard.start();
    while ((ui(w).find<viewer::Bookmarks>("bookmarks")->busy() ||
            !ui(w).find<viewer::Bookmarks>("bookmarks")->ready()) &&
           guard.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
}

void openAndWait(frmMain& w, const QString& path) {
    Session::openIn(w, path);
    waitForMarks(w);
}

QString traceOf(const frmMain& w, int row) {
    return ui(w).model()->cellText(row, ui(w).model()->columnOf(QStringLiteral("Trace")));
}

int rowOfTrace(const frmMain& w, const QString& trace) {
    for (int r = 0; r < ui(w).model()->rowCount(); ++r)
        if (traceOf(w, r) == trace)
            return r;
    return -1;
}

void makeCurrent(frmMain& w, int row, bool addToSelection = false) {
    viewer::TraceGrid* grid = ui(w).tdbgridData();
    const QModelIndex index = ui(w).model()->index(row, 0);
    grid->selectionModel()->setCurrentIndex(
        index,
        (addToSelection ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
            QItemSelectionModel::Rows);
}

QString selector(const frmMain& w, int row) {
    return ui(w).model()->headerData(row, Qt::Vertical, Qt::DisplayRole).toString();
}

// Answers the note dialog with TEXT (cancels it when null) once it is up.
void answerNoteDialog(const QString* text, QString* remaining = nullptr) {
    QTimer::singleShot(0, [text, remaining] {
        auto* dialog = dynamic_cast<viewer::NoteDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (!text) {
            dialog->reject();
            return;
        }
        dialog->editor()->setPlainText(*text);
        if (remaining)
            *remaining = dialog->countText() + QLatin1Char('|') + dialog->refusalText();
        dialog->accept();
    });
}

}  // namespace

// Ctrl+F2 on the current row and on a selection of several, F2 / Shift+F2 through them in
// the grid's order with the wrap told in panel 1, the flag in the record selector and the
// row's own background; the file then holds exactly those marks, and opening it again
// shows them on the same trace lines in another order.
TEST(ViewerBookmarks, ToggleMovesBetweenMarksAndTheFileKeepsThem) {
    Session s;
    frmMain w;
    const QString path = s.copy(QStringLiteral("newer-format.mdb"));
    openAndWait(w, path);
    ASSERT_GT(ui(w).model()->rowCount(), 40);
    EXPECT_EQ(ui(w).action("mnuToggleBookmark")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F2));
    EXPECT_EQ(ui(w).action("mnuNextBookmark")->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(ui(w).action("mnuPreviousBookmark")->shortcut(),
              QKeySequence(Qt::SHIFT | Qt::Key_F2));

    makeCurrent(w, 5);
    ui(w).action("mnuToggleBookmark")->trigger();
    EXPECT_EQ(selector(w, 5), QString(QChar(viewer::kBookmarkSign)));  // drawn at once
    EXPECT_TRUE(ui(w).model()->data(ui(w).model()->index(5, 0), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(ui(w).model()->data(ui(w).model()->index(6, 0), Qt::BackgroundRole).isValid());
    makeCurrent(w, 20);
    ui(w).action("mnuToggleBookmark")->trigger();
    makeCurrent(w, 30);
    makeCurrent(w, 31, true);
    ui(w).action("mnuToggleBookmark")->trigger();  // both selected rows
    makeCurrent(w, 33);
    ui(w).action("mnuToggleBookmark")->trigger();
    ui(w).action("mnuToggleBookmark")->trigger();  // and off again
    EXPECT_EQ(selector(w, 33), QString());

    makeCurrent(w, 0);
    const struct {
        QAction* action;
        int row;
        bool wrapped;
    } moves[] = {
        {ui(w).action("mnuNextBookmark"), 5, false},
        {ui(w).action("mnuNextBookmark"), 20, false},
        {ui(w).action("mnuNextBookmark"), 30, false},
        {ui(w).action("mnuNextBookmark"), 31, false},
        {ui(w).action("mnuNextBookmark"), 5, true},
        {ui(w).action("mnuPreviousBookmark"), 31, true},
        {ui(w).action("mnuPreviousBookmark"), 30, false},
    };
    for (const auto& move : moves) {
        move.action->trigger();
        EXPECT_EQ(ui(w).tdbgridData()->currentIndex().row(), move.row);
        EXPECT_EQ(w.panels().panelText(1).startsWith(QStringLiteral("Passed the")), move.wrapped)
            << move.row << ": " << w.panels().panelText(1).toStdString();
    }
    std::set<QString> marked;
    for (int row : {5, 20, 30, 31})
        marked.insert(traceOf(w, row));
    waitForMarks(w);

    std::set<QString> inFile;
    for (const auto& [trace, mark] : marksInFile(path)) {
        EXPECT_TRUE(mark.bookmarked && mark.note.empty()) << trace.toStdString();
        inFile.insert(trace);
    }
    EXPECT_EQ(inFile, marked);

    // Opened again and sorted another way: the same lines carry the marks.
    openAndWait(w, path);
    w.grid().tdbgridData_HeadClick(ui(w).model()->columnOf(QStringLiteral("Process")));
    testsupport::waitForJobs();
    std::set<QString> shown;
    for (int r = 0; r < ui(w).model()->rowCount(); ++r)
        if (ui(w).model()->markOf(r).bookmarked) {
            shown.insert(traceOf(w, r));
            EXPECT_EQ(selector(w, r), QString(QChar(viewer::kBookmarkSign)));
        }
    EXPECT_EQ(shown, marked);
    EXPECT_EQ(s.errors(), 0);
}

// A note added, edited and cleared through the dialog: its count, the pencil in the record
// selector, the note above the trace text in the detail box; the file holds NotePresent and
// Notes while there is a note and neither once it is cleared. The dialog refuses, and says
// so, an edit that would take the note past the column's 255 characters. A bookmark
// toggled on a noted row leaves its note as it is.
TEST(ViewerBookmarks, NotesAreAddedEditedAndCleared) {
    Session s;
    frmMain w;
    const QString path = s.copy(QStringLiteral("newer-format.mdb"));
    openAndWait(w, path);
    makeCurrent(w, 7);
    const QString trace = traceOf(w, 7);
    const QString first = QStringLiteral("Caller hung up here \u00e9");
    QString remaining;
    answerNoteDialog(&first, &remaining);
    ui(w).action("mnuNote")->trigger();
    EXPECT_EQ(remaining, QStringLiteral("%1 / 255|").arg(first.size()));
    EXPECT_EQ(selector(w, 7), QString(QChar(viewer::kNoteSign)));
    EXPECT_EQ(ui(w).txtTrace()->toPlainText(), QStringLiteral("Note: ") + first + "\n\n" + trace);
    waitForMarks(w);
    EXPECT_EQ(marksInFile(path)[trace], (ado::RowMark{false, first.toStdString()}));

    answerNoteDialog(nullptr);  // cancelled: nothing changes
    ui(w).action("mnuNote")->trigger();
    // Too long: refused whole, with a word; the note stays as it was.
    const QString longNote(300, QLatin1Char('x'));
    answerNoteDialog(&longNote, &remaining);
    ui(w).action("mnuNote")->trigger();
    EXPECT_TRUE(remaining.startsWith(QStringLiteral("%1 / 255|Not taken").arg(first.size())))
        << remaining.toStdString();
    waitForMarks(w);
    EXPECT_EQ(marksInFile(path)[trace], (ado::RowMark{false, first.toStdString()}));
    const QString longest(255, QLatin1Char('x'));
    answerNoteDialog(&longest, &remaining);
    ui(w).action("mnuNote")->trigger();
    EXPECT_EQ(remaining, QStringLiteral("255 / 255|"));
    waitForMarks(w);
    EXPECT_EQ(marksInFile(path)[trace], (ado::RowMark{false, std::string(255, 'x')}));
    // A bookmark toggled on the noted row and its neighbours, on and off, keeps the note.
    makeCurrent(w, 6);
    makeCurrent(w, 7, true);
    makeCurrent(w, 8, true);
    for (const bool on : {true, false}) {
        ui(w).action("mnuToggleBookmark")->trigger();
        waitForMarks(w);
        const auto marks = marksInFile(path);
        EXPECT_EQ(marks.size(), on ? 3u : 1u);
        EXPECT_EQ(marks.at(trace), (ado::RowMark{on, std::string(255, 'x')}));
    }
    makeCurrent(w, 7);

    const QString none;
    answerNoteDialog(&none);
    ui(w).action("mnuNote")->trigger();
    EXPECT_EQ(selector(w, 7), QString());
    EXPECT_EQ(ui(w).txtTrace()->toPlainText(), trace);
    waitForMarks(w);
    EXPECT_TRUE(marksInFile(path).empty());
    EXPECT_FALSE(ui(w)
                     .find<viewer::MainStatusBar>("statusbarMain")
                     ->unsavedMarkShown());  // every change was saved
    EXPECT_EQ(s.errors(), 0);
}

// "Bookmarked rows only" with Apply Filter: only the marked rows, and with a kind unticked
// only the marked rows of the kinds still ticked; unchecked, every row again.
TEST(ViewerBookmarks, FilterShowsOnlyBookmarkedRowsOfTheTickedKinds) {
    Session s;
    frmMain w;
    openAndWait(w, s.copy(QStringLiteral("newer-format.mdb")));
    const int all = ui(w).model()->rowCount();
    const int component = ui(w).model()->columnOf(QStringLiteral("Component"));
    std::map<QString, int> perComponent;
    for (int row : {3, 50, 51, 120, 260}) {
        makeCurrent(w, row);
        ui(w).action("mnuToggleBookmark")->trigger();
        ++perComponent[ui(w).model()->cellText(row, component)];
    }
    waitForMarks(w);
    ui(w).find<QCheckBox>("chkBookmarkedOnly")->setChecked(true);
    EXPECT_EQ(ui(w).model()->rowCount(), all);  // only at Apply Filter
    w.filters().cmdApplyFilter_Click();
    Session::waitForLoad();
    waitForMarks(w);
    EXPECT_EQ(ui(w).model()->rowCount(), 5);
    for (int r = 0; r < ui(w).model()->rowCount(); ++r)
        EXPECT_TRUE(ui(w).model()->markOf(r).bookmarked) << r;

    const QString dropped = perComponent.begin()->first;
    for (tracedb::UniqueTrace& kind : tracedb::gUniqueTraces())
        if (kind.component == dropped)
            kind.selected = false;
    w.filters().cmdApplyFilter_Click();
    Session::waitForLoad();
    waitForMarks(w);
    EXPECT_EQ(ui(w).model()->rowCount(), 5 - perComponent.begin()->second);
    // Export writes those rows and no others.
    const QString target = s.dir.filePath(QStringLiteral("marked.txt"));
    viewer::ExportHooks hooks;
    hooks.runSaveDialog = [&](QFileDialog& dialog) {
        dialog.selectFile(target);
        return true;
    };
    hooks.pause = [](int) {};
    viewer::setExportHooks(hooks);
    ui(w).action("mnuExportData")->trigger();
    testsupport::waitForJobs();
    const QString exported = QString::fromUtf8(applogtest::LogTestEnv::read(target).c_str());
    const QStringList lines = exported.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 1 + ui(w).model()->rowCount()) << exported.toStdString();
    for (int r = 0; r < ui(w).model()->rowCount(); ++r)
        EXPECT_TRUE(exported.contains(
            ui(w).model()->cellText(r, ui(w).model()->columnOf(QStringLiteral("TraceNumber")))));

    ui(w).find<QCheckBox>("chkBookmarkedOnly")->setChecked(false);
    for (tracedb::UniqueTrace& kind : tracedb::gUniqueTraces())
        kind.selected = true;
    w.filters().cmdApplyFilter_Click();
    Session::waitForLoad();
    waitForMarks(w);
    EXPECT_EQ(ui(w).model()->rowCount(), all);
}

// A read-only file: marks and notes show and last through a new load for the run, the
// window says once that they are not saved, and the file is not changed. So too for a file
// that could be written when it was opened and can no longer be when the marks are made.
TEST(ViewerBookmarks, ReadOnlyFileKeepsMarksInMemoryAndSaysSoOnce) {
    for (const bool afterOpening : {false, true}) {
        SCOPED_TRACE(afterOpening ? "made read-only after the opening" : "read-only file");
        Session s;
        frmMain w;
        const QString path = s.copy(QStringLiteral("newer-format.mdb"));
        if (!afterOpening)
            QFile::setPermissions(path, QFile::ReadOwner);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        openAndWait(w, path);
        if (afterOpening)
            QFile::setPermissions(path, QFile::ReadOwner);
        makeCurrent(w, 2);
        const QString trace = traceOf(w, 2);
        ui(w).action("mnuToggleBookmark")->trigger();
        ASSERT_TRUE(w.grid().setNoteOfCurrentRow(QStringLiteral("kept for the run")));
        makeCurrent(w, 9);
        ui(w).action("mnuToggleBookmark")->trigger();
        waitForMarks(w);
        ASSERT_NE(w.files().noticeBox(), nullptr);
        const QString notice =
            QStringLiteral(
                "The trace database %1 is open for reading only. Bookmarks and notes are kept "
                "until the program ends, but they will not be saved in the file.")
                .arg(path);
        EXPECT_EQ(w.files().noticeBox()->text().count(notice), 1) << w.files().noticeBox()->text().toStdString();
        EXPECT_FALSE(w.files().noticeBox()->text().contains(QStringLiteral("could not be saved")));
        // Once the notice is closed, the status bar still says the marks are not saved.
        w.files().noticeBox()->close();
        EXPECT_TRUE(ui(w).find<viewer::MainStatusBar>("statusbarMain")->unsavedMarkShown());

        w.filters().cmdApplyFilter_Click();  // a new load of the same file
        Session::waitForLoad();
        waitForMarks(w);
        const int row = rowOfTrace(w, trace);
        ASSERT_GE(row, 0);
        EXPECT_EQ(ui(w).model()->markOf(row), (ado::RowMark{true, "kept for the run"}));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
    }
}

// A write that fails (another change holds the file): the mark is taken back and the
// window says why; the file holds nothing of it. The next write, once the file is free,
// goes through.
TEST(ViewerBookmarks, AFailingWriteTakesTheMarkBack) {
    Session s;
    frmMain w;
    const QString path = s.copy(QStringLiteral("newer-format.mdb"));
    openAndWait(w, path);
    makeCurrent(w, 4);
    {
        jet::Transaction other(path.toStdString());  // holds the file's change lock
        ui(w).action("mnuToggleBookmark")->trigger();
        EXPECT_TRUE(ui(w).model()->markOf(4).bookmarked);  // shown at once
        waitForMarks(w);
    }
    EXPECT_FALSE(ui(w).model()->markOf(4).bookmarked);
    EXPECT_EQ(selector(w, 4), QString());
    ASSERT_NE(w.files().noticeBox(), nullptr);
    EXPECT_TRUE(w.files().noticeBox()->text().contains(
        QStringLiteral("The bookmark or note could not be saved in %1, so it has been taken back")
            .arg(path)));
    EXPECT_TRUE(marksInFile(path).empty());

    ui(w).action("mnuToggleBookmark")->trigger();
    waitForMarks(w);
    EXPECT_EQ(marksInFile(path).size(), 1u);
}

// Descriptions of PATH open for reading and writing in this process (a change at its lock
// has one; the change holding the lock another).
int openForWriting(const std::string& path) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path(), ec) != path || ec)
            continue;
        const int fd = std::stoi(e.path().filename().string());
        n += (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
    }
    return n;
}

// A write that finds another program's change under way waits for it on its own thread,
// the window answering meanwhile, and goes through once that change has ended: the mark
// stays, nothing is taken back.
TEST(ViewerBookmarks, AWriteWaitsForAnotherChangeAndGoesThrough) {
    Session s;
    frmMain w;
    const QString path = s.copy(QStringLiteral("newer-format.mdb"));
    const std::string file = std::filesystem::canonical(path.toStdString()).string();
    openAndWait(w, path);
    makeCurrent(w, 4);
    auto other = std::make_unique<jet::Transaction>(file);  // holds the file's change lock
    ui(w).action("mnuToggleBookmark")->trigger();           // returns at once
    EXPECT_TRUE(ui(w).model()->markOf(4).bookmarked);
    // Until the write is at the lock (a condition, not a time), the window's events running.
    QElapsedTimer guard;
    guard.start();
    while (openForWriting(file) < 2 && guard.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(ui(w).find<viewer::Bookmarks>("bookmarks")->busy());
    other.reset();
    waitForMarks(w);
    EXPECT_TRUE(ui(w).model()->markOf(4).bookmarked);
    EXPECT_TRUE(!w.files().noticeBox() || !w.files().noticeBox()->isVisible())
        << w.files().noticeBox()->text().toStdString();
    EXPECT_EQ(marksInFile(path).size(), 1u);
}

// The viewer's own write is not someone else's change: Apply Filter right after a mark,
// before the window has heard that the write is done, neither tells of a change on disk
// nor loses the mark.
TEST(ViewerBookmarks, OwnWritesAreNotTakenForAChangeOnDisk) {
    Session s;
    frmMain w;
    const QString path = s.copy(QStringLiteral("newer-format.mdb"));
    openAndWait(w, path);
    makeCurrent(w, 6);
    const QString trace = traceOf(w, 6);
    ui(w).action("mnuToggleBookmark")->trigger();
    // The write ends on its thread meanwhile; its answer waits in the event queue.
    QElapsedTimer written;
    written.start();
    while (marksInFile(path).empty() && written.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    w.filters().cmdApplyFilter_Click();
    Session::waitForLoad();
    waitForMarks(w);
    EXPECT_TRUE(!w.files().noticeBox() || !w.files().noticeBox()->isVisible())
        << w.files().noticeBox()->text().toStdString();
    const int row = rowOfTrace(w, trace);
    ASSERT_GE(row, 0);
    EXPECT_TRUE(ui(w).model()->markOf(row).bookmarked);
    EXPECT_EQ(s.errors(), 0);
}

// A bookmarked row's background keeps its text readable in a light and a dark palette (a
// contrast of at least 4.5 to 1, the usual bar for body text) and is plainly another colour
// than the rows around it (its hue, not only its lightness, differs).
TEST(ViewerBookmarks, BookmarkBackgroundStaysReadableInLightAndDarkPalettes) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            v /= 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const auto contrast = [&](const QColor& a, const QColor& b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    const struct {
        const char* palette;
        QColor base, alternate, text;
    } palettes[] = {
        {"light", QColor(255, 255, 255), QColor(245, 245, 245), QColor(0, 0, 0)},
        {"dark", QColor(42, 42, 42), QColor(50, 50, 50), QColor(255, 255, 255)},
        {"dark blue", QColor(25, 35, 55), QColor(30, 42, 64), QColor(230, 230, 230)},
    };
    for (const auto& p : palettes) {
        const QColor marked = viewer::bookmarkBackground(p.base);
        EXPECT_GE(contrast(marked, p.text), 4.5) << p.palette;
        for (const QColor& around : {p.base, p.alternate}) {
            const double distance =
                std::hypot(marked.red() - around.red(), marked.green() - around.green(),
                           marked.blue() - around.blue());
            EXPECT_GE(distance, 60.0) << p.palette;
        }
    }
}

// Another viewer marking the same file while this one is idle writes in place (this window
// holds no read gate between loads) and both keep their marks; this one shows the other's
// at its next load, with no word of a change on disk.
TEST(ViewerBookmarks, AnotherViewersMarksAreWrittenInPlaceAndShownAtTheNextLoad) {
    Session s;
    frmMain w;
    const QString path = s.copy(QStringLiteral("newer-format.mdb"));
    openAndWait(w, path);
    makeCurrent(w, 1);
    ui(w).action("mnuToggleBookmark")->trigger();
    waitForMarks(w);
    const QString mine = traceOf(w, 1);

    // The other viewer: its own reading of the file, then a mark on another row.
    auto other = std::shared_ptr<const jet::Database>(jet::Database::open(path.toStdString()));
    const auto rows = ado::locateRows(other, "tblTraces", "");
    ASSERT_GE(rows.rowSlots.size(), 10u);
    other->releaseReadHold();
    const auto written = ado::writeMarks(path.toStdString(), "tblTraces", {rows.rowSlots[8]},
                                         {ado::RowMark{true, "theirs"}}, {}, other);
    EXPECT_TRUE(written.inPlace);
    other.reset();

    w.filters().cmdApplyFilter_Click();
    Session::waitForLoad();
    waitForMarks(w);
    EXPECT_TRUE(!w.files().noticeBox() || !w.files().noticeBox()->isVisible())
        << w.files().noticeBox()->text().toStdString();
    const auto inFile = marksInFile(path);
    EXPECT_EQ(inFile.size(), 2u);
    EXPECT_TRUE(inFile.count(mine));
    int shown = 0;
    for (int r = 0; r < ui(w).model()->rowCount(); ++r)
        if (ui(w).model()->markOf(r).bookmarked) {
            ++shown;
            EXPECT_TRUE(inFile.count(traceOf(w, r))) << r;
        }
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(s.errors(), 0);
}
