// viewer/exportdata.h — File ▸ Export Data: the rows the grid shows (after the kind filter,
// the text filter and "Bookmarked rows only"), in its order and with its columns in the
// order the user has put them, to a tab-separated text file; File ▸ Export Selected Rows:
// the same for the selected rows only (the current one when none is selected).
//
// The file: a header line of the columns' field names, then the rows, fields joined
// by TAB, each row ended by CR LF, nulls empty, values unquoted and unescaped (a trace
// holding a TAB or a line break is written as it is). Rows go out 100 at a time as one
// block of text, each block followed by one more CR LF (an empty line). Dates and
// numbers are in the user's regional form (RegionalFormat, as the grid shows them); the
// text is in the locale's encoding.
//
// The file is written beside the chosen one under a temporary name and renamed over it
// only once every row is written, so a failed export leaves neither a half file nor a
// damaged old one; the status bar says "Export complete (" only for a file really written.
//
// The export runs as a job (jobs/jobs.h) on a snapshot taken as it starts (shownrows.h):
// the rows the grid shows then, in its order, with its columns, so that the user goes on sorting, filtering, finding or
// exporting again meanwhile, and a later sort, filter or reload does not change what it
// writes. Between batches the job pauses on its worker (100 ms on a machine where the
// server product runs, otherwise 1 ms), which keeps the server's disk free for it.
#pragma once

#include "viewer/commands.h"
#include "viewer/regionalformat.h"

#include <QString>

#include <functional>
#include <vector>

namespace ado {
class Recordset;
}

class QFileDialog;

namespace viewer {

// What the export uses of the windows above this module and of the machine; the start-up
// installs the real ones. An empty member does nothing (runSaveDialog: the dialog's exec).
struct ExportHooks {
    // Shows the prepared save dialog; true when the user chose a file.
    std::function<bool(QFileDialog& dialog)> runSaveDialog;
    // The status window: its text and progress bar.
    std::function<void(const QString& text, bool showProgress)> displayStatus;
    std::function<void()> hideStatus;
    std::function<void(int maximum)> setProgressMaximum;
    std::function<void(int value)> setProgressValue;
    // Whether the server product is installed here, read as the export starts.
    std::function<bool()> runningOnServer;
    // The pause after each batch, on the export's worker thread; empty: the job's own pause.
    std::function<void(int milliseconds)> pause;
};
void setExportHooks(ExportHooks hooks);

// The menu commands ("[frmMain]mnuExportData_Click"): the save dialog (over TARGET's window,
// in DIALOG_FOLDER: the folder of the database shown), then the export of the rows TARGET's
// grid shows of the trace recordset of gDiags (all of them when it shows no grid or another
// recordset), or of its selected rows, to the chosen file; TARGET's panel 1 tells of it.
// Failures are logged, never thrown.
void mnuExportData_Click(const CommandTarget& target, const QString& dialogFolder);
void mnuExportSelectedRows_Click(const CommandTarget& target, const QString& dialogFolder);

}  // namespace viewer
