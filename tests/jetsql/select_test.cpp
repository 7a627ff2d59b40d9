// SELECT over in-memory tables: result names, grouping and sorting as Jet does them,
// batches, decoding only what is needed, and the failure numbers the program tells apart.
#include <gtest/gtest.h>

#include <set>

#include "testdb.h"

namespace jetsql {
namespace {

using jet::ColumnType;
using jet::Value;
using test::failureOf;
using test::run;

using test::text;

class Select : public ::testing::Test {
  protected:
    void SetUp() override {
        traces = test::traceTable(false);
        // date, process, source, number, component, level, trace
        test::addTrace(*traces, 3.5, std::string("Srv.exe"), std::string("Misc"), 1,
                       std::string("Mail"), 3, std::string("a"));
        test::addTrace(*traces, 1.5, std::string("SRV.EXE"), std::string("misc"), 2,
                       std::string("MAIL"), 3, std::string("b"));
        test::addTrace(*traces, 2.5, std::string("Srv.exe"), Value{}, 3, std::string("Conv"), 10,
                       Value{});
        test::addTrace(*traces, 0.5, std::string("Srv.exe"), std::string("O'Brien"), 4,
                       std::string("mail"), 9, std::string("d"));
        test::addTrace(*traces, 2.5, std::string("Tel.exe"), std::string(""), 5, Value{}, 1,
                       std::string("e"));
        db.add(traces);
    }
    std::shared_ptr<MemoryTable> traces;
    MemoryCatalog db;
};

TEST_F(Select, ResultColumnsAreNamedAsJetNamesThem) {
    auto q = std::get<std::shared_ptr<BoundSelect>>(
        prepare("SELECT tblTraces.Date, [Process], traceLevel, Component AS C, TraceLevel + 1, "
                "'x' & Source, [tblTraces].[Trace] FROM tblTraces",
                db));
    std::vector<std::string> names;
    for (const auto& c : q->columns) {
        names.push_back(c.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Date", "Process", "traceLevel", "C", "Expr1000",
                                               "Expr1001", "Trace"}));
    EXPECT_EQ(q->columns[0].type, ColumnType::DateTime);
    EXPECT_EQ(q->columns[1].type, ColumnType::Text);
    EXPECT_EQ(q->columns[1].size, 50);

    auto star = std::get<std::shared_ptr<BoundSelect>>(prepare("SELECT * FROM tblTraces", db));
    ASSERT_EQ(star->columns.size(), 7u);
    EXPECT_EQ(star->columns[6].name, "Trace");
    EXPECT_EQ(run(db, "SELECT tblTraces.* FROM tblTraces").rowCount, 5u);
}

TEST_F(Select, GroupingIgnoresCaseKeepsTheFirstSpellingAndOrdersByKey) {
    RowBatch r = run(db,
                     "SELECT Component, Process, COUNT(*), MIN(TraceNumber), MAX(Trace) FROM "
                     "tblTraces GROUP BY Component, Process");
    ASSERT_EQ(r.rowCount, 3u);
    // Null first, then Conv, then the three spellings of Mail as one group.
    EXPECT_TRUE(jet::isNull(r.columns[0][0]));
    EXPECT_EQ(text(r.columns[0][1]), "Conv");
    EXPECT_EQ(text(r.columns[0][2]), "Mail");
    EXPECT_EQ(text(r.columns[1][2]), "Srv.exe");
    EXPECT_EQ(r.columns[2][2], Value(int32_t{3}));
    EXPECT_EQ(r.columns[3][2], Value(int32_t{1}));
    EXPECT_EQ(text(r.columns[4][2]), "d");
    EXPECT_TRUE(jet::isNull(r.columns[4][1]));  // MAX over Nulls only

    // Grouping by the expression of the upgrade's key: Nulls contribute nothing.
    RowBatch keys =
        run(db,
            "SELECT [Component] & '_' & [Process] & '_' & [TraceLevel] & '_' & [Source] "
            "FROM tblTraces GROUP BY [Component] & '_' & [Process] & '_' & [TraceLevel] & '_' & "
            "[Source]");
    std::vector<std::string> got;
    for (const auto& v : keys.columns[0]) {
        got.push_back(text(v));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"_Tel.exe_1_", "Conv_Srv.exe_10_",
                                             "Mail_Srv.exe_3_Misc", "mail_Srv.exe_9_O'Brien"}));

    EXPECT_EQ(run(db, "SELECT COUNT(*) FROM tblTraces WHERE -1 = 1").columns[0][0],
              Value(int32_t{0}));
    EXPECT_EQ(run(db, "SELECT COUNT(Source), COUNT(*) FROM tblTraces").columns[0][0],
              Value(int32_t{4}));
    EXPECT_EQ(run(db, "SELECT Component FROM tblTraces WHERE -1 = 1 GROUP BY Component").rowCount,
              0u);
    const RowBatch distinct = run(db, "SELECT DISTINCT Component FROM tblTraces");
    ASSERT_EQ(distinct.rowCount, 3u);  // sorted, as Jet's DISTINCT comes out
    EXPECT_TRUE(jet::isNull(distinct.columns[0][0]));
    EXPECT_EQ(text(distinct.columns[0][1]), "Conv");
    EXPECT_EQ(text(distinct.columns[0][2]), "Mail");
    EXPECT_EQ(
        run(db, "SELECT Component FROM tblTraces GROUP BY Component HAVING COUNT(*) > 1").rowCount,
        1u);
}

