// The connection: the connection string the program builds by concatenation, open and
// close, what closing does to the recordsets opened on it, and its units of work (their
// progress and their stop).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "adotest.h"

namespace {

using adotest::failureOf;
namespace err = jet::err;

TEST(ConnectionString, DataSourceIsTakenWhole) {
    struct Case {
        std::string text;
        std::string dataSource;
    };
    const Case cases[] = {
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/tmp/a.mdb;Persist Security Info=False",
         "/tmp/a.mdb"},
        // A path with the separators of the string itself.
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/tmp/x;y=z/a b.mdb;Persist Security "
         "Info=False",
         "/tmp/x;y=z/a b.mdb"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/tmp/;Persist Security Info=True;b.mdb;"
         "Persist Security Info=False",
         "/tmp/;Persist Security Info=True;b.mdb"},
        {"provider=microsoft.jet.oledb.4.0;data source=/tmp/a.mdb", "/tmp/a.mdb"},
        {"Data Source=/tmp/a.mdb;", "/tmp/a.mdb"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=;Persist Security Info=False", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ado::parseConnectionString(c.text).dataSource, c.dataSource) << c.text;
    }
    const auto cs = ado::parseConnectionString(cases[1].text);
    EXPECT_EQ(cs.provider, "Microsoft.Jet.OLEDB.4.0");
    EXPECT_EQ(cs.persistSecurityInfo, "False");
    EXPECT_EQ(failureOf([] { ado::parseConnectionString("Provider=Microsoft.Jet.OLEDB.4.0"); }),
              err::kInvalidArgument);
}

TEST(Connection, OpensAFileWhoseNameHoldsSeparators) {
    adotest::TempCopy db("no-macro-table.mdb");
    const auto odd = db.dir() / "a;b=c.mdb";
    std::filesystem::rename(db.path(), odd);
    ado::Connection c;
    adotest::connect(c, odd.string());
    EXPECT_EQ(c.state(), ado::kStateOpen);
    EXPECT_EQ(c.dataSource(), odd.string());
}

TEST(Connection, FailuresLeaveItClosed) {
    ado::Connection c;
    EXPECT_EQ(c.state(), ado::kStateClosed);
    c.setConnectionString(adotest::connectionString("/nonexistent/x.mdb"));
    EXPECT_NE(failureOf([&] { c.open(); }), 0);
    EXPECT_FALSE(c.isOpen());
    // Not a Jet file.
    adotest::TempCopy db("no-macro-table.mdb");
    std::filesystem::resize_file(db.path(), 100);
    c.setConnectionString(adotest::connectionString(db.path()));
    EXPECT_NE(failureOf([&] { c.open(); }), 0);
    EXPECT_FALSE(c.isOpen());
    c.setConnectionString("Provider=SQLOLEDB;Data Source=" + adotest::fixture("older-format.mdb"));
    EXPECT_EQ(failureOf([&] { c.open(); }), err::kInvalidArgument);
    EXPECT_FALSE(c.isOpen());
    EXPECT_NO_THROW(c.close());
}

TEST(Connection, ClosingClosesItsRecordsetsAndReopens) {
    ado::Connection c;
    adotest::connect(c, adotest::fixture("older-format.mdb"));
    ado::Recordset a;
    a.open("SELECT * FROM tblMacroTraces", c, ado::CursorType::Static);
    auto b = a.clone();
    ado::Recordset other;
    other.open("SELECT TraceNumber FROM tblTraces", c, ado::CursorType::Static);
    other.close();  // closed ones are no longer the connection's
    EXPECT_EQ(failureOf([&] { c.open(); }), err::kInvalidArgument);
    c.close();
    EXPECT_EQ(a.state(), ado::kStateClosed);
    EXPECT_EQ(b->state(), ado::kStateClosed);
    EXPECT_EQ(failureOf([&] { a.recordCount(); }), err::kObjectClosed);
    // Open again, on another file.
    c.setConnectionString(adotest::connectionString(adotest::fixture("newer-format.mdb")));
    c.open();
    a.open("SELECT TraceNumber FROM tblTraces", c, ado::CursorType::Static);
    EXPECT_EQ(a.recordCount(), 400);
}

TEST(Connection, AUnitChangesTheFileOnlyWhenCommitted) {
    adotest::TempCopy db("no-macro-table.mdb");
    ado::Connection c;
    adotest::connect(c, db.path());
    c.beginTrans();
    c.execute("ALTER Table tblTraces ADD COLUMN Notes Text(255)");
    EXPECT_EQ(c.execute("UPDATE tblTraces SET Notes = 'n'"), 80u);
    // Inside the unit its changes are seen.
    ado::Recordset rs;
    rs.open("SELECT COUNT(*) FROM tblTraces WHERE Notes = 'n'", c);
    EXPECT_EQ(rs.field(size_t{0}), jet::Value(int32_t{80}));
    rs.close();
    c.rollbackTrans();
    EXPECT_EQ(failureOf([&] { rs.open("SELECT Notes FROM tblTraces", c); }), err::kNoValueGiven);
    c.beginTrans();
    c.execute("ALTER Table tblTraces ADD COLUMN Notes Text(255)");
    c.commitTrans();
    rs.open("SELECT Notes FROM tblTraces", c);
    EXPECT_EQ(rs.recordCount(), 80);
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The upgrade's rewrite of every row reports the rows done out of the table's, rising to
// the whole; a stop asked for midway ends that statement and every later one with
// kCancelled, and the unit rolled back leaves the file byte for byte as it was, with no
// working copy beside it.
TEST(Connection, ProgressOfARewriteAndAStopMidwayThatLeavesTheFileAsItWas) {
    const char* const kAdd = "ALTER Table tblTraces ADD COLUMN jolIndex TEXT(160)";
    const char* const kKey =
        "UPDATE tblTraces SET jolIndex = [Component] & '_' & [Process] & '_' & [TraceLevel] & "
        "'_' & [Source]";
    {
        adotest::TempCopy db("traces/older-format.mdb");
        ado::Connection c;
        adotest::connect(c, db.path());
        std::vector<std::pair<uint64_t, uint64_t>> seen;
        c.setWorkProgress(
            {[&](uint64_t done, uint64_t total) { seen.emplace_back(done, total); }, nullptr});
        c.execute(kAdd);
        EXPECT_EQ(c.execute(kKey), 250u);
        ASSERT_GT(seen.size(), 2u) << "one report per page of rows";
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].second, 250u);
            if (i > 0) {
                EXPECT_GT(seen[i].first, seen[i - 1].first);
            }
        }
        EXPECT_LT(seen.front().first, 250u);
        EXPECT_EQ(seen.back().first, 250u);
    }
    adotest::TempCopy db("traces/older-format.mdb");
    const std::string before = bytesOf(db.path());
    ado::Connection c;
    adotest::connect(c, db.path());
    std::atomic<bool> stop{false};
    uint64_t reports = 0;
    c.setWorkProgress({[&](uint64_t, uint64_t) {
                           if (++reports == 2) {
                               stop = true;
                           }
                       },
                       &stop});
    c.beginTrans();
    c.execute(kAdd);
    EXPECT_EQ(failureOf([&] { c.execute(kKey); }), err::kCancelled);
    EXPECT_EQ(reports, 2u) << "the stop is seen at the next batch of rows";
    EXPECT_EQ(failureOf([&] { c.execute("CREATE INDEX jolIndex ON tblTraces (jolIndex)"); }),
              err::kCancelled);
    c.rollbackTrans();
    c.close();
    EXPECT_EQ(bytesOf(db.path()), before);
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(db.dir())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "a working copy was left behind";
}

}  // namespace
