// schema.h — a table's definition as Jet SQL: the CREATE TABLE and CREATE INDEX
// statements that rebuild it in another database (jetdump --ddl, jetsql's .schema).
#pragma once

#include <string>

#include "jet/database.h"

namespace jetdump {

// Appends to OUT the statements, each ended by ';' and a line break, that rebuild TABLE
// of DB: its columns (types, sizes, Required, AutoNumber) and its indexes (primary key,
// unique and ordinary ones, their column order and Null rules). Relationships
// (foreign-key indexes) name another table and are left out, and an AutoNumber GUID,
// which Jet SQL cannot say, becomes a plain GUID: a comment line says so for each.
// Throws jet::Error as the database's reading does (kTableNotFound).
// The name of the column numbered NUMBER (ColumnDef::number) of T, "#N" for none.
std::string columnName(const jet::TableDef& t, uint16_t number);

void appendDdl(const jet::Database& db, const std::string& table, std::string& out);

}  // namespace jetdump
