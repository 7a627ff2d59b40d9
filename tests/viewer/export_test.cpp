// tests/viewer/export_test.cpp — File ▸ Export Data: the file byte for byte (batches of 100
// with their empty lines, the header alone for no rows, a trace holding TAB and CR LF, the
// grid's sort order), an existing file replaced, a cancelled dialog, a folder that cannot
// hold the file, a failure midway that leaves the old file as it was, the pauses and the
// window events between batches, the regional text form of dates and numbers, and the
// locale's encoding.
#include "support/events.h"
#include "tracedb/tracedbtestenv.h"
#include "viewer/gridwait.h"

#include "base/error.h"
#include "tracedb/moddatabase.h"
#include "viewer/exportdata.h"
#include "viewer/frmmain.h"
#include "viewer/frmmainprobe.h"
#include "viewer/gridpage.h"
#include "viewer/shownrows.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QProcess>
#include <QTableView>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using tracedb::gDiags;
using tracedbtest::Session;
using viewer::frmMain;

namespace {

const QString kProcedure = QStringLiteral("[frmMain]mnuExportData_Click");
const std::string kHeader = "Date\tProcess\tSource\tTraceNumber\tComponent\tTraceLevel\tTrace\r\n";

// What the export did to the status window, and the file the dialog "chose".
struct Recorder {
    QString target;       // empty: the dialog is cancelled
    bool server = false;  // the server product is installed
    std::function<void()> onPause;  // runs at each pause, on the export's worker
    QStringList status;
    std::vector<int> maximum, values, pauses;
    std::mutex pauseLock;
    int hidden = 0;
};

struct Export {
    Export() {
        previousLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        viewer::ExportHooks hooks;
        hooks.runSaveDialog = [this](QFileDialog& dialog) {
            if (rec.target.isEmpty())
                return false;
            dialog.selectFile(rec.target);
            return true;
        };
        hooks.displayStatus = [this](const QString& text, bool progress) {
            rec.status << text + (progress ? QStringLiteral(" [bar]") : QString());
        };
        hooks.hideStatus = [this] { ++rec.hidden; };
        hooks.setProgressMaximum = [this](int m) { rec.maximum.push_back(m); };
        hooks.setProgressValue = [this](int v) { rec.values.push_back(v); };
        hooks.runningOnServer = [this] { return rec.server; };
        hooks.pause = [this](int ms) {
            {
                const std::lock_guard<std::mutex> one(rec.pauseLock);  // two exports may pause
                rec.pauses.push_back(ms);
            }
            if (rec.onPause)
                rec.onPause();
        };
        viewer::setExportHooks(std::move(hooks));
    }
    // The hooks go with the session's run.
    ~Export() { QLocale::setDefault(previousLocale); }

    // The trace query & CONDITION on a copy of FIXTURE, loaded into the window's grid
    // (which sorts it by date once every row is there).
    void open(const QString& fixture, const QString& condition = {}) {
        tracedb::connectToDB(s.copy(fixture));
        tracedb::openDiagRecordset(condition);
        w.reloadDBGrid(&gDiags()->rsDiags);
        Session::waitForLoad();
    }

    // The rows of the trace recordset in its current order, one at a time as the data
    // layer writes them (its US date form is the en-US regional form), with an empty line
    // after every hundredth row and after the last.
    static std::string expected(const std::string& header = kHeader) {
        auto rs = gDiags()->rsDiags.clone();
        std::string text = header;
        const long count = rs->recordCount();
        if (count > 0)
            rs->moveFirst();
        for (long row = 1; row <= count; ++row) {
            text += rs->getString(1);
            if (row % 100 == 0 || row == count)
                text += "\r\n";
        }
        return text;
    }

    QLocale previousLocale;
    Session s;
    frmMain w;
    Recorder rec;
};

std::string fileText(const QString& path) {
    return applogtest::LogTestEnv::read(path);
}

// Counts the events it handles; each one posts the next, so every processing of pending
// events handles exactly one.
class EventCounter : public QObject {
  public:
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++handled;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        return true;
    }
    int handled = 0;
};

jet::Value serial(const QDate& date, int h, int m, double s) {
    return jet::DateTime{static_cast<double>(QDate(1899, 12, 30).daysTo(date)) +
                         (h * 3600 + m * 60 + s) / 86400.0};
}

