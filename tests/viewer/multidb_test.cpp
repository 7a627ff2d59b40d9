// tests/viewer/multidb_test.cpp — the main window over several trace databases at once:
// three small files whose times and kinds overlap (an older-format one that is upgraded,
// a newer one with Port and CallId, one without macro traces) and a file that is no
// database. The merged order, the Database column, the union of kinds, a filter on every
// file, find across a file boundary, export and copy, the failing file told, and Add
// Database.
#include "support/events.h"
#include "tracedb/tracedbtestenv.h"
#include "viewer/gridwait.h"

#include "tracedb/mdltraces.h"
#include "tracedb/moddatabase.h"
#include "tracedb/tracefiles.h"
#include "tracedb/values.h"
#include "viewer/exportdata.h"
#include "viewer/shownrows.h"
#include "viewer/filterbar.h"
#include "viewer/frmmain.h"
#include "viewer/frmmainprobe.h"
#include "viewer/noticebox.h"
#include "viewer/tracegrid.h"
#include "viewer/tracegridmodel.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLocale>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QUrl>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using tracedb::gDiags;
using tracedbtest::Session;
using viewer::frmMain;

namespace {

const char* const kFiles[] = {"older-format.mdb", "newer-format.mdb", "no-macro-table.mdb"};
constexpr long kRows = 250 + 400 + 80;

// The three fixtures and a text file named like a database, opened together in a window.
struct Several {
    Several() {
        previousLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        for (const char* f : kFiles)
            paths << s.copy(QString::fromUtf8(f));
        broken = s.dir.path() + QStringLiteral("/broken.mdb");
        QFile file(broken);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a database at all, but long enough to be read as a header...");
    }
    ~Several() { QLocale::setDefault(previousLocale); }

    void open(const QStringList& which) {
        w.files().openTraceDatabases(which);
        Session::waitForLoad();
        waitForFilter(w);  // and the grid's view told of every row
    }

    ado::Recordset& rs() { return gDiags()->rsDiags; }
    const viewer::TraceGridModel& model() { return *viewer::controls(w).model(); }
    QString cell(int row, const char* field) {
        return model().cellText(row, model().columnOf(QString::fromUtf8(field)));
    }
    QStringList cellsOf(const char* field) {
        QStringList out;
        for (int r = 0; r < model().rowCount(); ++r)
            out << cell(r, field);
        return out;
    }
    QLocale previousLocale;
    Session s;
    frmMain w;
    QStringList paths;
    QString broken;
};

// The names of the merged macro-trace groups, in order.
QStringList groupNames() {
    QStringList names;
    const tracedb::MacroElement root = tracedb::gMacroTracesDoc().documentElement();
    for (tracedb::MacroElement ga = root.firstChildElement(QStringLiteral("GA")); !ga.isNull();
         ga = ga.nextSiblingElement(QStringLiteral("GA")))
        names << ga.attribute(QStringLiteral("NAME"));
    return names;
}

}  // namespace

