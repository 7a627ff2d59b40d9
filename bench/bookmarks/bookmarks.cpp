// bench_bookmarks FILE.mdb — Toggle Bookmark (Ctrl+F2's command) timed in the main window on
// a writable trace database (make one with make-traces newer 1000000 FILE.mdb; it is
// changed): from the command to the row's mark drawn (the grid's rows and record selectors
// repainted), and to the change committed in the file, with the longest gap between two
// turns of the event loop from the command until the commit. The anchor, taken in the same
// run on a copy of the file: the same mark set by a plain UPDATE ... WHERE through the
// engine (which has to find the row by its values, reading the table), as a statement of
// its own.
#include "viewer/bookmarks.h"
#include "ado/connection.h"
#include "jet/database.h"
#include "tracedb/classdiags.h"
#include "tracedb/moddatabase.h"
#include "viewer/frmmain.h"
#include "viewer/frmmainprobe.h"
#include "viewer/tracegrid.h"
#include "viewer/tracegridmodel.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

struct Figure {
    qint64 drawnUs = 0;
    qint64 committedUs = 0;
    qint64 stallUs = 0;
};

// Turns the event loop, a timer beating as often as it can, until DONE says so; the longest
// gap between two beats (from LAST on) is how long the window could not have answered.
qint64 longestStall(QApplication& app, const QElapsedTimer& clock, qint64 last,
                    const std::function<bool()>& done) {
    qint64 stall = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed() / 1000;
        stall = std::max(stall, now - last);
        last = now;
        if (done())
            app.quit();
    });
    beat.start(1);
    app.exec();
    return stall;
}

void waitUntil(QApplication& app, const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    longestStall(app, clock, 0, done);
}

