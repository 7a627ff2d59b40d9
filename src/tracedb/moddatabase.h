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
// on. Besides the log, the user is told in plain words (through the main window's notice)
// when a database cannot be opened, is read-only or damaged, when rows of it could not be
// read, and when the file changed on disk while it was open.
//
// Opening for viewing only. A file or folder that cannot be written, and a file that fails
// the engine's whole-file check, is never written: the connection refuses every change,
// an older-format file is not upgraded, and its catalogue of trace kinds is computed in
// memory from tblTraces with the kinds, keys and order the upgrade would have written (the
// filter conditions on jolIndex then name the key's expression instead of the column).
// The connection reads salvaging: rows on damaged pages, impossible rows and broken long
// values are passed over (a long value as an empty text), and counted for the notice.
#pragma once

#include "ado/connection.h"
#include "ado/recordset.h"
#include "jet/salvage.h"
#include "tracedb/notice.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace applog {
class Procedure;
}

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
// The key of a trace kind as the upgrade computes it, and the catalogue computed the
// upgrade's way for a file that is not upgraded: one row per kind (the upgrade's GROUP
// BY), ordered as the catalogue query orders the upgrade's table.
inline constexpr const char* kKindKeyExpression =
    "[Component] & '_' & [Process] & '_' & [TraceLevel] & '_' & [Source]";
inline constexpr const char* kCatalogueInMemoryQuery =
    "SELECT Process, Source, Component, TraceLevel, [Component] & '_' & [Process] & '_' & "
    "[TraceLevel] & '_' & [Source] AS jolIndex FROM tblTraces GROUP BY Component, Process, "
    "TraceLevel, Source ORDER BY Component, TraceLevel";
// The eight statements of the upgrade, in order.
extern const char* const kUpgradeStatements[8];

// Where the older-format warning sends the reader for the collecting tool's update.
inline constexpr const char* kToolsSite = "the Vantor support site";
QString olderFormatWarning();

// "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" & path & ";Persist Security Info=False"
QString connectionString(const QString& path);

// What connectToDB and the loading found about the open file.
struct OpenedFile {
    QString path;
    bool readOnly = false;                // the file or its folder cannot be written
    // It showed damage when it was opened (a length that is not a whole number of pages,
    // a catalogue, usage map or index past its end), failed the whole-file check before
    // the upgrade, or its load found fewer traces than its definition counts or pages
    // that had to be read another way: it is viewed only.
    bool damaged = false;
    QString damage;                       // what was found
    bool toldDamaged = false;             // the damage notice has been given
    bool locked = false;                  // another program was changing it: not upgraded
    bool catalogueInMemory = false;       // older format, not upgraded: the kinds were computed
    bool olderFormat = false;             // the catalogue query found no catalogue of kinds
    bool checked = false;                 // the whole-file check has run
    bool toldReadOnly = false;            // the read-only notice has been given
    bool changeNoticed = false;           // the change on disk has been told once
    jet::SalvageLog::Counts toldSalvage;  // what the last notice of unreadable traces said
};
const OpenedFile& openedFile();

// The objects one trace database is read through. The run's own serve the database the
// window shows alone; each database of a view of several has its own.
struct TraceFileObjects {
    ado::Connection connection;
    ado::Recordset uniqueFilters;  // after the connection: closed before it goes
    OpenedFile opened;
};
// While it lives, gConnection(), gUniqueFilters() and openedFile() (and every procedure
// here, which reads the database through them) are FILE's, on the thread that made it: the
// opening's long steps take the scope they were started under onto their worker.
class FileScope {
  public:
    explicit FileScope(TraceFileObjects& file) : FileScope(&file) {}
    // FILE null: the run's own objects.
    explicit FileScope(TraceFileObjects* file);
    ~FileScope();
    FileScope(const FileScope&) = delete;
    FileScope& operator=(const FileScope&) = delete;

  private:
    TraceFileObjects* previous_;
};

