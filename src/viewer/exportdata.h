// viewer/exportdata.h — File ▸ Export Data: the rows of the trace recordset, in the order
// the grid shows them, to a tab-separated text file.
//
// The file: a header line of the recordset's field names, then the rows, fields joined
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
// The export runs as a job (jobs/jobs.h) on a snapshot taken as it starts: the rows the
// grid shows then, in its order, so that the user goes on sorting, filtering, finding or
// exporting again meanwhile, and a later sort, filter or reload does not change what it
// writes. Between batches the job pauses on its worker (100 ms on a machine where the
// server product runs, otherwise 1 ms), which keeps the server's disk free for it.
#pragma once

#include "viewer/regionalformat.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ado {
class Recordset;
class RowStore;
}  // namespace ado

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

// Rows to be written as the export writes them, taken on the window thread: store rows of
// the shared row store, in order, so that rows that arrive, a sort, a filter or a reload
// afterwards change nothing of it, and a job may write them on its worker.
struct RowsSnapshot {
    std::shared_ptr<const ado::RowStore> store;
    std::vector<uint32_t> rows;
    size_t fields = 0;
    std::string heading;  // the export's heading line
};
// The rows at POSITIONS (0-based, in the given order) of RS.
RowsSnapshot snapshotOf(const ado::Recordset& rs, const std::vector<long>& positions);

// ROWS in the export's form, with its heading line: what Copy puts on the clipboard for
// several rows (any thread).
QString rowsAsText(const RowsSnapshot& rows);
QString rowsAsText(const ado::Recordset& rs, const std::vector<long>& positions);

// The menu command ("[frmMain]mnuExportData_Click"): the save dialog, then the export of
// the trace recordset of gDiags to the chosen file. Failures are logged, never thrown.
void mnuExportData_Click();

}  // namespace viewer
