// The asynchronous fetch of the trace recordset: the first rows before open returns, the
// rest published only through the events the dispatcher runs, progress at every 1000
// rows up to the total, completion once, and silence after the recordset is replaced.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "adotest.h"
#include "support/tracesql.h"

namespace {

using adotest::EventQueue;

constexpr const char* kTraceColumns =
    "Date, Process, Source, TraceNumber, Component, TraceLevel, Trace";
using tracesql::kShortTraceQuery;

// A trace database of some thousand rows (not a multiple of 1000), grown from a fixture
// through the data-access objects themselves.
class Fetch : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        copy_ = new adotest::TempCopy("older-format.mdb");
        ado::Connection c;
        adotest::connect(c, copy_->path());
        const std::string insert = std::string("INSERT INTO tblTraces (") + kTraceColumns +
                                   ") SELECT " + kTraceColumns + " FROM tblTraces";
        c.execute(insert + " WHERE TraceNumber < 100117");
        for (int i = 0; i < 4; ++i) {
            c.execute(insert);
        }
    }
    static void TearDownTestSuite() {
        delete copy_;
        copy_ = nullptr;
    }
    static constexpr long kRows = (250 + 117) * 16;

    void SetUp() override { adotest::connect(connection, copy_->path()); }

    // A trace recordset set up as the viewer sets it up.
    std::unique_ptr<ado::Recordset> openTraces(const std::string& condition = "") {
        auto rs = std::make_unique<ado::Recordset>();
        rs->setCursorLocation(ado::CursorLocation::Client);
        rs->setPageSize(100);
        rs->setCacheSize(100);
        rs->setProperty("Initial Fetch Size", 100);
        rs->setDispatcher(queue.dispatcher());
        rs->onFetchProgress([this](long progress, long) { progress_.push_back(progress); });
        rs->onFetchComplete([this](const jet::Error* e) {
            ++completed_;
            failed_ = e != nullptr;
        });
        rs->open(kShortTraceQuery + condition, connection, ado::CursorType::ForwardOnly,
                 ado::LockType::ReadOnly, ado::kAsyncFetchNonBlocking);
        return rs;
    }

    static adotest::TempCopy* copy_;
    ado::Connection connection;
    EventQueue queue;
    std::vector<long> progress_;
    int completed_ = 0;
    bool failed_ = false;
};
adotest::TempCopy* Fetch::copy_ = nullptr;

TEST_F(Fetch, FirstRowsAtOnceTheRestThroughTheEvents) {
    auto rs = openTraces();
    // Only the first batch is visible until events have run, however far the fetch
    // thread has got meanwhile.
    EXPECT_EQ(rs->recordCount(), 100);
    EXPECT_EQ(rs->state(), ado::kStateOpen | ado::kStateFetching);
    EXPECT_EQ(rs->absolutePosition(), 1);
    queue.runUntil([&] { return completed_ > 0; });
    EXPECT_FALSE(failed_);
    EXPECT_EQ(rs->recordCount(), kRows);
    EXPECT_EQ(rs->state(), ado::kStateOpen);
    // Rising progress at every multiple of 1000, ending with the total.
    std::vector<long> expected;
    for (long n = 1000; n < kRows; n += 1000) {
        expected.push_back(n);
    }
    expected.push_back(kRows);
    EXPECT_EQ(progress_, expected);
    // Completion only once; nothing further arrives.
    queue.drain();
    EXPECT_EQ(completed_, 1);
    // The rows are those of a synchronous read, in the same order.
    ado::Recordset plain;
    plain.open(kShortTraceQuery, connection, ado::CursorType::Static, ado::LockType::ReadOnly);
    ASSERT_EQ(plain.recordCount(), kRows);
    for (long i = 1; i <= kRows; i += 97) {
        rs->setAbsolutePosition(i);
        plain.setAbsolutePosition(i);
        EXPECT_EQ(rs->field("TraceNumber"), plain.field("TraceNumber")) << i;
        EXPECT_EQ(rs->field("Trace"), plain.field("Trace")) << i;
    }
}

TEST_F(Fetch, EachEventSeesTheRowsItAnnounces) {
    auto rs = openTraces();
    std::vector<long> seen;
    rs->onFetchProgress([&](long progress, long) {
        seen.push_back(rs->recordCount());
        EXPECT_EQ(rs->recordCount(), progress);
        // The newest row is whole.
        rs->setAbsolutePosition(progress);
        EXPECT_FALSE(jet::isNull(rs->field("TraceNumber")));
    });
    queue.runUntil([&] { return completed_ > 0; });
    EXPECT_FALSE(seen.empty());
}