// COUNT short trace rows a second apart, on a server process.
jetsql::RowBatch serverRows(size_t count) {
    jetsql::RowBatch rows;
    rows.rowCount = count;
    rows.columns.resize(7);
    for (size_t r = 0; r < rows.rowCount; ++r) {
        rows.columns[0].push_back(serial(QDate(2024, 12, 12), 10, 40, static_cast<double>(r)));
        rows.columns[1].push_back(std::string("Srv.exe"));
        rows.columns[2].push_back(std::string("Misc"));
        rows.columns[3].push_back(static_cast<int32_t>(r));
        rows.columns[4].push_back(std::string("Mail"));
        rows.columns[5].push_back(static_cast<int16_t>(r % 32));
        rows.columns[6].push_back("trace " + std::to_string(r));
    }
    return rows;
}

}  // namespace

TEST(ExportData, BatchesOfAHundredWithAnEmptyLineAfterEach) {
    const struct {
        const char* condition;
        long rows;
    } cases[] = {
        {"WHERE TraceNumber < 100100", 100},
        {"WHERE TraceNumber < 100101", 101},
        {"", 250},
        {"WHERE TraceNumber < 0", 0},
    };
    for (const auto& c : cases) {
        Export e;
        e.open(QStringLiteral("older-format.mdb"), QString::fromUtf8(c.condition));
        ASSERT_EQ(gDiags()->rsDiags.recordCount(), c.rows) << c.condition;
        e.rec.target = e.s.dir.path() + QStringLiteral("/rows.txt");
        e.w.panels().setPanelText(1, QStringLiteral("before"));

        viewer::controls(e.w).action("mnuExportData")->trigger();  // File ▸ Export Data
        testsupport::waitForJobs();

        EXPECT_EQ(fileText(e.rec.target), Export::expected()) << c.condition;
        EXPECT_EQ(e.w.panels().panelText(1), "Export complete (" + e.rec.target + ")");
        EXPECT_EQ(e.rec.status, QStringList{"Exporting diagnostics to " + e.rec.target + " [bar]"});
        EXPECT_EQ(e.rec.maximum, std::vector<int>{static_cast<int>(c.rows)});
        EXPECT_EQ(e.rec.hidden, 1);
        EXPECT_EQ(e.rec.pauses, std::vector<int>(static_cast<size_t>((c.rows + 99) / 100), 1));
        EXPECT_EQ(e.s.errors(), 0) << c.condition;
    }
}

TEST(ExportData, TraceWithTabAndLineBreakIsWrittenUnchanged) {
    Export e;
    e.open(QStringLiteral("older-format.mdb"), QStringLiteral("WHERE TraceNumber = 100097"));
    e.rec.target = e.s.dir.path() + QStringLiteral("/one.txt");
    e.w.mnuExportData_Click();
    testsupport::waitForJobs();
    EXPECT_EQ(fileText(e.rec.target),
              kHeader +
                  "12/12/2024 10:40:03 AM\tDirSync.exe\tTimer\t100097\tMTA\t2\t[97] session "
                  "state state directory buffer DTMF port\tDTMF\r\ndelivered handle subscriber "
                  "warning handle state succeeded \r\n\r\n");
}

TEST(ExportData, FollowsTheGridsSortNotTheQuerysOrder) {
    Export e;
    e.open(QStringLiteral("newer-format.mdb"));
    const std::string header =
        "Date\tProcess\tSource\tTraceNumber\tComponent\tTraceLevel\tPort\tCallId\tTrace\r\n";
    const std::string byDate = Export::expected(header);
    const int level = viewer::controls(e.w).model()->columnOf(QStringLiteral("TraceLevel"));
    e.w.grid().tdbgridData_HeadClick(level);
    testsupport::waitForJobs();
    e.w.grid().tdbgridData_HeadClick(level);
    testsupport::waitForJobs();
    ASSERT_EQ(gDiags()->rsDiags.sort(), "TraceLevel DESC");
    viewer::controls(e.w).tdbgridData()->setCurrentIndex(
        viewer::controls(e.w).model()->index(17, 0));
    e.rec.target = e.s.dir.path() + QStringLiteral("/sorted.txt");

    e.w.mnuExportData_Click();
    testsupport::waitForJobs();

    const std::string byLevel = Export::expected(header);
    EXPECT_NE(byLevel, byDate);
    EXPECT_EQ(fileText(e.rec.target), byLevel);
    // The grid's own cursor did not move.
    EXPECT_EQ(gDiags()->rsDiags.absolutePosition(), 18);
    // The levels in the file's rows (the sixth field) never rise.
    auto rs = gDiags()->rsDiags.clone();
    long previous = 1 << 30;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        const long l = std::get<int16_t>(rs->field("TraceLevel"));
        ASSERT_LE(l, previous);
        previous = l;
    }
}

