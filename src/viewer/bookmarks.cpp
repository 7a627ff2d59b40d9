// viewer/bookmarks.cpp — marks by slot, read and written off the user-interface thread
// (contract in bookmarks.h).
#include "viewer/bookmarks.h"

#include "ado/recordset.h"
#include "jobs/jobs.h"
#include "applog/classlog.h"
#include "applog/procedure.h"
#include "base/error.h"
#include "tracedb/moddatabase.h"
#include "tracedb/tracefiles.h"

#include <QPointer>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <unordered_map>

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

// The open connection on the file PATH: the database shown alone, or one of a view of
// several (null when none is open on it).
ado::Connection* connectionOf(const std::string& path) {
    ado::Connection& alone = tracedb::gConnection();
    if (alone.isOpen() && alone.dataSource() == path)
        return &alone;
    for (const auto& file : tracedb::gTraceFiles())
        if (file->objects.connection.isOpen() && file->objects.connection.dataSource() == path)
            return &file->objects.connection;
    return nullptr;
}

// A set of slots (page << 8 | row) as one bit per slot of the file's range: a million
// bookmarks cost a few megabytes at most, not a hash node each (tens of bytes and an
// allocation apiece, which the allocator keeps after they go), and putting one in, taking
// one out and asking are a bit's work, so that a change of every row never stalls the
// window.
class SlotSet {
  public:
    bool contains(uint32_t slot) const {
        const size_t word = slot >> 6;
        return word < bits_.size() && ((bits_[word] >> (slot & 63)) & 1) != 0;
    }
    void insert(uint32_t slot) {
        const size_t word = slot >> 6;
        if (word >= bits_.size())
            bits_.resize(std::max(word + 1, bits_.size() + bits_.size() / 2));
        const uint64_t bit = uint64_t{1} << (slot & 63);
        count_ += (bits_[word] & bit) == 0 ? 1u : 0u;
        bits_[word] |= bit;
    }
    void erase(uint32_t slot) {
        if (!contains(slot))
            return;
        bits_[slot >> 6] &= ~(uint64_t{1} << (slot & 63));
        if (--count_ == 0)
            bits_ = {};  // given back once the last goes
    }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

  private:
    std::vector<uint64_t> bits_;
    size_t count_ = 0;
};

}  // namespace

// Whether the file PATH, open on its connection, is no longer the file that was opened.
bool changedOnDisk(const std::string& path) {
    const ado::Connection* connection = connectionOf(path);
    const auto view = connection ? connection->view() : nullptr;
    return view && view->changed();
}

// One database's marks, read and written through its own connection.
struct Bookmarks::File {
    std::string path;
    const ado::Recordset* rows = nullptr;  // the load the slots name (null: none now)
    bool locating = false;
    std::vector<uint32_t> rowSlots;  // by store row of rows, once located
    bool located = false;
    // The marks by slot: the bookmarked slots, and the notes (few) by slot.
    SlotSet bookmarks;
    std::unordered_map<uint32_t, std::string> notes;
    // Slots whose mark this run changed and the file may not hold (yet): a new load keeps
    // the mark shown rather than the file's.
    SlotSet unsaved;
    std::vector<Job> waiting;
    bool writing = false;
    bool toldReadOnly = false;
    bool readOnlyFile = false;  // a write found the file read-only: no more are tried
    // The read of the slots, a job of its own; a write under way is a job too, which ends
    // by itself (it touches only the file; its change is all or nothing).
    jobs::Job reader;

    ~File() { stopLocating(); }
    void stopLocating() {
        reader.cancel();
        locating = false;
    }
    bool busy() const { return locating || writing || !waiting.empty(); }
    bool hasMarks() const { return !bookmarks.empty() || !notes.empty(); }
    ado::RowMark markOf(size_t row) const {
        if (!located || row >= rowSlots.size())
            return {};
        return markAt(rowSlots[row]);
    }
    ado::RowMark markAt(uint32_t slot) const {
        ado::RowMark mark;
        mark.bookmarked = bookmarks.contains(slot);
        if (!notes.empty())
            if (const auto it = notes.find(slot); it != notes.end())
                mark.note = it->second;
        return mark;
    }
    bool marked(uint32_t slot) const {
        return bookmarks.contains(slot) || (!notes.empty() && notes.count(slot) > 0);
    }
    void setMark(uint32_t slot, const ado::RowMark& mark) {
        if (mark.bookmarked)
            bookmarks.insert(slot);
        else
            bookmarks.erase(slot);
        if (!mark.note.empty())
            notes[slot] = mark.note;
        else if (!notes.empty())
            notes.erase(slot);
    }
    // How many slots have a mark of either kind.
    size_t markedCount() const {
        size_t noteOnly = 0;
        for (const auto& [slot, note] : notes)
            noteOnly += bookmarks.contains(slot) ? 0u : 1u;
        return bookmarks.size() + noteOnly;
    }
};

