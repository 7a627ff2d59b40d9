// The statements that change a database, bound and handed to a writer: the program's
// eight upgrade statements run against in-memory tables, and run again on the upgraded
// tables, as the program does at every failed catalogue query.
#include <gtest/gtest.h>

#include "testdb.h"

namespace jetsql {
namespace {

using jet::ColumnType;
using jet::Value;
using test::failureOf;

using test::text;

class Upgrade : public ::testing::Test {
  protected:
    void SetUp() override {
        auto t = test::traceTable(false);
        test::addTrace(*t, 1, std::string("Srv.exe"), std::string("Misc"), 1, std::string("Mail"),
                       3, std::string("x"));
        test::addTrace(*t, 2, std::string("SRV.EXE"), std::string("misc"), 2, std::string("MAIL"),
                       3, std::string("x"));
        test::addTrace(*t, 3, std::string("Srv.exe"), std::string(""), 3, std::string("Mail"), 3,
                       Value{});
        test::addTrace(*t, 4, std::string("Srv.exe"), Value{}, 4, std::string("Conv"), 12,
                       std::string("x"));
        test::addTrace(*t, 5, std::string("Tel.exe"), std::string("O'Brien"), 5,
                       std::string(50, 'C'), 1, std::string("x"));
        db.add(t);
    }
    MemoryCatalog db;
    test::MemoryWriter writer{db};
};

TEST_F(Upgrade, TheEightStatementsAddTheKeyTheIndexAndTheCatalogue) {
    for (const auto& sql : test::kUpgradeStatements) {
        SCOPED_TRACE(sql);
        EXPECT_NO_THROW(writer.exec(sql));
    }
    auto traces = db.memoryTable("tblTraces");
    ASSERT_EQ(traces->columns().size(), 11u);
    EXPECT_EQ(traces->columns()[7].name, "Highlight");
    EXPECT_EQ(traces->columns()[7].type, ColumnType::Boolean);
    EXPECT_EQ(traces->columns()[8].size, 160);
    EXPECT_EQ(traces->columns()[10].type, ColumnType::Text);
    // The key: Component_Process_TraceLevel_Source, a missing value contributing nothing.
    // (Columns of 50 make keys of at most 159 characters: they fit jolIndex's 160.)
    const auto& rows = traces->rows();
    EXPECT_EQ(text(rows[0][8]), "Mail_Srv.exe_3_Misc");
    EXPECT_EQ(text(rows[2][8]), "Mail_Srv.exe_3_");
    EXPECT_EQ(text(rows[3][8]), "Conv_Srv.exe_12_");
    EXPECT_EQ(text(rows[4][8]), std::string(50, 'C') + "_Tel.exe_1_O'Brien");
    EXPECT_EQ(writer.indexes.size(), 1u);

    // One catalogue row per kind, letter case ignored; the catalogue query reads them.
    RowBatch cat = test::run(db, test::kCatalogueQuery);
    ASSERT_EQ(cat.rowCount, 4u);
    std::vector<std::string> keys;
    for (const auto& v : cat.columns[4]) {
        keys.push_back(text(v));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{std::string(50, 'C') + "_Tel.exe_1_O'Brien",
                                              "Conv_Srv.exe_12_", "Mail_Srv.exe_3_",
                                              "Mail_Srv.exe_3_Misc"}));
    EXPECT_EQ(cat.columns[3][1], Value(int32_t{12}));  // TraceLevel as the catalogue's Long

