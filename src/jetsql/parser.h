// jetsql/parser.h — parses one Jet SQL statement into its syntax tree.
#pragma once

#include <string_view>

#include "jetsql/ast.h"

namespace jetsql {

// Parses SELECT, UPDATE, INSERT INTO ... SELECT / VALUES, DELETE, ALTER TABLE ... ADD
// COLUMN / DROP COLUMN / DROP CONSTRAINT, CREATE TABLE, CREATE INDEX, DROP TABLE and DROP
// INDEX; keywords in any case, one optional trailing ';'. Throws
// jet::Error(err::kSyntax) saying at which character the text went wrong and what was
// expected there.
ast::Statement parse(std::string_view sql);

// Parses a lone expression (a filter condition, say), for callers that evaluate one.
ast::ExprPtr parseExpression(std::string_view text);

// The Jet type a DDL type name stands for, or false when it names none. Exposed so that
// the writer and the tests see the same synonym table the parser uses.
bool lookupTypeName(std::string_view name, ast::ColumnSpec& spec, bool& takesSize);

}  // namespace jetsql
