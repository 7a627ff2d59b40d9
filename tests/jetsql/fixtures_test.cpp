// The program's queries on real trace databases (written by an independent Jet writer),
// read through the engine; the expected facts were taken from the files with mdbtools.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "jet/database.h"
#include "jet/properties.h"
#include "jetsql/jet_catalog.h"
#include "jetsql/text.h"
#include "testdb.h"

namespace jetsql {
namespace {

namespace fs = std::filesystem;
using jet::Value;
using test::failureOf;

using test::text;

// Opens a copy of a trace fixture, so that nothing here can touch the shared files.
class TraceFile {
  public:
    explicit TraceFile(const std::string& name, const std::string& folder = "traces") {
        dir_ = fs::temp_directory_path() / ("jetsql_fixture_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        copy_ = dir_ / (std::to_string(++serial_) + "-" + name);
        fs::copy_file(fs::path(VDV_FIXTURES_DIR) / folder / name, copy_,
                      fs::copy_options::overwrite_existing);
        db_ = jet::Database::open(copy_.string());
        catalog_ = std::make_unique<JetCatalog>(db_);
    }
    ~TraceFile() {
        catalog_.reset();
        db_.reset();
        std::error_code ec;
        fs::remove(copy_, ec);
        fs::remove(dir_, ec);  // only once empty
    }
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;
    const Catalog& catalogue() const { return *catalog_; }
    JetCatalog& jetCatalogue() { return *catalog_; }
    const jet::Database& database() const { return *db_; }

    // The trace query as the program runs it: the full text, and the short one when the
    // full one names columns the file does not have.
    RowBatch traces(const std::string& condition, bool* usedShort = nullptr) const {
        try {
            return test::run(*catalog_, test::kFullTraceQuery + condition);
        } catch (const jet::Error& e) {
            if (e.number() != jet::err::kNoValueGiven) {
                throw;
            }
            if (usedShort) {
                *usedShort = true;
            }
            return test::run(*catalog_, test::kShortTraceQuery + condition);
        }
    }

  private:
    static inline int serial_ = 0;
    fs::path dir_;
    fs::path copy_;
    std::shared_ptr<jet::Database> db_;
    std::unique_ptr<JetCatalog> catalog_;
};

TEST(Fixtures, TraceQueryRowCountsForTheProgramsConditions) {
    struct Case {
        const char* file;
        size_t rows;
        bool shortQuery;
    };
    const Case cases[] = {
        {"older-format.mdb", 250, true},
        {"older-format-port-callid.mdb", 300, false},
        {"newer-format.mdb", 400, false},
        {"partly-upgraded.mdb", 120, true},
        {"catalogue-missing-column.mdb", 100, true},
        {"no-macro-table.mdb", 80, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TraceFile f(c.file);
        bool usedShort = false;
        RowBatch all = f.traces("", &usedShort);
        EXPECT_EQ(all.rowCount, c.rows);
        EXPECT_EQ(usedShort, c.shortQuery);
        EXPECT_EQ(all.columns.size(), c.shortQuery ? 7u : 9u);
        EXPECT_EQ(f.traces("WHERE -1").rowCount, c.rows);
        EXPECT_EQ(f.traces("WHERE -1 = 1").rowCount, 0u);
    }
}

TEST(Fixtures, FilterOfSeveralKindsFindsTheirRows) {
    TraceFile f("newer-format.mdb");
    // 37 + 16 + 4 rows; the last key in other letter case, as Jet matches it.
    RowBatch r = f.traces(test::filterFor(
        {"Telephony_Srv.exe_31_O'Brien", "Conv_Srv.exe_13_Cfg \"A\"", "fax_TELSRV.exe_3_port"}));
    EXPECT_EQ(r.rowCount, 57u);
    std::map<std::string, size_t> perSource;
    for (size_t i = 0; i < r.rowCount; ++i) {
        ++perSource[text(r.columns[2][i])];
    }
    EXPECT_EQ(perSource,
              (std::map<std::string, size_t>{{"O'Brien", 37}, {"Cfg \"A\"", 16}, {"Port", 4}}));
    EXPECT_EQ(f.traces(test::filterFor({"Telephony_Srv.exe_31_O'Brien"})).rowCount, 37u);
    EXPECT_EQ(f.traces(test::filterFor({"no such kind"})).rowCount, 0u);
}

TEST(Fixtures, CatalogueQueryReadsTheKindsInComponentAndLevelOrder) {
    TraceFile f("newer-format.mdb");
    RowBatch r = test::run(f.catalogue(), test::kCatalogueQuery);
    ASSERT_EQ(r.rowCount, 18u);
    std::vector<std::string> order;
    for (size_t i = 0; i < r.rowCount; ++i) {
        order.push_back(text(r.columns[2][i]) + " " + valueToText(r.columns[3][i]));
    }
    // Letter case is ignored: Mail comes before MTA.
    EXPECT_EQ(order,
              (std::vector<std::string>{
                  "Conv 10", "Conv 13", "Directory 10", "Directory 12", "Fax 0", "Fax 3", "Mail 0",
                  "Mail 21", "MTA 2", "MTA 10", "Notify 0", "Notify 3", "Recorder 12",
                  "Scheduler 0", "Telephony 3", "Telephony 31", "Web Access 3", "Web Access 12"}));
    EXPECT_EQ(text(r.columns[4][15]), "Telephony_Srv.exe_31_O'Brien");

    EXPECT_EQ(failureOf([] {
                  test::run(TraceFile("older-format.mdb").catalogue(), test::kCatalogueQuery);
              }),
              jet::err::kTableNotFound);
    EXPECT_EQ(failureOf([] {
                  test::run(TraceFile("catalogue-missing-column.mdb").catalogue(),
                            test::kCatalogueQuery);
              }),
              jet::err::kNoValueGiven);
}

TEST(Fixtures, GroupingTheTracesGivesOneRowPerKind) {
    TraceFile f("newer-format.mdb");
    const std::string& insert = test::kUpgradeStatements[7];
    const std::string source = insert.substr(insert.find("SELECT"));
    EXPECT_EQ(test::run(f.catalogue(), source).rowCount, 18u);
    RowBatch counts =
        test::run(f.catalogue(), "SELECT jolIndex, COUNT(*) FROM tblTraces GROUP BY jolIndex");
    ASSERT_EQ(counts.rowCount, 18u);
    std::map<std::string, int32_t> perKey;
    int32_t total = 0;
    for (size_t i = 0; i < counts.rowCount; ++i) {
        perKey[text(counts.columns[0][i])] = std::get<int32_t>(counts.columns[1][i]);
        total += std::get<int32_t>(counts.columns[1][i]);
    }
    EXPECT_EQ(total, 400);
    EXPECT_EQ(perKey["Conv_WebGate.exe_10_Port"], 43);
    EXPECT_EQ(perKey["Web Access_Srv.exe_12_Cfg \"A\""], 1);
}

TEST(Fixtures, OrderByDateSortsRowsThatArriveOutOfOrder) {
    TraceFile f("newer-format.mdb");
    RowBatch raw = f.traces("");
    EXPECT_EQ(valueToText(raw.columns[0][0]), "12/12/2024 10:40:00 AM");  // collection order
    RowBatch sorted = test::run(f.catalogue(), test::kFullTraceQuery + "ORDER BY tblTraces.Date");
    ASSERT_EQ(sorted.rowCount, 400u);
    EXPECT_EQ(valueToText(sorted.columns[0][0]), "12/12/2024 10:36:49 AM");
    EXPECT_EQ(valueToText(sorted.columns[0][399]), "12/12/2024 10:40:14 AM");
    for (size_t i = 1; i < sorted.rowCount; ++i) {
        ASSERT_LE(compareForSort(sorted.columns[0][i - 1], sorted.columns[0][i]), 0) << i;
    }
}

TEST(Fixtures, MacroTableIsReadWholeWhereItExists) {
    RowBatch r = test::run(TraceFile("older-format.mdb").catalogue(), test::kMacroQuery);
    EXPECT_EQ(r.rowCount, 9u);
    ASSERT_EQ(r.columns.size(), 2u);
    EXPECT_EQ(failureOf([] {
                  test::run(TraceFile("no-macro-table.mdb").catalogue(), test::kMacroQuery);
              }),
              jet::err::kTableNotFound);
}

// Reading a table in parts, on worker threads, gives the rows of one pass in the same
// order: also across deleted rows, overflow rows and long values stored on other pages.
TEST(Fixtures, ReadingInPartsGivesTheRowsOfOnePass) {
    int splitTables = 0;
    const std::pair<const char*, const char*> files[] = {
        {"traces", "newer-format.mdb"},      {"traces", "older-format.mdb"},
        {"access", "overflowTestV2000.mdb"}, {"access", "delTestV2003.mdb"},
        {"access", "testV2000.mdb"},         {"access", "bigIndexTestV2000.mdb"},
    };
    for (const auto& [folder, name] : files) {
        TraceFile f(name, folder);
        for (const auto& table : f.database().tableNames(false)) {
            SCOPED_TRACE(std::string(name) + " " + table);
            const std::string sql = "SELECT * FROM [" + table + "]";
            f.jetCatalogue().setPagesPerPart(64);
            const RowBatch whole = test::run(f.catalogue(), sql);
            f.jetCatalogue().setPagesPerPart(1);
            auto parts = f.catalogue().table(table);
            const RowBatch split = test::run(f.catalogue(), sql);
            EXPECT_EQ(split.rowCount, whole.rowCount);
            EXPECT_EQ(split.columns, whole.columns);
            if (parts->partCount() >= 2) {
                ++splitTables;
            }
        }
    }
    EXPECT_GE(splitTables, 3);
}

// The upgrade applied to the rows of a real older-format file (held in memory, since the
// engine's writing side is separate): its catalogue gets one row per kind.
// Access keeps a column's Required property (NOT NULL) in the table's LvProp; the key
// columns of a primary key take no Null through its index. Both come from Access-made
// files here, and a Null for such a column is refused with Jet's errors before anything
// is written.
TEST(Fixtures, ColumnsThatTakeNoNullAreKnownFromTheFile) {
    TraceFile access("fixedTextTestV2000.mdb", "access");
    auto users = access.catalogue().table("users");
    for (const auto& c : users->columns()) {
        EXPECT_TRUE(c.required) << c.name;
    }
    TraceFile traces("newer-format.mdb");
    // The table held while its columns are read: a range over a temporary's member would
    // outlive the temporary.
    const auto tblTraces = traces.catalogue().table("tblTraces");
    for (const auto& c : tblTraces->columns()) {
        EXPECT_FALSE(c.required || c.inRequiredIndex) << c.name;
    }
    TraceFile keyed("indexTestV2000.mdb", "access");
    auto table1 = keyed.catalogue().table("Table1");
    EXPECT_TRUE(table1->columns()[static_cast<size_t>(table1->columnIndex("id"))].inRequiredIndex);
    EXPECT_FALSE(table1->columns()[static_cast<size_t>(table1->columnIndex("data"))].required);

    EXPECT_EQ(failureOf([&] {
                  insertRowsOf(std::get<BoundInsert>(
                      prepare("INSERT INTO users (i_user_id) VALUES (1)", access.catalogue())));
              }),
              jet::err::kEngineRefused);
    EXPECT_EQ(failureOf([&] {
                  insertRowsOf(std::get<BoundInsert>(
                      prepare("INSERT INTO Table1 (data) VALUES ('x')", keyed.catalogue())));
              }),
              jet::err::kEngineRefused);
    // The property list round-trips through the writer's form of it.
    EXPECT_EQ(jet::requiredColumnsIn(jet::requiredColumnsProperties({"a", "Größe", "受信"})),
              (std::vector<std::string>{"a", "Größe", "受信"}));
    EXPECT_TRUE(jet::requiredColumnsIn(jet::Bytes{'M', 'R', '2', 0, 0xFF, 0xFF}).empty());
}

TEST(Fixtures, UpgradeOfAnOlderFileBuildsItsCatalogue) {
    TraceFile f("older-format.mdb");
    auto source = f.catalogue().table("tblTraces");
    auto copy = std::make_shared<MemoryTable>("tblTraces", source->columns());
    RowBatch all = test::run(f.catalogue(), "SELECT * FROM tblTraces");
    for (size_t r = 0; r < all.rowCount; ++r) {
        std::vector<Value> row;
        for (auto& col : all.columns) {
            row.push_back(col[r]);
        }
        copy->addRow(std::move(row));
    }
    MemoryCatalog db;
    db.add(copy);
    test::MemoryWriter writer(db);
    for (const auto& sql : test::kUpgradeStatements) {
        writer.exec(sql);
    }
    RowBatch cat = test::run(db, test::kCatalogueQuery);
    EXPECT_EQ(cat.rowCount, 12u);
    std::set<std::string> keys;
    for (const auto& v : cat.columns[4]) {
        keys.insert(text(v));
    }
    size_t matched = 0;
    for (const auto& k : keys) {
        matched += test::run(db, test::kShortTraceQuery + test::filterFor({k})).rowCount;
    }
    EXPECT_EQ(matched, 250u);
}

}  // namespace
}  // namespace jetsql
