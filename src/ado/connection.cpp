// ado/connection.cpp — connection string, open/close, the read view, and the statements
// that change the file (contract in connection.h).
#include "ado/connection.h"

#include <algorithm>
#include <map>

#include "ado/jetwriter.h"
#include "ado/recordset.h"
#include "jet/error.h"
#include "jet/txn.h"
#include "jetsql/catalog.h"
#include "jetsql/jet_catalog.h"
#include "jetsql/statement_target.h"
#include "jetsql/text.h"

namespace ado {

namespace {

bool startsWithNoCase(std::string_view text, size_t at, std::string_view word) {
    return text.size() - at >= word.size() && jetsql::sameName(text.substr(at, word.size()), word);
}

// The position of the last occurrence of WORD (letter case ignored) at or after FROM.
size_t findLastNoCase(std::string_view text, std::string_view word, size_t from) {
    if (text.size() < word.size()) {
        return std::string_view::npos;
    }
    for (size_t i = text.size() - word.size() + 1; i-- > from;) {
        if (startsWithNoCase(text, i, word)) {
            return i;
        }
    }
    return std::string_view::npos;
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    return s;
}

void assign(ConnectionString& out, std::string_view key, std::string_view value) {
    key = trimBlanks(key);
    if (jetsql::sameName(key, "Provider")) {
        out.provider = std::string(trimBlanks(value));
    } else if (jetsql::sameName(key, "Persist Security Info")) {
        out.persistSecurityInfo = std::string(trimBlanks(value));
    }
    // Other keys (User ID, Mode, Jet OLEDB:...) change nothing for this engine.
}

// Parses "key=value;key=value" pairs of PART into OUT.
void parsePairs(std::string_view part, ConnectionString& out) {
    while (!part.empty()) {
        const size_t semi = part.find(';');
        const std::string_view item = part.substr(0, semi);
        const size_t eq = item.find('=');
        if (eq != std::string_view::npos) {
            assign(out, item.substr(0, eq), item.substr(eq + 1));
        }
        if (semi == std::string_view::npos) {
            break;
        }
        part.remove_prefix(semi + 1);
    }
}

}  // namespace

// The tables of one committed view, kept once found: a table's list of data pages is
// read at its first scan, so the trace query run again with another filter starts
// without reading it anew.
class Connection::TableCache : public jetsql::Catalog {
  public:
    explicit TableCache(std::shared_ptr<const jet::Database> db) : catalog_(std::move(db)) {}
    std::shared_ptr<const jetsql::TableSource> findTable(std::string_view name) const override {
        const std::string key = jetsql::foldCase(name);
        auto it = tables_.find(key);
        if (it != tables_.end()) {
            return it->second;
        }
        auto table = catalog_.findTable(name);
        if (table) {
            tables_.emplace(key, table);
        }
        return table;
    }

  private:
    jetsql::JetCatalog catalog_;
    mutable std::map<std::string, std::shared_ptr<const jetsql::TableSource>> tables_;
};

ConnectionString parseConnectionString(std::string_view text) {
    static constexpr std::string_view kDataSource = "Data Source=";
    static constexpr std::string_view kPersist = ";Persist Security Info=";
    // Data Source starts a part: at the beginning or after a ';'.
    size_t at = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((i == 0 || text[i - 1] == ';') && startsWithNoCase(text, i, kDataSource)) {
            at = i;
            break;
        }
    }
    if (at == std::string_view::npos) {
        throw jet::Error(jet::err::kInvalidArgument,
                         "the connection string names no Data Source: " + std::string(text));
    }
    ConnectionString out;
    parsePairs(text.substr(0, at), out);
    const size_t valueAt = at + kDataSource.size();
    const size_t persist = findLastNoCase(text, kPersist, valueAt);
    std::string_view value;
    if (persist != std::string_view::npos) {
        value = text.substr(valueAt, persist - valueAt);
        parsePairs(text.substr(persist + 1), out);
    } else {
        value = text.substr(valueAt);
        if (!value.empty() && value.back() == ';') {
            value.remove_suffix(1);
        }
    }
    out.dataSource = std::string(value);
    return out;
}