Figure toggle(QApplication& app, viewer::frmMain& window, int row, bool set) {
    auto probe = viewer::controls(window);
    probe.tdbgridData()->setCurrentIndex(probe.model()->index(row, 0));
    probe.tdbgridData()->scrollTo(probe.model()->index(row, 0));
    probe.tdbgridData()->viewport()->repaint();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    Figure f;
    probe.action("mnuToggleBookmark")->trigger();
    // Drawn: the rows and record selectors painted with the mark.
    probe.tdbgridData()->viewport()->repaint();
    probe.tdbgridData()->verticalHeader()->viewport()->repaint();
    f.drawnUs = clock.nsecsElapsed() / 1000;
    if (probe.model()->markOf(row).bookmarked != set)
        std::fprintf(stderr, "the mark did not change on row %d\n", row);
    f.stallUs = std::max(f.drawnUs, longestStall(app, clock, f.drawnUs, [&] {
                             return !probe.find<viewer::Bookmarks>("bookmarks")->busy();
                         }));
    f.committedUs = clock.nsecsElapsed() / 1000;
    return f;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_bookmarks FILE.mdb (a writable copy; it is changed)\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string path = argv[1];
    // The anchor's own copy, made before the window changes the file.
    const std::string anchorPath = path + ".anchor.mdb";
    std::filesystem::copy_file(path, anchorPath, std::filesystem::copy_options::overwrite_existing);
    // A file just copied has its pages still waiting for the disk: the first commit's sync
    // would flush them all. Flushed first, as a file that has been lying there is.
    for (const std::string& file : {path, anchorPath}) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }

    viewer::frmMain window;
    window.show();
    tracedb::gDiags() = std::make_unique<tracedb::classDiags>();
    tracedb::connectToDB(QString::fromStdString(path));
    tracedb::openRecordsets([&window] { window.reloadDBGrid(&tracedb::gDiags()->rsDiags); });
    auto probe = viewer::controls(window);
    // The rows' slots and marks are read beside the load: how long after its last row they
    // are in (until then the commands say the marks are not ready).
    QElapsedTimer sinceLoaded;
    waitUntil(app, [&] {
        if (!tracedb::gDiags()->complete())
            return false;
        if (!sinceLoaded.isValid())
            sinceLoaded.start();
        return probe.find<viewer::Bookmarks>("bookmarks")->ready() &&
               !probe.find<viewer::Bookmarks>("bookmarks")->busy();
    });
    const qint64 marksAfterLoad = sinceLoaded.elapsed();
    const int rows = probe.model()->rowCount();
    std::printf("rows %d\n", rows);

    // Ten rows spread over the file, each set and then cleared: twenty changes.
    std::vector<double> drawn, committed;
    qint64 stall = 0;
    std::vector<long> traceNumbers;
    const int traceNumber = probe.model()->columnOf(QStringLiteral("TraceNumber"));
    for (int i = 0; i < 10; ++i) {
        const int row = static_cast<int>((static_cast<long long>(rows) * (2 * i + 1)) / 20);
        traceNumbers.push_back(probe.model()->cellText(row, traceNumber).toLong());
        for (int pass = 0; pass < 2; ++pass) {
            const Figure f = toggle(app, window, row, pass == 0);
            if (std::getenv("BENCH_VERBOSE"))
                std::printf("  row %d %s: drawn %.2f ms, committed %.2f ms\n", row,
                            pass == 0 ? "set" : "cleared", static_cast<double>(f.drawnUs) / 1000,
                            static_cast<double>(f.committedUs) / 1000);
            drawn.push_back(static_cast<double>(f.drawnUs) / 1000.0);
            committed.push_back(static_cast<double>(f.committedUs) / 1000.0);
            stall = std::max(stall, f.stallUs);
        }
    }
    const double worstCommit = *std::max_element(committed.begin(), committed.end());

    // With another reader holding the file open (a viewer still loading it; an idle one
    // holds nothing), a change cannot be written in place: it commits through a working
    // copy of the whole file.
    Figure withReader;
    {
        auto other = jet::Database::open(path);
        const int row = rows / 3;
        withReader = toggle(app, window, row, true);
        toggle(app, window, row, false);
    }
    const double worstDrawn = *std::max_element(drawn.begin(), drawn.end());

    // The anchor: the same mark by a plain UPDATE on the copy, nothing else reading it.
    std::vector<double> update;
    {
        ado::Connection c;
        c.setConnectionString(
            tracedb::connectionString(QString::fromStdString(anchorPath)).toStdString());
        c.open();
        for (long n : traceNumbers) {
            const auto start = std::chrono::steady_clock::now();
            c.execute("UPDATE tblTraces SET Highlight = -1 WHERE TraceNumber = " +
                      std::to_string(n));
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            update.push_back(took.count());
        }
    }
    std::filesystem::remove(anchorPath);

    std::printf(
        "Toggle Bookmark, 20 changes on 10 rows: to the mark drawn %.2f ms median (worst"
        " %.2f ms), target < 50 ms\n",
        median(drawn), worstDrawn);
    std::printf(
        "Toggle Bookmark: to the write committed %.2f ms median (worst %.2f ms), target"
        " < 100 ms\n",
        median(committed), worstCommit);
    std::printf("Toggle Bookmark: longest user-interface stall %.2f ms, target < 30 ms\n",
                static_cast<double>(stall) / 1000.0);
    std::printf("marks of the load read in %lld ms after its last row (no target)\n",
                marksAfterLoad);
    std::printf(
        "with another reader holding the file (a viewer still loading it): committed %.2f ms"
        " (working copy; no target), longest stall %.2f ms\n",
        static_cast<double>(withReader.committedUs) / 1000.0,
        static_cast<double>(withReader.stallUs) / 1000.0);
    std::printf(
        "anchor: UPDATE tblTraces SET Highlight = -1 WHERE TraceNumber = n through the"
        " engine: %.2f ms median (worst %.2f ms)\n",
        median(update), *std::max_element(update.begin(), update.end()));
    return 0;
}
