// bench_jobs [--marks-panel] FILE.mdb — long work as jobs, timed in the main window
// (offscreen) on a writable trace database (make one with make-traces newer 1000000
// FILE.mdb; its marks are changed and set back):
//   - Select all, Toggle Bookmark, and again (with --marks-panel, View > Marks shown
//     beside the grid, its list following each change): from the command until the change
//     is in the file (and the list holds every marked row, told to its view), the longest
//     gap between two turns of the event loop meanwhile, and the process's
//     own memory (anonymous resident pages, support/ownmemory.h: not the mapped file's, which
//     the kernel drops and reads again at will) before and after both, with its resident
//     size beside (the figure earlier builds printed);
//   - sort, Apply Filter and Find as the user gives them, alone and while an export of every
//     row runs: from the command until its answer is shown; and whether the exported file
//     holds exactly the rows shown when the export began.
// The stall is measured as bench_open measures it: a timer beating as often as it can.
#include "viewer/bookmarks.h"
#include "viewer/exportdata.h"
#include "viewer/filterpage.h"
#include "viewer/frmmain.h"
#include "viewer/frmmainprobe.h"
#include "viewer/gridpage.h"
#include "viewer/markspanel.h"
#include "viewer/shownrows.h"
#include "viewer/tracegrid.h"
#include "viewer/tracegridmodel.h"

#include "find/dlgfind.h"
#include "jobs/jobs.h"
#include "tracedb/classdiags.h"
#include "tracedb/moddatabase.h"

#include "support/ownmemory.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

// Turns the event loop, a timer beating as often as it can, until DONE says so: the longest
// gap between two beats, from the start on (µs). A loop of its own, not the application's:
// QApplication::quit closes every window first, and a closed main window hides its panels.
qint64 longestStall(const std::function<bool()>& done) {
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 stall = 0;
    qint64 last = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed() / 1000;
        stall = std::max(stall, now - last);
        last = now;
        if (done())
            loop.quit();
    });
    beat.start(1);
    loop.exec();
    return stall;
}

long residentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6) / 1024;
    return -1;
}

struct Timed {
    double ms = 0;
    double stallMs = 0;
};

// COMMAND given at once, then the loop turned until DONE: how long, and the longest stall
// (the command's own time counts as one).
Timed timed(const std::function<void()>& command,
            const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    command();
    const double commandMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const double stallMs = static_cast<double>(longestStall(done)) / 1000.0;
    return {static_cast<double>(clock.nsecsElapsed()) / 1e6, std::max(commandMs, stallMs)};
}

}  // namespace

