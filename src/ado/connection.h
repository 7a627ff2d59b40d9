// ado/connection.h — the data-access objects' connection: the Jet provider's connection
// string, open and close, the read view of the file that recordsets query, and the
// statements that change the file (each one all-or-nothing, or several as one unit
// between beginTrans and commitTrans).
//
// Threading: a Connection and everything opened on it belong to one thread (the
// user-interface thread). Recordsets fetch on threads of their own, but those threads
// only read a database view they share by reference count.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jet/check.h"
#include "jet/database.h"
#include "jet/txn.h"
#include "jetsql/bound.h"

namespace ado {

class Recordset;

// Object states, as the program reads them (a bit set: a fetching recordset is open too).
inline constexpr int kStateClosed = 0;
inline constexpr int kStateOpen = 1;
inline constexpr int kStateFetching = 8;

// Open options of a recordset or command.
inline constexpr int kOptionUnspecified = -1;
inline constexpr int kAsyncFetch = 32;
inline constexpr int kAsyncFetchNonBlocking = 64;

// The parts of a connection string that this provider uses.
struct ConnectionString {
    std::string provider;
    std::string dataSource;
    std::string persistSecurityInfo;
};

// Parses "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<path>;Persist Security Info=False".
// The program builds the string by plain concatenation, so the path is taken whole: Data
// Source runs to the last ";Persist Security Info=" after it, or to the end of the string
// when there is none (one trailing ';' dropped). A path may therefore contain ';' and '='.
// The other keys are "name=value" pairs separated by ';', names without regard to case.
// Throws base::Error kInvalidArgument for a string without a Data Source.
ConnectionString parseConnectionString(std::string_view text);

// The provider this engine stands in for.
inline constexpr std::string_view kJetProvider = "Microsoft.Jet.OLEDB.4.0";

class Connection {
  public:
    Connection();
    ~Connection();  // closes
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setConnectionString(std::string text) { connectionString_ = std::move(text); }
    const std::string& connectionString() const { return connectionString_; }

    // Opens the file the connection string names. User name and password are accepted
    // and ignored (trace databases carry no user security). Throws base::Error: the
    // engine's failure for a missing, damaged or foreign file (the connection then stays
    // closed), kInvalidArgument for a string of another provider or an already open
    // connection.
    void open(std::string_view user = {}, std::string_view password = {},
              int options = kOptionUnspecified);
    // Closes every recordset opened on the connection, then the connection. Closing a
    // closed connection does nothing.
    void close();
    int state() const { return db_ ? kStateOpen : kStateClosed; }
    bool isOpen() const { return db_ != nullptr; }
    // The file, once open.
    const std::string& dataSource() const { return dataSource_; }
    // How the file is read, from the next open on: with salvage, queries pass over the
    // damage they meet and the database's salvage log says what (see jet::ReadOptions).
    void setReadOptions(jet::ReadOptions options) { readOptions_ = options; }
    // For viewing only: every statement that would change the file, and beginTrans, fail
    // with kReadOnly, so the file is never written.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool readOnly() const { return readOnly_; }
    // The engine's whole-file check of the file the connection string names (stopping at
    // the first fault), read on its own, not through the salvaging view.
    jet::CheckReport checkFile() const;

    // Runs a statement that changes the database (UPDATE, INSERT, DELETE, ALTER TABLE,
    // CREATE TABLE, CREATE INDEX) and returns the rows it changed (0 for the others).
    // Outside a unit, the statement is one all-or-nothing change of the file; after it
    // the connection reads the file anew. A SELECT is kInvalidArgument (open a Recordset).
    uint64_t execute(std::string_view sql);

    // Several statements as one all-or-nothing unit: nothing reaches the file before
    // commitTrans; rollbackTrans (or closing the connection) drops it all.
    void beginTrans();
    void commitTrans();
    void rollbackTrans();
    bool inTrans() const { return unit_ != nullptr; }
    // How long a change waits for another program's change of the file to end before it
    // fails (kIo "another change of the database is under way ..."): by default
    // jet::kDefaultLockWaitMs, 0 = fail at once. Waiting happens on the thread that runs the
    // statement (for the viewer, a worker thread).
    void setLockWait(int milliseconds) { lockWaitMs_ = milliseconds; }
    int lockWait() const { return lockWaitMs_; }
    // What opening the file did about a journal a stopped change left beside it: the notice
    // to show the user once (empty when there is nothing to tell).
    std::string openNotice() const;

    // How long changes report the rows they have done and are asked to stop (see
    // jet::WorkProgress): for the unit under way and every change begun later. A change
    // stopped so fails with kCancelled; a stopped unit is then rolled back.
    void setWorkProgress(jet::WorkProgress progress);

    // For a change written to the file beside the statements (the marks a user puts on
    // rows, see rowmarks.h): when no recordset of the connection is still fetching, the
    // view that holds the connection's read gate, for the change to let go of just before
    // it writes in place; the connection then reads the file anew at its next query. Null
    // while a fetch runs (its rows are read through the view) and when closed.
    std::shared_ptr<const jet::Database> yieldReadHold();
    // Whether the gate was yielded and the file not read anew since: the view may be of
    // the file as it was before that change.
    bool yielded() const { return stale_; }
    // Reads the file anew now, after such a change (outside a unit; nothing when closed).
    void reread();

    // --- for the recordsets opened on this connection ---
    // The statement bound against the database as it is now (in a unit: with the unit's
    // changes). Throws kObjectClosed when closed, and the SQL layer's failures.
    jetsql::BoundStatement prepare(std::string_view sql);
    // The database view a query bound by prepare() reads; shared so that a fetch thread
    // keeps it alive after the connection has moved on to a newer view.
    std::shared_ptr<const jet::Database> view() const { return view_; }
    // Runs a bound statement that changes the database (see execute).
    uint64_t run(const jetsql::BoundStatement& statement);
    void attach(Recordset* rs);
    void detach(Recordset* rs);

  private:
    void requireOpen() const;
    void requireWritable() const;
    void refreshView();
    void commitUnit(jet::Transaction& unit);
    jet::TransactionOptions changeOptions();

    std::string connectionString_;
    std::string dataSource_;
    std::shared_ptr<const jet::Database> db_;    // the committed file
    std::shared_ptr<const jet::Database> view_;  // what queries read (db_, or a unit's state)
    std::unique_ptr<jet::Transaction> unit_;
    class TableCache;
    std::unique_ptr<TableCache> tables_;  // over db_, outside a unit
    std::vector<Recordset*> recordsets_;
    jet::ReadOptions readOptions_;
    jet::WorkProgress progress_;
    bool readOnly_ = false;
    bool stale_ = false;  // the read gate was yielded: read the file anew
    int lockWaitMs_ = jet::kDefaultLockWaitMs;
    std::string lastPrepared_;  // the text prepare() bound last, for binding it anew
    bool gateLetGo_ = false;    // a change let go of the read gate while it waited
    std::string openNotice_;
};

}  // namespace ado
