// tracedb/moddatabase.cpp — connection, upgrade, catalogue and the loading sequence.
#include "tracedb/moddatabase.h"

#include "tracedb/longwork.h"

#include "applog/procedure.h"
#include "base/error.h"
#include "run/run.h"
#include "strings/languagestate.h"
#include "tracedb/classdiags.h"
#include "tracedb/mdltraces.h"
#include "tracedb/values.h"

#include <string>
#include <utility>

namespace tracedb {

using applog::Form;
using applog::Handling;
using applog::Line;
using applog::Procedure;
using applog::Trace;

std::vector<UniqueTrace>& gUniqueTraces() {
    static const run::Slot<std::vector<UniqueTrace>> kinds;
    return kinds.get();
}

const char* const kUpgradeStatements[8] = {
    "ALTER Table tblTraces ADD COLUMN Highlight YesNo",
    "ALTER Table tblTraces ADD COLUMN jolIndex TEXT(160)",
    "ALTER Table tblTraces ADD COLUMN NotePresent YesNo",
    "ALTER Table tblTraces ADD COLUMN Notes Text(255)",
    "UPDATE tblTraces SET jolIndex = [Component] & '_' & [Process] & '_' & [TraceLevel] & '_' & "
    "[Source]",
    "CREATE INDEX jolIndex ON tblTraces (jolIndex)",
    "CREATE Table tblUniqueFilters ( Component Text(50), Process Text(50), TraceLevel Integer, "
    "Source Text(50), jolIndex Text(160) )",
    "INSERT INTO tblUniqueFilters ( Component, Process, TraceLevel, Source, jolIndex) "
    "SELECT tblTraces.Component, tblTraces.Process, tblTraces.TraceLevel, tblTraces.Source, "
    "tblTraces.jolIndex From tblTraces GROUP BY tblTraces.Component, tblTraces.Process, "
    "tblTraces.TraceLevel, tblTraces.Source, tblTraces.jolIndex",
};

namespace {

StatusWindowHooks& statusHooks() {
    static const run::Slot<StatusWindowHooks> hooks;
    return hooks.get();
}

std::optional<int32_t> integerOf(const base::Value& value) {
    if (const auto* v = std::get_if<int16_t>(&value))
        return *v;
    if (const auto* v = std::get_if<int32_t>(&value))
        return *v;
    if (const auto* v = std::get_if<uint8_t>(&value))
        return *v;
    if (base::isNull(value))
        return std::nullopt;
    bool ok = false;
    const int32_t n = valueText(value).toInt(&ok);
    return ok ? std::optional<int32_t>(n) : std::nullopt;
}

// The trace recordset of gDiags; a failure, not a crash, when there is none.
ado::Recordset& diags() {
    if (!gDiags())
        throw base::Error(base::err::kObjectClosed, "There is no trace recordset");
    return gDiags()->rsDiags;
}

}  // namespace

void setStatusWindowHooks(StatusWindowHooks hooks) {
    statusHooks() = std::move(hooks);
}
const StatusWindowHooks& statusWindowHooks() {
    return statusHooks();
}

ado::Connection& gConnection() {
    static const run::Slot<ado::Connection> connection;
    return connection.get();
}

ado::Recordset& gUniqueFilters() {
    gConnection();  // made first, so that it goes last
    static const run::Slot<ado::Recordset> recordset;
    return recordset.get();
}

QString olderFormatWarning() {
    return QStringLiteral(
               "Using older database format, please consider updating the JOL/QAZ to use the "
               "newer, faster database format.  Visit ") +
           QString::fromUtf8(kToolsSite) + QStringLiteral(" for instructions");
}

QString connectionString(const QString& path) {
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path +
           QStringLiteral(";Persist Security Info=False");
}

void connectToDB(const QString& path) {
    Procedure proc(QStringLiteral("[modDatabase]connectToDB"), Form::Counted, Trace::Yes,
                   Line::Yes);
    proc.step(20, [] {
        if (gConnection().state() != ado::kStateClosed)
            gConnection().close();
    });
    proc.step(30, [&] { gConnection().setConnectionString(connectionString(path).toStdString()); });
    proc.step(40, [] { gConnection().open("", "", ado::kOptionUnspecified); });
}

void openRecordsets() {
    Procedure proc(QStringLiteral("[modDatabase]openRecordsets"), Form::Uncounted, Trace::Yes);
    proc.step([] {
        if (statusHooks().displayStatus)
            statusHooks().displayStatus(localize::myLoadResString(1032), false);
    });
    proc.step([] { openUniqueFilters(); });
    proc.step([] { openDiagRecordset(QString()); });
    proc.step([] { openMacroTracesTable(); });
    proc.step([] {
        if (statusHooks().hideStatus)
            statusHooks().hideStatus();
    });
}

void openUniqueFilters() {
    Procedure proc(QStringLiteral("[modDatabase]openUniqueFilters"), Form::Counted, Trace::Yes);
    // An older file has no catalogue (or not all of its columns): the query fails as a
    // missing table or a missing name; the file is upgraded and the query runs again.
    proc.onFailure([](const applog::Failure& failure) {
        if (failure.number != base::err::kTableNotFound &&
            failure.number != base::err::kNoValueGiven)
            return Handling::Ordinary;
        applog::gLog().log(olderFormatWarning(), applog::kWarning,
                           QStringLiteral("[modDatabase]openRecordsets"));
        // Seconds on a large file: the status window keeps drawing meanwhile.
        if (statusHooks().showBusy)
            statusHooks().showBusy(true);
        keepDrawingWhile([] { updateDatabaseFormat(); });
        if (statusHooks().showBusy)
            statusHooks().showBusy(false);
        return Handling::Retry;
    });
    const bool opened = proc.step([] {
        gUniqueFilters().close();
        gUniqueFilters().open(kCatalogueQuery, gConnection(), ado::CursorType::Static,
                              ado::LockType::ReadOnly, ado::kOptionUnspecified);
    });
    if (!opened)
        return;
    proc.onFailure({});
    proc.step([] { createUniqueTracesArray(gUniqueFilters()); });
}

void updateDatabaseFormat() {
    Procedure proc(QStringLiteral("[modDatabase]updateDatabaseFormat"), Form::Counted, Trace::Yes);
    proc.onFailure([](const applog::Failure& failure) {
        return failure.number == base::err::kMultipleStep ? Handling::Skip : Handling::Ordinary;
    });
    // The eight statements change the file as one unit: a failure of the file or the
    // process midway leaves it as it was, never half upgraded. A statement that fails
    // (a column the file already has) changes nothing and the others still run.
    ado::Recordset rs;
    proc.step([] { gConnection().beginTrans(); });
    for (const char* statement : kUpgradeStatements) {
        proc.step([&] {
            rs.open(statement, gConnection(), ado::CursorType::Keyset, ado::LockType::Pessimistic,
                    ado::kOptionUnspecified);
        });
    }
    proc.step([] {
        if (gConnection().inTrans())
            gConnection().commitTrans();
    });
    proc.step([] {
        if (gConnection().inTrans())
            gConnection().rollbackTrans();  // only after a failed commit
    });
}

void createUniqueTracesArray(ado::Recordset& rs) {
    const long n = rs.recordCount();
    gUniqueTraces().clear();
    gUniqueTraces().resize(n > 0 ? static_cast<size_t>(n) : 0);
    applog::gLog().log(QStringLiteral("Number of Unique Traces Found: ") + QString::number(n),
                       applog::kInfo, QStringLiteral("[modDatabase]createUniqueTracesArray"));
    if (n <= 0)
        return;
    rs.moveFirst();
    // The row counter is as wide as the catalogue can be: a 16-bit one would stop the
    // filling at row 32,767 and leave every later kind out of the tree.
    size_t r = 0;
    while (!rs.eof() && r < gUniqueTraces().size()) {
        UniqueTrace& row = gUniqueTraces()[r];
        row.selected = true;
        row.component = valueText(rs.field("Component"));
        row.traceLevel = integerOf(rs.field("TraceLevel"));
        row.process = valueText(rs.field("Process"));
        row.source = valueText(rs.field("Source"));
        row.jolIndex = valueText(rs.field("jolIndex"));
        ++r;
        rs.moveNext();
    }
}

void openMacroTracesTable() {
    auto rs = std::make_unique<ado::Recordset>();
    rs->open(kMacroTracesQuery, gConnection(), ado::CursorType::Static, ado::LockType::ReadOnly,
             ado::kOptionUnspecified);
    initMacroTraces(*rs);
}

void openDiagRecordset(const QString& condition) {
    Procedure proc(QStringLiteral("[modDatabase]openDiagRecordset"), Form::Counted, Trace::Yes);
    std::string query;
    proc.step([] { replaceDiags(); });
    proc.step([] {
        if (mainWindowHooks().setPanelText)
            mainWindowHooks().setPanelText(
                1, QStringLiteral(
                       "Loading diagnostic, data is not sorted by date until completely loaded."));
    });
    proc.step([&] { query = kFullTraceQuery + condition.toStdString(); });
    proc.step([] { diags().setCursorLocation(ado::CursorLocation::Client); });
    proc.step([] { diags().setPageSize(100); });
    proc.step([] { diags().setCacheSize(diags().pageSize()); });
    proc.step([] { diags().setProperty("Initial Fetch Size", diags().pageSize()); });
    // A file without Port and CallId: the full query names a column it lacks, which the
    // engine reports as a missing parameter value; the short query is used instead.
    proc.onFailure([&](const applog::Failure& failure) {
        if (failure.number != base::err::kNoValueGiven)
            return Handling::Ordinary;
        query = kShortTraceQuery + condition.toStdString();
        return Handling::Retry;
    });
    proc.step([&] {
        diags().open(query, gConnection(), ado::CursorType::ForwardOnly, ado::LockType::ReadOnly,
                     ado::kAsyncFetchNonBlocking);
    });
}

}  // namespace tracedb