TEST(ExportData, ReplacesAnExistingFileAndLeavesNoTemporaryFile) {
    Export e;
    e.open(QStringLiteral("older-format.mdb"), QStringLiteral("WHERE TraceNumber < 100003"));
    QDir out(e.s.dir.path() + QStringLiteral("/out"));
    ASSERT_TRUE(out.mkpath(QStringLiteral(".")));
    e.rec.target = out.filePath(QStringLiteral("Diagnostics.txt"));
    {
        QFile old(e.rec.target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(std::string(100000, 'x').c_str());
    }
    e.w.mnuExportData_Click();
    testsupport::waitForJobs();
    EXPECT_EQ(fileText(e.rec.target), Export::expected());
    EXPECT_EQ(out.entryList(QDir::Files | QDir::Hidden), QStringList{"Diagnostics.txt"});
}

TEST(ExportData, DialogOffersTxtFilesAndDiagnosticsTxt) {
    Export e;
    e.open(QStringLiteral("older-format.mdb"), QStringLiteral("WHERE TraceNumber < 100002"));
    QStringList filters;
    QString suffix, suggested;
    bool saving = false;
    viewer::ExportHooks hooks;
    hooks.runSaveDialog = [&](QFileDialog& dialog) {
        filters = dialog.nameFilters();
        suffix = dialog.defaultSuffix();
        saving = dialog.acceptMode() == QFileDialog::AcceptSave;
        suggested = QFileInfo(dialog.selectedFiles().value(0)).fileName();
        // A name typed without its extension gets the default one.
        dialog.setDirectory(e.s.dir.path());
        dialog.selectFile(QStringLiteral("typed"));
        return true;
    };
    viewer::setExportHooks(hooks);
    e.w.mnuExportData_Click();
    testsupport::waitForJobs();
    EXPECT_EQ(filters, QStringList{"TXT (*.txt)"});
    EXPECT_EQ(suffix, "txt");
    EXPECT_TRUE(saving);
    EXPECT_EQ(suggested, "Diagnostics.txt");
    EXPECT_EQ(fileText(e.s.dir.path() + QStringLiteral("/typed.txt")), Export::expected());
}

TEST(ExportData, CancelledDialogWritesNothingAndChangesNothing) {
    Export e;
    e.open(QStringLiteral("older-format.mdb"));
    e.w.panels().setPanelText(1, QStringLiteral("before"));
    const int entries = static_cast<int>(e.s.entries().size());

    e.w.mnuExportData_Click();  // rec.target empty: the user cancels

    EXPECT_EQ(e.w.panels().panelText(1), "before");
    EXPECT_TRUE(e.rec.status.isEmpty());
    EXPECT_EQ(e.rec.hidden, 0);
    EXPECT_EQ(QDir(e.s.dir.path()).entryList({QStringLiteral("*.txt")}, QDir::Files),
              QStringList{});
    // Only the procedure's entry and exit are logged.
    const auto after = e.s.entries();
    ASSERT_EQ(after.size(), static_cast<size_t>(entries + 2));
    EXPECT_TRUE(after[after.size() - 2].text.startsWith("Entering " + kProcedure));
    EXPECT_TRUE(after.back().text.startsWith("Exiting " + kProcedure));
}

// Running as root, permission bits do not stop a write, so the folder that cannot hold the
// file is one that cannot exist: its path runs through a plain file.
TEST(ExportData, FileThatCannotBeCreatedIsLoggedAndNotReportedAsComplete) {
    Export e;
    e.open(QStringLiteral("older-format.mdb"));
    const QString blocker = e.s.dir.path() + QStringLiteral("/blocker");
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    e.rec.target = blocker + QStringLiteral("/Diagnostics.txt");

    e.w.mnuExportData_Click();
    testsupport::waitForJobs();

    EXPECT_FALSE(QFileInfo::exists(e.rec.target));
    EXPECT_EQ(e.s.count(QStringLiteral("ERROR"), kProcedure, QStringLiteral("Err.Number = 75")), 1);
    EXPECT_EQ(e.w.panels().panelText(1), "Export failed (" + e.rec.target + ")");
    EXPECT_EQ(e.rec.hidden, 1);  // the status window does not stay up
    EXPECT_TRUE(e.rec.pauses.empty());
}

TEST(ExportData, FailureMidwayKeepsTheOldFile) {
    Export e;
    e.open(QStringLiteral("older-format.mdb"));
    e.rec.target = e.s.dir.path() + QStringLiteral("/kept.txt");
    {
        QFile old(e.rec.target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old export\r\n");
    }
    // A write that fails after the first batch (the disk full), on the export's worker.
    e.rec.onPause = [] { throw base::Error(base::err::kIo, "No space left on device"); };

    e.w.mnuExportData_Click();
    testsupport::waitForJobs();

    EXPECT_EQ(fileText(e.rec.target), "the old export\r\n");
    EXPECT_EQ(QDir(e.s.dir.path()).entryList(QDir::Files | QDir::Hidden).filter("kept"),
              QStringList{"kept.txt"});
    EXPECT_EQ(e.s.count(QStringLiteral("ERROR"), kProcedure), 1);
    EXPECT_EQ(e.w.panels().panelText(1), "Export failed (" + e.rec.target + ")");
    EXPECT_EQ(e.rec.pauses.size(), 1u);
}

// 10,000 rows with the server product installed: a hundred pauses of 100 ms (recorded by
// the hook, not slept), the window's events handled after each batch, the bar moved at rows
// 1001, 2001, ... 9001.
TEST(ExportData, OnTheServerPausesAHundredMillisecondsPerBatchAndHandlesEvents) {
    Export e;
    e.rec.server = true;
    tracedbtest::openShortTraceRows(serverRows(10000));
    e.rec.target = e.s.dir.path() + QStringLiteral("/server.txt");
    EventCounter counter;
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));

    e.w.mnuExportData_Click();
    testsupport::waitForJobs();

    EXPECT_EQ(e.rec.pauses, std::vector<int>(100, 100));
    EXPECT_GE(counter.handled, 100);  // the window thread went on meanwhile
    // The bar follows the rows written, to the last.
    ASSERT_FALSE(e.rec.values.empty());
    EXPECT_TRUE(std::is_sorted(e.rec.values.begin(), e.rec.values.end()));
    EXPECT_EQ(e.rec.values.back(), 10000);
    EXPECT_EQ(e.rec.maximum, std::vector<int>{10000});
    EXPECT_EQ(fileText(e.rec.target), Export::expected());
}

