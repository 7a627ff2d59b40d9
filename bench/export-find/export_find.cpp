// bench_export_find — the export and the find of the viewer over one trace database:
//   rows            rows of the trace query, loaded as the viewer loads them
//   export_ms       File ▸ Export Data with the pauses left out (the rows in the grid's
//                   order, by Date, to a file), and export_rows_s its rows per second
//   paused_ms       the same export with the desktop's pause of 1 ms after each batch
//                   (only with --paused: it adds rows / 100 pauses)
//   mdb_export_ms   mdbtools' mdb-export of tblTraces to a file beside ours, and its rows
//                   per second
//   find_ms         Find Next for a text no row holds, from the first row
// One line per figure, "name<TAB>value". Usage: bench_export_find [--paused] FILE
#include "applog/classlog.h"
#include "find/dlgfind.h"
#include "tracedb/classdiags.h"
#include "tracedb/moddatabase.h"
#include "viewer/exportdata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

double exportOnce(const QString& target, bool paused) {
    viewer::ExportHooks hooks;
    hooks.runSaveDialog = [&](QFileDialog& dialog) {
        dialog.selectFile(target);
        return true;
    };
    if (!paused)
        hooks.pause = [](int) {};
    viewer::setExportHooks(hooks);
    QElapsedTimer clock;
    clock.start();
    viewer::mnuExportData_Click({}, QString());  // no window: every row
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool paused = args.removeAll(QStringLiteral("--paused")) > 0;
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: bench_export_find [--paused] FILE\n");
        return 2;
    }
    const QString file = QFileInfo(args[0]).absoluteFilePath();
    QTemporaryDir scratch;
    // The log beside a program of its own, so that the benchmark leaves nothing behind.
    applog::LogEnvironment env = applog::LogEnvironment::system();
    env.programDir = scratch.path();
    applog::installLog(std::make_unique<applog::classLog>(env));

    tracedb::connectToDB(file);
    tracedb::openDiagRecordset(QString());
    while (tracedb::gDiags() && tracedb::gDiags()->rsDiags.isOpen() &&
           !tracedb::gDiags()->complete())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ado::Recordset& rs = tracedb::gDiags()->rsDiags;
    rs.setSort("Date ASC");  // as the grid sorts a completed load
    const long rows = rs.recordCount();
    std::printf("rows\t%ld\n", rows);

    const QString target = scratch.filePath(QStringLiteral("Diagnostics.txt"));
    const double exportMs = exportOnce(target, false);
    std::printf("export_ms\t%.1f\n", exportMs);
    std::printf("export_rows_s\t%.0f\n", static_cast<double>(rows) / (exportMs / 1000.0));
    std::printf("export_bytes\t%lld\n", static_cast<long long>(QFileInfo(target).size()));
    if (paused)
        std::printf("paused_ms\t%.1f\n", exportOnce(target, true));

    // mdb-export writes its file in the same folder, so both pay for the same disk.
    QProcess mdbExport;
    mdbExport.setStandardOutputFile(scratch.filePath(QStringLiteral("mdb-export.csv")));
    QElapsedTimer clock;
    clock.start();
    mdbExport.start(QStringLiteral("mdb-export"), {file, QStringLiteral("tblTraces")});
    const bool ran = mdbExport.waitForFinished(-1) && mdbExport.exitCode() == 0;
    const double mdbMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (ran) {
        std::printf("mdb_export_ms\t%.1f\n", mdbMs);
        std::printf("mdb_export_rows_s\t%.0f\n", static_cast<double>(rows) / (mdbMs / 1000.0));
    } else {
        std::printf("mdb_export_ms\tfailed\n");
    }

    rs.moveFirst();
    find::gFindText() = QStringLiteral("no trace holds this text");
    clock.restart();
    find::myfindText({}, true);
    std::printf("find_ms\t%.1f\n", static_cast<double>(clock.nsecsElapsed()) / 1e6);

    viewer::setExportHooks({});
    tracedb::gDiags().reset();
    tracedb::gConnection().close();
    applog::installLog(nullptr);
    return 0;
}