TEST(SeveralDatabases, OneGridMergedByDateWithTheDatabaseColumn) {
    Several e;
    e.open(QStringList{e.paths[0], e.broken, e.paths[1], e.paths[2]});

    // The file that is no database is told by name; the others open.
    ASSERT_NE(e.w.files().noticeBox(), nullptr);
    EXPECT_TRUE(e.w.files().noticeBox()->text().contains(e.broken))
        << e.w.files().noticeBox()->text().toStdString();
    EXPECT_TRUE(e.w.files().noticeBox()->text().contains(QStringLiteral("cannot be opened")));
    ASSERT_EQ(tracedb::traceFilePaths(), e.paths);

    ASSERT_EQ(e.rs().recordCount(), kRows);
    ASSERT_EQ(e.model().rowCount(), kRows);
    EXPECT_EQ(e.model().fieldName(0), "Date");
    EXPECT_EQ(e.model().fieldName(1), "Database");
    EXPECT_EQ(e.model().fieldName(e.model().columnCount() - 1), "Trace");
    EXPECT_EQ(e.rs().sort(), "Date ASC");
    EXPECT_TRUE(e.w.windowTitle().startsWith(
        QStringLiteral("older-format.mdb, newer-format.mdb, no-macro-table.mdb - ")));

    // By date; equal dates in the files' order, then by TraceNumber.
    const std::map<QString, int> fileOrder = {
        {"older-format", 0}, {"newer-format", 1}, {"no-macro-table", 2}};
    const size_t date = static_cast<size_t>(e.rs().fieldIndex("Date"));
    const size_t number = static_cast<size_t>(e.rs().fieldIndex("TraceNumber"));
    std::set<QString> seen;
    std::tuple<double, int, double> previous{-1e300, 0, 0};
    int ties = 0;
    for (int r = 0; r < e.model().rowCount(); ++r) {
        const size_t row = e.rs().rowAt(static_cast<size_t>(r));
        const QString db = e.cell(r, "Database");
        ASSERT_EQ(fileOrder.count(db), 1u) << db.toStdString();
        seen.insert(db);
        const std::tuple<double, int, double> key{
            e.rs().store().number(row, date), fileOrder.at(db), e.rs().store().number(row, number)};
        ASSERT_LE(previous, key) << "row " << r;
        ties +=
            std::get<0>(previous) == std::get<0>(key) && std::get<1>(previous) != std::get<1>(key);
        previous = key;
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_GT(ties, 0);  // the fixtures share seconds: the tie rule was exercised

    // Each row tells its own file and its row there, which holds the same trace.
    for (long p : {0L, 1L, kRows / 2, kRows - 1}) {
        size_t own = 0;
        tracedb::TraceFile* file = tracedb::traceFileAt(e.rs(), p, &own);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(tracedb::databaseName(file->path), e.cell(static_cast<int>(p), "Database"));
        const ado::RowStore& rows = file->rows.store();
        EXPECT_EQ(rows.number(own, static_cast<size_t>(file->rows.fieldIndex("TraceNumber"))),
                  e.rs().store().number(e.rs().rowAt(static_cast<size_t>(p)), number));
    }

    // The position counts merged rows; the detail box names the row's database.
    e.w.grid().showTracePosition(e.rs(), 3);
    EXPECT_EQ(e.w.panels().panelText(3), QStringLiteral("  Line 3 of %1  ").arg(kRows));
    const QString detail = viewer::controls(e.w).txtTrace()->toPlainText();
    EXPECT_TRUE(detail.startsWith(QStringLiteral("Database: ") + e.cell(2, "Database") + "\n"))
        << detail.toStdString();

    // The Database column sorts like the others.
    e.w.grid().tdbgridData_HeadClick(1);
    testsupport::waitForJobs();
    EXPECT_EQ(e.rs().sort(), "Database ASC");
    EXPECT_EQ(e.cell(0, "Database"), "newer-format");
    EXPECT_EQ(e.cell(kRows - 1, "Database"), "older-format");
}

TEST(SeveralDatabases, KindsAreUnitedAndAFilterActsOnEveryFile) {
    Several e;
    // Each file's kinds alone, as the tree shows them for one file.
    std::vector<std::set<QString>> alone;
    std::vector<QString> firstOrder;  // the first file's kinds in its catalogue's order
    // And the macro-trace groups: merged in file order, each group once.
    QStringList groups;
    for (const QString& path : e.paths) {
        e.open(QStringList{path});
        std::set<QString> keys;
        for (const auto& k : tracedb::gUniqueTraces()) {
            keys.insert(k.jolIndex);
            if (alone.empty())
                firstOrder.push_back(k.jolIndex);
        }
        alone.push_back(keys);
        for (const QString& g : groupNames())
            if (!groups.contains(g))
                groups << g;
    }
    std::set<QString> all;
    for (const auto& keys : alone)
        all.insert(keys.begin(), keys.end());

    e.open(e.paths);
    EXPECT_FALSE(groups.isEmpty());
    EXPECT_EQ(groupNames(), groups);
    std::vector<QString> united;
    for (const auto& k : tracedb::gUniqueTraces())
        united.push_back(k.jolIndex);
    EXPECT_EQ(united.size(), all.size());  // a kind in several files is one entry
    EXPECT_EQ(std::set<QString>(united.begin(), united.end()), all);
    // In the catalogue's order (Component, then TraceLevel), as the engine sorts one file's.
    std::vector<QString> ofFirst;
    for (const QString& key : united)
        if (alone[0].count(key))
            ofFirst.push_back(key);
    EXPECT_EQ(ofFirst, firstOrder);

    // Hiding a kind that all three files hold leaves none of its rows in any file.
    const QString hidden = QStringLiteral("Mail_Srv.exe_21_Misc");
    for (const auto& keys : alone)
        ASSERT_EQ(keys.count(hidden), 1u);
    for (auto& k : tracedb::gUniqueTraces())
        k.selected = k.jolIndex != hidden;
    e.w.filters().cmdApplyFilter_Click();
    Session::waitForLoad();
    EXPECT_EQ(e.rs().recordCount(), kRows - (54 + 44 + 43));
    EXPECT_EQ(e.model().rowCount(), e.rs().recordCount());
    std::set<QString> databases;
    for (int r = 0; r < e.model().rowCount(); ++r) {
        ASSERT_FALSE(e.cell(r, "Component") == "Mail" && e.cell(r, "TraceLevel") == "21") << r;
        databases.insert(e.cell(r, "Database"));
    }
    EXPECT_EQ(databases.size(), 3u);
    EXPECT_EQ(tracedb::gUniqueTraces().size(), all.size());  // the tree keeps every kind

    // The text filter reads the merged rows, the Database column among them.
    const long filtered = e.model().rowCount();
    viewer::FilterBar& bar = e.w.grid().filterBar();
    auto* column = bar.findChild<QComboBox*>(QStringLiteral("filterColumn"));
    ASSERT_GE(column->findData(QStringLiteral("Database")), 0);
    column->setCurrentIndex(column->findData(QStringLiteral("Database")));
    bar.setText(QStringLiteral("no-macro"));
    QElapsedTimer guard;
    guard.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    while (viewer::controls(e.w).tdbgridData()->filtering() && guard.elapsed() < 30000);
    EXPECT_EQ(e.model().rowCount(), 80 - 43);
    for (int r = 0; r < e.model().rowCount(); ++r)
        ASSERT_EQ(e.cell(r, "Database"), "no-macro-table") << r;
    EXPECT_EQ(e.model().recordRows(), filtered);
}

TEST(SeveralDatabases, FindCrossesFilesAndExportCarriesTheDatabase) {
    Several e;
    e.open(e.paths);
    ado::Recordset& rs = e.rs();

    // From a row of one file, the next row of another is found past the rows between.
    rs.setAbsolutePosition(1);
    const QString first = e.cell(0, "Database");
    const QString other = first == "no-macro-table" ? QStringLiteral("older-format")
                                                    : QStringLiteral("no-macro-table");
    auto search = rs.clone();
    search->setAbsolutePosition(1);
    search->find("Database", other.toStdString());
    ASSERT_FALSE(search->eof());
    const long found = search->absolutePosition();
    EXPECT_GT(found, 1);
    for (long p = 1; p < found; ++p)
        EXPECT_NE(e.cell(static_cast<int>(p - 1), "Database"), other) << p;
    EXPECT_EQ(e.cell(static_cast<int>(found - 1), "Database"), other);

    // The export's heading gains Database; its rows are the merged view's.
    const QString target = e.s.dir.path() + QStringLiteral("/rows.txt");
    viewer::ExportHooks hooks;
    hooks.runSaveDialog = [&](QFileDialog& dialog) {
        dialog.selectFile(target);
        return true;
    };
    hooks.pause = [](int) {};
    viewer::setExportHooks(std::move(hooks));
    e.w.mnuExportData_Click();
    testsupport::waitForJobs();
    const std::string text = applogtest::LogTestEnv::read(target);
    const std::string heading =
        "Date\tDatabase\tProcess\tSource\tTraceNumber\tComponent\tTraceLevel\tPort\tCallId\tTrace"
        "\r\n";
    ASSERT_EQ(text.substr(0, heading.size()), heading);
    // The rows one at a time as the data layer writes them, a blank line per hundred.
    auto all = rs.clone();
    std::string expected = heading;
    all->moveFirst();
    for (long row = 1; row <= kRows; ++row) {
        expected += all->getString(1);
        if (row % 100 == 0 || row == kRows)
            expected += "\r\n";
    }
    EXPECT_EQ(text, expected);
    EXPECT_NE(text.find("\tno-macro-table\t"), std::string::npos);

    // Copy of several rows: the same heading.
    const QString copied = viewer::rowsText(viewer::allRows(rs), viewer::TextForm::Tsv);
    EXPECT_TRUE(copied.startsWith(QString::fromStdString(heading))) << copied.toStdString();

    // With a text filter on the merged view, the export holds the rows shown and no others,
    // from every file, in the grid's order.
    e.w.grid().filterBar().setText(QStringLiteral("timeout"));
    waitForFilter(e.w);
    const int shown = e.model().rowCount();
    ASSERT_GT(shown, 0);
    ASSERT_LT(shown, kRows);
    e.w.mnuExportData_Click();
    testsupport::waitForJobs();
    const QStringList lines = QString::fromStdString(applogtest::LogTestEnv::read(target))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    std::vector<std::pair<QString, QString>> inFile, inGrid;  // (database, trace number)
    // A row's line begins with its date; the others are the rest of a trace's line breaks.
    static const QRegularExpression rowStart(QStringLiteral("^\\d+/\\d+/\\d{4} "));
    for (const QString& line : lines.mid(1))
        if (rowStart.match(line).hasMatch())
            inFile.emplace_back(line.section(QLatin1Char('\t'), 1, 1),
                                line.section(QLatin1Char('\t'), 4, 4));
    for (int r = 0; r < shown; ++r)
        inGrid.emplace_back(e.cell(r, "Database"), e.cell(r, "TraceNumber"));
    EXPECT_EQ(inFile, inGrid);
    const QStringList databases = e.cellsOf("Database");
    EXPECT_GT(std::set<QString>(databases.begin(), databases.end()).size(), 1u);
}

TEST(SeveralDatabases, AddDatabaseJoinsTheOpenOneOpenAloneEndsTheViewAndADropOpensSeveral) {
    Several e;
    e.open(QStringList{e.paths[1]});
    ASSERT_EQ(e.rs().fieldIndex("Database"), -1);  // one file: as ever
    QString chosen = e.paths[2];
    frmMain::Commands commands;
    commands.chooseFile = [&] { return chosen; };
    frmMain::setCommands(commands);

    viewer::controls(e.w).action("mnuAddDatabase")->trigger();  // File > Add Database...
    Session::waitForLoad();
    EXPECT_EQ(tracedb::traceFilePaths(), (QStringList{e.paths[1], e.paths[2]}));
    EXPECT_EQ(e.rs().recordCount(), 400 + 80);
    EXPECT_EQ(e.model().fieldName(1), "Database");

    // The same file again adds nothing; opening one file alone ends the view.
    chosen = e.paths[1];
    e.w.mnuAddDatabase_Click();
    EXPECT_EQ(tracedb::traceFilePaths().size(), 2);
    e.w.files().openTraceDatabase(e.paths[0]);
    Session::waitForLoad();
    EXPECT_FALSE(tracedb::severalTraceFiles());
    EXPECT_EQ(e.rs().recordCount(), 250);
    EXPECT_EQ(e.rs().fieldIndex("Database"), -1);
    EXPECT_TRUE(e.w.windowTitle().startsWith(QStringLiteral("older-format.mdb - ")));

    // Files dropped together open together (what is not a database is passed over).
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(e.paths[2]), QUrl::fromLocalFile(e.s.dir.path()),
                     QUrl::fromLocalFile(e.paths[1])});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QApplication::sendEvent(&e.w, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QApplication::sendEvent(&e.w, &drop);
    QCoreApplication::processEvents();  // the opening waits for the drop's end
    Session::waitForLoad();
    EXPECT_EQ(tracedb::traceFilePaths(), (QStringList{e.paths[2], e.paths[1]}));
    EXPECT_EQ(e.rs().recordCount(), 80 + 400);

    // File > Open with several files chosen replaces the view with theirs.
    commands.chooseFiles = [&] { return QStringList{e.paths[0], e.paths[2]}; };
    frmMain::setCommands(commands);
    viewer::controls(e.w).action("mnuOpenTraceDatabase")->trigger();
    Session::waitForLoad();
    EXPECT_EQ(tracedb::traceFilePaths(), (QStringList{e.paths[0], e.paths[2]}));
    EXPECT_EQ(e.rs().recordCount(), 250 + 80);
    frmMain::setCommands({});
}