void Bookmarks::Job::takeBack(File& file) const {
    for (size_t i = 0; i < rowSlots.size(); ++i) {
        if (bookmarksOnly) {
            ado::RowMark mark = file.markAt(rowSlots[i]);
            mark.bookmarked = wasOn[i];
            file.setMark(rowSlots[i], mark);
        } else {
            file.setMark(rowSlots[i], before[i]);
        }
        file.unsaved.erase(rowSlots[i]);
    }
}

QString noteCaption() {
    return QCoreApplication::translate("Bookmarks", "Note: ");
}

Bookmarks::Bookmarks(QObject* parent) : QObject(parent) {}

Bookmarks::~Bookmarks() = default;  // each file waits for its read or write under way

Bookmarks::File* Bookmarks::fileNamed(const std::string& path) const {
    for (const auto& file : files_)
        if (file->path == path)
            return file.get();
    return nullptr;
}

void Bookmarks::attach(const ado::Recordset* rs, const QString& condition) {
    applyPending(false);  // the changes name rows of the load shown until now
    ++generation_;
    for (const auto& file : files_) {
        file->stopLocating();
        file->rows = nullptr;
        file->rowSlots.clear();
        file->located = false;
    }
    rs_ = rs;
    shown_.clear();
    merged_ = rs && rs->isOpen() && rs->store().partCount() > 0;
    // Each file shown, with the load its slots are read for and that load's condition.
    struct Shown {
        std::string path;
        const ado::Recordset* rows;
        QString condition;
    };
    std::vector<Shown> shown;
    if (merged_) {
        for (size_t part = 0; part < rs->store().partCount(); ++part) {
            const ado::RowStore* partRows = rs->store().part(part).rows.get();
            const auto& files = tracedb::gTraceFiles();
            const auto it = std::find_if(files.begin(), files.end(), [&](const auto& f) {
                return f->rows.isOpen() && f->rows.sharedStore().get() == partRows;
            });
            if (it == files.end())
                shown.push_back({std::string(), nullptr, QString()});  // its rows show no marks
            else
                shown.push_back({(*it)->path.toStdString(), &(*it)->rows, (*it)->condition});
        }
    } else {
        ado::Connection& connection = tracedb::gConnection();
        if (connection.isOpen())
            shown.push_back({connection.dataSource(), rs, condition});
    }
    // The marks of a file no longer shown go with it (unless a write is still under way),
    // but only for a new view: between two loads (a recordset let go of) they stay.
    if (rs)
        files_.erase(std::remove_if(files_.begin(), files_.end(),
                                    [&](const std::unique_ptr<File>& file) {
                                        return !file->busy() &&
                                               std::none_of(shown.begin(), shown.end(),
                                                            [&](const Shown& s) {
                                                                return s.path == file->path;
                                                            });
                                    }),
                     files_.end());
    else if (!tracedb::gConnection().isOpen() && !tracedb::severalTraceFiles())
        files_.erase(
            std::remove_if(files_.begin(), files_.end(),
                           [](const std::unique_ptr<File>& file) { return !file->busy(); }),
            files_.end());
    for (const Shown& s : shown) {
        File* file = s.path.empty() ? nullptr : fileNamed(s.path);
        if (!file && !s.path.empty()) {
            files_.push_back(std::make_unique<File>());
            file = files_.back().get();
            file->path = s.path;
        }
        shown_.push_back(file);
        if (file && s.rows && s.rows->isOpen())
            locate(*file, *s.rows, s.condition);
    }
    // The changes still waiting for a file no longer shown are written now: nothing of
    // this view reads that file.
    for (const auto& file : files_)
        if (std::find(shown_.begin(), shown_.end(), file.get()) == shown_.end())
            startNextWrite(*file);
    notifyChanged();
}

