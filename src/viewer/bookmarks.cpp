// viewer/bookmarks.cpp — marks by slot, read and written off the user-interface thread
// (contract in bookmarks.h).
#include "viewer/bookmarks.h"

#include "ado/recordset.h"
#include "applog/classlog.h"
#include "applog/procedure.h"
#include "base/error.h"
#include "base/parallel.h"
#include "tracedb/moddatabase.h"

#include <QPointer>

#include <algorithm>

namespace viewer {

namespace {

constexpr const char* kTable = "tblTraces";
const QString kProcedure = QStringLiteral("[frmMain]Bookmarks");

// The upgrade's statements for the three mark columns (a file made by another tool may
// lack them).
const ado::AddColumnStatements& addColumnStatements() {
    static const ado::AddColumnStatements statements = {
        {ado::kBookmarkColumn, tracedb::kUpgradeStatements[0]},
        {ado::kNotePresentColumn, tracedb::kUpgradeStatements[2]},
        {ado::kNotesColumn, tracedb::kUpgradeStatements[3]}};
    return statements;
}

// The engine's number and description of a failure (0 for one that is not the engine's).
std::pair<int32_t, QString> failureOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const base::Error& e) {
        return {e.number(), QString::fromStdString(e.what())};
    } catch (const std::exception& e) {
        return {0, QString::fromStdString(e.what())};
    }
}

// Runs WORK on a thread of its own (or on this one when none can be had).
std::unique_ptr<base::WorkerThreads> runBeside(std::function<void()> work) {
    auto threads = std::make_unique<base::WorkerThreads>(1, [work](size_t) { work(); });
    if (threads->size() == 0)
        work();
    return threads;
}

}  // namespace

QString noteCaption() {
    return QStringLiteral("Note: ");
}

Bookmarks::Bookmarks(QObject* parent) : QObject(parent) {}

Bookmarks::~Bookmarks() {
    if (cancel_)
        cancel_->store(true);
    reader_.reset();
    worker_.reset();
}

void Bookmarks::attach(const ado::Recordset* rs, const QString& condition) {
    ++generation_;
    if (cancel_)
        cancel_->store(true);
    reader_.reset();
    locating_ = false;
    rs_ = rs;
    slots_.clear();
    located_ = false;
    ado::Connection& connection = tracedb::gConnection();
    const std::string path = connection.isOpen() ? connection.dataSource() : std::string();
    if (path != path_) {
        marks_.clear();
        unsaved_.clear();
        toldReadOnly_ = false;
        readOnlyFile_ = false;
        path_ = path;
    }
    notifyChanged();
    if (!rs || !rs->isOpen() || !connection.isOpen())
        return;
    auto view = connection.view();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    cancel_ = cancel;
    locating_ = true;
    const unsigned generation = generation_;
    const std::string where = condition.toStdString();
    QPointer<Bookmarks> self(this);
    reader_ = runBeside([self, view, where, cancel, generation] {
        auto rows = std::make_shared<ado::LocatedRows>();
        QString failure;
        try {
            *rows = ado::locateRows(view, kTable, where, cancel.get());
        } catch (...) {
            failure = failureOf(std::current_exception()).second;
        }
        if (cancel->load())
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, rows, failure] {
                if (self)
                    self->located(generation, rows, failure);
            },
            Qt::QueuedConnection);
    });
}

void Bookmarks::located(unsigned generation, std::shared_ptr<ado::LocatedRows> rows,
                        QString failure) {
    if (generation != generation_)
        return;
    locating_ = false;
    reader_.reset();  // it has posted its answer: it ends now
    if (!failure.isEmpty() || rows->cancelled) {
        applog::gLog().log(QStringLiteral("The rows' marks could not be read: ") + failure,
                           applog::kError, kProcedure);
        startNextWrite();  // what waited for the read (an earlier load's changes)
        letGoWhileIdle();
        return;
    }
    slots_ = std::move(rows->rowSlots);
    // A million rows pass here on this thread: a look-up per row only where a mark is held
    // (a later load of the file), else one per row that has a mark.
    const auto take = [this](uint32_t slot, ado::RowMark mark) {
        if (!unsaved_.count(slot))  // else this run's mark, which the file may not hold
            setMark(slot, mark);
    };
    if (marks_.empty() && unsaved_.empty()) {
        for (auto& [row, mark] : rows->marked)
            take(slots_[row], std::move(mark));
    } else {
        size_t next = 0;
        for (size_t row = 0; row < slots_.size(); ++row) {
            const bool marked = next < rows->marked.size() && rows->marked[next].first == row;
            take(slots_[row], marked ? std::move(rows->marked[next++].second) : ado::RowMark{});
        }
    }
    located_ = true;
    if (rs_)
        rowsArrived(*rs_);
    letGoWhileIdle();
    notifyChanged(true);
}

