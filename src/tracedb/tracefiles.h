// tracedb/tracefiles.h — several trace databases in one view: each file is connected,
// upgraded and catalogued as one database is (through its own TraceFileObjects, under a
// FileScope), its rows are loaded into a recordset of its own, and the grid shows one
// merged recordset over all of their rows, copied from none (ado::Recordset::openMerged).
//
// The merged view. Its fields are the trace query's with "Database" (the file's name
// without its folder and ".mdb") after Date. Once every file's rows are in, the grid sorts
// it by Date as it does one file's rows; rows of equal date keep the files' order, then
// their TraceNumber. Until then it shows the first rows of the files whose load began
// first (two files load at a time, the next one starting as one ends).
//
// What spans the files: the trace kinds of the filter tree (gUniqueTraces) are the union
// of the files' catalogues, a kind present in several files being one entry; a filter
// (openDiagRecordset while several files are open) loads every file again under its
// condition, worded for that file; the macro-trace definitions are merged from the rows of
// every file's tblMacroTraces, in file order, as if they were one table's.
//
// A file that cannot be opened is told in the window's notice (naming it and why) and left
// out; the others open. The view's files are the ones that opened; when only one did, it
// is shown alone, exactly as File > Open shows one database.
#pragma once

#include "ado/recordset.h"
#include "tracedb/moddatabase.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace tracedb {

// The field that names each row's database in the merged view.
inline constexpr const char* kDatabaseField = "Database";
// "C:/logs/server1.mdb" -> "server1".
QString databaseName(const QString& path);

// One database of the view.
struct TraceFile {
    QString path;
    TraceFileObjects objects;
    ado::Recordset rows;  // its trace rows (loading until complete)
    QString condition;    // the condition they were loaded with, worded for this file
    std::vector<UniqueTrace> kinds;
    bool complete = false;
};

// The databases of the view in the order they were given; empty while the window shows
// one database alone (through the run's own objects).
std::vector<std::unique_ptr<TraceFile>>& gTraceFiles();
// Whether the window shows a view of several databases.
bool severalTraceFiles();
// The paths of the view's databases.
QStringList traceFilePaths();

// Opens PATHS together (the loading sequence of each, then the merged view in gDiags), as
// asynchronous as one file's loading sequence (openRecordsets), with a Cancel that ends it
// with none of the files shown; THEN runs on the window thread at its end.
void openTraceFiles(const QStringList& paths, std::function<void()> then = {});
// Loads every file's rows again with CONDITION ("WHERE ..."), each worded for its file.
void reloadTraceFiles(const QString& condition);
// Ends the view of several databases (before one is opened alone).
void closeTraceFiles();

// The database of the row at 0-based POSITION of RS (the merged view), with in ROW the
// row's 0-based position in that database's own recordset (TraceFile::rows, arrival
// order); null when RS is not the merged view or POSITION is out of range. What a change
// to a row (a bookmark, a note) is written through.
TraceFile* traceFileAt(const ado::Recordset& rs, long position, size_t* row = nullptr);

// The database of RS's current row, named as the grid's Database column names it, in a view
// of several; null otherwise.
QString rowDatabase(const ado::Recordset& rs);

}  // namespace tracedb
