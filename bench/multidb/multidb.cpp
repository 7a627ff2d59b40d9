// bench_multidb FILE.mdb... — the main window's opening of one trace database, or of several
// together in one view merged by date, timed as the user meets it: the first rows shown, and
// the whole view sorted by date (every file loaded and the final sort done), the longest
// stall of the user-interface thread meanwhile; then the process's own memory (anonymous
// resident pages, see support/ownmemory.h: not the mapped files' pages) at its peak during
// the load and once loaded, and beside it the peak resident size with the mapped pages.
// The stall is given twice: in wall time, and in the thread's own processor time (on a
// loaded machine the first adds the waits for a processor).
// One scenario per process, so that the peak is its own. Offscreen unless QT_QPA_PLATFORM
// says otherwise.
#include "tracedb/classdiags.h"
#include "tracedb/moddatabase.h"
#include "viewer/frmmain.h"
#include "viewer/frmmainprobe.h"
#include "viewer/tracegrid.h"

#include "support/ownmemory.h"
#include "support/threadtime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTimer>

#include <algorithm>

#include <cstdio>

#include <sys/resource.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_multidb FILE.mdb...\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList paths;
    for (int i = 1; i < argc; ++i)
        paths << QString::fromLocal8Bit(argv[i]);

    viewer::frmMain window;
    window.show();
    tracedb::gDiags() = std::make_unique<tracedb::classDiags>();
    QCoreApplication::processEvents();
    benchsupport::OwnMemoryPeak own;
    own.reset();

    QElapsedTimer clock;
    clock.start();
    // A timer that should fire every millisecond: the longest gap between two of its turns
    // is how long the window could not have answered. Beside it the longest such gap in the
    // thread's own processor time: its work without the waits for a processor that a loaded
    // machine adds.
    qint64 last = 0;
    qint64 stall = 0;
    qint64 lastWork = benchsupport::threadCpuMs();
    qint64 workStall = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const qint64 work = benchsupport::threadCpuMs();
        stall = std::max(stall, now - last);
        workStall = std::max(workStall, work - lastWork);
        last = now;
        lastWork = work;
    });
    beat.start(1);
    window.files().openTraceDatabases(paths);  // returns with the first rows bound to the grid
    const qint64 firstRows = clock.elapsed();
    stall = std::max(stall, firstRows - last);
    last = firstRows;
    workStall = std::max(workStall, benchsupport::threadCpuMs() - lastWork);
    lastWork = benchsupport::threadCpuMs();
    const long shownFirst = viewer::controls(window).model()->rowCount();
    while (!tracedb::gDiags() || !tracedb::gDiags()->complete())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The date sort the load's end asks for runs as a job: the view is sorted once the
    // job's result is in force (within a generous limit, else the exit status says so).
    while (tracedb::gDiags()->rsDiags.sort() != "Date ASC" && clock.elapsed() - firstRows < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    const qint64 sorted = clock.elapsed();
    stall = std::max(stall, sorted - last);
    workStall = std::max(workStall, benchsupport::threadCpuMs() - lastWork);
    beat.stop();
    // The grid drawn once, its texts read from the files.
    viewer::controls(window).tdbgridData()->viewport()->repaint();
    const long ownLoaded = benchsupport::ownMemoryKb();
    const ado::Recordset& rs = tracedb::gDiags()->rsDiags;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("files %d\nrows %ld\nrows shown first %ld\nsort %s\n", argc - 1, rs.recordCount(),
                shownFirst, rs.sort().c_str());
    std::printf("first rows %lld ms\nsorted view %lld ms\nlongest stall %lld ms\n",
                static_cast<long long>(firstRows), static_cast<long long>(sorted),
                static_cast<long long>(stall));
    std::printf("longest stall in thread time %lld ms\n", static_cast<long long>(workStall));
    std::printf("own memory peak %ld MB\nown memory loaded %ld MB\nrows held %zu MB\n",
                own.peakKb() / 1024, ownLoaded / 1024, rs.store().bytesHeld() >> 20);
    std::printf("peak resident with mapped pages %ld MB\n", usage.ru_maxrss / 1024);
    // What is resident at the end: the process's own memory and the mapped file pages.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("RssAnon") || line.startsWith("RssFile"))
                std::printf("%s\n", line.simplified().constData());
    return rs.sort() == "Date ASC" ? 0 : 1;
}
