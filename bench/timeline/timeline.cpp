// bench_timeline FILE.mdb... — time and marks in the main window (offscreen) over one trace
// database or several merged: the timeline drawn after the load, after a filter change and
// after a zoom (its counting and a paint of the strip); going to a moment; a time range, a
// value condition and both with the text filter, each until the grid shows its rows; the
// marks panel opened over 100,000 marks and scrolled; and the longest gap between two
// turns of the event loop over all of it. The files are changed (the marks are written):
// pass copies. run.sh makes the files, runs one and four of them, and removes them.
#include "viewer/timeline.h"
#include "jobs/jobs.h"
#include "tracedb/classdiags.h"
#include "tracedb/moddatabase.h"
#include "viewer/bookmarks.h"
#include "viewer/filterbar.h"
#include "viewer/frmmain.h"
#include "viewer/frmmainprobe.h"
#include "viewer/gridpage.h"
#include "viewer/markspanel.h"
#include "viewer/rowconditions.h"
#include "viewer/tracegrid.h"
#include "viewer/tracegridmodel.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QElapsedTimer gClock;
qint64 gLast = 0;
qint64 gStall = 0;  // the longest gap between two beats, over the run

double msSince(qint64 startNs) {
    return static_cast<double>(gClock.nsecsElapsed() - startNs) / 1e6;
}

// Turns the event loop until DONE holds (the beat keeps measuring meanwhile).
void waitUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

bool idle() {
    return jobs::Runner::instance().runningCount() == 0;
}

// The time of STEP and of every job it starts, until the grid has taken their results.
double timed(const std::function<void()>& step) {
    const qint64 start = gClock.nsecsElapsed();
    step();
    waitUntil(idle);
    return msSince(start);
}

