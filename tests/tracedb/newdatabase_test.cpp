// tests/tracedb/newdatabase_test.cpp — a trace database whose file the engine made from
// nothing (the collection tool's tables then created and filled in it by Jet SQL) opens as
// one the tool wrote: upgraded, its catalogue built, every trace loaded.
#include "tracedbtestenv.h"

#include "ado/connection.h"
#include "jet/check.h"
#include "jet/create.h"

#include <string>

using tracedb::gDiags;
using tracedb::gUniqueTraces;
using tracedbtest::Session;

TEST(TracedbOpen, ADatabaseMadeFromNothingIsUpgradedAndLoads) {
    Session s;
    const std::string path = (s.dir.path() + QStringLiteral("/made.mdb")).toStdString();
    jet::createDatabase(path);
    constexpr int kRows = 300;
    {
        ado::Connection c;
        c.setConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path +
                              ";Persist Security Info=False");
        c.open();
        c.beginTrans();
        // The older format's tables as jetdump --ddl prints them from the fixtures.
        c.execute("CREATE TABLE [tblTraces] ([Date] DATETIME, [Process] TEXT(50), "
                  "[Source] TEXT(50), [TraceNumber] LONG, [Component] TEXT(50), "
                  "[TraceLevel] SHORT, [Trace] MEMO)");
        c.execute("CREATE TABLE [tblMacroTraces] ([ID] COUNTER, [Data] MEMO)");
        for (int i = 0; i < kRows; ++i) {
            c.execute("INSERT INTO tblTraces (Date, Process, Source, TraceNumber, Component, "
                      "TraceLevel, Trace) VALUES (#2027-01-04 10:" +
                      std::to_string(10 + i / 60) + ":" + std::to_string(10 + i % 50) +
                      "#, 'Srv.exe', '" + (i % 3 == 0 ? "O''Brien" : "Misc") + "', " +
                      std::to_string(100000 + i) + ", 'Comp" + std::to_string(i % 4) + "', " +
                      std::to_string(i % 5) + ", 'trace line " + std::to_string(i) + "')");
        }
        c.commitTrans();
    }
    s.open(QString::fromStdString(path));
    EXPECT_EQ(s.count(QStringLiteral("Warning"), QStringLiteral("[modDatabase]openRecordsets"),
                      QStringLiteral("Using older database format")),
              1);
    EXPECT_EQ(s.errors(), 0);
    // Kinds: 4 components by 5 levels by 2 sources, each pairing met within 60 rows.
    EXPECT_EQ(gUniqueTraces().size(), 40u);
    ASSERT_TRUE(gDiags());
    EXPECT_EQ(gDiags()->rsDiags.recordCount(), kRows);
    tracedb::gConnection().close();
    const jet::CheckReport report = jet::checkFile(path, 10);
    EXPECT_TRUE(report.ok()) << report.summary();
}