int main(int argc, char** argv) {
    const bool marksPanel = argc == 3 && std::string(argv[1]) == "--marks-panel";
    if (argc != 2 && !marksPanel) {
        std::fprintf(stderr, "usage: bench_jobs [--marks-panel] FILE.mdb (a writable copy; its "
                             "marks change)\n");
        return 2;
    }
    const char* const database = argv[argc - 1];
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    viewer::frmMain window;
    window.show();
    tracedb::gDiags() = std::make_unique<tracedb::classDiags>();
    tracedb::connectToDB(QString::fromLocal8Bit(database));
    tracedb::openRecordsets([&window] { window.reloadDBGrid(&tracedb::gDiags()->rsDiags); });
    auto probe = viewer::controls(window);
    viewer::Bookmarks& marks = *probe.find<viewer::Bookmarks>("bookmarks");
    jobs::Runner& runner = jobs::Runner::instance();
    const auto idle = [&] {
        return tracedb::gDiags()->complete() && marks.ready() && !marks.busy() &&
               runner.runningCount() == 0;
    };
    longestStall(idle);
    const int rows = probe.model()->rowCount();
    std::printf("rows %d (figures on a shared, loaded machine: noisy)\n", rows);
    // The list as the user opens it; the view's count is what it has been told of.
    const QAbstractItemModel& listed = window.marks().model();
    if (marksPanel) {
        probe.action("mnuMarks")->setChecked(true);
        if (!window.marks().isVisible()) {
            std::fprintf(stderr, "bench_jobs: the marks panel is not shown\n");
            return 1;
        }
        longestStall([&] { return idle() && listed.rowCount() == 0; });
    }

    // ---- select all, toggle, toggle again ----
    const long before = residentMb();
    const long ownBefore = benchsupport::ownMemoryKb() / 1024;
    benchsupport::OwnMemoryPeak peak;
    for (int pass = 0; pass < 2; ++pass) {
        probe.tdbgridData()->selectAll();
        const Timed t = timed(
            [&] { probe.action("mnuToggleBookmark")->trigger(); },
            [&] {
                return !marks.busy() && runner.runningCount() == 0 &&
                       (!marksPanel || listed.rowCount() == (pass == 0 ? rows : 0));
            });
        const bool set = probe.model()->markOf(rows / 2).bookmarked;
        std::printf("select all + Toggle Bookmark (%s%s): done in %.0f ms (target < 2000 ms), longest "
                    "stall %.1f ms (target < 100 ms)\n",
                    set ? "set" : "cleared", marksPanel ? ", marks panel shown" : "", t.ms,
                    t.stallMs);
    }
    const long after = residentMb();
    const long ownAfter = benchsupport::ownMemoryKb() / 1024;
    std::printf("resident memory before %ld MB, after both %ld MB: %+ld MB\n", before, after,
                after - before);
    std::printf("own memory before %ld MB, after both %ld MB: %+ld MB (target within 50 MB); "
                "peak while they ran %ld MB\n",
                ownBefore, ownAfter, ownAfter - ownBefore, peak.peakKb() / 1024);
    probe.tdbgridData()->clearSelection();
    probe.tdbgridData()->setCurrentIndex(probe.model()->index(0, 0));
    if (std::getenv("BENCH_TOGGLE_ONLY"))
        return 0;

    // ---- sort, filter and find, alone and beside an export ----
    const QString exportPath = QString::fromLocal8Bit(database) + QStringLiteral(".export.txt");
    viewer::ExportHooks hooks;
    hooks.runSaveDialog = [&](QFileDialog& dialog) {
        dialog.selectFile(exportPath);
        return true;
    };
    viewer::setExportHooks(hooks);
    find::dlgFind& findDialog = find::dlgFind::instance();
    findDialog.setTarget(window.commandTarget());  // as Find shows it
    findDialog.comboFindWhat->setEditText(QStringLiteral("no such trace text"));
    const int process = probe.model()->columnOf(QStringLiteral("Process"));
    const auto commands = [&](const char* when) {
        const Timed sort = timed(
            [&] { window.grid().tdbgridData_HeadClick(process); }, [&] { return idle(); });
        const Timed filter = timed(
            [&] { window.filters().cmdApplyFilter_Click(); }, [&] { return idle(); });
        const Timed found = timed(
            [&] { findDialog.cmdFindNext->click(); }, [&] { return idle(); });
        std::printf("%s: sort %.0f ms (stall %.1f), Apply Filter %.0f ms (stall %.1f), Find "
                    "%.0f ms (stall %.1f)\n",
                    when, sort.ms, sort.stallMs, filter.ms, filter.stallMs, found.ms,
                    found.stallMs);
    };
    commands("alone         ");

    // The rows shown as the export begins, as the export writes them (the grid's order and
    // columns): what the file must hold, whatever the user does meanwhile.
    const viewer::ShownRows atStart = viewer::shownRows(*probe.tdbgridData());
    const long shown = static_cast<long>(atStart.size());
    QElapsedTimer exportClock;
    exportClock.start();
    window.mnuExportData_Click();
    // `idle` waits for every job, the export's too: the commands are timed by their own.
    const auto exportRunning = [&] { return runner.runningCount() > 0; };
    const auto commandsBeside = [&] {
        const auto answered = [&] { return runner.runningCount() <= 1; };
        const Timed sort = timed(
            [&] { window.grid().tdbgridData_HeadClick(process); }, answered);
        const Timed filter = timed(
            [&] { window.filters().cmdApplyFilter_Click(); },
            [&] { return tracedb::gDiags()->complete() && answered(); });
        const Timed found = timed([&] { findDialog.cmdFindNext->click(); }, answered);
        std::printf("beside export: sort %.0f ms (stall %.1f), Apply Filter %.0f ms (stall %.1f), "
                    "Find %.0f ms (stall %.1f)%s\n",
                    sort.ms, sort.stallMs, filter.ms, filter.stallMs, found.ms, found.stallMs,
                    exportRunning() ? "" : "  (the export ended before the commands did)");
    };
    commandsBeside();
    longestStall([&] { return runner.runningCount() == 0; });
    const double exportMs = static_cast<double>(exportClock.nsecsElapsed()) / 1e6;
    // Heading, then batches of 100 rows each followed by an empty line (UTF-8 locale).
    std::string expected = viewer::headingText(atStart, viewer::TextForm::Export);
    const viewer::RegionalFormat format;
    for (size_t first = 0; first < atStart.size(); first += 100) {
        viewer::appendRowsText(atStart, first, std::min(atStart.size(), first + 100),
                               viewer::TextForm::Export, format, expected);
        expected += "\r\n";
    }
    QFile file(exportPath);
    const bool same = file.open(QIODevice::ReadOnly) && file.readAll().toStdString() == expected;
    std::printf("export of %ld rows: %.0f ms; the file holds %s the rows shown when it began\n",
                shown, exportMs, same ? "exactly" : "NOT");
    QFile::remove(exportPath);

    // The marks back as they were.
    probe.tdbgridData()->selectAll();
    if (probe.model()->markOf(0).bookmarked) {
        probe.action("mnuToggleBookmark")->trigger();
        longestStall([&] { return !marks.busy(); });
    }
    return 0;
}
