// pagesource_test.cpp — reading through the page source: a source that fails, reads short
// or shrinks gives a clear kIo naming the file, a salvaging read never passes over such a
// failure, and the default source survives the real file being shortened or replaced under
// it (an error, not SIGBUS) and notices the change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <random>

#include "jet/check.h"
#include "jet/error.h"
#include "jet/pagefile.h"
#include "jet_test_util.h"
#include "support/cutunderreader.h"

using jettest::fixture;

namespace {

const char* const kTraceFile = "traces/newer-format.mdb";

// A copying source over a fixture's bytes that misbehaves once ARMED is set.
class FaultySource : public jet::PageSource {
  public:
    enum class Fault { None, Fail, Short, Shrink };
    FaultySource(std::vector<uint8_t> bytes, Fault fault,
                 std::shared_ptr<std::atomic<bool>> armed = nullptr)
        : bytes_(std::move(bytes)), fault_(fault), armed_(std::move(armed)) {}
    const std::string& name() const override { return name_; }
    uint64_t size() const override { return bytes_.size(); }
    size_t read(uint64_t offset, std::span<uint8_t> out) const override {
        const bool faulty = armed_ && armed_->load();
        if (faulty && fault_ == Fault::Fail) {
            throw jet::Error(jet::err::kIo, name_ + ": cannot read: Input/output error");
        }
        size_t end = bytes_.size();
        if (faulty && fault_ == Fault::Shrink) {
            end = 4 * jet::kPageSize;  // another program cut the file to four pages
        }
        if (offset >= end) {
            return 0;
        }
        size_t n = std::min<size_t>(out.size(), end - offset);
        if (faulty && fault_ == Fault::Short) {
            n /= 2;
        }
        std::memcpy(out.data(), bytes_.data() + offset, n);
        return n;
    }

  private:
    std::vector<uint8_t> bytes_;
    Fault fault_;
    std::shared_ptr<std::atomic<bool>> armed_;
    std::string name_ = "faulty.mdb";
};

}  // namespace

TEST(PageSource, ReadFailuresShortReadsAndShrinkingAreErrorsNamingTheFile) {
    const auto bytes = jettest::readBytes(fixture(kTraceFile));
    // Reading the whole table through a healthy copying source gives what the mapping gives.
    auto healthy =
        jet::Database::fromSource(std::make_unique<FaultySource>(bytes, FaultySource::Fault::None));
    auto mapped = jet::Database::open(fixture(kTraceFile));
    EXPECT_EQ(jettest::readAll(*healthy, "tblTraces"), jettest::readAll(*mapped, "tblTraces"));

    struct Case {
        const char* name;
        FaultySource::Fault fault;
    };
    for (const Case& c : {Case{"read failure", FaultySource::Fault::Fail},
                          Case{"short read", FaultySource::Fault::Short},
                          Case{"shrinking file", FaultySource::Fault::Shrink}}) {
        for (bool salvage : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (salvage ? ", salvaging" : ""));
            // The open reads the header and the catalogue; the faults start with the scan.
            auto armed = std::make_shared<std::atomic<bool>>(false);
            auto db = jet::Database::fromSource(
                std::make_unique<FaultySource>(bytes, c.fault, armed), jet::ReadOptions{salvage});
            db->table("tblTraces");
            armed->store(true);
            try {
                jettest::readAll(*db, "tblTraces");
                ADD_FAILURE() << "expected a failure";
            } catch (const jet::Error& e) {
                EXPECT_EQ(e.number(), jet::err::kIo) << e.what();
                EXPECT_NE(std::string(e.what()).find("faulty.mdb"), std::string::npos) << e.what();
            }
        }
    }
}

TEST(PageSource, AMappedFileShortenedUnderTheReaderFailsTheReadInsteadOfEndingTheProcess) {
    jettest::ScratchDir dir;
    const std::string path = dir.file("t.mdb");
    std::filesystem::copy_file(fixture(kTraceFile), path);
    for (bool salvage : {false, true}) {
        SCOPED_TRACE(salvage ? "salvaging" : "plain");
        std::filesystem::copy_file(fixture(kTraceFile), path,
                                   std::filesystem::copy_options::overwrite_existing);
        auto db = jet::Database::open(path, jet::ReadOptions{salvage});
        auto table = db->table("tblTraces");
        jet::TableReader reader(*db, table);
        ASSERT_TRUE(reader.next());
        EXPECT_FALSE(db->changed());
        ASSERT_EQ(::truncate(path.c_str(), 4 * jet::kPageSize), 0);
        EXPECT_TRUE(db->changed());
        try {
            size_t rows = 1;
            while (reader.next()) {
                for (size_t i = 0; i < table->columns().size(); ++i) {
                    reader.value(i);
                }
                ++rows;
            }
            ADD_FAILURE() << "read " << rows << " rows of a file cut to four pages";
        } catch (const jet::Error& e) {
            EXPECT_EQ(e.number(), jet::err::kIo) << e.what();
            EXPECT_NE(std::string(e.what()).find("changed while it was read"), std::string::npos)
                << e.what();
        }
        // Every later page read fails the same way.
        EXPECT_THROW(db->page(0), jet::Error);
    }
}

