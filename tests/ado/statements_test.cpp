// The Jet SQL that changes a file, run through the connection on copies of the fixtures:
// DELETE, INSERT ... VALUES, CREATE TABLE with COUNTER, DECIMAL(p,s) and column
// constraints, CREATE INDEX ... WITH PRIMARY / DISALLOW NULL, and Jet's refusals with their
// numbers and texts. Every file written passes jetdump --check, and the independent
// readers (mdb-export, mdb-reader) read the rows our engine reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "adotest.h"

namespace {

using adotest::cellText;
using adotest::TempCopy;
namespace err = jet::err;

std::string run(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        return "<did not start>";
    }
    std::string out;
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    const int status = pclose(p);
    return status == 0 ? out : out + "<exit " + std::to_string(status) + ">";
}

// jetdump --check: the whole file as Access and the readers expect it. Returns the number
// of long values it found.
long expectWholeFile(const std::string& path) {
    const std::string out = run("'" JETDUMP_TOOL "' --check '" + path + "' 2>&1");
    EXPECT_EQ(out.rfind("ok", 0), 0u) << out;
    const size_t at = out.find(" long values");
    const size_t from = out.rfind(", ", at);
    return at == std::string::npos || from == std::string::npos
               ? -1
               : std::stol(out.substr(from + 2, at - from - 2));
}

// What mdb-reader reads of TABLE: one line per row, the values as JSON, in column order.
std::vector<std::string> mdbReader(const std::string& path, const std::string& table) {
    const std::string script = std::string(VDV_NODE_DIR) + "/mdbreader-dump.mjs";
    std::stringstream out(run("NODE_PATH='" VDV_NODE_MODULES "' node '" + script + "' '" + path +
                              "' '" + table + "' 2>&1"));
    std::vector<std::string> rows;
    std::string line;
    std::getline(out, line);  // the columns
    while (std::getline(out, line)) {
        rows.push_back(line);
    }
    return rows;
}

class Statements : public ::testing::Test {
  protected:
    void open(const TempCopy& db) { adotest::connect(conn, db.path()); }

    // The rows of a query, fields as text joined by '|', in the query's order.
    std::vector<std::string> rows(const std::string& sql) {
        ado::Recordset rs;
        rs.open(sql, conn, ado::CursorType::Static, ado::LockType::ReadOnly);
        std::vector<std::string> out;
        for (; !rs.eof(); rs.moveNext()) {
            std::string row;
            for (size_t i = 0; i < rs.fieldCount(); ++i) {
                row += (i ? "|" : "") + text(rs.field(i));
            }
            out.push_back(row);
        }
        return out;
    }
    static std::string text(const jet::Value& v) {
        if (const auto* d = std::get_if<jet::Decimal>(&v)) {
            return jet::formatDecimal(*d);
        }
        return cellText(v);
    }
    int64_t count(const std::string& table, const std::string& where = "") {
        return std::stoll(
            rows("SELECT COUNT(*) FROM " + table + (where.empty() ? "" : " WHERE ") + where).at(0));
    }

    // A statement and what it must give: the rows it changes, or Jet's refusal.
    struct Case {
        Case(std::string s, int64_t n = 0, int32_t refusal = 0, std::string part = {})
            : sql(std::move(s)), changed(n), number(refusal), text(std::move(part)) {}
        std::string sql;
        int64_t changed;  // when `number` is 0
        int32_t number;
        std::string text;  // a part of the refusal's description
    };
    void runCases(const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.sql);
            try {
                const uint64_t n = conn.execute(c.sql);
                EXPECT_EQ(c.number, 0) << "no refusal";
                EXPECT_EQ(static_cast<int64_t>(n), c.changed);
            } catch (const jet::Error& e) {
                EXPECT_EQ(e.number(), c.number) << e.what();
                EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
            }
        }
    }

    ado::Connection conn;
};

const std::string kDuplicate = "would create duplicate values in the index, primary key";

