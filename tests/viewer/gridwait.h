// viewer tests — what the window's tests share about the grid and the export: waiting until
// the text filter has answered, and the folder the export's save dialog opens in.
#pragma once

#include "jobs/jobs.h"
#include "support/events.h"
#include "viewer/exportdata.h"
#include "viewer/frmmain.h"
#include "viewer/frmmainprobe.h"
#include "viewer/tracegrid.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QString>

#include <algorithm>

// Lets the event loop run until the jobs under way (a sort, the filter's scan) have ended, the
// grid's text filter has tested the rows and the view has been told of every row it shows,
// and what that last step started (a sort asked for while the view was being told of its
// rows) has ended too (30 s at most).
inline void waitForFilter(const viewer::frmMain& w) {
    const auto settled = [&w] {
        return jobs::Runner::instance().runningCount() == 0 &&
               !viewer::controls(w).tdbgridData()->filtering() &&
               !viewer::controls(w).model()->announcing();
    };
    QElapsedTimer guard;
    guard.start();
    // A sort asked for while the view is told of rows begins once it has them all.
    do {
        const qint64 left = std::max<qint64>(0, 30000 - guard.elapsed());
        testsupport::waitUntil(settled, static_cast<int>(left));
        testsupport::drainEvents();
    } while (!settled() && guard.elapsed() < 30000);
}

// File > Export Data with the save dialog cancelled: the folder it opened in.
inline QString exportDialogFolder(viewer::frmMain& w) {
    QString folder;
    viewer::ExportHooks hooks;
    hooks.runSaveDialog = [&](QFileDialog& dialog) {
        folder = dialog.directory().absolutePath();
        return false;
    };
    viewer::setExportHooks(hooks);
    w.mnuExportData_Click();
    testsupport::waitForJobs();
    return folder;
}
