// tracedb/moddatabase.h — modDatabase: the one connection to the open trace database, the
// in-place upgrade of an older file, the catalogue of trace kinds (gUniqueFilters and its
// in-memory copy gUniqueTraces) and the loading sequence that opens everything the viewer
// shows.
//
// Trace database layout, as far as the viewer reads or creates it:
//   tblTraces        Date, Process, Source, TraceNumber, Component, TraceLevel, [Port,
//                    CallId,] Trace — written by the collecting tool; the upgrade adds
//                    Highlight YesNo, jolIndex TEXT(160), NotePresent YesNo, Notes Text(255)
//                    and the index jolIndex.
//   tblUniqueFilters Component, Process, TraceLevel, Source, jolIndex — one row per trace
//                    kind; created and filled by the upgrade when missing.
//   tblMacroTraces   Data — one macro-trace XML fragment per row (see mdltraces.h).
// The key of a trace kind, jolIndex, is Component & "_" & Process & "_" & TraceLevel & "_"
// & Source, as the engine concatenates (a null contributes nothing).
//
// Failures never reach the caller: each procedure logs them in its failure form and goes
// on; a database that cannot be opened shows only as log entries and an empty grid.
#pragma once

#include "ado/connection.h"
#include "ado/recordset.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tracedb {

// One trace kind of the catalogue. The members keep the catalogue's column numbers:
// 0 the selection flag, 1 Component, 2 TraceLevel, 3 Process, 4 Source, 5 jolIndex.
struct UniqueTrace {
    bool selected = false;              // 0
    QString component;                  // 1
    std::optional<int32_t> traceLevel;  // 2 (none for a null level)
    QString process;                    // 3
    QString source;                     // 4
    QString jolIndex;                   // 5
};

// The one connection, created closed at its first use and never released.
ado::Connection& gConnection();
// The catalogue recordset, opened at every loading sequence.
ado::Recordset& gUniqueFilters();
// The catalogue in memory, in the order of the catalogue query (Component, then
// TraceLevel). Only the selection flags change between loadings.
std::vector<UniqueTrace>& gUniqueTraces();

// The statement texts, passed to the engine exactly as written.
inline constexpr const char* kCatalogueQuery =
    "SELECT Process, Source, Component, TraceLevel, jolIndex From tblUniqueFilters ORDER BY "
    "Component, TraceLevel";
inline constexpr const char* kFullTraceQuery =
    "SELECT tblTraces.Date, tblTraces.Process, tblTraces.Source, tblTraces.TraceNumber, "
    "tblTraces.Component, tblTraces.TraceLevel, tblTraces.Port, tblTraces.CallId, "
    "tblTraces.Trace  FROM tblTraces ";
inline constexpr const char* kShortTraceQuery =
    "SELECT tblTraces.Date, tblTraces.Process, tblTraces.Source, tblTraces.TraceNumber, "
    "tblTraces.Component, tblTraces.TraceLevel, tblTraces.Trace  FROM tblTraces ";
inline constexpr const char* kMacroTracesQuery = "SELECT * FROM tblMacroTraces";
// The eight statements of the upgrade, in order.
extern const char* const kUpgradeStatements[8];

// Where the older-format warning sends the reader for the collecting tool's update.
inline constexpr const char* kToolsSite = "the Vantor support site";
QString olderFormatWarning();

// "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" & path & ";Persist Security Info=False"
QString connectionString(const QString& path);

// (Re)opens gConnection on the file at PATH (used unchanged).
void connectToDB(const QString& path);
// The loading sequence: status window, catalogue (upgrading an older file), the trace
// rows with no condition, the macro-trace definitions.
void openRecordsets();
// Opens gUniqueFilters and builds gUniqueTraces; upgrades an older file first.
void openUniqueFilters();
// Adds the columns, key, index and catalogue of the newer format, as one unit.
void updateDatabaseFormat();
// Builds gUniqueTraces from the open catalogue recordset RS. Failures reach the caller.
void createUniqueTracesArray(ado::Recordset& rs);
// Opens tblMacroTraces and hands it to initMacroTraces. Failures reach the caller.
void openMacroTracesTable();
// gDiags = a new classDiags whose recordset loads the trace query & CONDITION in the
// background; returns once the first rows are there.
void openDiagRecordset(const QString& condition);

// What the loading sequence uses of the status window (it lives above this module); the
// start-up installs the real one. Without it nothing is shown.
struct StatusWindowHooks {
    std::function<void(const QString& text, bool showProgress)> displayStatus;
    std::function<void()> hideStatus;
    // The progress bar running to and fro (work of unknown length), or plain again.
    std::function<void(bool busy)> showBusy;
};
void setStatusWindowHooks(StatusWindowHooks hooks);
const StatusWindowHooks& statusWindowHooks();

}  // namespace tracedb