void line(const char* what, double ms, const char* target) {
    std::printf("%-52s %9.1f ms   target %s\n", what, ms, target);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_timeline FILE.mdb... (copies: the marks are written)\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList paths;
    for (int i = 1; i < argc; ++i)
        paths << QString::fromLocal8Bit(argv[i]);

    viewer::frmMain window;
    window.resize(1400, 900);
    window.show();
    tracedb::gDiags() = std::make_unique<tracedb::classDiags>();
    QCoreApplication::processEvents();
    viewer::GridPage& grid = window.grid();
    const viewer::frmMainProbe probe = viewer::controls(window);
    viewer::TraceGridModel& model = *probe.model();
    viewer::Timeline& timeline = grid.timeline();

    gClock.start();
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = gClock.elapsed();
        gStall = std::max(gStall, now - gLast);
        gLast = now;
    });
    gLast = gClock.elapsed();
    beat.start(1);

    // The load, with the timeline shown from the start (it follows the rows as they come).
    window.findChild<QAction*>(QStringLiteral("mnuTimeline"))->setChecked(true);
    window.files().openTraceDatabases(paths);
    waitUntil([] { return tracedb::gDiags() && tracedb::gDiags()->complete(); });
    waitUntil([&] {
        return idle() && probe.find<viewer::Bookmarks>("bookmarks")->ready() &&
               !probe.find<viewer::Bookmarks>("bookmarks")->busy();
    });
    const qint64 loadStall = gStall;
    const int rows = model.rowCount();
    std::printf("files %lld, rows %d (a shared machine: timings are noisy)\n",
                static_cast<long long>(paths.size()), rows);

    // The timeline: its counting over the rows shown, and the strip painted.
    const auto drawTimeline = [&] {
        const qint64 start = gClock.nsecsElapsed();
        timeline.refresh();
        timeline.grab();
        return msSince(start);
    };
    const double afterLoad = drawTimeline();

    // Go to a moment: ten moments across the rows' times.
    const auto dateOf = [&](int row) {
        const long storeRow = model.storeRowOf(row);
        const auto date = static_cast<size_t>(tracedb::gDiags()->rsDiags.fieldIndex("Date"));
        return tracedb::gDiags()->rsDiags.store().number(static_cast<size_t>(storeRow), date);
    };
    const double first = dateOf(0), last = dateOf(rows - 1);
    double worstGoTo = 0;
    for (int i = 0; i < 10; ++i) {
        const double moment = first + (last - first) * (i + 0.5) / 10;
        const qint64 start = gClock.nsecsElapsed();
        grid.goToMoment(viewer::dateTimeOfJetDays(moment));
        worstGoTo = std::max(worstGoTo, msSince(start));
    }

    // A time range over the middle half of the rows' times.
    const viewer::TimeRange range{first + (last - first) / 4, first + (last - first) * 3 / 4};
    const double rangeMs = timed([&] { grid.setTimeRange(range); });
    const int inRange = model.rowCount();
    const double afterFilter = drawTimeline();
    // A zoom about the middle of the strip: the counting over the zoomed part, painted.
    const qint64 zoomStart = gClock.nsecsElapsed();
    timeline.zoom(0.5, timeline.width() / 2);
    timeline.grab();
    const double zoomMs = msSince(zoomStart);
    grid.setTimeRange(std::nullopt);
    waitUntil(idle);

    // A value condition: hide the rows of the current row's Process.
    grid.grid().setCurrentIndex(model.index(rows / 2, 0));
    const double valueMs =
        timed([&] { grid.filterByValueOfCurrentRow(QStringLiteral("Process"), false); });
    const int withValue = model.rowCount();
    // Both, and the text filter over them.
    const double bothMs = timed([&] { grid.setTimeRange(range); });
    const double textMs = timed([&] { grid.filterBar().setText(QStringLiteral("a")); });
    const int withText = model.rowCount();
    grid.filterBar().clear();
    grid.removeValueCondition(0);
    grid.setTimeRange(std::nullopt);
    waitUntil(idle);

    // 100,000 marks spread over the rows, written to the files, then the panel opened.
    std::vector<size_t> storeRows;
    const int marks = std::min(rows, 100000);
    for (int i = 0; i < marks; ++i)
        storeRows.push_back(static_cast<size_t>(
            model.storeRowOf(static_cast<int>(static_cast<long long>(i) * rows / marks))));
    const qint64 markStart = gClock.nsecsElapsed();
    grid.bookmarks().toggle(storeRows);
    waitUntil([&] { return !probe.find<viewer::Bookmarks>("bookmarks")->busy(); });
    const double markMs = msSince(markStart);
    const qint64 stallBeforePanel = gStall;
    gStall = 0;

    viewer::MarksPanel& panel = window.marks();
    const qint64 openStart = gClock.nsecsElapsed();
    window.findChild<QAction*>(QStringLiteral("mnuMarks"))->setChecked(true);
    panel.grab();
    const double openMs = msSince(openStart);
    const int listed = panel.model().rowCount();
    // Scrolling: twenty pages down the list, each painted.
    QScrollBar* bar = panel.view().verticalScrollBar();
    double worstScroll = 0;
    for (int i = 1; i <= 20; ++i) {
        const qint64 start = gClock.nsecsElapsed();
        bar->setValue(bar->maximum() * i / 20);
        panel.view().viewport()->grab();
        worstScroll = std::max(worstScroll, msSince(start));
    }
    QCoreApplication::processEvents();
    const qint64 panelStall = gStall;
    // BENCH_PICTURE=FILE.png: the window with the strip and the panel, to look at.
    if (const QByteArray picture = qgetenv("BENCH_PICTURE"); !picture.isEmpty())
        window.grab().save(QString::fromLocal8Bit(picture));
    beat.stop();

    line("timeline drawn after the load", afterLoad, "< 50 ms");
    line("timeline drawn after a filter change", afterFilter, "< 50 ms");
    line("timeline drawn after a zoom", zoomMs, "< 50 ms");
    line("go to a moment (worst of 10)", worstGoTo, "< 20 ms");
    std::printf("%-52s %9d rows\n", "  rows in the time range", inRange);
    line("time range until the grid shows its rows", rangeMs, "< 150 ms");
    line("value condition (hide a Process)", valueMs, "< 150 ms");
    std::printf("%-52s %9d rows\n", "  rows with the value condition", withValue);
    line("time range added to the value condition", bothMs, "< 150 ms");
    line("text filter \"a\" over both", textMs, "< 150 ms");
    std::printf("%-52s %9d rows\n", "  rows with all three", withText);
    std::printf("%-52s %9.1f ms   (no target)\n", "100,000 marks set and written", markMs);
    line("marks panel opened and painted", openMs, "< 200 ms");
    std::printf("%-52s %9d marks\n", "  marks listed", listed);
    line("marks panel: a page scrolled and painted (worst)", worstScroll, "smooth (< 16 ms)");
    std::printf("%-52s %9lld ms   target < 100 ms\n", "longest stall: load",
                static_cast<long long>(loadStall));
    std::printf("%-52s %9lld ms   target < 100 ms\n",
                "longest stall: time, values, text filter, marks",
                static_cast<long long>(stallBeforePanel));
    std::printf("%-52s %9lld ms   target < 100 ms\n", "longest stall: marks panel",
                static_cast<long long>(panelStall));
    return listed == marks ? 0 : 1;
}