TEST_F(Fetch, AReplacedRecordsetFallsSilentAndStops) {
    auto first = openTraces();
    int firstEvents = 0;
    first->onFetchProgress([&](long, long) { ++firstEvents; });
    first->onFetchComplete([&](const jet::Error*) { ++firstEvents; });
    // Replaced before any of its events ran: the new one's events arrive, the old one's
    // queued events reach nobody.
    first = openTraces("WHERE TraceLevel < 5");
    queue.runUntil([&] { return completed_ > 0; });
    queue.drain();
    EXPECT_EQ(firstEvents, 0);
    EXPECT_EQ(completed_, 1);
    EXPECT_LT(first->recordCount(), kRows);
}

TEST_F(Fetch, ClosingTheConnectionMidFetchClosesTheRecordset) {
    auto rs = openTraces();
    connection.close();
    EXPECT_EQ(rs->state(), ado::kStateClosed);
    queue.drain();
    EXPECT_EQ(completed_, 0);
    EXPECT_TRUE(progress_.empty());
}

TEST_F(Fetch, NoRowsStillCompletes) {
    auto rs = openTraces("WHERE -1 = 1");
    EXPECT_EQ(rs->recordCount(), 0);
    EXPECT_TRUE(rs->eof());
    queue.runUntil([&] { return completed_ > 0; });
    EXPECT_EQ(rs->recordCount(), 0);
}

TEST_F(Fetch, ACloneDuringTheFetchSeesTheRowsAsTheyArePublished) {
    auto rs = openTraces();
    auto copy = rs->clone();
    EXPECT_EQ(copy->recordCount(), 100);
    queue.runUntil([&] { return completed_ > 0; });
    EXPECT_EQ(copy->recordCount(), kRows);
}

// A data page far into the table is damaged: the open still returns with the first rows,
// the fetch ends with the engine's failure, the rows before the damage stay, and a plain
// read of the same file fails with the same number.
TEST_F(Fetch, ADamagedPageEndsTheFetchWithItsFailure) {
    adotest::TempCopy damaged("older-format.mdb");
    std::filesystem::copy_file(copy_->path(), damaged.path(),
                               std::filesystem::copy_options::overwrite_existing);
    uint32_t page = 0;
    {
        auto db = jet::Database::open(damaged.path());
        const auto pages = db->dataPages(*db->table("tblTraces"));
        ASSERT_GE(pages.size(), 4u);
        page = pages[pages.size() * 3 / 4];
    }
    {
        // Every row slot of the page points past its end.
        std::fstream f(damaged.path(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(page) * 4096 + 14);
        const std::string junk(200, '\x7f');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    connection.close();
    adotest::connect(connection, damaged.path());
    const int32_t plain = adotest::failureOf([&] {
        ado::Recordset rs;
        rs.open(kShortTraceQuery, connection, ado::CursorType::Static, ado::LockType::ReadOnly);
    });
    EXPECT_NE(plain, 0);
    int32_t number = 0;
    auto rs = openTraces();
    rs->onFetchComplete([&](const jet::Error* e) {
        ++completed_;
        number = e != nullptr ? e->number() : 0;
    });
    EXPECT_EQ(rs->recordCount(), 100);
    queue.runUntil([&] { return completed_ > 0; });
    EXPECT_EQ(number, plain);
    EXPECT_GT(rs->recordCount(), 100);
    EXPECT_LT(rs->recordCount(), kRows);
    EXPECT_EQ(rs->state(), ado::kStateOpen);
    queue.drain();
    EXPECT_EQ(completed_, 1);
}

TEST_F(Fetch, WithoutADispatcherOpenReadsEverything) {
    ado::Recordset rs;
    int events = 0;
    rs.onFetchComplete([&](const jet::Error*) { ++events; });
    rs.open(kShortTraceQuery, connection, ado::CursorType::ForwardOnly, ado::LockType::ReadOnly,
            ado::kAsyncFetchNonBlocking);
    EXPECT_EQ(rs.recordCount(), kRows);
    EXPECT_EQ(events, 0);
}

}  // namespace
