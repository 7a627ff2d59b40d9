// The program's statements on copies of the trace fixtures, checked against what
// mdb-export (an independent reader) finds in the same files: the catalogue query, the
// full and the short trace query with the program's conditions, the macro-trace table,
// the failure numbers the program tells apart, and the eight upgrade statements.
#include <gtest/gtest.h>

#include <set>

#include "adotest.h"
#include "jetsql/text.h"
#include "support/tracesql.h"

namespace {

using adotest::cellText;
using adotest::failureOf;
using adotest::TempCopy;
namespace err = jet::err;

using tracesql::kCatalogueQuery;
using tracesql::kFullTraceQuery;
using tracesql::kShortTraceQuery;
using tracesql::kUpgradeStatements;

// Every row of a recordset, fields as text, in its order.
std::vector<std::vector<std::string>> rowsOf(ado::Recordset& rs) {
    std::vector<std::vector<std::string>> rows;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        std::vector<std::string> row;
        for (size_t i = 0; i < rs.fieldCount(); ++i) {
            row.push_back(cellText(rs.field(i)));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

class Fixtures : public ::testing::Test {
  protected:
    ado::Recordset& run(const TempCopy& db, const std::string& sql) {
        if (!connection.isOpen()) {
            adotest::connect(connection, db.path());
        }
        rs.close();
        rs.open(sql, connection, ado::CursorType::Static, ado::LockType::ReadOnly);
        return rs;
    }
    ado::Connection connection;
    ado::Recordset rs;
};

TEST_F(Fixtures, TheCatalogueQueryReadsEveryKindInOrder) {
    TempCopy db("newer-format.mdb");
    auto expected = adotest::mdbExport(db.path(), "tblUniqueFilters");
    auto& cat = run(db, kCatalogueQuery);
    EXPECT_EQ(cat.fieldNames(), (std::vector<std::string>{"Process", "Source", "Component",
                                                          "TraceLevel", "jolIndex"}));
    ASSERT_EQ(cat.recordCount(), static_cast<long>(expected.size()));
    std::multiset<std::string> keys;
    for (const auto& row : expected) {
        keys.insert(row.at("jolIndex"));
    }
    std::multiset<std::string> got;
    std::string lastComponent;
    long lastLevel = -1;
    for (const auto& row : rowsOf(cat)) {
        got.insert(row[4]);
        // Ordered by Component (letter case ignored), then TraceLevel.
        const int c = jetsql::compareText(lastComponent, row[2]);
        EXPECT_LE(c, 0) << row[2];
        if (c == 0) {
            EXPECT_LE(lastLevel, std::stol(row[3])) << row[4];
        }
        lastComponent = row[2];
        lastLevel = std::stol(row[3]);
    }
    EXPECT_EQ(got, keys);
}

TEST_F(Fixtures, TheFullTraceQueryReadsWhatTheFileHolds) {
    TempCopy db("newer-format.mdb");
    const auto expected = adotest::mdbExport(db.path(), "tblTraces");
    auto& traces = run(db, kFullTraceQuery);
    ASSERT_EQ(traces.fieldCount(), 9u);
    const auto names = traces.fieldNames();
    const auto rows = rowsOf(traces);
    ASSERT_EQ(rows.size(), expected.size());
    // Storage order on both sides; every field of every row.
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < names.size(); ++c) {
            ASSERT_EQ(rows[r][c], expected[r].at(names[c])) << "row " << r << " " << names[c];
        }
    }
}

TEST_F(Fixtures, ConditionsOfTheProgram) {
    TempCopy db("newer-format.mdb");
    const auto all = adotest::mdbExport(db.path(), "tblTraces");
    auto count = [&](auto pred) {
        long n = 0;
        for (const auto& row : all) {
            n += pred(row) ? 1 : 0;
        }
        return n;
    };
    // Two kinds, one with an apostrophe in its key, in the form the filter tree builds.
    std::string obrien;
    std::string other;
    for (const auto& row : all) {
        if (row.at("Source") == "O'Brien" && obrien.empty()) {
            obrien = row.at("jolIndex");
        }
        if (row.at("Source") == "Misc" && other.empty()) {
            other = row.at("jolIndex");
        }
    }
    ASSERT_FALSE(obrien.empty());
    std::string quoted = obrien;
    for (size_t i = quoted.find('\''); i != std::string::npos; i = quoted.find('\'', i + 2)) {
        quoted.insert(i, 1, '\'');
    }
    struct Case {
        std::string condition;
        long rows;
    };
    const Case cases[] = {
        {"", static_cast<long>(all.size())},
        {"WHERE -1", static_cast<long>(all.size())},
        {"WHERE -1 = 1", 0},
        {"WHERE  ( jolIndex = '" + quoted + "' ) ",
         count([&](const adotest::ExportRow& r) { return r.at("jolIndex") == obrien; })},
        {"WHERE  ( jolIndex = '" + quoted + "' )  OR  ( jolIndex = '" + other + "' ) ",
         count([&](const adotest::ExportRow& r) {
             return r.at("jolIndex") == obrien || r.at("jolIndex") == other;
         })},
        {"WHERE tblTraces.Source = 'Cfg \"A\"'",
         count([&](const adotest::ExportRow& r) { return r.at("Source") == "Cfg \"A\""; })},
    };
    for (const auto& c : cases) {
        for (const std::string& query : {kFullTraceQuery, kShortTraceQuery}) {
            auto& traces = run(db, query + c.condition);
            EXPECT_EQ(traces.recordCount(), c.rows) << c.condition;
            EXPECT_EQ(traces.fieldCount(), query == kFullTraceQuery ? 9u : 7u);
        }
    }
    EXPECT_GT(cases[3].rows, 0);
}

TEST_F(Fixtures, WithoutPortTheFullQueryFailsAndTheShortOneReadsSevenFields) {
    TempCopy db("older-format.mdb");
    adotest::connect(connection, db.path());
    EXPECT_EQ(failureOf([&] { run(db, kFullTraceQuery); }), err::kNoValueGiven);
    EXPECT_EQ(rs.state(), ado::kStateClosed);
    auto& traces = run(db, kShortTraceQuery);
    EXPECT_EQ(traces.fieldCount(), 7u);
    EXPECT_EQ(traces.recordCount(), 250);
    // The trace texts as mdb-export reads them, in storage order.
    const auto expected = adotest::mdbExport(db.path(), "tblTraces");
    const auto rows = rowsOf(traces);
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r][6], expected[r].at("Trace")) << r;
    }
}