TEST_F(Statements, DeleteRemovesTheMatchingRowsAndTheirLongValues) {
    TempCopy db("newer-format.mdb");
    const long longValuesBefore = expectWholeFile(db.path());
    open(db);
    const int64_t all = count("tblTraces");
    const std::string range = "TraceNumber BETWEEN 100059 AND 100010";
    const std::string port = "Source LIKE 'p?r[!a-n]*' AND TraceLevel IN (0, 3)";
    const int64_t some = count("tblTraces", range);
    const int64_t ports = count("tblTraces", port + " AND NOT (" + range + ")");
    ASSERT_GT(some, 0);
    ASSERT_GT(ports, 0);
    runCases({
        {"DELETE FROM tblTraces WHERE " + range, some},
        {"DELETE * FROM tblTraces WHERE " + range, 0},
        {"DELETE tblTraces.* FROM tblTraces WHERE " + port, ports},
    });
    EXPECT_EQ(count("tblTraces", port), 0);
    const int64_t left = count("tblTraces");
    EXPECT_EQ(left, all - some - ports);
    conn.close();
    expectWholeFile(db.path());
    const auto exported = adotest::mdbExport(db.path(), "tblTraces");
    EXPECT_EQ(static_cast<int64_t>(exported.size()), left);
    for (const auto& row : exported) {
        const int n = std::stoi(row.at("TraceNumber"));
        EXPECT_FALSE(n >= 100010 && n <= 100059) << n;
    }
    EXPECT_EQ(static_cast<int64_t>(mdbReader(db.path(), "tblTraces").size()), left);

    // Deleting everything, then writing again, keeps the file whole.
    open(db);
    runCases({{"DELETE FROM tblTraces", left},
              {"INSERT INTO tblTraces (TraceNumber, Source, Trace) VALUES (7, 'x', 'hello')", 1}});
    EXPECT_EQ(rows("SELECT TraceNumber, Source, Trace FROM tblTraces"),
              std::vector<std::string>{"7|x|hello"});
    conn.close();
    // The trace texts of the deleted rows (one long value each, but for the short ones
    // stored in the row) are freed.
    EXPECT_LT(expectWholeFile(db.path()), longValuesBefore - 300);
    EXPECT_EQ(mdbReader(db.path(), "tblTraces").size(), 1u);
}

// A seeded run of deletes and inserts (long trace texts among them, some statements in one
// unit) against a model of the rows: after each step the rows are the model's, and at the
// end the file is whole and both independent readers read the same rows.
TEST_F(Statements, ASeededMixOfDeletesAndInsertsMatchesAModel) {
    TempCopy db("newer-format.mdb");
    open(db);
    std::map<int, std::string> model;     // TraceNumber -> Source
    std::map<int, std::string> inserted;  // TraceNumber -> Trace, of the rows inserted
    for (const auto& row : rows("SELECT TraceNumber, Source FROM tblTraces")) {
        const size_t bar = row.find('|');
        model[std::stoi(row.substr(0, bar))] = row.substr(bar + 1);
    }
    const std::vector<std::string> sources = {"Port", "Timer", "Queue", "Misc"};
    std::mt19937 rng(20261218);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int next = 200000;
    auto rowsNow = [&] {
        std::vector<std::string> out;
        for (const auto& [n, source] : model) {
            out.push_back(std::to_string(n) + "|" + source);
        }
        return out;
    };
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const bool inUnit = step % 10 >= 7;
        if (step % 10 == 7) {
            conn.beginTrans();
        }
        const int kind = pick(0, 2);
        if (kind == 0) {
            const int from = pick(100000, 100400);
            const int to = from + pick(0, 30);
            int64_t gone = 0;
            for (auto it = model.lower_bound(from); it != model.end() && it->first <= to;) {
                it = model.erase(it);
                ++gone;
            }
            runCases({{"DELETE FROM tblTraces WHERE TraceNumber BETWEEN " + std::to_string(from) +
                           " AND " + std::to_string(to),
                       gone}});
        } else if (kind == 1) {
            const std::string a = sources[static_cast<size_t>(pick(0, 3))];
            for (auto it = model.begin(); it != model.end();) {
                if (it->first >= 200000 && it->second == a && pick(0, 1) == 0) {
                    runCases({{"DELETE FROM tblTraces WHERE TraceNumber IN (" +
                                   std::to_string(it->first) + ", -1)",
                               1}});
                    it = model.erase(it);
                } else {
                    ++it;
                }
            }
        } else {
            // Trace texts from none to several long-value pages long.
            const int n = next++;
            const std::string source = sources[static_cast<size_t>(pick(0, 3))];
            const std::string trace(static_cast<size_t>(pick(0, 9000)),
                                    static_cast<char>('a' + n % 26));
            runCases({{"INSERT INTO tblTraces (TraceNumber, Source, Trace) VALUES (" +
                           std::to_string(n) + ", '" + source + "', '" + trace + "')",
                       1}});
            model[n] = source;
            inserted[n] = trace;
        }
        if (step % 10 == 9) {
            conn.commitTrans();
        }
        if (!inUnit || step % 10 == 9) {
            EXPECT_EQ(rows("SELECT TraceNumber, Source FROM tblTraces ORDER BY TraceNumber"),
                      rowsNow());
        }
    }
    // The trace texts of the rows inserted, read back whole (long values of one to three
    // pages among them).
    std::vector<std::string> traces;
    for (const auto& [n, trace] : inserted) {
        if (model.count(n) != 0) {
            traces.push_back(std::to_string(n) + "|" + (trace.empty() ? "<null>" : trace));
        }
    }
    EXPECT_EQ(rows("SELECT TraceNumber, Trace FROM tblTraces WHERE TraceNumber >= 200000 ORDER BY "
                   "TraceNumber"),
              traces);
    conn.close();
    expectWholeFile(db.path());
    std::set<int> exported;
    for (const auto& row : adotest::mdbExport(db.path(), "tblTraces")) {
        exported.insert(std::stoi(row.at("TraceNumber")));
    }
    std::set<int> modelled;
    for (const auto& [n, source] : model) {
        modelled.insert(n);
    }
    EXPECT_EQ(exported, modelled);
    EXPECT_EQ(mdbReader(db.path(), "tblTraces").size(), model.size());
}

