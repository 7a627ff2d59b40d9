// tracedb/tracefiles.cpp — the view of several trace databases: opening them, loading and
// merging their rows, the union of their kinds and macro-trace definitions.
#include "tracedb/tracefiles.h"

#include "applog/procedure.h"
#include "base/error.h"
#include "run/run.h"
#include "tracedb/classdiags.h"
#include "tracedb/mdltraces.h"
#include "tracedb/values.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace tracedb {

using applog::Form;
using applog::Procedure;
using applog::Trace;

namespace {

// Kinds in the catalogue query's order: Component, then TraceLevel (a null level first).
bool kindBefore(const UniqueTrace& a, const UniqueTrace& b) {
    const int c = a.component.compare(b.component, Qt::CaseInsensitive);
    if (c != 0)
        return c < 0;
    if (a.traceLevel.has_value() != b.traceLevel.has_value())
        return !a.traceLevel.has_value();
    return a.traceLevel.value_or(0) < b.traceLevel.value_or(0);
}

bool sameKind(const UniqueTrace& a, const UniqueTrace& b) {
    return a.component == b.component && a.traceLevel == b.traceLevel && a.process == b.process &&
           a.source == b.source;
}

// gUniqueTraces = every file's kinds, each once, all selected.
void uniteKinds() {
    std::vector<UniqueTrace> all;
    for (const auto& file : gTraceFiles())
        for (const UniqueTrace& kind : file->kinds)
            if (std::none_of(all.begin(), all.end(),
                             [&](const UniqueTrace& k) { return sameKind(k, kind); })) {
                all.push_back(kind);
                all.back().selected = true;
            }
    std::stable_sort(all.begin(), all.end(), kindBefore);
    gUniqueTraces() = std::move(all);
}

// The Data of every row of the current file's tblMacroTraces, appended to ROWS.
void readMacroRows(jetsql::RowBatch& rows) {
    Procedure proc(QStringLiteral("[modDatabase]openMacroTracesTable"), Form::Counted, Trace::Yes);
    proc.step([&] {
        ado::Recordset rs;
        rs.open(kMacroTracesQuery, gConnection(), ado::CursorType::Static, ado::LockType::ReadOnly,
                ado::kOptionUnspecified);
        const int data = rs.fieldIndex("Data");
        if (data < 0)
            return;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            rows.columns[0].push_back(rs.field(static_cast<size_t>(data)));
            ++rows.rowCount;
        }
    });
}

// The macro-trace definitions merged from ROWS, as from one table's.
void mergeMacroTraces(const jetsql::RowBatch& rows) {
    Procedure proc(QStringLiteral("[modDatabase]openMacroTracesTable"), Form::Counted, Trace::Yes);
    proc.step([&] {
        ado::Recordset all;
        all.openRows({{"Data", jet::ColumnType::Memo, 0, {}}}, rows);
        initMacroTraces(all);
    });
}

// The parts of the merged view: each file's rows shown so far, under its name.
std::vector<ado::RowStore::Part> viewParts() {
    std::vector<ado::RowStore::Part> parts;
    for (const auto& file : gTraceFiles())
        if (file->rows.isOpen())
            parts.push_back({file->rows.sharedStore(), databaseName(file->path).toStdString()});
    return parts;
}

// gDiags = a new classDiags whose recordset is the merged view of what the files hold now.
void showMergedView() {
    Procedure proc(QStringLiteral("[modDatabase]openDiagRecordset"), Form::Counted, Trace::Yes);
    proc.step([] { replaceDiags(); });
    proc.step([] {
        auto parts = viewParts();
        if (!parts.empty())  // no file's rows: nothing to show
            gDiags()->rsDiags.openMerged(std::move(parts), kDatabaseField, "Date", "TraceNumber");
    });
}

void loadFile(TraceFile& file, const QString& condition);

// The condition of the loads under way.
QString& loadCondition() {
    static const run::Slot<QString> condition;
    return condition.get();
}

// Files whose rows load at the same time. Each load reads on every thread of the machine
// already; more loads at once add their read batches to the peak memory (about 25 MB a
// file of 250,000 rows), not speed, while fewer leave the threads idle between two files.
constexpr size_t kLoadsAtOnce = 2;