void Bookmarks::locate(File& file, const ado::Recordset& rows, const QString& condition) {
    file.rows = &rows;
    ado::Connection* connection = connectionOf(file.path);
    if (!connection)
        return;
    auto view = connection->view();
    file.reader.cancel();
    file.locating = true;
    const unsigned generation = generation_;
    const std::string where = condition.toStdString();
    const std::string path = file.path;
    QPointer<Bookmarks> self(this);
    jobs::Reports reports;
    // No thread for the read (or it failed): the rows show no marks, the log says why.
    reports.failed = [self, path, generation](const base::Error& e) {
        if (self)
            self->located(path, generation, std::make_shared<ado::LocatedRows>(),
                          QString::fromStdString(e.description()));
    };
    file.reader = jobs::Runner::instance().start(
        QString(),
        [view, where](jobs::Context& context) {
            auto located = std::make_shared<ado::LocatedRows>();
            *located = ado::locateRows(view, kTable, where, &context.cancelFlag());
            return located;
        },
        [self, path, generation](std::shared_ptr<ado::LocatedRows> located) {
            if (self)
                self->located(path, generation, std::move(located), QString());
        },
        std::move(reports));
}

void Bookmarks::located(const std::string& path, unsigned generation,
                        std::shared_ptr<ado::LocatedRows> rows, QString failure) {
    File* file = generation == generation_ ? fileNamed(path) : nullptr;
    if (!file || !file->locating)
        return;
    file->locating = false;
    if (!failure.isEmpty() || rows->cancelled) {
        // A file cut or replaced under the read is told by the window (with a reload): the
        // marks are simply not taken from it.
        if (!changedOnDisk(path))
            applog::gLog().log(QStringLiteral("The rows' marks could not be read: ") + failure,
                               applog::kError, kProcedure);
        startNextWrite(*file);  // what waited for the read (an earlier load's changes)
        letGoWhileIdle(*file);
        return;
    }
    file->rowSlots = std::move(rows->rowSlots);
    // A million rows pass here on this thread: a look-up per row only where a mark is held
    // (a later load of the file), else one per row that has a mark.
    const auto take = [file](uint32_t slot, ado::RowMark mark) {
        if (!file->unsaved.contains(slot))  // else this run's mark, which the file may not hold
            file->setMark(slot, mark);
    };
    if (!file->hasMarks() && file->unsaved.empty()) {
        for (auto& [row, mark] : rows->marked)
            take(file->rowSlots[row], std::move(mark));
    } else {
        size_t next = 0;
        for (size_t row = 0; row < file->rowSlots.size(); ++row) {
            const bool marked = next < rows->marked.size() && rows->marked[next].first == row;
            take(file->rowSlots[row],
                 marked ? std::move(rows->marked[next++].second) : ado::RowMark{});
        }
    }
    file->located = true;
    fileRowsArrived(*file);
    letGoWhileIdle(*file);
    notifyChanged(true);
}

void Bookmarks::rowsArrived(const ado::Recordset& rs) {
    // A recordset closed with its connection (another file being opened) answers nothing.
    if (&rs != rs_ || !rs.isOpen() || (rs.state() & ado::kStateFetching) != 0)
        return;
    for (File* file : shown_)
        if (file) {
            fileRowsArrived(*file);
            letGoWhileIdle(*file);
        }
}

void Bookmarks::fileRowsArrived(File& file) {
    const ado::Recordset* rows = file.rows;
    if (!rows || !rows->isOpen() || (rows->state() & ado::kStateFetching) != 0)
        return;
    // The slots were read from the same view as the rows: a different count means they do
    // not name the same rows, and no mark may be written by them.
    if (file.located && file.rowSlots.size() != static_cast<size_t>(rows->recordCount())) {
        // A load that a change of the file on disk stopped early: the window says so.
        if (!changedOnDisk(file.path))
            applog::gLog().log(
                QStringLiteral("The rows' marks do not match the rows loaded (%1 "
                               "slots for %2 rows); bookmarks are off for this load.")
                    .arg(file.rowSlots.size())
                    .arg(rows->recordCount()),
                applog::kError, kProcedure);
        file.located = false;
        file.rowSlots.clear();
        notifyChanged();
    }
    startNextWrite(file);
}

