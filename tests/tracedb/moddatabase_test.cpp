// tests/tracedb/moddatabase_test.cpp — opening trace databases of every shape the fixtures
// hold: the upgrade of older files (and what it cannot repair), the catalogue, the trace
// load with its fallback query and its events, a missing file.
#include "tracedbtestenv.h"

#include "jet/database.h"
#include "jet/tabledef.h"
#include "jet/txn.h"
#include "jet/writer.h"
#include "support/tracesql.h"
#include "tracedb/mdltraces.h"
#include "tracedb/values.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>

using tracedb::gConnection;
using tracedb::gDiags;
using tracedb::gUniqueTraces;
using tracedbtest::Session;

namespace {

const QString kWarning = QStringLiteral("Warning");
const QString kError = QStringLiteral("ERROR");
const QString kOpenRecordsets = QStringLiteral("[modDatabase]openRecordsets");
// The tests count this text in the session's log to tell how many times an opening found the file
// in need of an upgrade.
const QString kOlder = QStringLiteral("Using older database format");

// A negative columnIndex means that the table has no such column; 0 is a valid position, hence the
// >= 0.
bool hasColumn(const jet::TableDef& table, const char* name) {
    return table.columnIndex(name) >= 0;
}

// Compares the index name exactly, case included. The jolIndex column and the index on it share a
// name, so the tests check the two separately.
bool hasIndex(const jet::TableDef& table, const std::string& name) {
    return std::any_of(table.indexes().begin(), table.indexes().end(),
                       [&](const jet::IndexDef& i) { return i.name == name; });
}

// Every row's jolIndex against the key built from its four columns; returns the distinct keys.
QSet<QString> checkKeys() {
    ado::Recordset rs;
    // Reads through the program's own connection, so a database must be open when this is called.
    rs.open("SELECT Component, Process, TraceLevel, Source, jolIndex FROM tblTraces", gConnection(),
            ado::CursorType::Static, ado::LockType::ReadOnly);
    QSet<QString> keys;
    for (; !rs.eof(); rs.moveNext()) {
        const QString expected = tracedb::valueText(rs.field("Component")) + "_" +
                                 tracedb::valueText(rs.field("Process")) + "_" +
                                 tracedb::valueText(rs.field("TraceLevel")) + "_" +
                                 tracedb::valueText(rs.field("Source"));
        // The stored key is the joined text cut to its first 160 characters. Rows whose joined
        // texts differ only after that point share a key, so the cut text is also what goes into
        // the set; otherwise the set could be larger than the catalogue.
        EXPECT_EQ(tracedb::valueText(rs.field("jolIndex")), expected.left(160));
        keys.insert(expected.left(160));
    }
    return keys;
}

// Checks each entry of the loaded catalogue against the one before it: components ascending
// without regard to case, then trace levels ascending within a component. It also expects every
// entry to be selected, which is the state an opening must leave behind. An empty catalogue
// passes, so callers check the size themselves.
void expectCatalogueOrder() {
    for (size_t i = 0; i < gUniqueTraces().size(); ++i) {
        EXPECT_TRUE(gUniqueTraces()[i].selected);
        if (i == 0)
            continue;
        const auto& a = gUniqueTraces()[i - 1];
        const auto& b = gUniqueTraces()[i];
        // Components that differ only in case compare as 0 here, so their entries form one run
        // whose trace levels must not fall.
        const int byComponent = a.component.compare(b.component, Qt::CaseInsensitive);
        EXPECT_LE(byComponent, 0) << i;
        if (byComponent == 0) {
            // An entry without a trace level counts as -1 and so has to come before level 0 of the
            // same component.
            EXPECT_LE(a.traceLevel.value_or(-1), b.traceLevel.value_or(-1)) << i;
        }
    }
}

}  // namespace