TEST_F(Statements, DeleteOfRowsThatMovedRemovesThemWhereTheyLive) {
    // Access moved rows of this table to other pages (overflow rows).
    TempCopy db("access/overflowTestV2000.mdb");
    open(db);
    const auto before = rows("SELECT data1, data3 FROM Table1");
    ASSERT_EQ(before.size(), 7u);
    runCases({{"DELETE FROM Table1 WHERE data3 LIKE 'row[35]*'", 2}});
    EXPECT_EQ(count("Table1"), 5);
    conn.close();
    expectWholeFile(db.path());
    EXPECT_EQ(adotest::mdbExport(db.path(), "Table1").size(), 5u);
    const auto theirs = mdbReader(db.path(), "Table1");
    EXPECT_EQ(theirs.size(), 5u);
    for (const auto& row : theirs) {
        EXPECT_EQ(row.find("row3col3"), std::string::npos) << row;
        EXPECT_EQ(row.find("row5col2"), std::string::npos) << row;
    }
    open(db);
    runCases({{"DELETE FROM Table1", 5}});
    conn.close();
    expectWholeFile(db.path());
    EXPECT_TRUE(adotest::mdbExport(db.path(), "Table1").empty());
}

TEST_F(Statements, CreateTableWithConstraintsAndTheRowsItRefuses) {
    TempCopy db("newer-format.mdb");
    open(db);
    runCases({
        {"CREATE TABLE tblMarks (Id COUNTER PRIMARY KEY, Code TEXT(10) UNIQUE, "
         "Amount DECIMAL(10,2), Note TEXT(50))"},
        {"INSERT INTO tblMarks (Code, Amount, Note) VALUES ('a', 12.345, 'first')", 1},
        {"INSERT INTO tblMarks (Code, Amount) VALUES ('b', -0.5)", 1},
        {"INSERT INTO tblMarks (Code, Amount, Note) SELECT 'c', 3, 'third' FROM tblMarks "
         "WHERE Code = 'a'",
         1},
        // Jet's refusals: the statement changes nothing.
        {"INSERT INTO tblMarks (Code) VALUES ('A')", 0, err::kEngineRefused, kDuplicate},
        {"UPDATE tblMarks SET Code = 'a' WHERE Code = 'b'", 0, err::kEngineRefused, kDuplicate},
        {"INSERT INTO tblMarks (Id, Code) VALUES (1, 'z')", 0, err::kEngineRefused, kDuplicate},
        {"INSERT INTO tblMarks (Code, Amount) VALUES ('d', 123456789)", 0, jetsql::kDataOverflow,
         "precision is too small"},
        {"INSERT INTO tblMarks (Code, Amount) VALUES ('d', 'x')", 0, jetsql::kTypeMismatch,
         "Data type mismatch"},
        {"INSERT INTO tblMarks (Code, Nope) VALUES ('d', 1)", 0, err::kNoValueGiven, "Nope"},
        {"INSERT INTO tblMarks (Code) VALUES (Nope)", 0, err::kNoValueGiven, "Nope"},
        {"INSERT INTO tblMarks (Code, Note) VALUES ('d')", 0, err::kSyntax,
         "Number of query values"},
        {"INSERT INTO tblNope VALUES (1)", 0, err::kTableNotFound, "tblNope"},
        {"CREATE TABLE tblMarks (a LONG)", 0, err::kDuplicate, "already exists"},
        {"CREATE INDEX Code ON tblMarks (Note)", 0, err::kDuplicate, "already has an index"},
        {"CREATE INDEX Second ON tblMarks (Note) WITH PRIMARY", 0, err::kEngineRefused,
         "Primary key already exists"},
        // A Null in a key column of the primary key; the AutoNumber takes one and numbers it.
        {"CREATE TABLE tblKeyed (K LONG, V TEXT(5), CONSTRAINT pk PRIMARY KEY (K))"},
        {"INSERT INTO tblKeyed (V) VALUES ('x')", 0, err::kEngineRefused,
         "Index or primary key cannot contain a Null value."},
        {"INSERT INTO tblKeyed (K, V) VALUES (1, 'x')", 1},
        {"UPDATE tblKeyed SET K = Null", 0, err::kEngineRefused, "cannot contain a Null value"},
        {"INSERT INTO tblMarks (Id, Code) VALUES (Null, 'e')", 1},
        // COUNTER(seed, increment) starts at its seed.
        {"CREATE TABLE tblSeeded (Id COUNTER(100, 1), V TEXT(5))"},
        {"INSERT INTO tblSeeded (V) SELECT Source FROM tblTraces WHERE TraceNumber < 100002", 2},
        {"CREATE TABLE tblStepped (Id COUNTER(1, 5))", 0, err::kUnsupported, "steps"},
        {"DELETE FROM MSysObjects", 0, err::kEngineRefused, "Could not delete"},
        {"UPDATE MSysObjects SET Flags = 0", 0, err::kEngineRefused, "read-only"},
        {"INSERT INTO MSysObjects (Id, Name) VALUES (1, 'x')", 0, err::kEngineRefused, "read-only"},
        {"CREATE INDEX x ON MSysObjects (Flags)", 0, err::kEngineRefused, "read-only"},
    });
    EXPECT_EQ(rows("SELECT Id, Code, Amount, Note FROM tblMarks"),
              (std::vector<std::string>{"1|a|12.35|first", "2|b|-0.50|<null>", "3|c|3.00|third",
                                        "4|e|<null>|<null>"}));
    EXPECT_EQ(rows("SELECT K, V FROM tblKeyed"), std::vector<std::string>{"1|x"});
    EXPECT_EQ(rows("SELECT Id FROM tblSeeded"), (std::vector<std::string>{"100", "101"}));
    conn.close();
    expectWholeFile(db.path());
    const auto exported = adotest::mdbExport(db.path(), "tblMarks");
    ASSERT_EQ(exported.size(), 4u);
    EXPECT_EQ(exported[0].at("Id"), "1");
    EXPECT_EQ(exported[0].at("Amount"), "12.35");
    EXPECT_EQ(exported[1].at("Amount"), "-0.50");
    EXPECT_EQ(exported[3].at("Id"), "4");
    EXPECT_EQ(mdbReader(db.path(), "tblMarks"),
              (std::vector<std::string>{R"([1,"a","12.35","first"])", R"([2,"b","-0.50",null])",
                                        R"([3,"c","3.00","third"])", R"([4,"e",null,null])"}));
}