void Bookmarks::letGoWhileIdle(File& file) {
    // Nothing of ours reads the file between loads (the rows are held in memory): the
    // connection lets go of its read gate, so that another viewer's marks can be written
    // in place, and reads the file anew at its next query.
    // In a view of several the connections keep their gates: a file replaced on disk is
    // told at the next load and its rows stay those it held when the view was opened.
    if (merged_ || file.locating || file.writing || !file.rows || !file.rows->isOpen() ||
        (file.rows->state() & ado::kStateFetching) != 0)
        return;
    if (ado::Connection* connection = connectionOf(file.path))
        if (auto view = connection->yieldReadHold())
            view->releaseReadHold();
}

void Bookmarks::releasing(const ado::Recordset& rs) {
    if (&rs == rs_)
        attach(nullptr, {});
}

bool Bookmarks::ready() const {
    return rs_ != nullptr && !shown_.empty() &&
           std::all_of(shown_.begin(), shown_.end(),
                       [](const File* f) { return !f || f->located; });
}

bool Bookmarks::unsavedInMemory() const {
    return std::any_of(files_.begin(), files_.end(), [](const std::unique_ptr<File>& f) {
        return f->toldReadOnly && !f->unsaved.empty();
    });
}

bool Bookmarks::busy() const {
    return !pending_.empty() || std::any_of(files_.begin(), files_.end(),
                       [](const std::unique_ptr<File>& f) { return f->busy(); });
}

Bookmarks::File* Bookmarks::fileOf(size_t storeRow, size_t* row) const {
    if (!rs_ || shown_.empty())
        return nullptr;
    if (!merged_) {
        *row = storeRow;
        return shown_.front();
    }
    if (!rs_->isOpen() || storeRow >= rs_->store().published())
        return nullptr;
    const ado::RowStore::Source source = rs_->store().sourceOf(storeRow);
    if (source.part >= shown_.size())
        return nullptr;
    *row = source.row;
    return shown_[source.part];
}

ado::RowMark Bookmarks::markOf(size_t storeRow) const {
    size_t row = 0;
    const File* file = fileOf(storeRow, &row);
    return file ? file->markOf(row) : ado::RowMark{};
}

std::vector<Bookmarks::MarkedRow> Bookmarks::markedRows() const {
    std::vector<MarkedRow> out;
    const std::vector<size_t> rows = markedStoreRows();
    out.reserve(rows.size());
    for (size_t row : rows)
        out.push_back({row, markOf(row)});
    return out;
}

std::vector<size_t> Bookmarks::markedStoreRows() const {
    std::vector<size_t> out;
    if (!rs_ || !rs_->isOpen())
        return out;
    for (size_t part = 0; part < shown_.size(); ++part) {
        const File* file = shown_[part];
        if (!file || !file->located || !file->hasMarks())
            continue;
        // A merged view's rows of part K follow those of the parts before it.
        const size_t base = merged_ ? rs_->store().partBase(part) : 0;
        size_t left = file->markedCount();
        out.reserve(out.size() + left);
        for (size_t row = 0; row < file->rowSlots.size() && left > 0; ++row) {
            if (!file->marked(file->rowSlots[row]))
                continue;
            out.push_back(base + row);
            --left;
        }
    }
    return out;
}

bool Bookmarks::toggle(const std::vector<size_t>& storeRows) {
    if (!ready())
        return false;
    applyPending(false);  // a toggle decides on the marks every earlier change has set
    const bool set = std::any_of(storeRows.begin(), storeRows.end(),
                                 [this](size_t row) { return !bookmarked(row); });
    // One change for each file, of its own rows, in the order the files are first met (one
    // file alone: its rows are the store's).
    std::vector<std::pair<File*, std::vector<size_t>>> byFile;
    if (!merged_) {
        if (shown_.front())
            change(*shown_.front(), storeRows,
                   [set](ado::RowMark& mark) { mark.bookmarked = set; },
                   true);
        return true;
    }
    for (size_t storeRow : storeRows) {
        size_t row = 0;
        File* file = fileOf(storeRow, &row);
        if (!file)
            continue;
        auto it = std::find_if(byFile.begin(), byFile.end(),
                               [file](const auto& entry) { return entry.first == file; });
        if (it == byFile.end())
            it = byFile.insert(byFile.end(), {file, {}});
        it->second.push_back(row);
    }
    for (auto& [file, rows] : byFile)
        change(*file, rows, [set](ado::RowMark& mark) { mark.bookmarked = set; },
               true);
    return true;
}

