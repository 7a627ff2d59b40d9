// ado/jetwriter.h — the statements that change a database, run on the engine's writing
// side: the SQL layer's StatementTarget over a jet::Writer working in one Transaction.
#pragma once

#include <memory>

#include "jet/txn.h"
#include "jetsql/statement_target.h"

namespace ado {

// A target whose every statement changes the pages of TXN (which must outlive it);
// nothing reaches the file before the caller commits TXN.
std::unique_ptr<jetsql::StatementTarget> makeJetWriter(jet::Transaction& txn);

}  // namespace ado