TEST(PageSource, AReplacedFileIsStillReadWholeAndNoticedAsChanged) {
    jettest::ScratchDir dir;
    const std::string path = dir.file("t.mdb");
    std::filesystem::copy_file(fixture(kTraceFile), path);
    auto db = jet::Database::open(path);
    const auto before = jettest::readAll(*db, "tblTraces");
    EXPECT_FALSE(db->changed());

    // Another program copies a new trace file over the old one (written beside it, renamed).
    std::filesystem::copy_file(fixture("traces/older-format.mdb"), dir.file("new.mdb"));
    std::filesystem::rename(dir.file("new.mdb"), path);
    EXPECT_TRUE(db->changed());
    EXPECT_EQ(jettest::readAll(*db, "tblTraces"), before);  // the file as it was opened

    // A change of the modification time alone is a change too; an untouched file is not.
    auto again = jet::Database::open(path);
    EXPECT_FALSE(again->changed());
    struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_TRUE(again->changed());
    std::filesystem::remove(path);
    EXPECT_TRUE(again->changed());
}

// A change's view of a large file gives back what a long scan mapped as it reads on, but
// never the pages the change holds (they live only in the view): page after page read three
// times over, each still reads as the change or the file has it.
TEST(PageSource, AChangesViewOfALargeFileKeepsItsChangedPagesThroughLongScans) {
    jettest::ScratchDir dir;
    const std::string path = dir.file("big.mdb");
    std::filesystem::copy_file(fixture(kTraceFile), path);
    constexpr uint32_t kPages = 20000;  // 80 MB, past the size whose pages are given back
    ASSERT_EQ(::truncate(path.c_str(), off_t{kPages} * jet::kPageSize), 0);
    const uint32_t pastEnd = kPages + 2;  // pages the change added
    std::vector<std::vector<uint8_t>> pages;
    std::vector<std::pair<uint32_t, const uint8_t*>> changed;
    for (uint32_t n : {3u, 4u, 9000u, 9001u, kPages - 1, kPages + 1}) {
        pages.emplace_back(jet::kPageSize, static_cast<uint8_t>(n % 251 + 1));
    }
    size_t i = 0;
    for (uint32_t n : {3u, 4u, 9000u, 9001u, kPages - 1, kPages + 1}) {
        changed.emplace_back(n, pages[i++].data());
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        auto view = jet::PageFile::withChanges(fd, path, pastEnd, changed);
        const auto file = jettest::readBytes(path);
        for (int pass = 0; pass < 3; ++pass) {
            for (uint32_t n = 0; n < pastEnd; ++n) {
                auto page = view->page(n);
                auto it = std::find_if(changed.begin(), changed.end(),
                                       [n](const auto& c) { return c.first == n; });
                if (it != changed.end()) {
                    ASSERT_EQ(std::memcmp(page.data(), it->second, jet::kPageSize), 0) << n;
                } else if (n < kPages) {
                    ASSERT_EQ(std::memcmp(page.data(), file.data() + size_t{n} * jet::kPageSize,
                                          jet::kPageSize),
                              0)
                        << n;
                } else {
                    ASSERT_TRUE(std::all_of(page.begin(), page.end(), [](uint8_t b) {
                        return b == 0;
                    })) << n;
                }
            }
        }
    }
    ::close(fd);
}

using testsupport::gCut;

// A file cut under the whole-file check at a random page read, to a random length (on a
// page boundary, mid-page, or to nothing): the check says the file changed while it was
// read, or (when nothing it read later was lost) that the file is sound; never that it is
// damaged. A damaged file, cut before the check, is damaged.
TEST(PageSource, AFileCutUnderTheCheckIsNeverReportedDamaged) {
    jettest::ScratchDir dir;
    gCut.path = dir.file("t.mdb");
    std::filesystem::copy_file(fixture(kTraceFile), gCut.path);
    const auto size = static_cast<off_t>(std::filesystem::file_size(gCut.path));
    const testsupport::CutHook hook;
    const long reads = [] {
        gCut.reads = 0;
        gCut.at = -1;
        EXPECT_TRUE(jet::checkFile(gCut.path).ok());
        return gCut.reads.load();
    }();
    ASSERT_GT(reads, 10);
    std::mt19937 rng(29);
    int changed = 0;
    for (int run = 0; run < 100; ++run) {
        std::filesystem::copy_file(fixture(kTraceFile), gCut.path,
                                   std::filesystem::copy_options::overwrite_existing);
        gCut.reads = 0;
        gCut.done = false;
        gCut.at = std::uniform_int_distribution<long>(1, reads)(rng);
        const off_t pages = size / jet::kPageSize;
        switch (run % 3) {
            case 0:  // on a page boundary
                gCut.length =
                    std::uniform_int_distribution<off_t>(0, pages - 1)(rng) * jet::kPageSize;
                break;
            case 1:  // mid-page
                gCut.length = std::uniform_int_distribution<off_t>(1, size - 1)(rng);
                break;
            default:  // the last few pages only
                gCut.length =
                    size - std::uniform_int_distribution<off_t>(1, 3 * jet::kPageSize)(rng);
        }
        SCOPED_TRACE("run " + std::to_string(run) + ": cut to " + std::to_string(gCut.length) +
                     " bytes at page read " + std::to_string(gCut.at));
        const jet::CheckReport report = jet::checkFile(gCut.path, 5);
        ASSERT_TRUE(gCut.done);
        if (!report.ok()) {
            ++changed;
            EXPECT_TRUE(report.changedWhileRead);
            ASSERT_EQ(report.faults.size(), 1u);
            EXPECT_TRUE(jet::isChangedWhileRead(report.faults[0])) << report.faults[0];
        }
    }
    EXPECT_GT(changed, 50);
    // The same cut copy checked afresh is damaged, not changed.
    const jet::CheckReport cut = jet::checkFile(gCut.path);
    EXPECT_FALSE(cut.ok());
    EXPECT_FALSE(cut.changedWhileRead) << cut.faults.front();
}