TEST_F(Fixtures, TheMacroTraceTableWhole) {
    TempCopy db("older-format.mdb");
    const auto expected = adotest::mdbExport(db.path(), "tblMacroTraces");
    auto& macros = run(db, "SELECT * FROM tblMacroTraces");
    EXPECT_EQ(macros.fieldNames(), (std::vector<std::string>{"ID", "Data"}));
    const auto rows = rowsOf(macros);
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r][1], expected[r].at("Data")) << r;
    }
}

TEST_F(Fixtures, FailureNumbersAreTheProvidersAndRepeatable) {
    TempCopy db("no-macro-table.mdb");
    struct Case {
        const char* sql;
        int32_t number;
    };
    const Case cases[] = {
        {"SELECT * FROM tblMacroTraces", err::kTableNotFound},
        {kCatalogueQuery.c_str(), err::kTableNotFound},
        {"SELECT tblTraces.Nope FROM tblTraces", err::kNoValueGiven},
        {"SELECT Date FROM tblTraces WHERE Nope = 1", err::kNoValueGiven},
        {"SELEC Date FROM tblTraces", err::kSyntax},
        {"ALTER Table tblTraces ADD COLUMN Trace YesNo", err::kDuplicate},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            EXPECT_EQ(failureOf([&] { run(db, c.sql); }), c.number) << c.sql;
        }
        connection.close();
    }
    // A catalogue without its key column: the other number that marks the older format.
    TempCopy noKey("catalogue-missing-column.mdb");
    ado::Connection other;
    adotest::connect(other, noKey.path());
    ado::Recordset cat;
    EXPECT_EQ(failureOf([&] { cat.open(kCatalogueQuery, other, ado::CursorType::Static); }),
              err::kNoValueGiven);
    // A closed connection.
    EXPECT_EQ(failureOf([&] { rs.open(kShortTraceQuery, connection); }), err::kObjectClosed);
    EXPECT_EQ(failureOf([&] { connection.execute(kUpgradeStatements[0]); }), err::kObjectClosed);
}