TEST(TracedbOpen, OlderFileIsUpgradedOnceAndLoads) {
    Session s;
    const QString path = s.copy(QStringLiteral("older-format.mdb"));
    s.open(path);

    EXPECT_EQ(s.count(kWarning, kOpenRecordsets, kOlder), 1);
    EXPECT_EQ(s.errors(), 0);
    const auto traces = gConnection().view()->table("tblTraces");
    ASSERT_TRUE(traces);
    for (const char* column : {"Highlight", "jolIndex", "NotePresent", "Notes"})
        EXPECT_TRUE(hasColumn(*traces, column)) << column;
    EXPECT_TRUE(hasIndex(*traces, "jolIndex"));
    const QSet<QString> keys = checkKeys();
    // The catalogue holds as many entries as the rows have distinct keys, and the loop below finds
    // each entry's key among them.
    EXPECT_EQ(gUniqueTraces().size(), static_cast<size_t>(keys.size()));
    for (const auto& kind : gUniqueTraces())
        EXPECT_TRUE(keys.contains(kind.jolIndex)) << kind.jolIndex.toStdString();
    expectCatalogueOrder();
    EXPECT_EQ(
        s.count(QStringLiteral("Info"), QStringLiteral("[modDatabase]createUniqueTracesArray"),
                QStringLiteral("Number of Unique Traces Found: %1").arg(keys.size())),
        1);
    ASSERT_TRUE(gDiags());
    EXPECT_EQ(gDiags()->rsDiags.recordCount(), 250);

    // A cleared flag does not survive the next opening, and the upgraded file is not
    // upgraded again.
    ASSERT_FALSE(gUniqueTraces().empty());
    // Cleared in memory only; expectCatalogueOrder after the second opening fails if the flag is
    // still cleared.
    gUniqueTraces().front().selected = false;
    s.open(path);
    // The log counts run over the whole session, so a total that is still 1 means the second
    // opening added no further warning.
    EXPECT_EQ(s.count(kWarning, kOpenRecordsets, kOlder), 1);
    EXPECT_EQ(s.errors(), 0);
    EXPECT_EQ(gUniqueTraces().size(), static_cast<size_t>(keys.size()));
    expectCatalogueOrder();
}

