// bench_open FILE.mdb — the main window's loading of a trace database as the user meets it,
// timed: the first painted status window, the first rows shown, the whole load, and for
// each step (the open, the upgrade of an older file within it, the load until all rows
// are in, the final date sort, a sort by a heading click, Apply Filter, a find with no
// match, the export) the longest stall of the user-interface thread: the longest gap
// between two turns of a timer that should fire every millisecond, which is how long the
// window could not have answered the user or drawn itself. Each figure is printed beside
// its target (first paint < 200 ms, every stall < 100 ms), and the process's own memory
// (anonymous resident pages, not the mapped file's: support/ownmemory.h) at its peak during
// the load and once loaded, against 100 MB for a million rows. Offscreen unless
// QT_QPA_PLATFORM says otherwise. The export writes into a scratch folder; an
// older-format FILE is upgraded in place (give a copy).
#include "app/frmstatus.h"
#include "find/dlgfind.h"
#include "strings/languagestate.h"
#include "tracedb/classdiags.h"
#include "tracedb/moddatabase.h"
#include "viewer/exportdata.h"
#include "viewer/frmmain.h"
#include "viewer/frmmainprobe.h"
#include "viewer/tracegrid.h"

#include "support/ownmemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

QElapsedTimer gClock;
qint64 gLast = 0;
// The longest gap of the step under way; the program's own phases (the upgrade inside the
// open, the final sort inside the load) are counted apart from their step.
qint64 gLongest = 0;
qint64 gUpgrade = -1;
qint64 gFinalSort = -1;
qint64* gInto = &gLongest;

// The gap up to now goes to the phase that is ending; INTO takes the gaps from now on.
void switchTo(qint64* into) {
    const qint64 now = gClock.elapsed();
    *gInto = std::max(*gInto, now - gLast);
    gLast = now;
    gInto = into;
}

// The longest stall while STEP runs (and the events it leaves are handled).
qint64 stallOf(const std::function<void()>& step) {
    QCoreApplication::processEvents();
    gLast = gClock.elapsed();
    gLongest = 0;
    gInto = &gLongest;
    step();
    switchTo(&gLongest);
    return gLongest;
}

