// queries.h — the saved queries of a database (Access's query objects): their names,
// kinds and Jet SQL, as jetdump --queries lists them.
//
// A saved query is a row of MSysObjects of type 5 and, in MSysQueries, rows of its
// ObjectId, one per part, told apart by Attribute: 1 the kind (Flag: 1 SELECT, 2 make
// table, 3 append, 4 UPDATE, 5 DELETE, 6 crosstab, 7 data definition, 8 pass-through,
// 9 union; Name1 the target table), 2 a parameter (Name1 its name), 3 options (Flag 2:
// DISTINCT), 5 a source table (Name1, Name2 its alias), 6 an output column (Expression,
// Name1 its alias; of an append or update, Name2 the column it goes to), 7 a join (Name1
// and Name2 the tables, Expression the condition, Flag 1 inner, 2 left, 3 right), 8 the
// WHERE condition, 9 a GROUP BY expression, 10 the HAVING condition, 11 an ORDER BY
// expression (Name1 "D" for descending); Order numbers the parts of one attribute.
#pragma once

#include <string>
#include <vector>

#include "jet/database.h"

namespace jetdump {

struct SavedQuery {
    std::string name;
    std::string kind;  // SELECT, UPDATE, DELETE, APPEND, MAKE TABLE, CROSSTAB, UNION, ...
    std::string sql;   // the query's Jet SQL, rebuilt from its parts; empty when it has
                       // none that can be rebuilt (pass-through, union, data definition)
};

// The saved queries of DB in catalogue order (none when it has no MSysQueries).
std::vector<SavedQuery> savedQueries(const jet::Database& db);

}  // namespace jetdump