bool Bookmarks::setNote(size_t storeRow, const QString& note) {
    if (!ready() || static_cast<size_t>(note.size()) > ado::kMaxNoteChars)
        return false;
    applyPending(false);
    const std::string text = note.toStdString();
    size_t row = 0;
    if (File* file = fileOf(storeRow, &row))
        change(*file, {row}, [&text](ado::RowMark& mark) { mark.note = text; },
               false);
    return true;
}

void Bookmarks::change(File& file, const std::vector<size_t>& rows,
                       std::function<void(ado::RowMark&)> edit, bool bookmarksOnly) {
    auto pending = std::make_unique<Pending>();
    pending->job.bookmarksOnly = bookmarksOnly;
    pending->path = file.path;
    pending->rows = rows;
    pending->edit = std::move(edit);
    pending->seen.resize(file.rowSlots.size());
    pending->job.rowSlots.reserve(rows.size());
    if (bookmarksOnly) {
        pending->job.on.reserve(rows.size());
        pending->job.wasOn.reserve(rows.size());
    } else {
        pending->job.marks.reserve(rows.size());
        pending->job.before.reserve(rows.size());
    }
    pending_.push_back(std::move(pending));
    if (pending_.size() == 1)
        applyPending(true);
}

void Bookmarks::applyPending(bool slices) {
    while (!pending_.empty()) {
        Pending& p = *pending_.front();
        File* found = fileNamed(p.path);
        if (!found) {
            pending_.erase(pending_.begin());
            continue;
        }
        File& file = *found;
        // A change of many rows (Select All of a million) is taken in slices, the window's
        // events between them, so that the window never stalls on it; a few rows (a note,
        // one bookmark) show at once.
        const size_t end =
            slices ? std::min(p.rows.size(), p.next + rowsPerSlice_) : p.rows.size();
        for (; p.next < end; ++p.next) {
            const size_t row = p.rows[p.next];
            // A row named twice changes once: a flag per row rather than a search per row.
            if (row >= file.rowSlots.size() || row >= p.seen.size() || p.seen[row])
                continue;
            p.seen[row] = true;
            const uint32_t slot = file.rowSlots[row];
            ado::RowMark mark = file.markOf(row);
            if (p.job.bookmarksOnly)
                p.job.wasOn.push_back(mark.bookmarked);
            else
                p.job.before.push_back(mark);
            p.edit(mark);
            p.job.rowSlots.push_back(slot);
            if (p.job.bookmarksOnly)
                p.job.on.push_back(mark.bookmarked);
            else
                p.job.marks.push_back(mark);
            file.setMark(slot, mark);
            file.unsaved.insert(slot);
        }
        if (p.next < p.rows.size()) {
            notifyChanged();  // the rows done so far show their marks
            QTimer::singleShot(0, this, [self = QPointer<Bookmarks>(this)] {
                if (self)
                    self->applyPending(true);
            });
            return;
        }
        Job job = std::move(p.job);
        pending_.erase(pending_.begin());
        if (job.rowSlots.empty())
            continue;
        notifyChanged();
        const ado::Connection* connection = connectionOf(file.path);
        if ((connection && connection->readOnly()) || file.readOnlyFile) {
            tellReadOnlyOnce(file);
            continue;
        }
        job.path = file.path;
        file.waiting.push_back(std::move(job));
        startNextWrite(file);
    }
}