// The files whose load is under way.
size_t loading() {
    size_t n = 0;
    for (const auto& f : gTraceFiles())
        n += f->rows.isOpen() && !f->complete;
    return n;
}

// A file's load has ended; once every file's has, the grid shows all their rows, sorted.
void fileLoadEnded(TraceFile& file, const base::Error* error) {
    file.complete = true;
    {
        const FileScope scope(file.objects);
        noticeLoadEnded(error, file.condition.isEmpty() ? file.rows.recordCount() : -1);
    }
    for (const auto& f : gTraceFiles())
        if (!f->complete && !f->rows.isOpen() && loading() < kLoadsAtOnce)
            loadFile(*f, loadCondition());
    for (const auto& f : gTraceFiles())
        if (!f->complete)
            return;
    showMergedView();
    if (!gDiags() || !gDiags()->rsDiags.isOpen())
        return;
    if (mainWindowHooks().showRecordset)
        mainWindowHooks().showRecordset(gDiags()->rsDiags);
    gDiags()->allRowsArrived();
}

// Starts FILE's load under CONDITION.
void loadFile(TraceFile& file, const QString& condition) {
    Procedure proc(QStringLiteral("[modDatabase]openDiagRecordset"), Form::Counted, Trace::Yes);
    const FileScope scope(file.objects);
    noticeChangedFile();
    file.rows.close();
    file.complete = false;
    file.condition = conditionForFile(condition);
    file.rows.setDispatcher(uiDispatcher());
    TraceFile* target = &file;
    file.rows.onFetchProgress([](long progress, long) {
        if (progress % 1000 != 0)
            return;
        if (mainWindowHooks().setMousePointer)
            mainWindowHooks().setMousePointer(kPointerArrowHourglass);
        // The position panel counts the rows of every file loaded so far.
        long loaded = 0;
        for (const auto& f : gTraceFiles())
            if (f->rows.isOpen())
                loaded += f->rows.recordCount();
        const auto& hooks = mainWindowHooks();
        tellPosition(hooks.gridCurrentRow ? hooks.gridCurrentRow() : 0, loaded);
    });
    file.rows.onFetchComplete(
        [target](const base::Error* error) { fileLoadEnded(*target, error); });
    QString failure;
    openTraceRows(
        proc, [target]() -> ado::Recordset& { return target->rows; }, condition, &failure);
    if (!file.rows.isOpen()) {
        file.complete = true;  // not loaded; the others still are
        noticeDamagedFile(condition.isEmpty() ? 0 : -1);
        showNotice(Notice::about(NoticeKind::TracesNotLoaded, file.path, failure));
    }
}

void loadFiles(const QString& condition) {
    tellLoading(true);
    loadCondition() = condition;
    for (const auto& file : gTraceFiles()) {
        file->rows.close();
        file->complete = false;
    }
    for (const auto& file : gTraceFiles())
        if (loading() < kLoadsAtOnce)
            loadFile(*file, condition);
    showMergedView();
    // Every load failed at its start: nothing more will come.
    if (std::all_of(gTraceFiles().begin(), gTraceFiles().end(),
                    [](const auto& f) { return f->complete; })) {
        tellLoading(false);
        if (gDiags() && gDiags()->rsDiags.isOpen())
            gDiags()->allRowsArrived();
    }
}

}  // namespace

QString databaseName(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    return name.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive) ? name.chopped(4) : name;
}

std::vector<std::unique_ptr<TraceFile>>& gTraceFiles() {
    // Made after the connection and gDiags (which reads the files' rows): goes before them.
    gDiags();
    static const run::Slot<std::vector<std::unique_ptr<TraceFile>>> files;
    return files.get();
}

bool severalTraceFiles() {
    return !gTraceFiles().empty();
}

QStringList traceFilePaths() {
    QStringList paths;
    for (const auto& file : gTraceFiles())
        paths << file->path;
    return paths;
}

void closeTraceFiles() {
    // The grid lets go of the merged view before the rows under it go.
    replaceDiags();
    gTraceFiles().clear();
}