// The status window's Cancel, clicked during the opening of an older file, whether it is
// upgraded or (read-only) has its catalogue computed from the traces, at once or from the
// event queue while the opening's long step runs on its worker: the file stays byte for
// byte as it was (no working copy beside it), the opening ends as a failed one does (no
// connection, no trace rows, the user told, nothing logged as an error), and the Cancel is
// withdrawn. The next opening goes through.
TEST(TracedbOpen, CancelledOpeningLeavesTheFileAsItWasAndNoDatabase) {
    const struct {
        bool readOnly;
        bool whileTheStepRuns;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        const bool readOnly = c.readOnly;
        const bool whileTheStepRuns = c.whileTheStepRuns;
        SCOPED_TRACE(readOnly ? "read-only" : "upgraded");
        SCOPED_TRACE(whileTheStepRuns ? "while the step runs" : "at once");
        Session s;
        const QString path = s.copy(QStringLiteral("older-format.mdb"));
        if (readOnly)
            QFile::setPermissions(path, QFile::ReadOwner);
        auto bytes = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray before = bytes();
        std::function<void()> cancel;
        bool clickCancel = true;
        tracedb::StatusWindowHooks status;
        status.offerCancel = [&](std::function<void()> offered) {
            cancel = std::move(offered);
            if (clickCancel && !whileTheStepRuns && cancel)
                cancel();  // at once: before the upgrade's first statement, or the catalogue
            return false;
        };
        tracedb::setStatusWindowHooks(status);
        QStringList notices;
        tracedb::MainWindowHooks hooks;
        hooks.showNotice = [&](const tracedb::Notice& n) { notices << viewer::noticeText(n); };
        tracedb::setMainWindowHooks(hooks);
        if (whileTheStepRuns) {
            tracedb::connectToDB(path);
            tracedb::openRecordsets();
            // The opening has returned at its first long step (the whole-file check, or the
            // catalogue computed from the traces): the click comes while that step runs,
            // before its end has been handled.
            ASSERT_TRUE(tracedb::openingUnderWay());
            ASSERT_TRUE(cancel);
            cancel();
            Session::waitForLoad();
        } else {
            s.open(path);
        }

        EXPECT_TRUE(tracedb::loadCancelled());
        EXPECT_EQ(bytes(), before);
        EXPECT_EQ(QDir(s.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        EXPECT_FALSE(gConnection().isOpen());
        ASSERT_TRUE(gDiags());
        EXPECT_FALSE(gDiags()->rsDiags.isOpen());
        ASSERT_FALSE(notices.isEmpty());
        EXPECT_TRUE(notices.back().contains(QStringLiteral("was cancelled")))
            << notices.back().toStdString();
        EXPECT_EQ(s.errors(), 0);
        EXPECT_FALSE(cancel) << "the Cancel is withdrawn at the end of the opening";

        clickCancel = false;
        s.open(path);
        EXPECT_FALSE(tracedb::loadCancelled());
        EXPECT_EQ(bytes() == before, readOnly);
        EXPECT_EQ(gDiags()->rsDiags.recordCount(), 250);
        EXPECT_FALSE(gUniqueTraces().empty());
    }
}

// The opening of an older file goes on from its long steps' ends: it returns at the first
// of them, and the window thread's events run while they do, before the opening has ended.
// Its end comes once, after the rows are loading.
TEST(TracedbOpen, TheOpeningGoesOnFromItsJobsWhileTheEventLoopAnswers) {
    Session s;
    int busy = 0;
    tracedb::StatusWindowHooks status;
    status.showBusy = [&](bool on) { busy += on; };
    tracedb::setStatusWindowHooks(status);
    tracedb::connectToDB(s.copy(QStringLiteral("older-format.mdb")));
    int ended = 0;
    bool rowsAtTheEnd = false;
    tracedb::openRecordsets([&] {
        ++ended;
        rowsAtTheEnd = gDiags() && gDiags()->rsDiags.isOpen();
    });
    EXPECT_EQ(ended, 0) << "returned before its long steps' ends";
    EXPECT_TRUE(tracedb::openingUnderWay());
    // Queued behind the first step's end at the latest: it runs while the opening (the
    // upgrade that step leads to) is still under way.
    bool answeredWhileOpening = false;
    QMetaObject::invokeMethod(
        qApp, [&] { answeredWhileOpening = tracedb::openingUnderWay(); }, Qt::QueuedConnection);
    Session::waitForLoad();

    EXPECT_TRUE(answeredWhileOpening);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(rowsAtTheEnd);
    EXPECT_GE(busy, 1) << "the upgrade ran";
    EXPECT_FALSE(tracedb::openingUnderWay());
    EXPECT_EQ(gDiags()->rsDiags.recordCount(), 250);
    EXPECT_EQ(s.errors(), 0);
}

// A second opening while the first one's long step runs: the first is cancelled (its end
// never comes, its file is not upgraded: the step under way was the check before the
// upgrade), and the second begins once that step has left the first file; the rows shown
// are the second's. Of several asked for meanwhile, only the newest begins.
TEST(TracedbOpen, ANewOpeningReplacesTheOneUnderWay) {
    Session s;
    const QString older = s.copy(QStringLiteral("older-format.mdb"));
    const QString newer = s.copy(QStringLiteral("newer-format.mdb"));
    const QString third = s.copy(QStringLiteral("older-format-port-callid.mdb"));
    const auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray olderBefore = bytes(older);
    const QByteArray thirdBefore = bytes(third);
    QStringList ended;
    const auto open = [&ended](const QString& path) {
        tracedb::beginOpening([&ended, path] {
            tracedb::connectToDB(path);
            tracedb::openRecordsets([&ended, path] { ended << path; });
        });
    };
    open(older);
    ASSERT_TRUE(tracedb::openingUnderWay());
    open(third);  // waits for the first one's step, then is replaced in its turn
    open(newer);
    Session::waitForLoad();

    EXPECT_EQ(ended, QStringList{newer});
    EXPECT_EQ(QString::fromStdString(gConnection().dataSource()), newer);
    EXPECT_EQ(gDiags()->rsDiags.recordCount(), 400);
    EXPECT_EQ(bytes(older), olderBefore);
    EXPECT_EQ(bytes(third), thirdBefore);
    EXPECT_EQ(QDir(s.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    EXPECT_FALSE(tracedb::openingUnderWay());
    EXPECT_EQ(s.errors(), 0);
}

// Sources in any script, with characters past U+FFFF and with blanks between two-byte
// characters, come through the upgrade whole: into jolIndex, its index and the catalogue.
TEST(TracedbOpen, OlderFileWithSourcesOfEveryScriptIsUpgraded) {
    Session s;
    const QString path = s.copy(QStringLiteral("older-format.mdb"));
    // Maps TraceNumber to the new Source, written as UTF-8 bytes so that the encoding of this
    // source file plays no part.
    const std::map<int32_t, std::string> sources = {
        {100001, "Port \xE5\x8F\x97\xE4\xBF\xA1 \xE3\x83\x9D\xE3\x83\xBC\xE3\x83\x88"},
        {100002, "Misc \xF0\x9F\x98\x80"}};
    {
        // The block ends the writer and the transaction before the program opens the same file.
        jet::Transaction txn(path.toStdString());
        jet::Writer w(txn);
        auto def = txn.database().table("tblTraces");
        // Rows arrive as plain vectors in column order, so the positions are looked up by name
        // first. Both columns must exist: a -1 cast to size_t would index far outside the row.
        const auto number = static_cast<size_t>(def->columnIndex("TraceNumber"));
        const auto source = static_cast<size_t>(def->columnIndex("Source"));
        EXPECT_EQ(w.updateRows("tblTraces",
                               [&](std::vector<jet::Value>& row) {
                                   const auto it = sources.find(std::get<int32_t>(row[number]));
                                   // Returning false leaves the row as it is. Only the two numbers
                                   // in the map are changed, which the expected count of 2
                                   // confirms.
                                   if (it == sources.end())
                                       return false;
                                   row[source] = it->second;
                                   return true;
                               }),
                  2u);
        txn.commit();
    }
    s.open(path);

    EXPECT_EQ(s.errors(), 0);
    const auto traces = gConnection().view()->table("tblTraces");
    ASSERT_TRUE(traces);
    EXPECT_TRUE(hasIndex(*traces, "jolIndex"));
    const QSet<QString> keys = checkKeys();
    for (const auto& [number, source] : sources) {
        const QString text = QString::fromStdString(source);
        const auto kind = std::find_if(gUniqueTraces().begin(), gUniqueTraces().end(),
                                       [&](const auto& k) { return k.source == text; });
        // An ASSERT, because the lines below dereference the iterator.
        ASSERT_NE(kind, gUniqueTraces().end()) << source;
        // Source is the last part of the key, so a key that ends with the whole text shows that
        // nothing was lost. This holds because these keys stay below the cut at 160 characters.
        EXPECT_TRUE(kind->jolIndex.endsWith(QStringLiteral("_") + text)) << source;
        EXPECT_TRUE(keys.contains(kind->jolIndex)) << source;
    }
}

TEST(TracedbOpen, PartlyUpgradedFileGetsTheMissingPieces) {
    Session s;
    s.open(s.copy(QStringLiteral("partly-upgraded.mdb")));

    // One warning means that a single upgrade pass was enough, even though two of its steps
    // failed.
    EXPECT_EQ(s.count(kWarning, kOpenRecordsets, kOlder), 1);
    // Highlight and jolIndex are there already: those two steps fail, the others run.
    EXPECT_EQ(s.count(kError, QStringLiteral("[modDatabase]updateDatabaseFormat")), 2);
    const auto traces = gConnection().view()->table("tblTraces");
    ASSERT_TRUE(traces);
    EXPECT_TRUE(hasColumn(*traces, "Notes"));
    EXPECT_TRUE(hasIndex(*traces, "jolIndex"));
    EXPECT_EQ(gUniqueTraces().size(), static_cast<size_t>(checkKeys().size()));
    EXPECT_FALSE(gUniqueTraces().empty());
    EXPECT_EQ(gDiags()->rsDiags.recordCount(), 120);
}

// The upgrade cannot supply the column this file lacks, so every attempt ends in the same warning.
// After ten the program logs one final error, leaves the catalogue empty and goes on to load the
// traces.
TEST(TracedbOpen, CatalogueThatCannotBeRepairedIsRetriedTenTimesThenSkipped) {
    Session s;
    s.open(s.copy(QStringLiteral("catalogue-missing-column.mdb")));

    EXPECT_EQ(s.count(kWarning, kOpenRecordsets, kOlder), 10);
    EXPECT_EQ(s.count(kError, QStringLiteral("[modDatabase]openUniqueFilters"),
                      QStringLiteral("Error count exceeded, forcing exit from "
                                     "[modDatabase]openUniqueFilters")),
              1);
    EXPECT_TRUE(gUniqueTraces().empty());
    ASSERT_TRUE(gDiags());
    EXPECT_EQ(gDiags()->rsDiags.recordCount(), 100);  // the traces load all the same
}

TEST(TracedbOpen, MissingMacroTableIsLoggedAndKeepsTheDefinitions) {
    Session s;
    s.open(s.copy(QStringLiteral("older-format.mdb")));
    const QString before = tracedb::gMacroTracesDoc().toString();
    // Makes sure that there are definitions to lose; two empty documents would also compare equal
    // below.
    ASSERT_TRUE(before.contains(QStringLiteral("Calls")));
    // Taken after the first opening, so that the check below counts just what the second one logs.
    const int errorsBefore = s.count(kError, kOpenRecordsets);

    s.open(s.copy(QStringLiteral("no-macro-table.mdb")));
    EXPECT_EQ(s.count(kError, kOpenRecordsets), errorsBefore + 1);
    EXPECT_EQ(tracedb::gMacroTracesDoc().toString(), before);
    EXPECT_FALSE(gUniqueTraces().empty());
    EXPECT_EQ(gDiags()->rsDiags.recordCount(), 80);
}

TEST(TracedbOpen, FileThatCannotBeOpenedIsLoggedAndToldWithTheReason) {
    // A missing file, one that is no database, a Jet 3 and an ACE file, a database cut short.
    const struct {
        const char* name;
        qint64 keep;  // bytes of newer-format.mdb kept; -1: no file, 0: text
        std::function<void(QByteArray&)> patch;
        const char* reason;
    } cases[] = {{"no such file.mdb", -1, {}, "the file does not exist."},
                 {"notes.mdb", 0, {}, "it is not a Jet 4 (Access 2000-2003) database."},
                 {"jet3.mdb", 1 << 20, [](QByteArray& b) { b[0x14] = 0; }, "Jet 3 or ACE"},
                 {"ace.mdb", 1 << 20,
                  [](QByteArray& b) {
                      b.replace(4, 15, "Standard ACE DB");
                      b[0x14] = 2;
                  },
                  "Jet 3 or ACE"},
                 {"cut.mdb", 6000, {}, "the file is damaged (truncated: 6000 bytes"}};
    for (const auto& c : cases) {
        Session s;
        const QString path = s.dir.path() + QStringLiteral("/") + QString::fromUtf8(c.name);
        if (c.keep == 0) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("just some text, not a database\n");
        } else if (c.keep > 0) {
            QFile::copy(s.copy(QStringLiteral("newer-format.mdb")), path);
            QFile::resize(path, std::min(c.keep, QFileInfo(path).size()));
            if (c.patch) {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                QByteArray bytes = f.readAll();
                c.patch(bytes);
                f.seek(0);
                f.write(bytes);
            }
        }
        int shown = 0;
        int hidden = 0;
        tracedb::StatusWindowHooks status;
        status.displayStatus = [&](const QString&, bool) { ++shown; };
        status.hideStatus = [&] { ++hidden; };
        tracedb::setStatusWindowHooks(std::move(status));
        QStringList notices;
        std::optional<bool> loading;
        tracedb::MainWindowHooks hooks;
        hooks.showNotice = [&](const tracedb::Notice& n) { notices << viewer::noticeText(n); };
        hooks.showLoading = [&](bool on) { loading = on; };
        tracedb::setMainWindowHooks(hooks);
        s.open(path);

        EXPECT_EQ(s.count(kError, QStringLiteral("[modDatabase]connectToDB"),
                          QStringLiteral(" Line: 40")),
                  1)
            << c.name;
        EXPECT_GE(s.count(kError, QStringLiteral("[modDatabase]openUniqueFilters")), 1) << c.name;
        EXPECT_GE(s.count(kError, QStringLiteral("[modDatabase]openDiagRecordset")), 1) << c.name;
        EXPECT_FALSE(gConnection().isOpen()) << c.name;
        ASSERT_TRUE(gDiags());
        EXPECT_FALSE(gDiags()->rsDiags.isOpen()) << c.name;
        EXPECT_TRUE(gUniqueTraces().empty()) << c.name;
        EXPECT_EQ(shown, 1) << c.name;
        EXPECT_EQ(hidden, 1) << c.name;
        // The user is told once, naming the file and the reason; the status bar does not
        // keep saying that traces are loading.
        ASSERT_EQ(notices.size(), 1) << c.name;
        EXPECT_TRUE(notices[0].startsWith(
            QStringLiteral("The trace database %1 cannot be opened: ").arg(path)))
            << notices[0].toStdString();
        EXPECT_TRUE(notices[0].contains(QString::fromUtf8(c.reason))) << notices[0].toStdString();
        EXPECT_EQ(loading, std::optional<bool>(false)) << c.name;
        if (c.keep > 0) {
            EXPECT_EQ(QFileInfo(path).size(), std::min<qint64>(c.keep, 544768))
                << "the file was changed";
        }
    }
}

// The full query gives nine fields, the short one seven, without Port and CallId. The middle
// fixture is an older file that has both columns, so the choice follows the columns and not the
// age of the format. Falling back is not logged as an error.
TEST(TracedbOpen, TraceQueryFallsBackWithoutPortAndCallId) {
    const struct {
        const char* fixture;
        size_t fields;
    } cases[] = {
        {"older-format.mdb", 7}, {"older-format-port-callid.mdb", 9}, {"newer-format.mdb", 9}};
    for (const auto& c : cases) {
        Session s;
        s.open(s.copy(QString::fromUtf8(c.fixture)));
        ASSERT_TRUE(gDiags());
        EXPECT_EQ(gDiags()->rsDiags.fieldCount(), c.fields) << c.fixture;
        EXPECT_EQ(s.count(kError, QStringLiteral("[modDatabase]openDiagRecordset")), 0)
            << c.fixture;
        const auto names = gDiags()->rsDiags.fieldNames();
        // Date first and Trace last hold for both queries.
        EXPECT_EQ(names.front(), "Date");
        EXPECT_EQ(names.back(), "Trace");
    }
}

TEST(TracedbOpen, ConditionThatNoRowMeetsGivesAnOpenEmptyRecordset) {
    Session s;
    s.open(s.copy(QStringLiteral("newer-format.mdb")));
    // The condition is false for every row, so the query succeeds and finds nothing. isOpen below
    // tells this result from a failed query, which leaves the recordset closed.
    tracedb::openDiagRecordset(QStringLiteral("WHERE -1 = 1"));
    // The rows are fetched after openDiagRecordset returns, so the count is read once the load has
    // ended.
    Session::waitForLoad();
    EXPECT_TRUE(gDiags()->rsDiags.isOpen());
    EXPECT_EQ(gDiags()->rsDiags.recordCount(), 0);
    EXPECT_EQ(s.count(kError, QStringLiteral("[modDatabase]openDiagRecordset")), 0);
}

TEST(TracedbOpen, FetchEventsReportInTheStatusBarAndSortByDate) {
    Session s;
    // What the status bar is told, in order: "loading" / "loaded", or "POSITION of COUNT".
    std::vector<std::string> panels;
    std::vector<int> pointers;
    std::vector<int> clicks;
    tracedb::MainWindowHooks hooks;
    hooks.showLoading = [&](bool loading) { panels.push_back(loading ? "loading" : "loaded"); };
    hooks.showPosition = [&](long position, long count) {
        panels.push_back(std::to_string(position) + " of " + std::to_string(count));
    };
    hooks.setMousePointer = [&](int pointer) { pointers.push_back(pointer); };
    hooks.gridRowCount = [] { return gDiags()->rsDiags.recordCount(); };
    hooks.gridColumnOf = [](const QString& field) {
        return gDiags()->rsDiags.fieldIndex(field.toStdString());
    };
    hooks.headClick = [&](int column) { clicks.push_back(column); };
    tracedb::setMainWindowHooks(hooks);
    s.open(s.copy(QStringLiteral("older-format-port-callid.mdb")));

    ASSERT_TRUE(gDiags()->complete());
    ASSERT_GE(panels.size(), 3u);
    EXPECT_EQ(panels.front(), "loading");
    EXPECT_EQ(panels.back(), "loaded");
    EXPECT_EQ(panels[panels.size() - 2], "1 of 300");
    EXPECT_EQ(clicks, std::vector<int>{0});
    ASSERT_GE(pointers.size(), 2u);
    EXPECT_EQ(pointers[pointers.size() - 2], tracedb::kPointerHourglass);
    EXPECT_EQ(pointers.back(), tracedb::kPointerDefault);

    // Progress updates the position panel at multiples of 1000 only.
    for (const auto& [progress, updates] :
         {std::pair{0L, true}, {999L, false}, {1000L, true}, {2500L, false}, {3000L, true}}) {
        panels.clear();
        gDiags()->rsDiags_FetchProgress(progress, 300);
        EXPECT_EQ(panels.size(), updates ? 1u : 0u) << progress;
    }
}

// The data layers' tests run the program's statements from a copy of their own; it must be
// the program's, letter for letter, or those tests prove nothing about the program.
TEST(TracedbStatements, TheLowerLayersTestsSendTheProgramsOwnTexts) {
    // Stops the test when the lengths differ, because the loop indexes both lists by the length of
    // one.
    ASSERT_EQ(std::size(tracedb::kUpgradeStatements), tracesql::kUpgradeStatements.size());
    for (size_t i = 0; i < tracesql::kUpgradeStatements.size(); ++i)
        EXPECT_EQ(tracedb::kUpgradeStatements[i], tracesql::kUpgradeStatements[i]) << i;
    EXPECT_EQ(tracedb::kCatalogueQuery, tracesql::kCatalogueQuery);
    EXPECT_EQ(tracedb::kFullTraceQuery, tracesql::kFullTraceQuery);
    EXPECT_EQ(tracedb::kShortTraceQuery, tracesql::kShortTraceQuery);
}