void Bookmarks::rowsArrived(const ado::Recordset& rs) {
    // A recordset closed with its connection (another file being opened) answers nothing.
    if (&rs != rs_ || !rs.isOpen() || (rs.state() & ado::kStateFetching) != 0)
        return;
    // The slots were read from the same view as the rows: a different count means they do
    // not name the same rows, and no mark may be written by them.
    if (located_ && slots_.size() != static_cast<size_t>(rs.recordCount())) {
        applog::gLog().log(QStringLiteral("The rows' marks do not match the rows loaded (%1 "
                                          "slots for %2 rows); bookmarks are off for this load.")
                               .arg(slots_.size())
                               .arg(rs.recordCount()),
                           applog::kError, kProcedure);
        located_ = false;
        slots_.clear();
        notifyChanged();
    }
    startNextWrite();
    letGoWhileIdle();
}

void Bookmarks::letGoWhileIdle() {
    // Nothing of ours reads the file between loads (the rows are held in memory): the
    // connection lets go of its read gate, so that another viewer's marks can be written
    // in place, and reads the file anew at its next query.
    if (locating_ || writing_ || !rs_ || !rs_->isOpen() ||
        (rs_->state() & ado::kStateFetching) != 0)
        return;
    ado::Connection& connection = tracedb::gConnection();
    if (connection.isOpen() && connection.dataSource() == path_)
        if (auto view = connection.yieldReadHold())
            view->releaseReadHold();
}

void Bookmarks::releasing(const ado::Recordset& rs) {
    if (&rs == rs_)
        attach(nullptr, {});
}

bool Bookmarks::ready() const {
    return located_ && rs_ != nullptr;
}

bool Bookmarks::busy() const {
    return locating_ || writing_ || !waiting_.empty();
}

ado::RowMark Bookmarks::markOf(size_t storeRow) const {
    if (!located_ || storeRow >= slots_.size())
        return {};
    const auto it = marks_.find(slots_[storeRow]);
    return it == marks_.end() ? ado::RowMark{} : it->second;
}

bool Bookmarks::toggle(const std::vector<size_t>& storeRows) {
    if (!ready())
        return false;
    const bool set = std::any_of(storeRows.begin(), storeRows.end(),
                                 [this](size_t row) { return !bookmarked(row); });
    change(storeRows, [set](ado::RowMark& mark) { mark.bookmarked = set; });
    return true;
}

bool Bookmarks::setNote(size_t storeRow, const QString& note) {
    if (!ready() || static_cast<size_t>(note.size()) > ado::kMaxNoteChars)
        return false;
    const std::string text = note.toStdString();
    change({storeRow}, [&text](ado::RowMark& mark) { mark.note = text; });
    return true;
}

void Bookmarks::change(const std::vector<size_t>& storeRows,
                       const std::function<void(ado::RowMark&)>& edit) {
    Job job;
    for (size_t row : storeRows) {
        if (row >= slots_.size())
            continue;
        const uint32_t slot = slots_[row];
        if (std::find(job.rowSlots.begin(), job.rowSlots.end(), slot) != job.rowSlots.end())
            continue;
        ado::RowMark mark = markOf(row);
        job.before.push_back(mark);
        edit(mark);
        job.rowSlots.push_back(slot);
        job.marks.push_back(mark);
        setMark(slot, mark);
        unsaved_.insert(slot);
    }
    if (job.rowSlots.empty())
        return;
    notifyChanged();
    if (tracedb::gConnection().readOnly() || readOnlyFile_) {
        tellReadOnlyOnce();
        return;
    }
    job.path = path_;
    waiting_.push_back(std::move(job));
    startNextWrite();
}

