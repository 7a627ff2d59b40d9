// tracedb/moddatabase.cpp — connection, upgrade, catalogue and the loading sequence.
#include "tracedb/moddatabase.h"

#include "jet/check.h"
#include "jet/pagefile.h"
#include "jet/text.h"

#include "applog/procedure.h"
#include "base/error.h"
#include "jobs/jobs.h"
#include "run/run.h"
#include "strings/languagestate.h"
#include "tracedb/classdiags.h"
#include "tracedb/mdltraces.h"
#include "tracedb/tracefiles.h"
#include "tracedb/values.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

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

NoticeWording& noticeWording() {
    static const run::Slot<NoticeWording> wording;
    return wording.get();
}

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

// The database a FileScope names on this thread, null for the run's own. Per thread: the
// window thread goes on with other files while an opening's long step reads one on its
// worker. The library is linked into executables only, whose own thread storage needs no
// call into the dynamic loader (which the program would otherwise name as a library).
[[gnu::tls_model("initial-exec")]] thread_local TraceFileObjects* tScopedFile = nullptr;

TraceFileObjects*& scopedFile() {
    return tScopedFile;
}

OpenedFile& opened() {
    if (TraceFileObjects* file = scopedFile())
        return file->opened;
    static const run::Slot<OpenedFile> file;
    return file.get();
}

// Whether PATH can be written: by this user, and not marked read-only (no write
// permission at all, as a file copied from a read-only medium or share is).
bool writable(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return false;
    return (st.st_mode & 0222) != 0 && ::access(native.constData(), W_OK) == 0;
}

// What follows "PATH: " in the engine's description (the file is named in the notice).
QString withoutPath(const QString& description, const QString& path) {
    const QString prefix = path + QStringLiteral(":");
    if (description.startsWith(prefix))
        return description.mid(prefix.size()).trimmed();
    if (description.startsWith(path + QStringLiteral(", ")))
        return description.mid(path.size() + 2).trimmed();
    return description;
}

// The upgrade found the file locked by another program's change.
bool isLocked(const applog::Failure& failure) {
    return failure.number == base::err::kIo &&
           failure.description.contains(QStringLiteral("another change of the database"));
}

// The loading sequence's Cancel, on the user-interface thread. The upgrade's worker sees
// it as its job's cancel flag, between its batches of rows.
struct Cancel {
    bool asked = false;
    bool stopped = false;  // the upgrade stopped for it (a Cancel after its end is too late)
};

Cancel& loadCancel() {
    static const run::Slot<Cancel> cancel;
    return cancel.get();
}

// The opening under way, on the user-interface thread. Its long step is a job whose work
// reaches the file's connection: until that work has left, nothing else may touch the
// connection, so a newer opening waits for the step's end (its cancel report) to begin.
struct Opening {
    uint64_t serial = 0;         // the newest loading sequence's; older ones' steps go nowhere
    bool underWay = false;       // a loading sequence has begun and not ended
    jobs::Job job;               // the long step, until it has reported its end
    std::function<void()> next;  // the newer opening, waiting for that end
};

Opening& opening() {
    static const run::Slot<Opening> state;
    return state.get();
}

// Runs WORK on a worker as the opening's long step, under the file scope it is started
// under; THEN gets its failure (null when none) on the window thread once it has ended,
// under that scope again. A step of an opening that a newer one replaced goes nowhere: its
// end begins the newer one. A step cancelled by the status window's Cancel ends as any
// other (THEN sees loadCancel().asked); one cancelled by the end of the program, never.
// PROGRESS gets the figures the work reports.
void longStep(std::function<void(jobs::Context&)> work,
              std::function<void(std::exception_ptr)> then,
              std::function<void(long, long)> progress = {}) {
    TraceFileObjects* const scope = scopedFile();
    const uint64_t serial = opening().serial;
    auto failure = std::make_shared<std::exception_ptr>();
    auto resume = [scope, serial, failure, then = std::move(then)] {
        Opening& o = opening();
        o.job = jobs::Job();
        if (o.serial != serial)
            return;
        const FileScope within(scope);
        then(*failure);
    };
    jobs::Reports reports;
    reports.progress = std::move(progress);
    // A thread that cannot be had: the user is told as for any job, and the step fails
    // with the runner's clear error, which its procedure logs.
    reports.failed = [resume, failure](const base::Error& e) {
        jobs::Runner::instance().reportFailure(QString(), e);
        *failure = std::make_exception_ptr(e);
        resume();
    };
    reports.cancelled = [resume] {
        Opening& o = opening();
        o.job = jobs::Job();
        if (auto next = std::exchange(o.next, nullptr))
            next();
        else if (loadCancel().asked)
            resume();
        else
            o.underWay = false;  // cancelled by the end of the program: nothing follows
    };
    Opening& o = opening();
    o.job = jobs::Runner::instance().start(
        QString(),
        [scope, failure, work = std::move(work)](jobs::Context& context) {
            const FileScope within(scope);
            try {
                work(context);
            } catch (...) {
                *failure = std::current_exception();
            }
        },
        resume, std::move(reports));
    // Cancelled before the step began: an upgrade stops before its first change.
    if (loadCancel().asked)
        o.job.cancel();
}