TEST_F(Select, OrderingIsStableWithNullsFirstAndTextWithoutCase) {
    auto numbers = [&](const std::string& sql) {
        std::vector<int32_t> out;
        const RowBatch r = run(db, sql);
        for (const auto& v : r.columns[0]) {
            out.push_back(std::get<int32_t>(v));
        }
        return out;
    };
    EXPECT_EQ(numbers("SELECT TraceNumber FROM tblTraces ORDER BY Date"),
              (std::vector<int32_t>{4, 2, 3, 5, 1}));  // 3 and 5 share a date: read order kept
    EXPECT_EQ(numbers("SELECT TraceNumber FROM tblTraces ORDER BY Date DESC"),
              (std::vector<int32_t>{1, 3, 5, 2, 4}));
    // Null component first; Conv; the Mail spellings in read order; numbers numerically.
    EXPECT_EQ(numbers("SELECT TraceNumber FROM tblTraces ORDER BY Component, TraceLevel"),
              (std::vector<int32_t>{5, 3, 1, 2, 4}));
    EXPECT_EQ(numbers("SELECT TraceNumber FROM tblTraces ORDER BY Source DESC, TraceNumber"),
              (std::vector<int32_t>{4, 1, 2, 5, 3}));  // Null last when descending
    EXPECT_EQ(numbers("SELECT TraceNumber FROM tblTraces ORDER BY -TraceLevel"),
              (std::vector<int32_t>{3, 4, 1, 2, 5}));
}

TEST(SelectOrder, TextFollowsTheGeneralSortOrder) {
    // A hyphen weighs less than a letter in the General order: "co-op" sorts right after
    // "coop", not before "c" as by code point.
    auto t =
        std::make_shared<MemoryTable>("t", std::vector<ColumnInfo>{{"s", ColumnType::Text, 20}});
    for (const char* v : {"cop", "co-op", "Coop", "c", "COOP"}) {
        t->addRow({std::string(v)});
    }
    MemoryCatalog db;
    db.add(t);
    const RowBatch r = run(db, "SELECT s FROM t ORDER BY s");
    std::vector<std::string> got;
    for (const auto& v : r.columns[0]) {
        got.push_back(text(v));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"c", "Coop", "COOP", "co-op", "cop"}));
    const RowBatch g = run(db, "SELECT s, COUNT(*) FROM t GROUP BY s");
    ASSERT_EQ(g.rowCount, 4u);
    EXPECT_EQ(text(g.columns[0][1]), "Coop");
    EXPECT_EQ(g.columns[1][1], Value(int32_t{2}));
    EXPECT_EQ(text(g.columns[0][2]), "co-op");
}

// N trace rows, numbered 0 to N - 1 (in TraceNumber and Date).
std::shared_ptr<MemoryTable> numberedTraces(int n) {
    auto big = test::traceTable(false);
    for (int i = 0; i < n; ++i) {
        test::addTrace(*big, i, std::string("P"), std::string("S"), i, std::string("C"), 1,
                       std::string("t"));
    }
    return big;
}