TEST(SeveralDatabases, NoneOrOneThatOpensIsAnEmptyWindowOrThatFileAloneAndEveryFailureTold) {
    Several e;
    const QString missing = e.s.dir.path() + QStringLiteral("/missing.mdb");
    e.open(QStringList{e.broken, missing});
    EXPECT_FALSE(tracedb::severalTraceFiles());
    EXPECT_FALSE(e.rs().isOpen());
    EXPECT_EQ(e.model().rowCount(), 0);
    ASSERT_NE(e.w.files().noticeBox(), nullptr);
    EXPECT_TRUE(e.w.files().noticeBox()->text().contains(e.broken));
    EXPECT_TRUE(e.w.files().noticeBox()->text().contains(missing));
    // The window goes on: good files open after them.
    e.open(QStringList{e.paths[2], e.paths[0]});
    EXPECT_EQ(e.rs().recordCount(), 80 + 250);

    // A database without traces opens, but its rows cannot load: it is told, the others show.
    const QString other = e.s.dir.path() + QStringLiteral("/notraces.mdb");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VDV_FIXTURES_DIR "/access/testV2003.mdb"), other));
    QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner);
    e.open(QStringList{other, e.paths[2]});
    EXPECT_TRUE(tracedb::severalTraceFiles());
    EXPECT_EQ(e.rs().recordCount(), 80);
    EXPECT_TRUE(e.w.files().noticeBox()->text().contains(
        QStringLiteral("The traces of %1 could not be loaded").arg(other)))
        << e.w.files().noticeBox()->text().toStdString();

    // Only one that opens: it is shown alone, with no Database column.
    e.open(QStringList{e.broken, e.paths[1]});
    EXPECT_FALSE(tracedb::severalTraceFiles());
    EXPECT_EQ(e.rs().recordCount(), 400);
    EXPECT_EQ(e.rs().fieldIndex("Database"), -1);
    EXPECT_TRUE(e.w.windowTitle().startsWith(QStringLiteral("newer-format.mdb - ")));
}

