// tests/tracedb/viewonly_test.cpp — files that are viewed without being written: read-only
// files and folders, files locked by another program's change, damaged files (the check
// before the upgrade), and what the user is told about them; traces that cannot be read;
// a file that changes on disk while it is open.
#include "tracedbtestenv.h"

#include "jet/database.h"
#include "jet/journal.h"
#include "jet/pagefile.h"
#include "jet/tablereader.h"
#include "tracedb/mdltraces.h"
#include "support/cutunderreader.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>

using tracedb::gConnection;
using tracedb::gDiags;
using tracedb::gUniqueTraces;
using tracedbtest::Session;

namespace {

// The notices the main window would show, in order.
struct Notices {
    Notices() {
        tracedb::MainWindowHooks hooks;
        hooks.showNotice = [this](const tracedb::Notice& notice) {
            texts << viewer::noticeText(notice);
            reloads << notice.offerReload;
        };
        hooks.showLoading = [this](bool on) { loading = on; };
        tracedb::setMainWindowHooks(hooks);
    }
    int containing(const QString& part) const {
        int n = 0;
        for (const QString& t : texts)
            n += t.contains(part);
        return n;
    }
    QStringList texts;
    QList<bool> reloads;
    std::optional<bool> loading;
};

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::vector<tracedb::UniqueTrace> catalogueOfUpgradedCopy(Session& s, const QString& fixture) {
    s.open(s.copy(fixture));
    return gUniqueTraces();
}

void expectSameCatalogue(const std::vector<tracedb::UniqueTrace>& expected) {
    ASSERT_EQ(gUniqueTraces().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& a = gUniqueTraces()[i];
        const auto& b = expected[i];
        EXPECT_TRUE(a.selected);
        EXPECT_EQ(std::tie(a.component, a.traceLevel, a.process, a.source, a.jolIndex),
                  std::tie(b.component, b.traceLevel, b.process, b.source, b.jolIndex))
            << i;
    }
}

// Applies a filter with every kind but the first selected, as the window writes it, and
// returns the rows it loads.
long rowsWithoutTheFirstKind() {
    QString filter;
    for (size_t i = 1; i < gUniqueTraces().size(); ++i) {
        if (!filter.isEmpty())
            filter += QStringLiteral(" OR ");
        QString key = gUniqueTraces()[i].jolIndex;
        key.replace(QLatin1Char('\''), QStringLiteral("''"));
        filter += QStringLiteral(" ( jolIndex = '") + key + QStringLiteral("' ) ");
    }
    tracedb::openDiagRecordset(QStringLiteral("WHERE ") + filter);
    Session::waitForLoad();
    return gDiags() && gDiags()->rsDiags.isOpen() ? gDiags()->rsDiags.recordCount() : -1;
}

}  // namespace

// A read-only older-format file, and one in a read-only folder: not upgraded (the file is
// unchanged), the catalogue is the one the upgrade would have written, filters and macro
// traces work, the window is told once, and the log has no errors.
TEST(TracedbViewOnly, ReadOnlyOlderFileIsViewedWithTheCatalogueTheUpgradeWouldWrite) {
    std::vector<tracedb::UniqueTrace> upgraded;
    long filteredUpgraded = 0;
    {
        Session s;
        upgraded = catalogueOfUpgradedCopy(s, QStringLiteral("older-format.mdb"));
        filteredUpgraded = rowsWithoutTheFirstKind();
    }
    ASSERT_FALSE(upgraded.empty());
    ASSERT_GT(filteredUpgraded, 0);
    ASSERT_LT(filteredUpgraded, 250);
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "read-only folder" : "read-only file");
        Session s;
        Notices notices;
        const QString path = s.copy(QStringLiteral("older-format.mdb"));
        const QByteArray before = bytesOf(path);
        if (folder)
            QFile::setPermissions(s.dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        else
            QFile::setPermissions(path, QFile::ReadOwner);
        s.open(path);
        s.open(path);  // told once per opening

        EXPECT_EQ(s.errors(), 0);
        EXPECT_EQ(notices.texts.size(), 2);
        EXPECT_EQ(notices.containing(QStringLiteral("The trace database %1 is read-only. It was "
                                                    "opened for viewing and was not upgraded")
                                         .arg(path)),
                  2)
            << notices.texts.join('\n').toStdString();
        expectSameCatalogue(upgraded);
        ASSERT_TRUE(gDiags());
        EXPECT_EQ(gDiags()->rsDiags.recordCount(), 250);
        EXPECT_TRUE(tracedb::gMacroTracesDoc().toString().contains(QStringLiteral("Calls")));
        EXPECT_EQ(rowsWithoutTheFirstKind(), filteredUpgraded);
        EXPECT_EQ(
            s.count(QStringLiteral("ERROR"), QStringLiteral("[modDatabase]openDiagRecordset")), 0);
        // Nothing can change the file through the connection.
        EXPECT_THROW(gConnection().execute("UPDATE tblTraces SET Process = 'x'"), jet::Error);
        gConnection().close();
        QFile::setPermissions(s.dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(bytesOf(path), before);
    }
}