// Runs the eight statements with one recordset, as the upgrade does; returns each one's
// failure number (0 = success).
std::vector<int32_t> upgrade(ado::Connection& c) {
    ado::Recordset one;
    std::vector<int32_t> results;
    for (const auto& sql : kUpgradeStatements) {
        results.push_back(failureOf(
            [&] { one.open(sql, c, ado::CursorType::Keyset, ado::LockType::Pessimistic); }));
        EXPECT_EQ(one.state(), ado::kStateClosed) << sql;
    }
    return results;
}

TEST_F(Fixtures, UpgradeOfAnOlderDatabase) {
    TempCopy db("older-format.mdb");
    adotest::connect(connection, db.path());
    const auto results = upgrade(connection);
    // The added columns and the key, whatever the rest does.
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(results[i], 0) << kUpgradeStatements[i];
    }
    const auto traces = adotest::mdbExport(db.path(), "tblTraces");
    ASSERT_EQ(traces.size(), 250u);
    for (const auto& row : traces) {
        const std::string key = row.at("Component") + "_" + row.at("Process") + "_" +
                                row.at("TraceLevel") + "_" +
                                (row.at("Source") == "<null>" ? "" : row.at("Source"));
        ASSERT_EQ(row.at("jolIndex"), key);
        ASSERT_EQ(row.at("Notes"), "<null>");
    }
    EXPECT_EQ(results, std::vector<int32_t>(8, 0));
    // One catalogue row per kind (letter case ignored, as Jet groups), as we and mdb-export
    // read the new table.
    auto& cat = run(db, kCatalogueQuery);
    std::set<std::string> kinds;
    for (const auto& row : traces) {
        kinds.insert(jetsql::foldCase(row.at("jolIndex")));
    }
    EXPECT_EQ(cat.recordCount(), static_cast<long>(kinds.size()));
    EXPECT_EQ(adotest::mdbExport(db.path(), "tblUniqueFilters").size(), kinds.size());
    // Opened again, the catalogue query succeeds at once and the upgrade's statements
    // find everything there.
    connection.close();
    ado::Connection again;
    adotest::connect(again, db.path());
    const auto second = upgrade(again);
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u}) {
        EXPECT_NE(second[i], 0) << kUpgradeStatements[i];
    }
    EXPECT_EQ(second[4], 0);
}

TEST_F(Fixtures, UpgradeOfAPartlyUpgradedDatabase) {
    TempCopy db("partly-upgraded.mdb");
    adotest::connect(connection, db.path());
    const auto results = upgrade(connection);
    // The columns it has already fail; the rest still run.
    EXPECT_EQ(results[0], err::kDuplicate);
    EXPECT_EQ(results[1], err::kDuplicate);
    EXPECT_EQ(results[2], 0);
    EXPECT_EQ(results[3], 0);
    EXPECT_EQ(results[4], 0);
    auto& keys = run(db, "SELECT COUNT(*) FROM tblTraces WHERE jolIndex IS NULL");
    EXPECT_EQ(keys.field(size_t{0}), jet::Value(int32_t{0}));
    EXPECT_EQ(results[5], 0);
    EXPECT_EQ(results[6], 0);
    EXPECT_EQ(results[7], 0);
    EXPECT_EQ(failureOf([&] { run(db, kCatalogueQuery); }), 0);
}

}  // namespace