Connection::Connection() = default;

Connection::~Connection() {
    close();
}

void Connection::open(std::string_view, std::string_view, int) {
    if (db_) {
        throw jet::Error(jet::err::kInvalidArgument,
                         "Operation is not allowed when the object is open.");
    }
    const ConnectionString cs = parseConnectionString(connectionString_);
    if (!cs.provider.empty() && !jetsql::sameName(cs.provider, kJetProvider)) {
        throw jet::Error(
            jet::err::kInvalidArgument,
            "Provider cannot be found. It may not be properly installed: " + cs.provider);
    }
    std::shared_ptr<const jet::Database> db = jet::Database::open(cs.dataSource, readOptions_);
    openNotice_ = db->journalRecovery().notice(cs.dataSource);
    dataSource_ = cs.dataSource;
    db_ = std::move(db);
    view_ = db_;
}

void Connection::close() {
    // Closing a recordset detaches it from this list, so walk a copy.
    const auto open = recordsets_;
    for (Recordset* rs : open) {
        rs->close();
    }
    recordsets_.clear();
    unit_.reset();
    tables_.reset();
    view_.reset();
    db_.reset();
    dataSource_.clear();
    stale_ = false;
    openNotice_.clear();
}

std::string Connection::openNotice() const {
    return openNotice_;
}

// A change that has to wait for another program's change lets go of the connection's read
// gate while it waits (when no recordset reads through the view): the other change would
// otherwise wait for this reader before it could write in place, and writers that take
// turns would hold each other up. The view is not read again once let go: the statement is
// bound anew once the lock is had (see run).
jet::TransactionOptions Connection::changeOptions() {
    jet::TransactionOptions options;
    options.lockWaitMs = lockWaitMs_;
    options.beforeWait = [this] {
        if (db_ && recordsets_.empty() && !unit_) {
            db_->releaseReadHold();
            gateLetGo_ = true;
            stale_ = true;  // read anew before the view serves another query
        }
    };
    return options;
}

void Connection::requireOpen() const {
    if (!db_) {
        throw jet::Error(jet::err::kObjectClosed,
                         "Operation is not allowed when the object is closed: the connection "
                         "is closed");
    }
}

jet::CheckReport Connection::checkFile() const {
    return jet::checkFile(parseConnectionString(connectionString_).dataSource);
}

void Connection::requireWritable() const {
    if (readOnly_) {
        throw jet::Error(jet::err::kReadOnly,
                         dataSource_ + ": the database is open for reading only");
    }
}

void Connection::attach(Recordset* rs) {
    if (std::find(recordsets_.begin(), recordsets_.end(), rs) == recordsets_.end()) {
        recordsets_.push_back(rs);
    }
}

void Connection::detach(Recordset* rs) {
    recordsets_.erase(std::remove(recordsets_.begin(), recordsets_.end(), rs), recordsets_.end());
}

std::shared_ptr<const jet::Database> Connection::yieldReadHold() {
    if (!db_ || unit_) {
        return nullptr;
    }
    for (const Recordset* rs : recordsets_) {
        if ((rs->state() & kStateFetching) != 0) {
            return nullptr;
        }
    }
    stale_ = true;
    return db_;
}

void Connection::reread() {
    if (!db_ || unit_) {
        return;
    }
    stale_ = false;
    refreshView();
}

void Connection::refreshView() {
    if (unit_) {
        // The unit's own view; it is valid until the unit changes again, and a query
        // inside a unit reads all its rows before the next statement runs.
        const jet::Database& current = unit_->database();
        view_ =
            std::shared_ptr<const jet::Database>(std::shared_ptr<const jet::Database>(), &current);
    } else {
        db_ = jet::Database::open(dataSource_, readOptions_);
        view_ = db_;
        tables_.reset();
        stale_ = false;  // read anew
    }
}