// An older file another program is changing (it holds the file's lock): the upgrade writes
// nothing, the catalogue is computed, and the user is told.
TEST(TracedbViewOnly, LockedOlderFileIsNotUpgradedAndIsTold) {
    Session s;
    const auto upgraded = catalogueOfUpgradedCopy(s, QStringLiteral("older-format.mdb"));
    Notices notices;
    const QString path = s.copy(QStringLiteral("older-format.mdb"));
    const QByteArray before = bytesOf(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    s.open(path);
    ::close(fd);

    EXPECT_EQ(notices.containing(QStringLiteral("is locked by another program")), 1)
        << notices.texts.join('\n').toStdString();
    expectSameCatalogue(upgraded);
    EXPECT_EQ(gDiags()->rsDiags.recordCount(), 250);
    gConnection().close();
    EXPECT_EQ(bytesOf(path), before);
}

// Damaged copies: cut at a page boundary (taken while the collecting tool was writing),
// cut mid-page (an interrupted copy), a few bytes appended; some lose traces, some only the
// catalogue and index. None is changed (an older one is not upgraded), each shows every
// trace that can be read, and the user is told that it is damaged and how many traces
// could be read, and what could not be.
TEST(TracedbViewOnly, DamagedFilesAreNotWrittenAndShowEveryTraceThatCanBeRead) {
    for (const char* fixture : {"older-format.mdb", "newer-format.mdb"}) {
        const struct {
            const char* name;
            std::function<qint64(qint64 size)> length;
        } copies[] = {
            {"cut at 70 %", [](qint64 size) { return size / 4096 * 7 / 10 * 4096; }},
            {"cut at 90 %", [](qint64 size) { return size / 4096 * 9 / 10 * 4096; }},
            {"cut mid-page", [](qint64 size) { return size / 2 + 5; }},
            {"3 bytes appended", [](qint64 size) { return size + 3; }},
        };
        for (const auto& copy : copies) {
            SCOPED_TRACE(std::string(fixture) + ", " + copy.name);
            Session s;
            Notices notices;
            const QString path = s.copy(QString::fromUtf8(fixture));
            ASSERT_TRUE(QFile::resize(path, copy.length(QFileInfo(path).size())));
            const QByteArray before = bytesOf(path);
            const auto salvaged = jet::Database::open(path.toStdString(), jet::ReadOptions{true});
            size_t readable = 0;
            {
                jet::TableReader reader(*salvaged, salvaged->table("tblTraces"));
                while (reader.next()) {
                    ++readable;
                    for (size_t i = 0; i < reader.table().columns().size(); ++i)
                        (void)reader.value(i);
                }
            }
            ASSERT_GT(readable, 0u);
            const bool lost = salvaged->salvage().counts("tblTraces").any();

            s.open(path);
            ASSERT_TRUE(gDiags());
            EXPECT_EQ(gDiags()->rsDiags.recordCount(), static_cast<long>(readable));
            EXPECT_FALSE(gUniqueTraces().empty());
            EXPECT_TRUE(gConnection().readOnly());
            const QString all = notices.texts.join('\n');
            EXPECT_EQ(notices.containing(QStringLiteral("Not every trace in %1 could be read; the "
                                                        "file is damaged.")
                                             .arg(path)),
                      lost ? 1 : 0)
                << all.toStdString();
            const bool older = QString::fromUtf8(fixture).startsWith(QStringLiteral("older"));
            EXPECT_EQ(
                notices.containing(QStringLiteral("The trace database %1 is damaged (").arg(path)),
                1)
                << all.toStdString();
            EXPECT_EQ(notices.containing(
                          QStringLiteral("It was opened for reading only%1; %2 "
                                         "traces could be read.")
                              .arg(older ? QStringLiteral(" and was not upgraded") : QString())
                              .arg(readable)),
                      1)
                << all.toStdString();
            EXPECT_NE(notices.loading, std::optional<bool>(true));
            // Applying a filter reads the same rows again: nothing new to tell.
            const int told = static_cast<int>(notices.texts.size());
            rowsWithoutTheFirstKind();
            EXPECT_EQ(notices.texts.size(), told) << notices.texts.join('\n').toStdString();
            gConnection().close();
            EXPECT_EQ(bytesOf(path), before);
        }
    }
}

using testsupport::gCut;

// A file cut under the loading path (the open, the catalogue, the trace rows on several
// threads) at a random page read, to a random length: the user is told that the file
// changed, with a reload offered, or nothing when nothing read was lost; never that it is
// damaged.
TEST(TracedbViewOnly, AFileCutWhileItLoadsIsToldChangedNeverDamaged) {
    const testsupport::CutHook hook;
    const QString fixture = QStringLiteral("newer-format.mdb");
    long reads = 0;
    {
        Session s;
        gCut.path = s.copy(fixture).toStdString();
        gCut.reads = 0;
        gCut.at = -1;
        s.open(QString::fromStdString(gCut.path));
        reads = gCut.reads.load();
    }
    ASSERT_GT(reads, 10);
    std::mt19937 rng(2929);
    int told = 0;
    for (int run = 0; run < 100; ++run) {
        Session s;
        Notices notices;
        const QString path = s.copy(fixture);
        gCut.path = path.toStdString();
        const auto size = static_cast<off_t>(QFileInfo(path).size());
        gCut.reads = 0;
        gCut.done = false;
        gCut.at = std::uniform_int_distribution<long>(1, reads)(rng);
        gCut.length = run % 2 == 0
                          ? std::uniform_int_distribution<off_t>(0, size / 4096 - 1)(rng) * 4096
                          : std::uniform_int_distribution<off_t>(1, size - 1)(rng);
        SCOPED_TRACE("run " + std::to_string(run) + ": cut to " + std::to_string(gCut.length) +
                     " bytes at page read " + std::to_string(gCut.at));
        s.open(path);
        ASSERT_TRUE(gCut.done);
        for (qsizetype i = 0; i < notices.texts.size(); ++i) {
            EXPECT_FALSE(notices.texts[i].contains(QStringLiteral("damaged")))
                << notices.texts[i].toStdString();
            EXPECT_FALSE(notices.texts[i].contains(QStringLiteral("could not be read")))
                << notices.texts[i].toStdString();
        }
        if (!notices.texts.isEmpty()) {
            ++told;
            EXPECT_TRUE(notices.texts[0].contains(QStringLiteral("changed")))
                << notices.texts[0].toStdString();
            EXPECT_TRUE(notices.reloads[0]) << notices.texts[0].toStdString();
        }
        gConnection().close();
    }
    EXPECT_GT(told, 50);
    std::printf("%d of 100 runs told that the file changed\n", told);
}

// A file replaced on disk, or cut short under the open connection: noticed at the next read
// (applying a filter), told once with a reload offered; a load that fails on the cut file
// ends with the loading notice gone, not with a crash.
TEST(TracedbViewOnly, AFileThatChangesOnDiskIsNoticedAtTheNextReadAndAReloadOffered) {
    for (bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut short" : "replaced");
        Session s;
        Notices notices;
        const QString path = s.copy(QStringLiteral("newer-format.mdb"));
        s.open(path);
        ASSERT_EQ(gDiags()->rsDiags.recordCount(), 400);
        EXPECT_TRUE(notices.texts.isEmpty()) << notices.texts.join('\n').toStdString();

        if (cut) {
            ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 4 * 4096), 0);
        } else {
            const QString other = s.copy(QStringLiteral("older-format.mdb"));
            std::filesystem::rename(other.toStdString(), path.toStdString());
        }
        tracedb::openDiagRecordset(QString());
        Session::waitForLoad();
        tracedb::openDiagRecordset(QString());
        Session::waitForLoad();

        ASSERT_EQ(notices.texts.size(), 1) << notices.texts.join('\n').toStdString();
        EXPECT_TRUE(notices.texts[0].startsWith(
            QStringLiteral("The trace database %1 has changed on disk since it was opened.")
                .arg(path)));
        EXPECT_TRUE(notices.reloads[0]);
        EXPECT_NE(notices.loading, std::optional<bool>(true));
        if (!cut) {
            EXPECT_EQ(gDiags()->rsDiags.recordCount(), 400);  // the file as it was opened
        }

        s.open(path);  // the reload: the new file, nothing more to tell
        EXPECT_EQ(notices.texts.size(), cut ? 2 : 1) << notices.texts.join('\n').toStdString();
    }
}

