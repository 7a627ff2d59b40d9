// bench_open FILE.mdb — the main window's loading of a trace database, timed: the open
// (until the first rows show), the background fetch until its completion, the date sort at
// the end, and the longest gap between two turns of the event loop meanwhile (how long the
// window could not answer the user). Offscreen unless QT_QPA_PLATFORM says otherwise.
#include "tracedb/classdiags.h"
#include "tracedb/moddatabase.h"
#include "viewer/frmmain.h"
#include "viewer/frmmainprobe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_open FILE.mdb\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    viewer::frmMain window;
    window.show();
    tracedb::gDiags() = std::make_unique<tracedb::classDiags>();

    QElapsedTimer clock;
    clock.start();
    tracedb::connectToDB(QString::fromLocal8Bit(argv[1]));
    tracedb::openRecordsets();
    window.reloadDBGrid(&tracedb::gDiags()->rsDiags);
    const qint64 opened = clock.elapsed();

    // A timer that should fire every millisecond: the gaps between its turns are the
    // stretches in which the window could not have answered a key or a click.
    qint64 last = clock.elapsed();
    qint64 longest = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (tracedb::gDiags()->complete())
            app.quit();
    });
    beat.start(1);
    app.exec();
    const qint64 complete = clock.elapsed();

    QElapsedTimer sort;
    sort.start();
    window.tdbgridData_HeadClick(viewer::controls(window).model->columnOf(QStringLiteral("Date")));
    const qint64 sorted = sort.elapsed();

    std::printf(
        "rows %ld\nopen (first rows shown) %lld ms\nload complete %lld ms\n"
        "longest event-loop gap while loading %lld ms (includes the date sort)\n"
        "date sort by a heading click %lld ms\n",
        tracedb::gDiags()->rsDiags.recordCount(), static_cast<long long>(opened),
        static_cast<long long>(complete), static_cast<long long>(longest),
        static_cast<long long>(sorted));
    return 0;
}