TEST_F(Select, BatchesDeliverEveryRowOnceInOrder) {
    MemoryCatalog c;
    c.add(numberedTraces(1050));
    for (const char* sql :
         {"SELECT TraceNumber, Trace FROM tblTraces WHERE TraceNumber <> 7",
          "SELECT TraceNumber, Trace FROM tblTraces WHERE TraceNumber <> 7 ORDER BY Date"}) {
        SCOPED_TRACE(sql);
        SelectCursor cursor(std::get<std::shared_ptr<BoundSelect>>(prepare(sql, c)));
        RowBatch out;
        EXPECT_EQ(cursor.fetch(100, out), 100u);
        EXPECT_FALSE(cursor.done());
        size_t total = 100;
        while (size_t n = cursor.fetch(300, out)) {
            total += n;
        }
        EXPECT_TRUE(cursor.done());
        EXPECT_EQ(total, 1049u);
        ASSERT_EQ(out.rowCount, 1049u);
        ASSERT_EQ(out.columns[1].size(), 1049u);
        EXPECT_EQ(out.columns[0][7], Value(int32_t{8}));
        EXPECT_EQ(out.columns[0][1048], Value(int32_t{1049}));
        EXPECT_EQ(text(out.columns[1][1048]), "t");
    }
}

TEST_F(Select, TopKeepsTheFirstRowsAndTheTiesAtTheCut) {
    // levels 3, 3, 10, 9, 1; dates 3.5, 1.5, 2.5, 0.5, 2.5 (rows numbered 1 to 5)
    struct Case {
        const char* sql;
        std::vector<int32_t> numbers;
    };
    const Case cases[] = {
        {"SELECT TOP 2 TraceNumber FROM tblTraces", {1, 2}},
        {"SELECT TOP 9 TraceNumber FROM tblTraces WHERE TraceLevel > 2", {1, 2, 3, 4}},
        {"SELECT TOP 2 TraceNumber FROM tblTraces ORDER BY TraceLevel", {5, 1, 2}},
        {"SELECT TOP 3 TraceNumber FROM tblTraces ORDER BY Date", {4, 2, 3, 5}},
        {"SELECT TOP 1 TraceNumber FROM tblTraces ORDER BY Date DESC", {1}},
        {"SELECT TOP 40 PERCENT TraceNumber FROM tblTraces", {1, 2}},
        {"SELECT TOP 50 PERCENT TraceNumber FROM tblTraces ORDER BY TraceNumber DESC", {5, 4, 3}},
        {"SELECT TOP 1 PERCENT TraceNumber FROM tblTraces WHERE TraceLevel > 99", {}},
        {"SELECT DISTINCT TOP 1 TraceNumber FROM tblTraces ORDER BY TraceLevel DESC", {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        RowBatch r = run(db, c.sql);
        std::vector<int32_t> got;
        for (size_t i = 0; i < r.rowCount; ++i) {
            got.push_back(std::get<int32_t>(r.columns[0][i]));
        }
        EXPECT_EQ(got, c.numbers);
    }
    // Without ORDER BY the rows stream: the cut falls inside a batch and ends the cursor.
    MemoryCatalog c;
    c.add(numberedTraces(1050));
    SelectCursor cursor(std::get<std::shared_ptr<BoundSelect>>(
        prepare("SELECT TOP 150 TraceNumber FROM tblTraces", c)));
    RowBatch out;
    EXPECT_EQ(cursor.fetch(100, out), 100u);
    EXPECT_EQ(cursor.fetch(100, out), 50u);
    EXPECT_TRUE(cursor.done());
    EXPECT_EQ(cursor.fetch(100, out), 0u);
    EXPECT_EQ(out.columns[0][149], Value(int32_t{149}));
}

// A table split into parts is read by worker threads; its rows must come out exactly as
// from one pass, in order, whatever the batch sizes.
TEST(SelectParallel, SplitTableGivesTheRowsOfOnePassInOrder) {
    auto make = [](size_t partRows) {
        auto t = test::traceTable(false);
        for (int i = 0; i < 5000; ++i) {
            test::addTrace(*t, i, std::string("P"), std::string(i % 3 ? "S" : "O'Brien"), i,
                           std::string("C"), static_cast<int16_t>(i % 7),
                           std::string(static_cast<size_t>(i % 50), 'x'));
        }
        t->setPartRows(partRows);
        return t;
    };
    MemoryCatalog plain;
    plain.add(make(0));
    MemoryCatalog split;
    split.add(make(37));
    for (const char* sql : {"SELECT TraceNumber, Trace, Source & TraceLevel FROM tblTraces",
                            "SELECT Trace, TraceNumber FROM tblTraces WHERE Source = 'o''brien' "
                            "AND TraceLevel <> 3"}) {
        SCOPED_TRACE(sql);
        const RowBatch want = run(plain, sql);
        SelectCursor cursor(std::get<std::shared_ptr<BoundSelect>>(prepare(sql, split)));
        RowBatch got;
        size_t step = 1;
        while (cursor.fetch(step, got) > 0) {
            step = step * 3 + 1;
        }
        EXPECT_EQ(got.rowCount, want.rowCount);
        EXPECT_EQ(got.columns, want.columns);
        EXPECT_EQ(cursor.rowsScanned(), 5000u);
    }
    // Abandoning the cursor early stops its workers.
    SelectCursor early(std::get<std::shared_ptr<BoundSelect>>(
        prepare("SELECT TraceNumber FROM tblTraces", split)));
    RowBatch some;
    EXPECT_EQ(early.fetch(100, some), 100u);
}

// A table whose part 2 is damaged: rows of parts 0 and 1 arrive, then the failure.
TEST(SelectParallel, AFailureInAPartReachesTheCaller) {
    struct Broken : MemoryTable {
        using MemoryTable::MemoryTable;
        std::unique_ptr<RowCursor> scanPart(size_t part) const override {
            if (part == 2) {
                throw jet::Error(jet::err::kCorrupt, "page 9 is damaged");
            }
            return MemoryTable::scanPart(part);
        }
    };
    auto t = std::make_shared<Broken>("t", std::vector<ColumnInfo>{{"a", ColumnType::Long, 0}});
    for (int i = 0; i < 100; ++i) {
        t->addRow({int32_t{i}});
    }
    t->setPartRows(10);
    MemoryCatalog db;
    db.add(t);
    SelectCursor cursor(std::get<std::shared_ptr<BoundSelect>>(prepare("SELECT a FROM t", db)));
    RowBatch out;
    EXPECT_EQ(cursor.fetch(20, out), 20u);
    EXPECT_EQ(failureOf([&] { cursor.fetch(20, out); }), jet::err::kCorrupt);
    EXPECT_TRUE(cursor.done());
    EXPECT_EQ(out.rowCount, 20u);
    EXPECT_EQ(out.columns[0].size(), 20u);
}

// A table that records which columns the scan decodes.
class CountingTable : public TableSource {
  public:
    explicit CountingTable(std::shared_ptr<MemoryTable> t) : inner_(std::move(t)) {}
    const std::string& name() const override { return inner_->name(); }
    const std::vector<ColumnInfo>& columns() const override { return inner_->columns(); }
    std::unique_ptr<RowCursor> scan() const override {
        struct Cursor : RowCursor {
            Cursor(std::unique_ptr<RowCursor> c, std::vector<size_t>& r)
                : inner(std::move(c)), reads(r) {}
            bool next() override { return inner->next(); }
            void read(size_t column, Value& out) override {
                ++reads[column];
                inner->read(column, out);
            }
            std::unique_ptr<RowCursor> inner;
            std::vector<size_t>& reads;
        };
        reads.assign(columns().size(), 0);
        return std::make_unique<Cursor>(inner_->scan(), reads);
    }
    mutable std::vector<size_t> reads;

  private:
    std::shared_ptr<MemoryTable> inner_;
};

class CountingCatalog : public Catalog {
  public:
    std::shared_ptr<const TableSource> findTable(std::string_view n) const override {
        return sameName(n, table->name()) ? table : nullptr;
    }
    std::shared_ptr<CountingTable> table;
};

TEST_F(Select, TheTraceTextIsDecodedOnlyForRowsThatPass) {
    CountingCatalog c;
    c.table = std::make_shared<CountingTable>(traces);
    RowBatch r = run(c, "SELECT Trace, Date FROM tblTraces WHERE Component = 'mail'");
    EXPECT_EQ(r.rowCount, 3u);
    const auto& reads = c.table->reads;
    EXPECT_EQ(reads[4], 5u);  // Component: every row
    EXPECT_EQ(reads[6], 3u);  // Trace: only the rows kept
    EXPECT_EQ(reads[0], 3u);
    EXPECT_EQ(reads[1], 0u);  // Process is not asked for

    // A condition without columns that is not true reads nothing.
    SelectCursor none(std::get<std::shared_ptr<BoundSelect>>(
        prepare(test::kShortTraceQuery + "WHERE -1 = 1", c)));
    RowBatch out;
    EXPECT_EQ(none.fetch(100, out), 0u);
    EXPECT_TRUE(none.done());
    EXPECT_EQ(none.rowsScanned(), 0u);
    EXPECT_EQ(run(c, test::kShortTraceQuery + "WHERE -1").rowCount, 5u);
}

TEST_F(Select, FailureNumbersTheProgramTellsApart) {
    auto older = std::make_shared<MemoryTable>(
        "tblUniqueFilters", std::vector<ColumnInfo>{{"Component", ColumnType::Text, 50},
                                                    {"Process", ColumnType::Text, 50},
                                                    {"TraceLevel", ColumnType::Long, 0},
                                                    {"Source", ColumnType::Text, 50}});
    MemoryCatalog missingColumn;
    missingColumn.add(older);
    missingColumn.add(traces);
    MemoryCatalog noCatalogue;
    noCatalogue.add(traces);

    struct Case {
        const Catalog* db;
        std::string sql;
        int32_t number;
    };
    const std::vector<Case> cases = {
        {&noCatalogue, test::kCatalogueQuery, jet::err::kTableNotFound},
        {&missingColumn, test::kCatalogueQuery, jet::err::kNoValueGiven},
        {&db, test::kFullTraceQuery, jet::err::kNoValueGiven},  // no Port and CallId
        {&db, test::kShortTraceQuery, 0},
        {&db, test::kShortTraceQuery + "WHERE jolIndex = 'x'", jet::err::kNoValueGiven},
        {&db, test::kMacroQuery, jet::err::kTableNotFound},
        {&db, "SELECT tblOther.Date FROM tblTraces", jet::err::kNoValueGiven},
        {&db, "SELECT Date FROM tblTraces ORDER BY Nothing", jet::err::kNoValueGiven},
        {&db, "SELECT Date FROM tblTraces WHERE", jet::err::kSyntax},
        {&db, "SELECT Component, Process FROM tblTraces GROUP BY Component", jet::err::kSyntax},
        {&db, "SELECT * FROM tblTraces GROUP BY Component", jet::err::kSyntax},
        {&db, "SELECT Lenn(Trace) FROM tblTraces", jet::err::kSyntax},
        {&db, "SELECT Date FROM tblTraces WHERE COUNT(*) > 1", jet::err::kSyntax},
        {&db, "ALTER TABLE tblTraces ADD COLUMN Trace Memo", jet::err::kDuplicate},
        {&db, "ALTER TABLE tblNone ADD COLUMN x Memo", jet::err::kTableNotFound},
        {&db, "CREATE TABLE TBLTRACES (a Long)", jet::err::kDuplicate},
        {&db, "CREATE TABLE t (a Long, A Text(5))", jet::err::kDuplicate},
        {&db, "CREATE INDEX i ON tblTraces (jolIndex)", jet::err::kNoValueGiven},
        {&db, "UPDATE tblTraces SET jolIndex = 'x'", jet::err::kNoValueGiven},
        {&db, "UPDATE tblTraces SET Trace = 'x', trace = 'y'", jet::err::kSyntax},
        {&db, "INSERT INTO tblTraces (Trace, Source) SELECT Trace FROM tblTraces",
         jet::err::kSyntax},
        {&db, "INSERT INTO tblTraces (Nothing) SELECT Trace FROM tblTraces",
         jet::err::kNoValueGiven},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // The same statement on the same data fails the same way every time.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(failureOf([&] { prepare(c.sql, *c.db); }), c.number);
        }
    }
}

}  // namespace
}  // namespace jetsql