// While the export runs (a job, on the rows shown as it began), the user sorts, applies the
// filter and exports again: nothing is refused, and each file holds the rows shown when
// its export began.
TEST(ExportData, CommandsRunMeanwhileAndTheFileHoldsTheRowsOfItsStart) {
    Export e;
    e.open(QStringLiteral("older-format.mdb"));
    e.rec.target = e.s.dir.path() + QStringLiteral("/first.txt");
    // The first export holds at its first pause until the commands below have run.
    std::atomic<bool> release{false};
    e.rec.onPause = [&release] {
        while (!release)
            std::this_thread::yield();
    };
    const std::string atStart = Export::expected();
    const QString first = e.rec.target;
    e.w.mnuExportData_Click();
    ASSERT_EQ(jobs::Runner::instance().runningCount(), 1u);

    e.w.grid().tdbgridData_HeadClick(
        viewer::controls(e.w).model()->columnOf(QStringLiteral("Process")));
    testsupport::waitUntil([] { return gDiags()->rsDiags.sort() == "Process ASC"; });
    EXPECT_EQ(gDiags()->rsDiags.sort(), "Process ASC");
    const std::string sorted = Export::expected();
    e.rec.target = e.s.dir.path() + QStringLiteral("/second.txt");
    e.w.mnuExportData_Click();
    const QString second = e.rec.target;
    e.w.filters().cmdApplyFilter_Click();
    EXPECT_GE(jobs::Runner::instance().runningCount(), 2u) << "both exports go on";
    release = true;
    testsupport::waitForJobs();

    EXPECT_EQ(e.w.panels().panelText(2).contains(QStringLiteral("Busy")), false);
    EXPECT_EQ(fileText(first), atStart);
    EXPECT_EQ(fileText(second), sorted);
    EXPECT_NE(atStart, sorted);
    EXPECT_EQ(e.s.count(QStringLiteral("ERROR"), kProcedure), 0);
}