    // The filter built from those keys finds exactly their rows.
    EXPECT_EQ(
        test::run(db, test::kShortTraceQuery + test::filterFor({"mail_srv.exe_3_misc"})).rowCount,
        2u);
    EXPECT_EQ(test::run(db, test::kShortTraceQuery +
                                test::filterFor({std::string(50, 'C') + "_Tel.exe_1_O'Brien"}))
                  .rowCount,
              1u);
}

TEST_F(Upgrade, RunningItAgainFailsOnlyWhereTheObjectsExist) {
    for (const auto& sql : test::kUpgradeStatements) {
        writer.exec(sql);
    }
    std::vector<int32_t> numbers;
    for (const auto& sql : test::kUpgradeStatements) {
        numbers.push_back(failureOf([&] { writer.exec(sql); }));
    }
    const int32_t dup = jet::err::kDuplicate;
    EXPECT_EQ(numbers, (std::vector<int32_t>{dup, dup, dup, dup, 0, dup, dup, 0}));
    // The key is recomputed, and the INSERT appends the kinds once more.
    EXPECT_EQ(test::run(db, test::kCatalogueQuery).rowCount, 8u);
}

TEST_F(Upgrade, ACatalogueWithoutItsKeyColumnCannotBeRepaired) {
    auto broken = std::make_shared<MemoryTable>(
        "tblUniqueFilters", std::vector<ColumnInfo>{{"Component", ColumnType::Text, 50},
                                                    {"Process", ColumnType::Text, 50},
                                                    {"TraceLevel", ColumnType::Integer, 0},
                                                    {"Source", ColumnType::Text, 50}});
    db.add(broken);
    std::vector<int32_t> numbers;
    for (const auto& sql : test::kUpgradeStatements) {
        numbers.push_back(failureOf([&] { writer.exec(sql); }));
    }
    EXPECT_EQ(numbers.back(), jet::err::kNoValueGiven);
    EXPECT_EQ(numbers[6], jet::err::kDuplicate);
    EXPECT_EQ(failureOf([&] { test::run(db, test::kCatalogueQuery); }), jet::err::kNoValueGiven);
}

TEST(Statements, UpdateWithAConditionChangesOnlyItsRows) {
    MemoryCatalog db;
    auto t = std::make_shared<MemoryTable>(
        "t", std::vector<ColumnInfo>{{"a", ColumnType::Long, 0}, {"b", ColumnType::Text, 3}});
    for (int i = 0; i < 5; ++i) {
        t->addRow({int32_t{i}, std::string("v")});
    }
    db.add(t);
    test::MemoryWriter w(db);
    // Every value is computed from the row as it was: b gets the old a.
    EXPECT_EQ(w.exec("UPDATE t SET a = a * 10, b = 'n' & a WHERE a >= 3"), 2u);
    EXPECT_EQ(t->rows()[2][0], Value(int32_t{2}));
    EXPECT_EQ(t->rows()[3][0], Value(int32_t{30}));
    EXPECT_EQ(t->rows()[3][1], Value(std::string("n3")));
    // A text longer than its column's 3 characters is refused, as Jet does, not cut.
    EXPECT_EQ(failureOf([&] { w.exec("UPDATE t SET b = b & 'long'"); }), kDataOverflow);
    EXPECT_EQ(t->rows()[3][1], Value(std::string("n3")));
    EXPECT_EQ(failureOf([&] { w.exec("UPDATE t SET a = 'x'"); }), kTypeMismatch);

    auto created = std::get<BoundCreateTable>(prepare(
        "CREATE TABLE k (id COUNTER, name Text(20), CONSTRAINT pk PRIMARY KEY (name, id))", db));
    EXPECT_EQ(created.primaryKey, (std::vector<size_t>{1, 0}));
    EXPECT_EQ(created.primaryKeyName, "pk");
    auto index = std::get<BoundCreateIndex>(prepare("CREATE UNIQUE INDEX ix ON t (b DESC, a)", db));
    ASSERT_EQ(index.columns.size(), 2u);
    EXPECT_EQ(index.columns[0].column, 1u);
    EXPECT_TRUE(index.columns[0].descending);
    EXPECT_TRUE(index.unique);
    EXPECT_EQ(failureOf([&] { execute(prepare("SELECT a FROM t", db), w); }),
              jet::err::kInvalidArgument);
}

}  // namespace
}  // namespace jetsql