void waitForLoad() {
    while (!tracedb::gDiags() || !tracedb::gDiags()->complete())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Paint events of the status window: the time of its first.
class FirstPaint : public QObject {
  public:
    qint64 at = -1;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && at < 0)
            at = gClock.elapsed();
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_open FILE.mdb\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    app::frmStatus& status = app::frmStatus::instance();
    FirstPaint firstPaint;
    status.installEventFilter(&firstPaint);
    // The upgrade runs from the bar's first running to and fro to its plain state again;
    // the final date sort under the status window's sorting text.
    const QString sortingText = localize::myLoadResString(1042);
    bool upgrading = false;
    bool finalSort = false;
    tracedb::setStatusWindowHooks(
        {[&](const QString& text, bool progress) {
             if (text == sortingText && finalSort) {
                 gFinalSort = std::max<qint64>(gFinalSort, 0);
                 switchTo(&gFinalSort);
             }
             status.displayStatus(text, progress);
         },
         [&] {
             status.hideStatus();
             if (gInto == &gFinalSort)
                 switchTo(&gLongest);
         },
         [&](bool busy) {
             if (busy && !upgrading) {
                 upgrading = true;
                 gUpgrade = std::max<qint64>(gUpgrade, 0);
                 switchTo(&gUpgrade);
             } else if (!busy && upgrading) {
                 upgrading = false;
                 switchTo(&gLongest);
             }
             status.showBusy(busy);
         },
         [&](long done, long total) { status.showProgress(done, total); },
         [&](std::function<void()> cancel) { return status.offerCancel(std::move(cancel)); }});
    viewer::ExportHooks exportHooks;
    exportHooks.runSaveDialog = [&](QFileDialog& dialog) {
        dialog.selectFile(scratch.filePath(QStringLiteral("export.txt")));
        return true;
    };
    exportHooks.displayStatus = [&](const QString& text, bool progress) {
        status.displayStatus(text, progress);
    };
    exportHooks.hideStatus = [&] { status.hideStatus(); };
    exportHooks.setProgressMaximum = [&](int m) { status.pbarStatus->setMaximum(m); };
    exportHooks.setProgressValue = [&](int v) { status.pbarStatus->setValue(v); };
    viewer::setExportHooks(std::move(exportHooks));

    viewer::frmMain window;
    window.show();
    tracedb::gDiags() = std::make_unique<tracedb::classDiags>();

    // A timer that should fire every millisecond.
    gClock.start();
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = gClock.elapsed();
        *gInto = std::max(*gInto, now - gLast);
        gLast = now;
    });
    beat.start(1);

    benchsupport::OwnMemoryPeak own;
    own.reset();
    const long ownBefore = benchsupport::ownMemoryKb();
    gClock.restart();
    qint64 firstRows = 0;
    const qint64 openStall = stallOf([&] {
        tracedb::connectToDB(QString::fromLocal8Bit(argv[1]));
        bool opened = false;
        tracedb::openRecordsets([&] {
            window.reloadDBGrid(&tracedb::gDiags()->rsDiags);
            firstRows = gClock.elapsed();
            opened = true;
        });
        // The upgrade of an older file runs as a job; the opening goes on from its end.
        while (!opened)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    });
    finalSort = true;
    const qint64 loadStall = stallOf(waitForLoad);  // ends with the final date sort
    finalSort = false;
    const qint64 complete = gClock.elapsed();
    const long loadedRows = tracedb::gDiags()->rsDiags.recordCount();
    viewer::controls(window).tdbgridData()->viewport()->repaint();
    const long ownLoaded = benchsupport::ownMemoryKb();
    const long ownPeak = own.peakKb();

    QElapsedTimer sortClock;
    sortClock.start();
    const qint64 sortStall = stallOf([&] {
        window.grid().tdbgridData_HeadClick(
            viewer::controls(window).model()->columnOf(QStringLiteral("Date")));
    });
    const qint64 sorted = sortClock.elapsed();

    // Apply Filter with the first kind cleared, until its load (and sort) is complete.
    if (!tracedb::gUniqueTraces().empty())
        tracedb::gUniqueTraces().front().selected = false;
    const qint64 filterStall = stallOf([&] {
        window.filters().cmdApplyFilter_Click();
        waitForLoad();
    });

    find::gFindText() = QStringLiteral("no trace holds this text");
    const qint64 findStall = stallOf([&] { find::myfindText(window.commandTarget(), true); });

    const qint64 exportStall = stallOf([&] { window.mnuExportData_Click(); });

    std::printf("rows %ld\nkinds %ld\nrows after the filter %ld\n", loadedRows,
                static_cast<long>(tracedb::gUniqueTraces().size()),
                tracedb::gDiags()->rsDiags.recordCount());
    std::printf(
        "first painted status window %lld ms (target < 200 ms)\nopen (first rows shown) %lld "
        "ms\nload complete %lld ms\ndate sort by a heading click %lld ms\n",
        static_cast<long long>(firstPaint.at), static_cast<long long>(firstRows),
        static_cast<long long>(complete), static_cast<long long>(sorted));
    const struct {
        const char* step;
        qint64 ms;
    } stalls[] = {{"open", openStall},
                  {"upgrade", gUpgrade},
                  {"load", loadStall},
                  {"final sort", gFinalSort},
                  {"sort", sortStall},
                  {"Apply Filter", filterStall},
                  {"find with no match", findStall},
                  {"export", exportStall}};
    std::printf("own memory loaded %ld MB (peak during the load %ld MB, %ld MB before the open;"
                " target <= 100 MB for 1,000,000 rows)\n",
                ownLoaded / 1024, ownPeak / 1024, ownBefore / 1024);
    for (const auto& stall : stalls)
        if (stall.ms >= 0)  // no upgrade of a newer file
            std::printf("longest stall, %s: %lld ms (target < 100 ms)\n", stall.step,
                        static_cast<long long>(stall.ms));
    return 0;
}