namespace {

// The catalogue and macro-trace rows of the files from the INDEX-th on, one after the
// other (each file's may need a long step: its upgrade), then the view of them all.
struct SeveralOpening : std::enable_shared_from_this<SeveralOpening> {
    std::shared_ptr<Procedure> proc;
    std::function<void()> then;
    jetsql::RowBatch macroRows;

    void catalogueOf(size_t index) {
        if (loadCancelled()) {
            // Cancelled in the status window: none of the files is shown.
            proc->step([] { closeTraceFiles(); });
            end();
            return;
        }
        if (index >= gTraceFiles().size()) {
            proc->step([] { uniteKinds(); });
            proc->step([this] { mergeMacroTraces(macroRows); });
            proc->step([] { loadFiles(QString()); });
            end();
            return;
        }
        TraceFile* file = gTraceFiles()[index].get();
        const FileScope scope(file->objects);
        openUniqueFilters([self = shared_from_this(), file, index] {
            {
                const FileScope again(file->objects);
                self->proc->step([&] {
                    file->kinds = gUniqueTraces();
                    if (!loadCancelled())
                        readMacroRows(self->macroRows);
                });
            }
            // The view's own steps (and the files closed by a Cancel) are under no file's
            // scope, whichever file's step this goes on from.
            const FileScope view(nullptr);
            self->catalogueOf(index + 1);
        });
    }

    void end() { endLoadingSequence(*proc, std::exchange(then, nullptr)); }
};

}  // namespace

void openTraceFiles(const QStringList& paths, std::function<void()> then) {
    auto proc = std::make_shared<Procedure>(QStringLiteral("[modDatabase]openRecordsets"),
                                            Form::Uncounted, Trace::Yes);
    beginLoadingSequence(*proc);
    proc->step([] {
        closeTraceFiles();
        // The database shown alone until now is closed: the view reads through its own.
        gUniqueFilters().close();
        gConnection().close();
    });
    for (const QString& path : paths) {
        auto file = std::make_unique<TraceFile>();
        file->path = path;
        proc->step([&] {
            const FileScope scope(file->objects);
            connectToDB(path);  // a failure is told, naming the file
            if (gConnection().isOpen())
                gTraceFiles().push_back(std::move(file));
        });
    }
    // One file opened of several: it is shown alone, as File > Open shows one.
    if (gTraceFiles().size() == 1) {
        const QString path = gTraceFiles().front()->path;
        proc->step([] { gTraceFiles().clear(); });
        proc->step([&] { connectToDB(path); });
        openRecordsets([proc, then = std::move(then)] {
            proc->finish();
            if (then)
                then();
        });
        return;
    }
    // The status window takes the input while the files' catalogues are made (an upgrade
    // runs on a worker meanwhile): its Cancel ends the opening.
    proc->step([] { offerLoadingCancel(); });
    auto opening = std::make_shared<SeveralOpening>();
    opening->proc = std::move(proc);
    opening->then = std::move(then);
    opening->macroRows.columns.resize(1);
    opening->catalogueOf(0);
}

void reloadTraceFiles(const QString& condition) {
    loadFiles(condition);
}

TraceFile* traceFileAt(const ado::Recordset& rs, long position, size_t* row) {
    if (!rs.isOpen() || position < 0 || position >= rs.recordCount() || rs.store().partCount() == 0)
        return nullptr;
    const ado::RowStore::Source source = rs.sourceAt(static_cast<size_t>(position));
    // The view's parts are the files whose rows are open, in the files' order.
    const auto* partRows = rs.store().part(source.part).rows.get();
    for (const auto& file : gTraceFiles())
        if (file->rows.isOpen() && file->rows.sharedStore().get() == partRows) {
            if (row)
                *row = source.row;
            return file.get();
        }
    return nullptr;
}

QString rowDatabase(const ado::Recordset& rs) {
    const int database = rs.fieldIndex(kDatabaseField);
    if (database < 0 || rs.store().partCount() == 0)
        return QString();
    return valueText(rs.field(static_cast<size_t>(database)));
}

}  // namespace tracedb