TEST(ExportData, DatesAndNumbersInTheRegionalForm) {
    jetsql::RowBatch row;
    row.rowCount = 1;
    row.columns = {{serial(QDate(2024, 12, 5), 10, 40, 2.6)},  // rounds to :03
                   {serial(QDate(2024, 12, 5), 0, 0, 0)},      // midnight: the date alone
                   {jet::DateTime{0.5}},                       // 1899-12-30: the time alone
                   {static_cast<int32_t>(-5)},
                   {1.5},
                   {jet::Value{}}};
    ado::Recordset rs;
    rs.openRows({{"A", jet::ColumnType::DateTime, 8, {}},
                 {"B", jet::ColumnType::DateTime, 8, {}},
                 {"C", jet::ColumnType::DateTime, 8, {}},
                 {"D", jet::ColumnType::Long, 4, {}},
                 {"E", jet::ColumnType::Double, 8, {}},
                 {"F", jet::ColumnType::Text, 50, {}}},
                row);
    const struct {
        QLocale locale;
        std::vector<std::string> texts;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates),
         {"12/5/2024 10:40:03 AM", "12/5/2024", "12:00:00 PM", "-5", "1.5", ""}},
        {QLocale(QLocale::English, QLocale::UnitedKingdom),
         {"05/12/2024 10:40:03", "05/12/2024", "12:00:00", "-5", "1.5", ""}},
        {QLocale(QLocale::German, QLocale::Germany),
         {"05.12.2024 10:40:03", "05.12.2024", "12:00:00", "-5", "1,5", ""}},
        {QLocale(QLocale::Japanese, QLocale::Japan),
         {"2024/12/05 10時40分03秒", "2024/12/05", "12時00分00秒", "-5", "1.5", ""}},
        {QLocale::c(), {"5 Dec 2024 10:40:03", "5 Dec 2024", "12:00:00", "-5", "1.5", ""}},
    };
    for (const auto& c : cases) {
        const viewer::RegionalFormat format(c.locale);
        for (size_t col = 0; col < c.texts.size(); ++col) {
            std::string text;
            format.append(rs.store(), 0, col, text);
            EXPECT_EQ(text, c.texts[col]) << c.locale.name().toStdString() << " column " << col;
        }
    }
}

// A locale whose encoding is not UTF-8: the file is written in it, a character it lacks as
// "?". The locale is compiled into the test's folder (glibc's localedef), or the test skips.
TEST(ExportData, TextInTheLocalesEncoding) {
    Export e;
    const QString locales = e.s.dir.path() + QStringLiteral("/locales");
    QDir().mkpath(locales);
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QStringLiteral("en_US"), QStringLiteral("-f"),
                     QStringLiteral("ISO-8859-1"), locales + QStringLiteral("/en_US.ISO-8859-1")});
    if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0)
        GTEST_SKIP() << "localedef cannot make an ISO-8859-1 locale here";
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    qputenv("LOCPATH", locales.toUtf8());
    if (!std::setlocale(LC_ALL, "en_US.ISO-8859-1")) {
        qunsetenv("LOCPATH");
        GTEST_SKIP() << "the compiled locale cannot be selected";
    }

    jetsql::RowBatch row;
    row.rowCount = 1;
    row.columns = {{std::string("caf\xC3\xA9 \xE2\x98\x83 end")}};
    gDiags() = std::make_unique<tracedb::classDiags>();
    gDiags()->rsDiags.openRows({{"Trace", jet::ColumnType::Memo, 0, {}}}, row);
    e.rec.target = e.s.dir.path() + QStringLiteral("/latin1.txt");
    e.w.mnuExportData_Click();
    testsupport::waitForJobs();

    std::setlocale(LC_ALL, previous.c_str());
    qunsetenv("LOCPATH");
    EXPECT_EQ(fileText(e.rec.target), "Trace\r\ncaf\xE9 ? end\r\n\r\n");
}

namespace {

// What the grid shows, read through its model cell by cell in the heading's visual order:
// the field names, then ROWS (model rows, all when empty) in the export's form.
std::string shownText(const frmMain& w, std::vector<int> rows = {}) {
    const viewer::TraceGridModel& model = *viewer::controls(w).model();
    const QHeaderView& heading = *viewer::controls(w).tdbgridData()->horizontalHeader();
    if (rows.empty())
        for (int r = 0; r < model.rowCount(); ++r)
            rows.push_back(r);
    QString text;
    for (int v = 0; v < heading.count(); ++v)
        text += (v ? QStringLiteral("\t") : QString()) + model.fieldName(heading.logicalIndex(v));
    text += QStringLiteral("\r\n");
    for (size_t i = 0; i < rows.size(); ++i) {
        for (int v = 0; v < heading.count(); ++v)
            text += (v ? QStringLiteral("\t") : QString()) +
                    model.cellText(rows[i], heading.logicalIndex(v));
        text += QStringLiteral("\r\n");
        if ((i + 1) % 100 == 0 || i + 1 == rows.size())
            text += QStringLiteral("\r\n");
    }
    return text.toStdString();
}

}  // namespace