// The start-up loads the database named on its command line before the main window exists:
// what it has to say is shown once the window is there, from its event loop.
TEST(TracedbViewOnly, NoticesGivenBeforeTheWindowExistsAreShownOnceItDoes) {
    Session s;
    const QString path = s.copy(QStringLiteral("older-format.mdb"));
    QFile::setPermissions(path, QFile::ReadOwner);
    s.open(path);
    EXPECT_EQ(s.count(QStringLiteral("Info"), QStringLiteral("[modDatabase]showNotice"),
                      QStringLiteral("is read-only")),
              1);
    Notices notices;
    EXPECT_TRUE(notices.texts.isEmpty());  // not while the window is being set up
    QCoreApplication::processEvents();
    ASSERT_EQ(notices.texts.size(), 1);
    EXPECT_TRUE(notices.texts[0].contains(QStringLiteral("is read-only")));
}

// A journal left beside the name by a stopped change, but not for this file (here one that
// names another length), is set aside, the file is opened as it is, and the user is told
// once, in the engine's words.
TEST(TracedbViewOnly, AJournalNotMadeForTheFileIsSetAsideAndTold) {
    Session s;
    const QString path = s.copy(QStringLiteral("newer-format.mdb"));
    const QByteArray before = bytesOf(path);
    // A whole journal of the earlier format, for a file of one page, with no pages to restore.
    std::vector<uint8_t> journal(512, 0);
    std::memcpy(journal.data(), "VDVJRNL1", 8);
    journal[9] = 0x10;  // page size 4096
    journal[12] = 1;    // the file's length in pages
    const uint32_t crc = jet::journalChecksum(0, journal.data(), 24);
    for (int i = 0; i < 4; ++i)
        journal[24 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    const std::string journalPath = jet::journalPath(QFile::encodeName(path).toStdString());
    {
        QFile f(QString::fromStdString(journalPath));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(journal.data()), static_cast<qint64>(journal.size()));
    }
    Notices notices;
    s.open(path);
    EXPECT_EQ(notices.containing(QStringLiteral("was not undone")), 1)
        << notices.texts.join('\n').toStdString();
    EXPECT_EQ(notices.containing(QStringLiteral("-journal.set-aside-")), 1);
    EXPECT_FALSE(std::filesystem::exists(journalPath));
    gConnection().close();
    EXPECT_EQ(bytesOf(path), before);
    s.open(path);  // told once
    EXPECT_EQ(notices.containing(QStringLiteral("was not undone")), 1);
}