jetsql::BoundStatement Connection::prepare(std::string_view sql) {
    requireOpen();
    if (stale_ && !unit_) {
        reread();
    }
    if (unit_) {
        refreshView();
    }
    if (unit_) {
        jetsql::JetCatalog catalog(view_);
        return jetsql::prepare(sql, catalog);
    }
    lastPrepared_ = std::string(sql);
    if (!tables_) {
        tables_ = std::make_unique<TableCache>(view_);
    }
    return jetsql::prepare(sql, *tables_);
}

uint64_t Connection::run(const jetsql::BoundStatement& statement) {
    requireOpen();
    if (std::holds_alternative<std::shared_ptr<jetsql::BoundSelect>>(statement)) {
        throw jet::Error(jet::err::kInvalidArgument,
                         "a SELECT returns rows: open it with a recordset");
    }
    requireWritable();
    if (unit_) {
        auto target = makeJetWriter(*unit_);
        return jetsql::execute(statement, *target);
    }
    uint64_t changed = 0;
    {
        gateLetGo_ = false;
        jet::Transaction txn(dataSource_, changeOptions());
        txn.setProgress(progress_);
        auto target = makeJetWriter(txn);
        if (gateLetGo_ && !lastPrepared_.empty()) {
            // The view the statement was bound on is no longer guarded against changes in
            // place (another change may have been made while this one waited): the
            // statement is bound anew on the file as the lock now has it.
            const jet::Database& current = txn.database();
            jetsql::JetCatalog catalog(std::shared_ptr<const jet::Database>(
                std::shared_ptr<const jet::Database>(), &current));
            changed = jetsql::execute(jetsql::prepare(lastPrepared_, catalog), *target);
        } else {
            changed = jetsql::execute(statement, *target);
        }
        commitUnit(txn);
    }
    // The file has been replaced: read it anew. (Recordsets still fetching keep the view
    // they started on.)
    refreshView();
    return changed;
}

void Connection::commitUnit(jet::Transaction& unit) {
    // The connection's own view of the file holds its read gate, which would send a small
    // change through a working copy: when no recordset of the connection is open (the
    // statement being run holds the view, but has read what it needs), it is let go for the
    // commit and the file read anew after it. Open recordsets keep the view they started on.
    if (db_ && recordsets_.empty()) {
        db_->releaseReadHold();
    }
    view_.reset();
    tables_.reset();
    db_.reset();
    try {
        unit.commit();
    } catch (...) {
        db_ = jet::Database::open(dataSource_);
        view_ = db_;
        throw;
    }
}

uint64_t Connection::execute(std::string_view sql) {
    return run(prepare(sql));
}

void Connection::beginTrans() {
    requireOpen();
    requireWritable();
    if (unit_) {
        throw jet::Error(jet::err::kInvalidArgument, "a unit of work is already under way");
    }
    unit_ = std::make_unique<jet::Transaction>(dataSource_, changeOptions());
    unit_->setProgress(progress_);
}

void Connection::setWorkProgress(jet::WorkProgress progress) {
    progress_ = std::move(progress);
    if (unit_) {
        unit_->setProgress(progress_);
    }
}

void Connection::commitTrans() {
    requireOpen();
    if (!unit_) {
        throw jet::Error(jet::err::kInvalidArgument, "no unit of work is under way");
    }
    std::unique_ptr<jet::Transaction> unit = std::move(unit_);
    commitUnit(*unit);
    unit.reset();
    refreshView();
}

void Connection::rollbackTrans() {
    requireOpen();
    if (!unit_) {
        throw jet::Error(jet::err::kInvalidArgument, "no unit of work is under way");
    }
    unit_.reset();
    view_ = db_;
}

}  // namespace ado