TEST(SeveralDatabases, AReadOnlyOlderFileIsViewedUnchangedAndFilteredInItsOwnWords) {
    Several e;
    QFile::setPermissions(e.paths[0], QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray before = [&] {
        QFile f(e.paths[0]);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    e.open(QStringList{e.paths[0], e.paths[1]});
    ASSERT_NE(e.w.files().noticeBox(), nullptr);
    EXPECT_TRUE(e.w.files().noticeBox()->text().contains(QStringLiteral("read-only")))
        << e.w.files().noticeBox()->text().toStdString();
    ASSERT_EQ(e.rs().recordCount(), 250 + 400);

    // The older file has no jolIndex column: its condition names the key's expression.
    for (auto& k : tracedb::gUniqueTraces())
        k.selected = k.jolIndex != QStringLiteral("Mail_Srv.exe_21_Misc");
    e.w.filters().cmdApplyFilter_Click();
    Session::waitForLoad();
    EXPECT_EQ(e.rs().recordCount(), 250 + 400 - (54 + 44));
    std::set<QString> databases;
    for (int r = 0; r < e.model().rowCount(); ++r)
        databases.insert(e.cell(r, "Database"));
    EXPECT_EQ(databases, (std::set<QString>{"older-format", "newer-format"}));

    QFile after(e.paths[0]);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_TRUE(after.readAll() == before);  // never written
}

// One file of the view replaced on disk: told by name at the next load, and Reload opens
// the whole view again, with the new file's rows.
TEST(SeveralDatabases, AChangedFileIsToldAndReloadOpensTheViewAgain) {
    Several e;
    e.w.show();
    e.open(e.paths);
    ASSERT_EQ(e.rs().recordCount(), kRows);
    const QString other = e.s.copy(QStringLiteral("older-format-port-callid.mdb"));
    ASSERT_EQ(
        ::rename(QFile::encodeName(other).constData(), QFile::encodeName(e.paths[2]).constData()),
        0);
    e.w.filters().cmdApplyFilter_Click();
    Session::waitForLoad();
    viewer::NoticeBox* box = e.w.files().noticeBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(
        QStringLiteral("The trace database %1 has changed on disk").arg(e.paths[2])))
        << box->text().toStdString();
    EXPECT_EQ(e.rs().recordCount(), kRows);  // the rows it held when it was opened
    ASSERT_TRUE(box->reloadButton()->isVisibleTo(box));
    box->reloadButton()->click();
    Session::waitForLoad();
    EXPECT_EQ(tracedb::traceFilePaths(), e.paths);
    EXPECT_EQ(e.rs().recordCount(), 250 + 400 + 300);
}

// The status window's Cancel while the files of a view are opened (the older file's long
// step running on its worker): none of the files is shown, the older file is left as it
// was, the user is told, and the Cancel is withdrawn at the end.
TEST(SeveralDatabases, ACancelledOpeningShowsNoneOfTheFiles) {
    Several e;
    QFile older(e.paths[0]);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    const QByteArray before = older.readAll();
    older.close();
    std::function<void()> cancel;
    tracedb::StatusWindowHooks status;
    status.offerCancel = [&](std::function<void()> offered) {
        cancel = std::move(offered);
        return static_cast<bool>(cancel);
    };
    tracedb::setStatusWindowHooks(status);
    QStringList notices;
    tracedb::MainWindowHooks hooks = tracedb::mainWindowHooks();
    hooks.showNotice = [&](const tracedb::Notice& n) { notices << viewer::noticeText(n); };
    tracedb::setMainWindowHooks(hooks);

    e.w.files().openTraceDatabases(e.paths);
    // Returned at the older file's first long step: the click comes while it runs.
    ASSERT_TRUE(tracedb::openingUnderWay());
    ASSERT_TRUE(cancel);
    cancel();
    Session::waitForLoad();

    EXPECT_FALSE(tracedb::severalTraceFiles());
    EXPECT_EQ(e.model().rowCount(), 0);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), before);
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_TRUE(notices.back().contains(QStringLiteral("was cancelled")))
        << notices.back().toStdString();
    EXPECT_FALSE(cancel) << "the Cancel is withdrawn at the end of the opening";
    EXPECT_EQ(e.s.errors(), 0);
}
