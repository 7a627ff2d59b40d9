// rowmarks_test.cpp — marks on rows by their slots: read in the order a recordset with the
// same condition has, written as one change that the connection's open view does not hold
// up, the mark columns added to a file without them, and a refused change that leaves the
// file as it was.
#include "ado/rowmarks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "adotest.h"

namespace {

using adotest::TempCopy;

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The statements the upgrade adds the columns with.
const ado::AddColumnStatements kAdd = {
    {"Highlight", "ALTER Table tblTraces ADD COLUMN Highlight YesNo"},
    {"NotePresent", "ALTER Table tblTraces ADD COLUMN NotePresent YesNo"},
    {"Notes", "ALTER Table tblTraces ADD COLUMN Notes Text(255)"}};

// Row N of the located rows is row N of the recordset with the same condition: marking
// located rows and reading the recordset again shows the marks on the same trace lines.
TEST(RowMarks, MarksLandOnTheRowsTheRecordsetShowsInItsOrder) {
    for (const char* condition : {"WHERE -1", "WHERE TraceLevel > 2"}) {
        SCOPED_TRACE(condition);
        TempCopy copy("newer-format.mdb");
        ado::Connection c;
        adotest::connect(c, copy.path());
        ado::Recordset rs;
        rs.open(std::string("SELECT TraceNumber, Trace FROM tblTraces ") + condition, c);
        const auto located = ado::locateRows(c.view(), "tblTraces", condition);
        ASSERT_TRUE(located.hasMarkColumns);
        ASSERT_EQ(located.rowSlots.size(), static_cast<size_t>(rs.recordCount()));
        ASSERT_GE(located.rowSlots.size(), 3u);
        EXPECT_TRUE(located.marked.empty());
        std::vector<jet::Value> traces;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            traces.push_back(rs.field("Trace"));
        }
        // The recordset stays open (its view holds the read gate) while the marks are
        // written: the yielded gate lets the change be made in place.
        const std::string note = "Fault starts here: \xc3\xa9 " + std::string(200, 'x');
        const auto written = ado::writeMarks(
            copy.path(), "tblTraces", {located.rowSlots[0], located.rowSlots[2]},
            {ado::RowMark{true, ""}, ado::RowMark{false, note}}, kAdd, c.yieldReadHold());
        EXPECT_TRUE(written.inPlace);
        EXPECT_FALSE(written.addedColumns);
        ado::Recordset marked;
        marked.open(
            std::string("SELECT Trace, Highlight, NotePresent, Notes FROM tblTraces ") + condition,
            c);
        size_t i = 0;
        for (marked.moveFirst(); !marked.eof(); marked.moveNext(), ++i) {
            ASSERT_LT(i, traces.size());
            EXPECT_EQ(marked.field("Trace"), traces[i]);
            EXPECT_EQ(marked.field("Highlight"), jet::Value{i == 0}) << i;
            EXPECT_EQ(marked.field("NotePresent"), jet::Value{i == 2}) << i;
            EXPECT_EQ(marked.field("Notes"), i == 2 ? jet::Value{note} : jet::Value{}) << i;
        }
        const auto again = ado::locateRows(c.view(), "tblTraces", condition);
        EXPECT_EQ(again.rowSlots, located.rowSlots);
        EXPECT_EQ(again.markOf(0), (ado::RowMark{true, ""}));
        EXPECT_EQ(again.markOf(2), (ado::RowMark{false, note}));
        // A bookmark toggle writes the bookmarks only: the notes stored stay.
        ado::writeBookmarks(copy.path(), "tblTraces", {located.rowSlots[0], located.rowSlots[2]},
                            {false, true}, kAdd, c.yieldReadHold());
        const auto toggled = ado::locateRows(c.view(), "tblTraces", condition);
        EXPECT_EQ(toggled.markOf(0), ado::RowMark{});
        EXPECT_EQ(toggled.markOf(2), (ado::RowMark{true, note}));
        EXPECT_EQ(toggled.marked.size(), 1u);
        EXPECT_EQ(jet::checkFile(copy.path()).faults.size(), 0u);
    }
}

// A file without the mark columns: the first change adds them with the given statements
// and writes the marks in the same change; without a statement nothing is written.
TEST(RowMarks, MissingColumnsAreAddedByTheFirstChange) {
    TempCopy copy("older-format.mdb");
    auto view = std::shared_ptr<const jet::Database>(jet::Database::open(copy.path()));
    const auto located = ado::locateRows(view, "tblTraces", "");
    EXPECT_FALSE(located.hasMarkColumns);
    ASSERT_GE(located.rowSlots.size(), 2u);
    const std::string before = bytesOf(copy.path());
    EXPECT_EQ(adotest::failureOf([&] {
                  ado::writeMarks(copy.path(), "tblTraces", {located.rowSlots[1]},
                                  {ado::RowMark{true, ""}}, {});
              }),
              jet::err::kNoValueGiven);
    EXPECT_EQ(bytesOf(copy.path()), before);
    view.reset();
    const auto written = ado::writeMarks(copy.path(), "tblTraces", {located.rowSlots[1]},
                                         {ado::RowMark{true, "n"}}, kAdd);
    EXPECT_TRUE(written.addedColumns);
    // Rows stored before the columns were added carry no bit for the bookmark: a toggle of
    // them is written all the same.
    ado::writeBookmarks(copy.path(), "tblTraces", {located.rowSlots[0]}, {true}, kAdd);
    ado::writeBookmarks(copy.path(), "tblTraces", {located.rowSlots[0]}, {false}, kAdd);
    const auto after = ado::locateRows(
        std::shared_ptr<const jet::Database>(jet::Database::open(copy.path())), "tblTraces", "");
    ASSERT_TRUE(after.hasMarkColumns);
    EXPECT_EQ(after.rowSlots, located.rowSlots);
    ASSERT_EQ(after.marked.size(), 1u);
    EXPECT_EQ(after.marked[0].first, 1u);
    EXPECT_EQ(after.marked[0].second, (ado::RowMark{true, "n"}));
}