TEST_F(Statements, NotNullIsTheColumnsRequiredPropertyAndLasts) {
    TempCopy db("newer-format.mdb");
    const std::string refusal =
        "The field 'tblNotes.Body' cannot contain a Null value because the Required property "
        "for this field is set to True. Enter a value in this field.";
    open(db);
    runCases({
        {"CREATE TABLE tblNotes (Id COUNTER, Body TEXT(20) NOT NULL, Extra LONG NULL)"},
        {"INSERT INTO tblNotes (Body) VALUES ('kept')", 1},
        {"INSERT INTO tblNotes (Extra) VALUES (1)", 0, err::kEngineRefused, refusal},
        {"INSERT INTO tblNotes (Body, Extra) VALUES (Null, 1)", 0, err::kEngineRefused, refusal},
    });
    conn.close();
    // The property is in the file: a later connection refuses the same.
    open(db);
    runCases({
        {"UPDATE tblNotes SET Body = Null", 0, err::kEngineRefused, refusal},
        {"UPDATE tblNotes SET Extra = Null", 1},
        {"INSERT INTO tblNotes (Body) SELECT Source FROM tblTraces WHERE TraceNumber < 100003", 3},
    });
    EXPECT_EQ(count("tblNotes"), 4);
    conn.close();
    expectWholeFile(db.path());
    // mdbtools reads the property (mdb-schema writes NOT NULL for a Required column).
    const std::string schema = run("mdb-schema -T tblNotes '" + db.path() + "' access 2>/dev/null");
    EXPECT_NE(schema.find("[Body]\t\t\tText (20) NOT NULL"), std::string::npos) << schema;
    EXPECT_EQ(schema.find("[Extra]\t\t\tLong Integer NOT NULL"), std::string::npos) << schema;
    EXPECT_EQ(mdbReader(db.path(), "tblNotes").size(), 4u);
}