void Bookmarks::startNextWrite(File& file) {
    // Nor while the slots are being read: they are read through the view whose gate the
    // write would take away.
    if (file.writing || file.waiting.empty() || file.locating)
        return;
    // The connection on the same file holds its read gate: it yields it for the write,
    // unless its fetch is still reading through it (the write then waits for the fetch).
    ado::Connection* connection = connectionOf(file.waiting.front().path);
    auto hold = connection ? connection->yieldReadHold() : nullptr;
    if (connection && !hold)
        return;
    Job job = std::move(file.waiting.front());
    file.waiting.erase(file.waiting.begin());
    file.writing = true;
    QPointer<Bookmarks> self(this);
    auto shared = std::make_shared<const Job>(std::move(job));
    jobs::Reports reports;
    // No thread for the write (or any failure): the change is taken back, with the reason.
    reports.failed = [self, shared](const base::Error& e) {
        if (self)
            self->written(*shared, e.number(), QString::fromStdString(e.description()));
    };
    jobs::Runner::instance().start(
        QString(),
        [shared, hold](jobs::Context&) mutable {
            if (shared->bookmarksOnly)
                ado::writeBookmarks(shared->path, kTable, shared->rowSlots, shared->on,
                                    addColumnStatements(), hold);
            else
                ado::writeMarks(shared->path, kTable, shared->rowSlots, shared->marks,
                                addColumnStatements(), hold);
            hold.reset();
            // A change of many rows went through the engine's pages (hundreds of megabytes
            // for a million rows), freed by now in small pieces that the allocator would
            // keep: given back, here on the worker.
            if (shared->rowSlots.size() >= kRowsPerSlice)
                malloc_trim(0);
        },
        [self, shared] {
            if (self)
                self->written(*shared, 0, QString());
        },
        std::move(reports));
}

void Bookmarks::written(const Job& job, int32_t number, QString failure) {
    File* found = fileNamed(job.path);
    if (!found)
        return;
    File& file = *found;
    file.writing = false;
    if (ado::Connection* connection = connectionOf(job.path)) {
        // The view of the file before the change is let go of on a worker: a change made
        // through a working copy replaced the file, and the old view is the last holder of
        // the file it replaced, whose blocks the file system frees as the view closes it
        // (tens of milliseconds for a file of hundreds of megabytes).
        auto before = std::make_shared<decltype(connection->view())>(connection->view());
        applog::Procedure proc(kProcedure, applog::Form::Uncounted);
        proc.step([connection] { connection->reread(); });
        if (*before && *before != connection->view()) {
            jobs::Reports quiet;
            quiet.failed = [](const base::Error&) {};  // no thread: it goes here instead
            jobs::Runner::instance().start(
                QString(), [before](jobs::Context&) { before->reset(); }, [] {}, std::move(quiet));
        }
    }
    if (failure.isEmpty()) {
        // The slots a later change still has to write stay unsaved.
        SlotSet stillWaiting;
        for (const Job& later : file.waiting)
            for (uint32_t slot : later.rowSlots)
                stillWaiting.insert(slot);
        for (uint32_t slot : job.rowSlots)
            if (!stillWaiting.contains(slot))
                file.unsaved.erase(slot);

        startNextWrite(file);
        letGoWhileIdle(file);
        return;
    }
    if (number == base::err::kReadOnly) {
        // The file could be written when it was opened and no longer can (its mode or its
        // medium changed): as for a file opened for reading only, the marks stay shown.
        file.readOnlyFile = true;
        file.waiting.clear();
        tellReadOnlyOnce(file);
        return;
    }
    // Taken back: this change and every later one of the file still waiting (they build on
    // it), the latest first, so that each row shows what the file holds.
    for (auto it = file.waiting.rbegin(); it != file.waiting.rend(); ++it)
        it->takeBack(file);
    job.takeBack(file);
    file.waiting.clear();
    notifyChanged();
    tracedb::showNotice(tracedb::Notice::worded(
        tr("The bookmark or note could not be saved in %1, so it has been taken back: %2")
            .arg(QString::fromStdString(job.path), failure)));
}

void Bookmarks::notifyChanged(bool readIn) {
    if (changed_)
        changed_(readIn);
}

void Bookmarks::tellReadOnlyOnce(File& file) {
    if (file.toldReadOnly)
        return;
    file.toldReadOnly = true;
    notifyChanged();  // the window marks the changes unsaved from now on
    // Read-only file or folder, read-only medium, or a damaged file viewed without writing.
    tracedb::showNotice(tracedb::Notice::worded(
        tr("The trace database %1 is open for reading only. Bookmarks and notes are kept "
           "until the program ends, but they will not be saved in the file.")
            .arg(QString::fromStdString(file.path))));
}

}  // namespace viewer