// (Re)opens gConnection on the file at PATH (used unchanged), for viewing only when the
// file or its folder cannot be written. A file that cannot be opened is told
// (openFailureNotice).
void connectToDB(const QString& path);
// Why PATH cannot be opened, from the engine's failure NUMBER / DESCRIPTION: not found, not
// a Jet 4 database, Jet 3 or ACE, locked, damaged (with what was found), or the engine's
// own words.
Notice openFailureNotice(const QString& path, int32_t number, const QString& description);
// Whether the open file changed on disk since it was opened; the first time it is seen,
// the user is told and offered to reload. Called before the trace rows are read again.
bool noticeChangedFile();
// Tells the user NOTICE through the main window, and logs it as the user reads it.
void showNotice(const Notice& notice);
// After a trace load: tells what of tblTraces could not be read, when that is new.
void noticeUnreadableTraces();
// The loading sequence: status window, catalogue (upgrading an older file), the trace
// rows with no condition, the macro-trace definitions. The status window offers a Cancel
// meanwhile: a cancelled loading stops the upgrade (the file stays exactly as it was),
// closes the connection and ends as a failed opening does (no database, the user told).
//
// Asynchronous: its long steps (the whole-file check, the upgrade, the catalogue computed
// from the traces) run as jobs on a worker, and the sequence goes on on the window thread
// from each one's end, through the event queue; it returns at the first of them, and the
// windows answer meanwhile. THEN runs on the window thread once the sequence has ended (at
// once when it needed no long step), also after a failure or a Cancel; never for an opening
// that a newer one replaced (see beginOpening).
void openRecordsets(std::function<void()> then = {});
// Whether the last loading sequence was cancelled.
bool loadCancelled();
// One opening at a time. BEGIN starts one (connectToDB then openRecordsets, or the opening
// of several files): at once when no long step of an opening is under way; otherwise that
// opening is cancelled (an upgrade stops and leaves the file as it was, its THEN never runs)
// and BEGIN runs once the step has left the file, from the event queue. Of several openings
// asked for meanwhile, the newest begins.
void beginOpening(std::function<void()> begin);
// Whether an opening has begun and not yet ended.
bool openingUnderWay();
// What a loading sequence of its own (several files in one view) does as openRecordsets
// does, as steps of its procedure PROC: it begins (the steps of an older one go nowhere from
// now on) with the status window shown, offers the status window's Cancel, and ends with
// the Cancel withdrawn and the window hidden, PROC's exit traced, and then THEN.
void beginLoadingSequence(applog::Procedure& proc);
void offerLoadingCancel();
void endLoadingSequence(applog::Procedure& proc, const std::function<void()>& then);
// Opens gUniqueFilters and builds gUniqueTraces; upgrades an older file first. Part of the
// loading sequence, asynchronous as it is: THEN runs on the window thread at its end.
void openUniqueFilters(std::function<void()> then);
// Adds the columns, key, index and catalogue of the newer format, as one unit, on the
// calling thread (the loading sequence calls it on a worker). A file that another program
// is changing is not upgraded and is marked locked (openedFile().locked), for the caller to
// tell (NoticeKind::LockedNotUpgraded).
void updateDatabaseFormat();
// Builds gUniqueTraces from the open catalogue recordset RS. Failures reach the caller.
void createUniqueTracesArray(ado::Recordset& rs);
// Opens tblMacroTraces and hands it to initMacroTraces. Failures reach the caller.
void openMacroTracesTable();
// gDiags = a new classDiags whose recordset loads the trace query & CONDITION in the
// background; returns once the first rows are there. With several databases open, loads
// each of them so instead (see tracefiles.h).
void openDiagRecordset(const QString& condition);
// CONDITION ("WHERE ...") worded for gConnection()'s file, as its trace rows are loaded
// with it (a file that was not upgraded names the kind key's expression for jolIndex).
QString conditionForFile(const QString& condition);
// The steps of that loading on the recordset TARGET gives (closed, its events bound), as
// steps of PROC: the client cursor's settings, then the trace query of gConnection()'s
// file & CONDITION (the short query for a file without Port and CallId). A failure to
// open is logged, and its description left in FAILURE when given.
void openTraceRows(applog::Procedure& proc, const std::function<ado::Recordset&()>& target,
                   const QString& condition, QString* failure = nullptr);
// After a trace load has ended (ERROR: why it stopped early, null when every row came):
// tells what could not be read of the file. ROWS is how many traces the load read when it
// had no condition (all the file's), -1 after a filtered one.
void noticeLoadEnded(const base::Error* error, long rows = -1);
// Once per opened file that is damaged (see OpenedFile::damaged): names it damaged in the
// window with what was found and, after a load of all its traces (ROWS >= 0), how many
// could be read.
void noticeDamagedFile(long rows);

// What the loading sequence uses of the status window (it lives above this module); the
// start-up installs the real one. Without it nothing is shown.
struct StatusWindowHooks {
    std::function<void(const QString& text, bool showProgress)> displayStatus;
    std::function<void()> hideStatus;
    // The progress bar running to and fro (work of unknown length), or plain again.
    std::function<void(bool busy)> showBusy;
    // The progress bar at DONE out of TOTAL (the upgrade's rows rewritten).
    std::function<void(long done, long total)> showProgress;
    // A Cancel on the status window that calls CANCEL (on the user-interface thread), or
    // none again for an empty CANCEL. True when it is offered: the user's input then
    // reaches the status window alone until it is withdrawn.
    std::function<bool(std::function<void()> cancel)> offerCancel;
};
void setStatusWindowHooks(StatusWindowHooks hooks);
const StatusWindowHooks& statusWindowHooks();

}  // namespace tracedb