// The file holds what the grid shows: only the rows the text filter lets through, in the
// order of the last sort, with the columns in the order the user dragged them to.
TEST(ExportData, WritesTheRowsAndColumnsTheGridShows) {
    Export e;
    e.open(QStringLiteral("newer-format.mdb"));
    e.w.grid().filterBar().setText(QStringLiteral("timeout"));
    waitForFilter(e.w);
    const viewer::TraceGridModel& model = *viewer::controls(e.w).model();
    const int shown = model.rowCount();
    ASSERT_GT(shown, 100);  // more than one batch
    ASSERT_LT(shown, gDiags()->rsDiags.recordCount());
    const int number = model.columnOf(QStringLiteral("TraceNumber"));
    e.w.grid().tdbgridData_HeadClick(number);
    testsupport::waitForJobs();
    e.w.grid().tdbgridData_HeadClick(number);  // descending
    testsupport::waitForJobs();
    waitForFilter(e.w);
    QHeaderView& heading = *viewer::controls(e.w).tdbgridData()->horizontalHeader();
    heading.moveSection(heading.visualIndex(model.columnOf(QStringLiteral("Trace"))), 0);
    heading.moveSection(heading.visualIndex(number), 1);
    e.rec.target = e.s.dir.path() + QStringLiteral("/shown.txt");

    viewer::controls(e.w).action("mnuExportData")->trigger();
    testsupport::waitForJobs();

    const std::string text = fileText(e.rec.target);
    EXPECT_EQ(text, shownText(e.w));
    EXPECT_EQ(text.substr(0, 18), "Trace\tTraceNumber\t");
    EXPECT_EQ(e.rec.maximum, std::vector<int>{shown});
    // The numbers in the file fall, as the grid's do.
    EXPECT_GT(model.cellText(0, number).toLong(), model.cellText(shown - 1, number).toLong());

    // Export Selected Rows: the selected rows only, in the grid's order whatever the order
    // they were selected in.
    viewer::TraceGrid& grid = *viewer::controls(e.w).tdbgridData();
    grid.selectionModel()->clearSelection();
    for (const int r : {7, 2, 5})
        grid.selectionModel()->select(model.index(r, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    viewer::controls(e.w).action("mnuExportSelectedRows")->trigger();
    testsupport::waitForJobs();
    EXPECT_EQ(fileText(e.rec.target), shownText(e.w, {2, 5, 7}));
    EXPECT_EQ(e.s.errors(), 0);
}

// The save dialog starts in the folder of the database shown, not the program's.
TEST(ExportData, DialogStartsInTheDatabasesFolder) {
    Export e;
    e.open(QStringLiteral("older-format.mdb"));
    ASSERT_NE(QDir::currentPath(), e.s.dir.path());
    EXPECT_EQ(exportDialogFolder(e.w), QFileInfo(e.s.dir.path()).absoluteFilePath());
}

// Copy of many selected rows (Select All): their text is made as a job from the rows as
// they were selected; the clipboard gets exactly what Copy writes of them.
TEST(ExportData, CopyOfManyRowsIsAJobOverTheRowsSelected) {
    Export e;
    tracedbtest::openShortTraceRows(serverRows(12000));
    e.w.reloadDBGrid(&gDiags()->rsDiags);
    // Rows opened as they are, not loaded: what there is to wait for is the grid's sort and
    // the view being told of every row.
    testsupport::waitForJobs();
    testsupport::waitUntil([&e] { return !viewer::controls(e.w).model()->announcing(); });
    const int shown = viewer::controls(e.w).model()->rowCount();
    ASSERT_EQ(shown, 12000);
    viewer::controls(e.w).tdbgridData()->selectAll();
    const QString expected =
        viewer::rowsText(e.w.grid().rowsShown(true), viewer::TextForm::Tsv);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    viewer::controls(e.w).action("mnuCopy")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before")) << "a job";
    testsupport::waitForJobs();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    EXPECT_EQ(e.w.panels().panelText(1), QString());
}