TEST_F(Statements, IndexesMadeLaterKeepJetsRules) {
    TempCopy db("newer-format.mdb");
    open(db);
    runCases({
        // Many rows share a Source: no unique index over it; Port has Nulls: no key over it.
        {"CREATE UNIQUE INDEX bySource ON tblTraces (Source)", 0, err::kEngineRefused, kDuplicate},
        {"CREATE INDEX byPort ON tblTraces (Port) WITH DISALLOW NULL", 0, err::kEngineRefused,
         "cannot contain a Null value"},
        {"CREATE INDEX byNumber ON tblTraces (TraceNumber) WITH PRIMARY"},
        {"INSERT INTO tblTraces (TraceNumber) VALUES (100000)", 0, err::kEngineRefused, kDuplicate},
        {"INSERT INTO tblTraces (Source) VALUES ('x')", 0, err::kEngineRefused,
         "Index or primary key cannot contain a Null value."},
        {"CREATE INDEX byDate ON tblTraces (Date) WITH DISALLOW NULL"},
        {"CREATE INDEX byLevel ON tblTraces (TraceLevel DESC, Source) WITH IGNORE NULL"},
        {"DELETE FROM tblTraces WHERE TraceNumber >= 100100", count("tblTraces") - 100},
        {"INSERT INTO tblTraces (Date, TraceNumber) VALUES (#2024-12-12#, 5)", 1},
    });
    EXPECT_EQ(count("tblTraces"), 101);
    conn.close();
    expectWholeFile(db.path());
}

TEST_F(Statements, NamesAreLimitedTo64CharactersNotBytes) {
    TempCopy db("newer-format.mdb");
    open(db);
    // 22 Japanese characters are 66 bytes of UTF-8: a valid name.
    const std::string name22 = "受信ポート受信ポート受信ポート受信ポート受信";
    const std::string name64(64, 'n');
    const std::string name65(65, 'n');
    const std::string japanese64 = name22 + name22 + name22.substr(0, 3 * 20);
    const std::string japanese65 = japanese64 + "ト";
    runCases({
        {"CREATE TABLE [" + name22 + "] ([" + name22 + "] TEXT(10), [" + name64 + "] LONG)"},
        {"CREATE INDEX [" + japanese64 + "] ON [" + name22 + "] ([" + name22 + "])"},
        {"ALTER TABLE [" + name22 + "] ADD COLUMN [" + japanese64 + "] LONG"},
        {"INSERT INTO [" + name22 + "] VALUES ('x', 1, 2)", 1},
        {"CREATE TABLE [" + name65 + "] (a LONG)", 0, err::kEngineRefused, "is not a valid name"},
        {"CREATE TABLE t65 ([" + japanese65 + "] LONG)", 0, err::kEngineRefused,
         "is not a valid name"},
        {"ALTER TABLE [" + name22 + "] ADD COLUMN [" + name65 + "] LONG", 0, err::kEngineRefused,
         "is not a valid name"},
        {"CREATE INDEX [" + japanese65 + "] ON [" + name22 + "] ([" + name64 + "])", 0,
         err::kEngineRefused, "is not a valid name"},
        {"CREATE TABLE [a.b] (a LONG)", 0, err::kEngineRefused, "is not a valid name"},
    });
    EXPECT_EQ(rows("SELECT * FROM [" + name22 + "]"), std::vector<std::string>{"x|1|2"});
    conn.close();
    expectWholeFile(db.path());
    EXPECT_EQ(mdbReader(db.path(), name22), std::vector<std::string>{R"(["x",1,2])"});
}

}  // namespace