// A cancelled opening ends as a failed one does: no connection, the user told. Nothing was
// written (a cancelled upgrade's unit was rolled back).
void endCancelledOpening() {
    loadCancel().stopped = true;
    gConnection().close();
    showNotice(Notice::about(NoticeKind::OpeningCancelled, opened().path));
}

void logUpgradeCancelled() {
    applog::gLog().log(QStringLiteral("The upgrade was cancelled; the file was not changed"),
                       applog::kInfo, QStringLiteral("[modDatabase]updateDatabaseFormat"));
}

// The catalogue of a file that is not upgraded, computed the upgrade's way; THEN gets the
// failure, if any.
void openCatalogueInMemory(std::function<void(std::exception_ptr)> then) {
    opened().catalogueInMemory = true;
    gUniqueFilters().close();
    // A pass over every trace (the upgrade's GROUP BY): a moment on a large file, which the
    // windows answer through, and which the status window's Cancel ends the opening after.
    longStep(
        [](jobs::Context&) {
            gUniqueFilters().open(kCatalogueInMemoryQuery, gConnection(), ado::CursorType::Static,
                                  ado::LockType::ReadOnly, ado::kOptionUnspecified);
        },
        [then = std::move(then)](std::exception_ptr failure) {
            if (!failure && loadCancel().asked) {
                endCancelledOpening();
            } else if (!failure) {
                try {
                    createUniqueTracesArray(gUniqueFilters());
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            then(failure);
        });
}

// Records that the open file is damaged (WHAT, the engine's words) and is to be viewed only.
void markDamaged(const QString& what, const QString& logHead, const QString& procedure) {
    OpenedFile& file = opened();
    file.damaged = true;
    if (file.damage.isEmpty())
        file.damage = withoutPath(what, file.path);
    gConnection().setReadOnly(true);
    applog::gLog().log(logHead + what, applog::kWarning, procedure);
}

// Right after the connection opened: the signs of damage its shape shows without reading a
// row (a file cut short or padded). A file that changed meanwhile is told as such.
void lookForDamage() {
    const auto view = gConnection().view();
    if (!view)
        return;
    try {
        const std::string found = jet::quickCheck(*view);
        if (!found.empty())
            markDamaged(QString::fromStdString(found),
                        QStringLiteral("The file is damaged, it is viewed only: "),
                        QStringLiteral("[modDatabase]connectToDB"));
    } catch (const base::Error& e) {
        if (!noticeChangedFile())
            markDamaged(QString::fromStdString(e.description()),
                        QStringLiteral("The file cannot be read whole, it is viewed only: "),
                        QStringLiteral("[modDatabase]connectToDB"));
    }
}

// Whether the file may be upgraded, once its whole-file check has run: false for a file that
// is to be viewed only (read-only, locked, or failing the check), which is then told once.
bool upgradeAllowed() {
    OpenedFile& file = opened();
    if (file.readOnly && !file.toldReadOnly) {
        file.toldReadOnly = true;
        showNotice(Notice::about(NoticeKind::ReadOnly, file.path));
    }
    return !file.readOnly && !file.damaged;
}

// Runs the whole-file check before the first upgrade of the open file (a read of all of it:
// a moment on a large one, which the windows answer through); THEN gets whether the file
// may be upgraded, or the check's failure.
void checkBeforeUpgrade(std::function<void(bool allowed, std::exception_ptr failure)> then) {
    OpenedFile& file = opened();
    if (file.readOnly || file.damaged || file.checked) {
        then(upgradeAllowed(), nullptr);
        return;
    }
    file.checked = true;
    auto report = std::make_shared<jet::CheckReport>();
    longStep([report](jobs::Context&) { *report = gConnection().checkFile(); },
             [report, then = std::move(then)](std::exception_ptr failure) {
                 if (failure) {
                     then(false, failure);
                     return;
                 }
                 if (report->changedWhileRead) {
                     // Not damage: the file was cut or replaced under the check. Not
                     // upgraded; the user is told that it changed and offered a reload.
                     noticeChangedFile();
                     then(false, nullptr);
                     return;
                 }
                 if (!report->ok()) {
                     // Told once the traces have loaded, with how many could be read.
                     markDamaged(QString::fromStdString(report->faults.front()),
                                 QStringLiteral("Not upgraded, the file is damaged: "),
                                 QStringLiteral("[modDatabase]openUniqueFilters"));
                 }
                 then(upgradeAllowed(), nullptr);
             });
}

void offerCancel(bool offer) {
    Cancel& cancel = loadCancel();
    if (offer) {
        cancel.asked = false;
        cancel.stopped = false;
    }
    if (!statusHooks().offerCancel)
        return;
    // The Cancel reaches the step under way at once (an upgrade stops at its next batch of
    // rows), and every later step of the sequence sees it. While it is offered, the status
    // window takes the user's input: no command starts inside the opening.
    std::function<void()> cancelling;
    if (offer)
        cancelling = [] {
            loadCancel().asked = true;
            opening().job.cancel();
        };
    statusHooks().offerCancel(std::move(cancelling));
}

// The upgrade's rows rewritten, on the status window's bar: handed from the upgrade's thread
// to the user-interface thread at each thousandth of the rows (not per page of them) as the
// job's progress, which the window sees no more once the job has ended. The upgrade stops
// at its job's cancel (the status window's Cancel, a newer opening, the end of the program).
jet::WorkProgress upgradeProgress(jobs::Context& context) {
    auto shown = std::make_shared<std::atomic<uint64_t>>(~uint64_t{0});
    jet::WorkProgress progress;
    progress.stop = &context.cancelFlag();
    progress.rows = [&context, shown](uint64_t done, uint64_t total) {
        const uint64_t step = total > 0 ? done * 1000 / total : 1000;
        if (shown->exchange(step) == step)
            return;
        context.progress(static_cast<long>(done), static_cast<long>(total));
    };
    return progress;
}

// The upgrade's progress on the status window: when the rows are all rewritten, the index
// and the catalogue follow, of unknown length: the bar runs to and fro again.
void showUpgradeProgress(long done, long total) {
    const StatusWindowHooks& status = statusHooks();
    if (done >= total) {
        if (status.showBusy)
            status.showBusy(true);
    } else if (status.showProgress) {
        status.showProgress(done, total);
    }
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

FileScope::FileScope(TraceFileObjects* file) : previous_(scopedFile()) {
    scopedFile() = file;
}


FileScope::~FileScope() {
    scopedFile() = previous_;
}

ado::Connection& gConnection() {
    if (TraceFileObjects* file = scopedFile())
        return file->connection;
    static const run::Slot<ado::Connection> connection;
    return connection.get();
}

ado::Recordset& gUniqueFilters() {
    if (TraceFileObjects* file = scopedFile())
        return file->uniqueFilters;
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

const OpenedFile& openedFile() {
    return opened();
}

void setNoticeWording(NoticeWording wording) {
    noticeWording() = std::move(wording);
}

QString noticeLogText(const Notice& notice) {
    if (noticeWording())
        return noticeWording()(notice);
    if (notice.kind == NoticeKind::Worded)
        return notice.text;
    // No window layer: the kind and its values, for the support record.
    QString text = QStringLiteral("notice %1: %2")
                       .arg(static_cast<int>(notice.kind))
                       .arg(notice.path);
    if (!notice.detail.isEmpty())
        text += QStringLiteral(" (") + notice.detail + QLatin1Char(')');
    if (notice.rows >= 0)
        text += QStringLiteral(", %1 traces").arg(notice.rows);
    return text;
}

void showNotice(const Notice& notice) {
    applog::gLog().log(noticeLogText(notice), applog::kInfo,
                       QStringLiteral("[modDatabase]showNotice"));
    tellMainWindow(notice);
}

Notice openFailureNotice(const QString& path, int32_t number, const QString& description) {
    const QString what = withoutPath(description, path);
    if (!QFileInfo::exists(path))
        return Notice::about(NoticeKind::Missing, path);
    if (number == base::err::kUnsupportedFormat) {
        if (what.contains(QStringLiteral("Jet 3")) || what.contains(QStringLiteral("ACE")))
            return Notice::about(NoticeKind::OtherJetFormat, path);
        return Notice::about(NoticeKind::NotJet4, path);
    }
    if (what.contains(QStringLiteral("lock"), Qt::CaseInsensitive))
        return Notice::about(NoticeKind::LockedAtOpening, path);
    if (number == base::err::kCorrupt)
        return Notice::about(NoticeKind::DamagedAtOpening, path, what);
    return Notice::about(NoticeKind::CannotOpen, path, what);
}

bool noticeChangedFile() {
    OpenedFile& file = opened();
    const auto view = gConnection().view();
    if (!view)
        return false;
    // A view that yielded its read gate, so that marks (the viewer's own, or another
    // viewer's) could be written in place, is read anew at the next query: a change in
    // place is not told, a file replaced by another is.
    bool changed = view->changed();
    if (gConnection().yielded()) {
        const jet::FileStamp now = jet::stampOf(view->path());
        const jet::FileStamp& then = view->file().openedStamp();
        changed = !now.exists || now.device != then.device || now.inode != then.inode;
    }
    if (!changed)
        return false;
    if (!file.changeNoticed) {
        file.changeNoticed = true;
        showNotice(Notice::about(NoticeKind::ChangedOnDisk, file.path).offeringReload());
    }
    return true;
}

void noticeUnreadableTraces() {
    const auto view = gConnection().view();
    // What a file that changed under the load could not give is the change, told as such.
    if (!view || noticeChangedFile())
        return;
    const jet::SalvageLog::Counts counts = view->salvage().counts("tblTraces");
    OpenedFile& file = opened();
    if (!counts.any() ||
        (counts.pages == file.toldSalvage.pages && counts.rows == file.toldSalvage.rows &&
         counts.values == file.toldSalvage.values))
        return;
    file.toldSalvage = counts;
    for (const auto& e : view->salvage().entries())
        applog::gLog().log(QString::fromStdString(e.reason), applog::kWarning,
                           QStringLiteral("[modDatabase]noticeUnreadableTraces"));
    Notice notice = Notice::about(NoticeKind::UnreadableTraces, file.path);
    notice.unreadable = {counts.pages, counts.rows, counts.values};
    showNotice(notice);
}

void connectToDB(const QString& pathGiven) {
    const QString path = pathGiven;  // a copy: PATH_GIVEN may be the open file's own, reset below
    Procedure proc(QStringLiteral("[modDatabase]connectToDB"), Form::Counted, Trace::Yes,
                   Line::Yes);
    proc.step(20, [] {
        if (gConnection().state() != ado::kStateClosed)
            gConnection().close();
    });
    proc.step(30, [&] {
        opened() = OpenedFile{};
        opened().path = path;
        // A file that cannot be written, or in a folder that cannot (where a change makes
        // its working copy), is viewed only; the reading passes over damage and counts it.
        opened().readOnly = QFileInfo::exists(path) &&
                            (!writable(path) || !writable(QFileInfo(path).absoluteDir().path()));
        gConnection().setReadOnly(opened().readOnly);
        gConnection().setReadOptions(jet::ReadOptions{true});
        gConnection().setConnectionString(connectionString(path).toStdString());
    });
    proc.onFailure([&](const applog::Failure& failure) {
        // A file cut or replaced while it was opened may open when tried again: a reload.
        showNotice(openFailureNotice(path, failure.number, failure.description)
                       .offeringReload(
                           jet::isChangedWhileRead(failure.description.toStdString())));
        return Handling::Ordinary;
    });
    proc.step(40, [] { gConnection().open("", "", ado::kOptionUnspecified); });
    // A journal that a stopped change left beside the file, but not for the file as it is
    // now, was set aside by the open: told once, in the engine's words (the same sentence
    // the command-line tools print).
    proc.step(50, [] {
        if (const std::string notice = gConnection().openNotice(); !notice.empty())
            showNotice(Notice::worded(QString::fromStdString(notice)));
    });
    proc.onFailure({});
    proc.step(60, [] { lookForDamage(); });
}

namespace {

// openUniqueFilters: one procedure whose long steps are jobs, going on from each one's end.
// An older file has no catalogue (or not all of its columns): the query fails as a missing
// table or a missing name; the file is upgraded and the query runs again.
class CatalogueOpening : public std::enable_shared_from_this<CatalogueOpening> {
  public:
    explicit CatalogueOpening(std::function<void()> then)
        : proc_(QStringLiteral("[modDatabase]openUniqueFilters"), Form::Counted, Trace::Yes),
          then_(std::move(then)) {}

    void query() {
        next_ = Next::Here;
        proc_.onFailure([this](const applog::Failure& failure) {
            // A damaged catalogue (its definition or pages unreadable): the kinds are
            // computed from the traces instead, as for a file that is not upgraded.
            if (failure.number == base::err::kCorrupt && !openedFile().catalogueInMemory) {
                applog::gLog().log(
                    QStringLiteral("The catalogue cannot be read, the trace kinds are computed "
                                   "from the traces: ") +
                        failure.description,
                    applog::kWarning, QStringLiteral("[modDatabase]openUniqueFilters"));
                next_ = Next::InMemory;
                return Handling::Skip;
            }
            if (failure.number != base::err::kTableNotFound &&
                failure.number != base::err::kNoValueGiven)
                return Handling::Ordinary;
            applog::gLog().log(olderFormatWarning(), applog::kWarning,
                               QStringLiteral("[modDatabase]openRecordsets"));
            opened().olderFormat = true;
            // A file viewed only is never written: its catalogue is computed in memory.
            next_ = opened().catalogueInMemory ? Next::InMemory : Next::Upgrade;
            return Handling::Skip;
        });
        const bool going = proc_.step([] {
            gUniqueFilters().close();
            gUniqueFilters().open(kCatalogueQuery, gConnection(), ado::CursorType::Static,
                                  ado::LockType::ReadOnly, ado::kOptionUnspecified);
        });
        if (!going) {
            end();
            return;
        }
        if (next_ == Next::InMemory) {
            inMemory();
            return;
        }
        if (next_ == Next::Upgrade) {
            checkThenUpgrade();
            return;
        }
        proc_.onFailure({});
        proc_.step([] { createUniqueTracesArray(gUniqueFilters()); });
        // A damaged catalogue would leave kinds out of the tree: they are computed from the
        // traces instead, as for a file that is not upgraded.
        bool damaged = false;
        proc_.step([&damaged] {
            const auto view = gConnection().view();
            damaged = !openedFile().catalogueInMemory && view &&
                      view->salvage().counts("tblUniqueFilters").damaged();
        });
        if (damaged && proc_.running())
            inMemory();
        else
            end();
    }

  private:
    // Where the query's failure leads: on to the rows of the catalogue opened, or to a long
    // step first.
    enum class Next { Here, InMemory, Upgrade };

    void inMemory() {
        openCatalogueInMemory([self = shared_from_this()](std::exception_ptr failure) {
            self->endWith(failure);
        });
    }

    void checkThenUpgrade() {
        checkBeforeUpgrade(
            [self = shared_from_this()](bool allowed, std::exception_ptr failure) {
                if (failure)
                    self->endWith(failure);
                else if (allowed)
                    self->upgrade();
                else
                    self->inMemory();
            });
    }

    // Seconds on a large file: the windows answer meanwhile, the status window's bar follows
    // the rows rewritten, and its Cancel stops the upgrade.
    void upgrade() {
        if (loadCancel().asked) {
            // Cancelled before the upgrade began: nothing is written.
            loadCancel().stopped = true;
            logUpgradeCancelled();
            endCancelledOpening();
            end();
            return;
        }
        if (statusHooks().showBusy)
            statusHooks().showBusy(true);
        longStep(
            [](jobs::Context& context) {
                gConnection().setWorkProgress(upgradeProgress(context));
                updateDatabaseFormat();
                gConnection().setWorkProgress({});
            },
            [self = shared_from_this()](std::exception_ptr failure) {
                if (statusHooks().showBusy)
                    statusHooks().showBusy(false);
                if (failure) {
                    self->endWith(failure);
                } else if (loadCancel().stopped) {
                    endCancelledOpening();
                    self->end();
                } else if (opened().locked) {
                    showNotice(Notice::about(NoticeKind::LockedNotUpgraded, opened().path)
                                   .offeringReload());
                    self->inMemory();
                } else {
                    self->query();  // again, on the upgraded file
                }
            },
            showUpgradeProgress);
    }

    // A long step's failure is the procedure's, logged as its steps' are.
    void endWith(std::exception_ptr failure) {
        if (failure) {
            proc_.onFailure({});
            proc_.step([&failure] { std::rethrow_exception(failure); });
        }
        end();
    }

    void end() {
        proc_.finish();
        if (auto then = std::exchange(then_, nullptr))
            then();
    }

    Procedure proc_;
    std::function<void()> then_;
    Next next_ = Next::Here;
};

}  // namespace

void openRecordsets(std::function<void()> then) {
    auto proc = std::make_shared<Procedure>(QStringLiteral("[modDatabase]openRecordsets"),
                                            Form::Uncounted, Trace::Yes);
    beginLoadingSequence(*proc);
    proc->step([] { offerCancel(true); });
    openUniqueFilters([proc, then = std::move(then)] {
        if (loadCancel().stopped) {
            // No trace rows of the cancelled file: the grid lets go of the previous ones.
            proc->step([] { replaceDiags(); });
        } else {
            proc->step([] { openDiagRecordset(QString()); });
            proc->step([] { openMacroTracesTable(); });
        }
        endLoadingSequence(*proc, then);
    });
}

bool loadCancelled() {
    return loadCancel().stopped;
}

void beginOpening(std::function<void()> begin) {
    Opening& o = opening();
    if (o.job || o.next) {
        // The older opening's step still reaches its file: this one begins at that step's
        // end (the newest of those asked for meanwhile).
        o.next = std::move(begin);
        o.job.cancel();
        return;
    }
    begin();
}

bool openingUnderWay() {
    const Opening& o = opening();
    return o.underWay || o.job || o.next;
}

void beginLoadingSequence(Procedure& proc) {
    Opening& o = opening();
    ++o.serial;
    o.underWay = true;
    proc.step([] {
        if (statusHooks().displayStatus)
            statusHooks().displayStatus(localize::myLoadResString(1032), false);
    });
}

void offerLoadingCancel() {
    offerCancel(true);
}

void endLoadingSequence(Procedure& proc, const std::function<void()>& then) {
    proc.step([] { offerCancel(false); });
    proc.step([] {
        if (statusHooks().hideStatus)
            statusHooks().hideStatus();
    });
    proc.finish();
    opening().underWay = false;
    if (then)
        then();
}

void openUniqueFilters(std::function<void()> then) {
    std::make_shared<CatalogueOpening>(std::move(then))->query();
}

void updateDatabaseFormat() {
    Procedure proc(QStringLiteral("[modDatabase]updateDatabaseFormat"), Form::Counted, Trace::Yes);
    proc.onFailure([](const applog::Failure& failure) {
        // Another program is changing the file: nothing was written; it is viewed only (and
        // told so by the caller, on the window thread).
        if (isLocked(failure)) {
            opened().locked = true;
            gConnection().setReadOnly(true);
            return Handling::Ordinary;  // logged; the unit was not begun
        }
        // Cancelled from the status window: the unit is dropped, nothing reaches the file.
        if (failure.number == base::err::kCancelled) {
            loadCancel().stopped = true;
            if (gConnection().inTrans())
                gConnection().rollbackTrans();
            logUpgradeCancelled();
            return Handling::Leave;
        }
        return failure.number == base::err::kMultipleStep ? Handling::Skip : Handling::Ordinary;
    });
    // The eight statements change the file as one unit: a failure of the file or the
    // process midway leaves it as it was, never half upgraded. A statement that fails
    // (a column the file already has) changes nothing and the others still run.
    ado::Recordset rs;
    proc.step([] { gConnection().beginTrans(); });
    if (opened().locked)
        return;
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
        row.jolIndex = valueText(rs.field("jolIndex")).left(160);  // as TEXT(160) stores it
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

// A file that was not upgraded has no jolIndex column: the filter's conditions on it name
// the key's expression instead.
QString conditionForFile(const QString& condition) {
    if (!opened().catalogueInMemory)
        return condition;
    QString out = condition;
    out.replace(
        QStringLiteral(" ( jolIndex = '"),
        QStringLiteral(" ( (") + QString::fromUtf8(kKindKeyExpression) + QStringLiteral(") = '"));
    return out;
}

void openTraceRows(Procedure& proc, const std::function<ado::Recordset&()>& target,
                   const QString& conditionText, QString* failed) {
    const QString condition = conditionForFile(conditionText);
    std::string query;
    proc.step([&] { query = kFullTraceQuery + condition.toStdString(); });
    proc.step([&] { target().setCursorLocation(ado::CursorLocation::Client); });
    proc.step([&] { target().setPageSize(100); });
    proc.step([&] { target().setCacheSize(target().pageSize()); });
    proc.step([&] { target().setProperty("Initial Fetch Size", target().pageSize()); });
    // A file without Port and CallId: the full query names a column it lacks, which the
    // engine reports as a missing parameter value; the short query is used instead.
    proc.onFailure([&](const applog::Failure& failure) {
        if (failed)
            *failed = failure.description;
        if (failure.number != base::err::kNoValueGiven)
            return Handling::Ordinary;
        query = kShortTraceQuery + condition.toStdString();
        return Handling::Retry;
    });
    proc.step([&] {
        target().open(query, gConnection(), ado::CursorType::ForwardOnly, ado::LockType::ReadOnly,
                      ado::kAsyncFetchNonBlocking);
    });
    proc.onFailure({});
}

void openDiagRecordset(const QString& conditionText) {
    if (severalTraceFiles()) {
        reloadTraceFiles(conditionText);
        return;
    }
    Procedure proc(QStringLiteral("[modDatabase]openDiagRecordset"), Form::Counted, Trace::Yes);
    noticeChangedFile();
    proc.step([&] {
        replaceDiags();
        gDiags()->condition = conditionForFile(conditionText);
    });
    proc.step([] { tellLoading(true); });
    openTraceRows(proc, diags, conditionText);
    // No load under way: the loading notice goes (the failure is in the log); a damaged
    // file whose traces cannot be read at all is told so.
    if (gDiags() && !gDiags()->rsDiags.isOpen()) {
        noticeDamagedFile(conditionText.isEmpty() ? 0 : -1);
        tellLoading(false);
    }
}

void noticeLoadEnded(const base::Error* error, long rows) {
    // What could not be read is told, not only logged: a file that changed under the
    // load, a load that stopped, a damaged file, traces passed over in it.
    if (error != nullptr && !noticeChangedFile())
        showNotice(Notice::about(NoticeKind::LoadStopped, openedFile().path,
                                 QString::fromStdString(error->description()))
                       .offeringReload());
    if (error == nullptr) {
        noticeDamagedFile(rows);
        noticeUnreadableTraces();
    }
}

void noticeDamagedFile(long rows) {
    OpenedFile& file = opened();
    const auto view = gConnection().view();
    // A file that changed on disk is told as such (with a reload offered), not as damaged.
    if (file.toldDamaged || !view || file.changeNoticed || view->changed())
        return;
    // What the load itself found: what it passed over or had to read another way (a usage
    // map that cannot be read, an impossible row count), or fewer traces than the table's
    // definition counts (the rest were on pages the file no longer has).
    if (!file.damaged) {
        for (const auto& e : view->salvage().entries())
            if (jet::namesEqual(e.table, "tblTraces")) {
                markDamaged(QString::fromStdString(e.reason),
                            QStringLiteral("The file is damaged, it is viewed only: "),
                            QStringLiteral("[modDatabase]noticeDamagedFile"));
                break;
            }
    }
    if (!file.damaged && rows >= 0 && view->hasTable("tblTraces")) {
        const uint32_t counted = view->table("tblTraces")->rowCount();
        if (static_cast<uint64_t>(rows) < counted)
            markDamaged(QStringLiteral("tblTraces counts %1 traces, but only %2 are in the file")
                            .arg(counted)
                            .arg(rows),
                        QStringLiteral("The file is damaged, it is viewed only: "),
                        QStringLiteral("[modDatabase]noticeDamagedFile"));
    }
    if (!file.damaged)
        return;
    file.toldDamaged = true;
    // The damage itself is the engine's own description.
    Notice notice = Notice::about(NoticeKind::Damaged, file.path, file.damage);
    notice.rows = rows;
    notice.notUpgraded = file.olderFormat && file.catalogueInMemory;
    showNotice(notice);
}

}  // namespace tracedb
