// Parsing: the program's statement texts, the DDL type names, and syntax errors that say
// where the text went wrong.
#include "jetsql/parser.h"

#include <gtest/gtest.h>

#include "testdb.h"

namespace jetsql {
namespace {

using jet::ColumnType;
using test::failureOf;

TEST(Parser, EveryStatementTheProgramSendsParsesToItsKind) {
    struct Case {
        std::string sql;
        size_t kind;  // index into ast::Statement
    };
    std::vector<Case> cases;
    const size_t kinds[] = {3, 3, 3, 3, 1, 5, 4, 2};  // ALTER ×4, UPDATE, INDEX, TABLE, INSERT
    for (size_t i = 0; i < test::kUpgradeStatements.size(); ++i) {
        cases.push_back({test::kUpgradeStatements[i], kinds[i]});
    }
    for (const std::string& cond :
         {std::string(), std::string("WHERE -1 = 1"), std::string("WHERE -1"),
          test::filterFor({"Mail_Srv.exe_3_O'Brien", "Conv_Srv.exe_13_Cfg \"A\""})}) {
        cases.push_back({test::kFullTraceQuery + cond, 0});
        cases.push_back({test::kShortTraceQuery + cond, 0});
    }
    cases.push_back({test::kCatalogueQuery, 0});
    cases.push_back({test::kMacroQuery, 0});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(parse(c.sql).index(), c.kind);
    }
}

TEST(Parser, UpgradeStatementsCarryTheirDetails) {
    const auto& u = test::kUpgradeStatements;
    auto yesNo = std::get<ast::AlterAddColumn>(parse(u[0]));
    EXPECT_EQ(yesNo.table.name, "tblTraces");
    EXPECT_EQ(yesNo.column.name, "Highlight");
    EXPECT_EQ(yesNo.column.type, ColumnType::Boolean);

    auto key = std::get<ast::AlterAddColumn>(parse(u[1])).column;
    EXPECT_EQ(key.type, ColumnType::Text);
    EXPECT_EQ(key.size, 160);
    EXPECT_EQ(std::get<ast::AlterAddColumn>(parse(u[3])).column.size, 255);

    auto update = std::get<ast::Update>(parse(u[4]));
    ASSERT_EQ(update.assignments.size(), 1u);
    EXPECT_EQ(update.assignments[0].column.name, "jolIndex");
    EXPECT_EQ(update.assignments[0].value->op, ast::Op::Concat);
    EXPECT_FALSE(update.where);

    auto index = std::get<ast::CreateIndex>(parse(u[5]));
    EXPECT_EQ(index.name, "jolIndex");
    EXPECT_EQ(index.table.name, "tblTraces");
    ASSERT_EQ(index.columns.size(), 1u);
    EXPECT_EQ(index.columns[0].name, "jolIndex");
    EXPECT_FALSE(index.unique);

    auto table = std::get<ast::CreateTable>(parse(u[6]));
    EXPECT_EQ(table.table.name, "tblUniqueFilters");
    ASSERT_EQ(table.columns.size(), 5u);
    EXPECT_EQ(table.columns[0].type, ColumnType::Text);
    EXPECT_EQ(table.columns[0].size, 50);
    EXPECT_EQ(table.columns[2].type, ColumnType::Long);  // Jet SQL's INTEGER is a Long
    EXPECT_EQ(table.columns[4].size, 160);

    auto insert = std::get<ast::InsertSelect>(parse(u[7]));
    EXPECT_EQ(insert.columns.size(), 5u);
    EXPECT_EQ(insert.source.groupBy.size(), 5u);
    EXPECT_EQ(insert.source.items[4].expr->qualifier, "tblTraces");
}

TEST(Parser, FilterOfThousandsOfComparisonsIsOneFlatList) {
    std::vector<std::string> keys;
    for (int i = 0; i < 20000; ++i) {
        keys.push_back("K" + std::to_string(i));
    }
    auto s = std::get<ast::Select>(parse(test::kFullTraceQuery + test::filterFor(keys)));
    ASSERT_EQ(s.where->kind, ast::ExprKind::Or);
    EXPECT_EQ(s.where->args.size(), 20000u);
}

TEST(Parser, KeywordsInAnyCaseAndQuotedNames) {
    auto s = std::get<ast::Select>(
        parse("select [tblTraces].[Date], `Trace` As [My Name] FrOm [tblTraces] wHeRe "
              "\"it's\" = 'say \"hi\"' OR [Select] iS nOt NuLl order BY [Date] desc;"));
    ASSERT_EQ(s.items.size(), 2u);
    EXPECT_EQ(s.items[0].expr->qualifier, "tblTraces");
    EXPECT_EQ(s.items[0].expr->name, "Date");
    EXPECT_EQ(s.items[1].alias, "My Name");
    ASSERT_EQ(s.where->kind, ast::ExprKind::Or);
    const auto& eq = *s.where->args[0];
    EXPECT_EQ(std::get<std::string>(eq.args[0]->literal), "it's");
    EXPECT_EQ(std::get<std::string>(eq.args[1]->literal), "say \"hi\"");
    EXPECT_EQ(s.where->args[1]->args[0]->name, "Select");  // a bracketed keyword is a name
    EXPECT_TRUE(s.orderBy[0].descending);
}

TEST(Parser, OperatorPrecedenceFollowsJet) {
    // NOT is looser than =; & is looser than +; unary minus binds to its operand.
    auto e = parseExpression("NOT a = -1 AND b & 1 + 2 = c");
    ASSERT_EQ(e->kind, ast::ExprKind::And);
    EXPECT_EQ(e->args[0]->op, ast::Op::Not);
    EXPECT_EQ(e->args[0]->args[0]->op, ast::Op::Eq);
    const auto& right = *e->args[1];
    EXPECT_EQ(right.op, ast::Op::Eq);
    EXPECT_EQ(right.args[0]->op, ast::Op::Concat);
    EXPECT_EQ(right.args[0]->args[1]->op, ast::Op::Add);
}

TEST(Parser, TypeNamesAndTheirSynonyms) {
    struct Case {
        const char* decl;
        ColumnType type;
        uint16_t size;
    };
    const Case cases[] = {
        {"YesNo", ColumnType::Boolean, 0},
        {"BIT", ColumnType::Boolean, 0},
        {"logical", ColumnType::Boolean, 0},
        {"Byte", ColumnType::Byte, 0},
        {"TINYINT", ColumnType::Byte, 0},
        {"SMALLINT", ColumnType::Integer, 0},
        {"Short", ColumnType::Integer, 0},
        {"Integer", ColumnType::Long, 0},
        {"Long", ColumnType::Long, 0},
        {"INT", ColumnType::Long, 0},
        {"COUNTER", ColumnType::Long, 0},
        {"Currency", ColumnType::Currency, 0},
        {"MONEY", ColumnType::Currency, 0},
        {"Single", ColumnType::Single, 0},
        {"REAL", ColumnType::Single, 0},
        {"Double", ColumnType::Double, 0},
        {"FLOAT", ColumnType::Double, 0},
        {"DOUBLE PRECISION", ColumnType::Double, 0},
        {"DateTime", ColumnType::DateTime, 0},
        {"DATE", ColumnType::DateTime, 0},
        {"TEXT(160)", ColumnType::Text, 160},
        {"Text (50)", ColumnType::Text, 50},
        {"TEXT", ColumnType::Memo, 0},
        {"VARCHAR", ColumnType::Text, 255},
        {"CHAR(10)", ColumnType::Text, 10},
        {"Memo", ColumnType::Memo, 0},
        {"LONGTEXT", ColumnType::Memo, 0},
        {"BINARY(16)", ColumnType::Binary, 16},
        {"LONGBINARY", ColumnType::OLE, 0},
        {"OLEOBJECT", ColumnType::OLE, 0},
        {"GUID", ColumnType::GUID, 0},
        {"UNIQUEIDENTIFIER", ColumnType::GUID, 0},
        {"DECIMAL(10,2)", ColumnType::Numeric, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decl);
        auto a = std::get<ast::AlterAddColumn>(
            parse(std::string("ALTER TABLE t ADD COLUMN x ") + c.decl));
        EXPECT_EQ(a.column.type, c.type);
        EXPECT_EQ(a.column.size, c.size);
    }
    auto counter = std::get<ast::AlterAddColumn>(parse("ALTER TABLE t ADD id COUNTER")).column;
    EXPECT_TRUE(counter.autoIncrement);
    auto dec = std::get<ast::AlterAddColumn>(parse("ALTER TABLE t ADD d DECIMAL(10,2)")).column;
    EXPECT_EQ(dec.precision, 10);
    EXPECT_EQ(dec.scale, 2);
    auto table = std::get<ast::CreateTable>(
        parse("CREATE TABLE t (id COUNTER PRIMARY KEY, n Text(20) NOT NULL, u Long UNIQUE)"));
    EXPECT_TRUE(table.columns[0].primaryKey);
    EXPECT_TRUE(table.columns[1].notNull);
    EXPECT_TRUE(table.columns[2].unique);
    auto index = std::get<ast::CreateIndex>(
        parse("CREATE UNIQUE INDEX ix ON t (a, b DESC) WITH PRIMARY DISALLOW NULL"));
    EXPECT_TRUE(index.unique);
    EXPECT_TRUE(index.primary);
    EXPECT_TRUE(index.disallowNull);
    EXPECT_TRUE(index.columns[1].descending);
}

TEST(Parser, SyntaxErrorsSayWhere) {
    struct Case {
        const char* sql;
        const char* where;  // text the description must contain
    };
    const Case cases[] = {
        {"SELECT FROM tblTraces", "character 8"},
        {"SELECT Date FORM tblTraces", "character 13"},
        {"SELECT Date FROM", "character 17"},
        {"SELECT Date FROM tblTraces WHERE jolIndex = 'O'Brien'", "character 53"},
        {"SELECT Date FROM tblTraces WHERE jolIndex = 'O'Brien", "character 48"},
        {"SELECT Date FROM tblTraces WHERE jolIndex = 'open", "no closing quote"},
        {"SELECT Date FROM tblTraces WHERE (Date = 1", "expected ')'"},
        {"SELECT [Date FROM tblTraces", "no closing ]"},
        {"UPDATE tblTraces SET", "character 21"},
        {"ALTER TABLE tblTraces ADD COLUMN x Blob", "'Blob' is not a data type"},
        {"ALTER TABLE tblTraces ADD COLUMN x TEXT(300)", "outside 1 to 255"},
        {"CREATE TABLE t ()", "character 17"},
        {"TRUNCATE TABLE tblTraces", "character 1"},
        {"DROP TABLE", "expected a table name"},
        {"DROP INDEX i tblTraces", "expected ON"},
        {"ALTER TABLE t DROP", "expected a column name"},
        {"ALTER TABLE t DROP CONSTRAINT", "expected a constraint name"},
        {"DELETE tblTraces WHERE a = 1", "FROM"},
        {"SELECT TOP -1 a FROM t", "whole number of rows after TOP"},
        {"SELECT TOP 101 PERCENT a FROM t", "more than 100 percent"},
        {"SELECT a FROM t WHERE a BETWEEN 1", "expected AND"},
        {"SELECT a FROM t WHERE a IN ()", "character 29"},
        {"SELECT a FROM t WHERE a NOT 1", "the end of the statement"},
        {"INSERT INTO t VALUES 1", "expected '('"},
        {"SELECT a FROM t, u", "more than one table"},
        {"SELECT a FROM t WHERE a = #13/45/2024#", "not a date"},
        {"SELECT a FROM t WHERE a ! 1", "unexpected character '!'"},
        {"", "character 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            parse(c.sql);
            ADD_FAILURE() << "parsed";
        } catch (const jet::Error& e) {
            EXPECT_EQ(e.number(), jet::err::kSyntax);
            EXPECT_NE(e.description().find(c.where), std::string::npos) << e.description();
        }
    }
}

TEST(Parser, HostileNestingIsAnErrorNotACrash) {
    EXPECT_EQ(failureOf([] { parse("SELECT a FROM t WHERE " + std::string(100000, '(') + "1"); }),
              jet::err::kSyntax);
    std::string nots;
    for (int i = 0; i < 100000; ++i) {
        nots += "NOT ";
    }
    EXPECT_EQ(failureOf([&] { parse("SELECT a FROM t WHERE " + nots + "1"); }), jet::err::kSyntax);
    EXPECT_EQ(
        failureOf([] { parse("SELECT a FROM t WHERE a = " + std::string(100000, '-') + "1"); }),
        jet::err::kSyntax);
}

}  // namespace
}  // namespace jetsql