// Refused changes leave the file byte for byte: a read-only file, a slot without a row, a
// note past the column's 255 characters.
TEST(RowMarks, RefusedChangesLeaveTheFileAsItWas) {
    TempCopy copy("newer-format.mdb");
    auto slots =
        ado::locateRows(std::shared_ptr<const jet::Database>(jet::Database::open(copy.path())),
                        "tblTraces", "")
            .rowSlots;
    const std::string before = bytesOf(copy.path());
    struct Case {
        const char* what;
        std::vector<uint32_t> rowSlots;
        ado::RowMark mark;
        int32_t number;
    } cases[] = {
        {"no row there", {(slots.back() & ~0xFFu) | 0xFE}, {true, ""}, jet::err::kInvalidArgument},
        {"note too long", {slots[0]}, {false, std::string(256, 'a')}, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const int32_t number = adotest::failureOf(
            [&] { ado::writeMarks(copy.path(), "tblTraces", k.rowSlots, {k.mark}, kAdd); });
        EXPECT_NE(number, 0);
        if (k.number != 0) {
            EXPECT_EQ(number, k.number);
        }
        EXPECT_EQ(bytesOf(copy.path()), before);
    }
    std::filesystem::permissions(copy.path(), std::filesystem::perms::owner_read);
    if (access(copy.path().c_str(), W_OK) != 0) {  // root writes anyway
        EXPECT_EQ(adotest::failureOf([&] {
                      ado::writeMarks(copy.path(), "tblTraces", {slots[0]}, {{true, ""}}, kAdd);
                  }),
                  jet::err::kReadOnly);
        EXPECT_EQ(bytesOf(copy.path()), before);
    }
}

}  // namespace

namespace {

// Two viewers marking one file, each with its own connection: the engine's lock takes their
// changes one after the other and the file ends with both marks. While the other still
// holds its read gate the first commits by a working copy; once the other, idle, has let go
// of it, in place.
TEST(RowMarks, TwoConnectionsMarkingOneFileKeepBothMarks) {
    for (const bool otherLetsGo : {false, true}) {
        SCOPED_TRACE(otherLetsGo ? "the other lets go while idle" : "the other holds the file");
        TempCopy copy("newer-format.mdb");
        ado::Connection first, second;
        adotest::connect(first, copy.path());
        adotest::connect(second, copy.path());
        const auto rows = ado::locateRows(second.view(), "tblTraces", "");
        ASSERT_GE(rows.rowSlots.size(), 2u);
        if (otherLetsGo)
            second.yieldReadHold()->releaseReadHold();
        const auto byFirst =
            ado::writeMarks(copy.path(), "tblTraces", {rows.rowSlots[0]},
                            {ado::RowMark{true, "first"}}, kAdd, first.yieldReadHold());
        EXPECT_EQ(byFirst.inPlace, otherLetsGo);
        first.reread();
        ado::writeMarks(copy.path(), "tblTraces", {rows.rowSlots[1]},
                        {ado::RowMark{true, "second"}}, kAdd, second.yieldReadHold());
        second.reread();
        first.reread();  // its next load
        const auto after = ado::locateRows(first.view(), "tblTraces", "");
        EXPECT_EQ(after.rowSlots, rows.rowSlots);
        EXPECT_EQ(after.markOf(0), (ado::RowMark{true, "first"}));
        EXPECT_EQ(after.markOf(1), (ado::RowMark{true, "second"}));
        EXPECT_EQ(jet::checkFile(copy.path()).faults.size(), 0u);
    }
}

}  // namespace

namespace {

// Open descriptions of PATH for reading and writing in this process, besides EXCEPT.
int writersOf(const std::string& path, int except) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const int fd = std::stoi(e.path().filename().string());
        if (fd == except || std::filesystem::read_symlink(e.path(), ec) != path || ec)
            continue;
        n += (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
    }
    return n;
}

// The viewer writes marks on a worker thread: one that finds another program's change under
// way waits for it (here a lock held until the write is seen at it) and then writes, instead
// of failing.
TEST(RowMarks, AWriteWaitsForAnotherChangeToEnd) {
    TempCopy copy("newer-format.mdb");
    const std::string path = std::filesystem::canonical(copy.path()).string();
    const auto slots =
        ado::locateRows(std::shared_ptr<const jet::Database>(jet::Database::open(path)),
                        "tblTraces", "")
            .rowSlots;
    const int holder = ::open(path.c_str(), O_RDWR);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    int32_t failure = -1;
    std::thread worker([&] {
        failure = adotest::failureOf([&] {
            ado::writeMarks(path, "tblTraces", {slots[0]}, {ado::RowMark{true, "waited"}}, kAdd);
        });
    });
    while (writersOf(path, holder) == 0)
        std::this_thread::yield();  // until the write is at the lock (a condition, no time)
    ::close(holder);
    worker.join();
    EXPECT_EQ(failure, 0);
    const auto after = ado::locateRows(
        std::shared_ptr<const jet::Database>(jet::Database::open(path)), "tblTraces", "");
    EXPECT_EQ(after.markOf(0), (ado::RowMark{true, "waited"}));
}

}  // namespace
