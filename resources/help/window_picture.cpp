// Takes the user guide's pictures of the main window from the real program: starts it as
// the user does (-db on a copy of the sample database, English, offscreen), waits until
// every row is loaded and sorted, and saves the window as drawn: the overview (a row
// chosen, its text in the detail box) and the text filter at work. Built and run by the
// guide's build, so that the pictures show the window as it is today.
//
//   help_window_picture SAMPLE.mdb OVERVIEW.png TEXTFILTER.png
#include "app/modmain.h"
#include "app/singleinstance.h"
#include "run/run.h"
#include "tracedb/classdiags.h"
#include "viewer/filterbar.h"
#include "viewer/frmmain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Runs the event loop until done() holds, for at most a minute.
bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return done();
}

bool save(QWidget& window, const QString& path) {
    QCoreApplication::processEvents();
    const QPixmap picture = window.grab();
    if (picture.isNull() || !picture.save(path, "PNG")) {
        std::fprintf(stderr, "help_window_picture: %s not written\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "en_US.UTF-8");
    QTemporaryDir work;
    // The single-instance channel of a run of its own, so that no running viewer is asked.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(work.path()));
    QApplication application(argc, argv);
    // The program's objects (windows, log, connection) go before the application object.
    const run::Run session;
    if (argc != 4) {
        std::fprintf(stderr, "usage: help_window_picture SAMPLE.mdb OVERVIEW.png TEXTFILTER.png\n");
        return 2;
    }
    // Opening an older file upgrades it in place: the picture is taken of a copy.
    const QString database = work.filePath(QStringLiteral("site7-traces.mdb"));
    if (!work.isValid() || !QFile::copy(QString::fromLocal8Bit(argv[1]), database)) {
        std::fprintf(stderr, "help_window_picture: cannot copy %s\n", argv[1]);
        return 1;
    }
    QFile::setPermissions(work.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    app::setProgramArguments({QStringLiteral("-db"), database});
    app::setStartupHooks({[] { return QString(); }, [](int) {}});
    app::Main();
    const auto loaded = [] {
        const auto& diags = tracedb::gDiags();
        // Complete, and sorted by date as the load's end does it.
        return diags && diags->complete() && !diags->rsDiags.sort().empty();
    };
    if (!viewer::frmMain::exists() || !waitUntil(loaded)) {
        std::fprintf(stderr, "help_window_picture: the sample did not load\n");
        return 1;
    }
    viewer::frmMain& window = viewer::frmMain::instance();
    window.resize(1120, 660);
    auto* grid = window.findChild<QTableView*>(QStringLiteral("tdbgridData"));
    if (grid != nullptr && grid->model() != nullptr && grid->model()->rowCount() > 4) {
        grid->setCurrentIndex(grid->model()->index(4, 1));
        grid->selectionModel()->select(grid->currentIndex(),
                                       QItemSelectionModel::ClearAndSelect |
                                           QItemSelectionModel::Rows);
    }
    bool ok = save(window, QString::fromLocal8Bit(argv[2]));
    auto* filter = window.findChild<viewer::FilterBar*>(QStringLiteral("filterBar"));
    if (filter != nullptr) {
        filter->setText(QStringLiteral("timeout"));
        QElapsedTimer settle;
        settle.start();
        waitUntil([&] { return settle.elapsed() > 300; });  // the count and the marks drawn
    }
    ok = save(window, QString::fromLocal8Bit(argv[3])) && ok;
    app::stopListeningForActivation();
    return ok ? 0 : 1;
}