void Bookmarks::startNextWrite() {
    // Nor while the slots are being read: they are read through the view whose gate the
    // write would take away.
    if (writing_ || waiting_.empty() || locating_)
        return;
    Job job = waiting_.front();
    // The connection on the same file holds its read gate: it yields it for the write,
    // unless its fetch is still reading through it (the write then waits for the fetch).
    std::shared_ptr<const jet::Database> hold;
    ado::Connection& connection = tracedb::gConnection();
    if (connection.isOpen() && connection.dataSource() == job.path) {
        hold = connection.yieldReadHold();
        if (!hold)
            return;
    }
    waiting_.erase(waiting_.begin());
    writing_ = true;
    QPointer<Bookmarks> self(this);
    worker_ = runBeside([self, job, hold]() mutable {
        std::pair<int32_t, QString> failure;
        try {
            ado::writeMarks(job.path, kTable, job.rowSlots, job.marks, addColumnStatements(), hold);
        } catch (...) {
            failure = failureOf(std::current_exception());
        }
        hold.reset();
        QMetaObject::invokeMethod(
            self.data(),
            [self, job, failure] {
                if (self)
                    self->written(job, failure.first, failure.second);
            },
            Qt::QueuedConnection);
    });
}

void Bookmarks::written(const Job& job, int32_t number, QString failure) {
    writing_ = false;
    worker_.reset();  // it has posted its answer: it ends now
    ado::Connection& connection = tracedb::gConnection();
    if (connection.isOpen() && connection.dataSource() == job.path) {
        applog::Procedure proc(kProcedure, applog::Form::Uncounted);
        proc.step([&connection] { connection.reread(); });
    }
    const bool sameFile = job.path == path_;
    if (failure.isEmpty()) {
        for (uint32_t slot : job.rowSlots) {
            const bool stillWaiting =
                std::any_of(waiting_.begin(), waiting_.end(), [slot](const Job& j) {
                    return std::find(j.rowSlots.begin(), j.rowSlots.end(), slot) !=
                           j.rowSlots.end();
                });
            if (sameFile && !stillWaiting)
                unsaved_.erase(slot);
        }
        startNextWrite();
        letGoWhileIdle();
        return;
    }
    if (number == base::err::kReadOnly && sameFile) {
        // The file could be written when it was opened and no longer can (its mode or its
        // medium changed): as for a file opened for reading only, the marks stay shown.
        readOnlyFile_ = true;
        waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                      [this](const Job& j) { return j.path == path_; }),
                       waiting_.end());
        tellReadOnlyOnce();
        startNextWrite();
        return;
    }
    // Taken back: this change and every later one still waiting (they build on it), the
    // latest first, so that each row shows what the file holds.
    std::vector<Job> undo{job};
    undo.insert(undo.end(), waiting_.begin(), waiting_.end());
    waiting_.clear();
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
        if (it->path != path_)
            continue;
        for (size_t i = 0; i < it->rowSlots.size(); ++i) {
            setMark(it->rowSlots[i], it->before[i]);
            unsaved_.erase(it->rowSlots[i]);
        }
    }
    notifyChanged();
    tracedb::showNotice(
        QStringLiteral("The bookmark or note could not be saved in %1, so it has been taken "
                       "back: %2")
            .arg(QString::fromStdString(job.path), failure));
}

void Bookmarks::setMark(uint32_t slot, const ado::RowMark& mark) {
    if (mark.empty())
        marks_.erase(slot);
    else
        marks_[slot] = mark;
}

void Bookmarks::notifyChanged(bool readIn) {
    if (changed_)
        changed_(readIn);
}

void Bookmarks::tellReadOnlyOnce() {
    if (toldReadOnly_)
        return;
    toldReadOnly_ = true;
    // Read-only file or folder, read-only medium, or a damaged file viewed without writing.
    tracedb::showNotice(QStringLiteral("The trace database %1 is open for reading only. "
                                       "Bookmarks and notes are kept until the program ends, "
                                       "but they will not be saved in the file.")
                            .arg(QString::fromStdString(path_)));
}

}  // namespace viewer
